/*
 * Runs prices as typed or pasted from a spreadsheet through PriceReader::read. One table pairs
 * accepted texts with their values, a second pairs refused texts with the status that says why.
 */
#include <QList>
#include <gtest/gtest.h>

#include "models/price_reader.h"

namespace {

using Status = PriceReader::Status;

TEST(PriceReaderTest, TypedAndSpreadsheetPrices)
{
    // Blank text counts as a price of 0. Thousands may be set apart by a plain, no-break or narrow
    // no-break space, and -0 passes as 0 while -3 is Negative. The upper limit falls between
    // 999999999999.99, accepted here, and 1000000000000, refused below.
    const QList<std::pair<QString, double>> accepted {
        { "", 0.0 },
        { "  ", 0.0 },
        { "12,50", 12.5 },
        { "12.50", 12.5 },
        { "12,", 12.0 },
        { ",5", 0.5 },
        { "1 234,50", 1234.5 },
        { "1\u00A0234,50", 1234.5 },
        { "1\u202F234,50", 1234.5 },
        // Money cells saved by Calc or Excel set to French.
        { "1 234,50 €", 1234.5 },
        { "1\u202F234,50\u00A0€", 1234.5 },
        { "12,50 EUR", 12.5 },
        { "12,50€", 12.5 },
        { " 3 eur ", 3.0 },
        // Both marks: the last one is the decimal one.
        { "1.234,5", 1234.5 },
        { "1,234.5", 1234.5 },
        { "1.234.567,89", 1234567.89 },
        // What the export writes for a very small price.
        { "1.5e-7", 1.5e-7 },
        { "0", 0.0 },
        { "-0", 0.0 },
        { "999999999999.99", 999999999999.99 },
    };
    for (const auto& [text, value] : accepted) {
        const PriceReader::Result r = PriceReader::read(text);
        EXPECT_EQ(r.status, Status::Ok) << text.toStdString();
        EXPECT_DOUBLE_EQ(r.value, value) << text.toStdString();
    }

    // 1.234,5 is accepted but 1.2,5 is refused, where the group before the comma has one digit.
    // 1e999 overflows a double and must still come back as TooLarge, not Unreadable.
    const QList<std::pair<QString, Status>> refused {
        { "12,5x", Status::Unreadable },
        { "12,50,1", Status::Unreadable },
        { "1.2,5", Status::Unreadable },
        { "NaN", Status::Unreadable },
        { "inf", Status::Unreadable },
        { "€", Status::Unreadable },
        { "EUR 12", Status::Unreadable },
        { "12 € 50", Status::Unreadable },
        { "12 $", Status::Unreadable },
        { "+3", Status::Unreadable },
        { "1,5e3", Status::Unreadable },
        { "0x10", Status::Unreadable },
        { "-3", Status::Negative },
        { "-1 234,50 €", Status::Negative },
        { "1000000000000", Status::TooLarge },
        { "1e999", Status::TooLarge },
    };
    for (const auto& [text, status] : refused)
        EXPECT_EQ(PriceReader::read(text).status, status) << text.toStdString();
}

} // namespace
