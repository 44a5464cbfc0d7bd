/*
 * Checks how ProductBarcode recognises and verifies the check digits of retail barcodes, and how
 * check and normalised treat codes that carry none or are blank.
 */
#include <gtest/gtest.h>

#include "models/product.h"
#include "platform/errors.h"

namespace {

TEST(ProductBarcodeTest, TheCheckDigitOfEan13Ean8AndUpcA)
{
    struct Case {
        const char* code;
        bool hasCheckDigit;
        bool valid;
    };
    // The digits before the last are weighted 3 and 1 in turn from the right: 9638507 gives
    // 27+6+9+8+15+0+21 = 86, so 4 completes it to 90 and 5 fails.
    const Case cases[] = {
        { "3017620422003", true, true }, // EAN-13
        { "4006381333931", true, true },
        { "4006381333932", true, false },
        { "0000000000000", true, true }, // a sum of 0: check digit 0
        { "96385074", true, true }, // EAN-8
        { "96385075", true, false },
        { "036000291452", true, true }, // UPC-A
        { "036000291450", true, false },
        { "123456789012", true, true },
        { "12345678901", false, false }, // 11 digits: no check digit
        { "30176204220031", false, false }, // 14 digits
        { "301762042200A", false, false }, // not all digits
        { "３０１７６２０４２２００３", false, false }, // full-width digits
        { "", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProductBarcode::hasCheckDigit(QString::fromUtf8(c.code)), c.hasCheckDigit) << c.code;
        EXPECT_EQ(ProductBarcode::checkDigitIsValid(QString::fromUtf8(c.code)), c.valid) << c.code;
    }
}

TEST(ProductBarcodeTest, OnlyCodesWithACheckDigitAreCheckedForIt)
{
    // An 11-digit code and codes with letters pass check because they have no check digit to be
    // wrong.
    for (const char* accepted : { "3017620422003", "12345678901", "ABC-123", "X" })
        EXPECT_NO_THROW(ProductBarcode::check(QString::fromUtf8(accepted))) << accepted;
    EXPECT_NO_THROW(ProductBarcode::check(std::nullopt));
    EXPECT_THROW(ProductBarcode::check(QStringLiteral("3017620422004")), UserError);
    // Blank text becomes no barcode, and surrounding spaces and tabs are trimmed.
    EXPECT_EQ(ProductBarcode::normalised(QStringLiteral("  ")), std::nullopt);
    EXPECT_EQ(ProductBarcode::normalised(QStringLiteral(" 96385074\t")), QStringLiteral("96385074"));
}

}
