/*
 * Converts product rows to records and back, and holds the barcode rules. A barcode is meant to
 * pass through normalised and then check, which relies on the trimming already being done.
 * Check-digit tests apply only to codes that hasCheckDigit recognises by length and digits; other
 * codes face the character and length limits alone.
 */
#include "models/product.h"

#include "models/date_time.h"
#include "models/record_rules.h"
#include "platform/errors.h"

using namespace RowRead;

Product Product::fromMap(const Row& row)
{
    // The timestamps are required, so the clock defaults in the header never stand in for a
    // missing stored time.
    return Product {
        .id = optionalInt(row, QStringLiteral("id")),
        .code = requiredText(row, QStringLiteral("code")),
        .name = requiredText(row, QStringLiteral("name")),
        .categoryId = optionalInt(row, QStringLiteral("category_id")),
        .supplierId = optionalInt(row, QStringLiteral("supplier_id")),
        .unit = textOr(row, QStringLiteral("unit"), QStringLiteral("UN")),
        .purchasePrice = realOr(row, QStringLiteral("purchase_price"), 0.0),
        .salePrice = realOr(row, QStringLiteral("sale_price"), 0.0),
        .quantity = intOr(row, QStringLiteral("quantity"), 0),
        .minStock = intOr(row, QStringLiteral("min_stock"), 0),
        .location = optionalText(row, QStringLiteral("location")),
        .description = optionalText(row, QStringLiteral("description")),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
        .updatedAt = requiredDateTime(row, QStringLiteral("updated_at")),
        .barcode = optionalText(row, QStringLiteral("barcode")),
    };
}

Row Product::toMap() const
{
    // Defaults applied by fromMap are written as real values: a NULL unit comes back as "UN".
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("code"), code },
        { QStringLiteral("name"), name },
        { QStringLiteral("category_id"), toStored(categoryId) },
        { QStringLiteral("supplier_id"), toStored(supplierId) },
        { QStringLiteral("unit"), unit },
        { QStringLiteral("purchase_price"), purchasePrice },
        { QStringLiteral("sale_price"), salePrice },
        { QStringLiteral("quantity"), qlonglong(quantity) },
        { QStringLiteral("min_stock"), qlonglong(minStock) },
        { QStringLiteral("location"), toStored(location) },
        { QStringLiteral("description"), toStored(description) },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
        { QStringLiteral("updated_at"), DateTimeText::format(updatedAt) },
        { QStringLiteral("barcode"), toStored(barcode) },
    };
}

Product Product::copyWith(qint64 newQuantity, const QDateTime& newUpdatedAt) const
{
    Product copy = *this;
    // Quantity and update time change together, and createdAt is kept. The quantity is taken as
    // given; its bounds are in RecordRules::checkQuantity.
    copy.quantity = newQuantity;
    copy.updatedAt = newUpdatedAt;
    return copy;
}

namespace ProductBarcode {

QString takenMessage(const QString& barcode)
{
    return QStringLiteral("Le code-barres %1 est déjà utilisé.").arg(barcode);
}

std::optional<QString> normalised(const std::optional<QString>& barcode)
{
    if (!barcode)
        return std::nullopt;
    const QString trimmed = barcode->trimmed();
    // Blank becomes absent, so products without a barcode do not share an empty text as if it were
    // a code.
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool hasCheckDigit(const QString& code)
{
    const qsizetype n = code.size();
    if (n != 8 && n != 12 && n != 13)
        return false;
    // ASCII digits only: other scripts' digits are no GS1 code.
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool checkDigitIsValid(const QString& code)
{
    // Also protects the arithmetic below, which needs a last character and ASCII digits.
    if (!hasCheckDigit(code))
        return false;
    int sum = 0;
    int weight = 3;
    // Starts just left of the check digit. For 3017620422003 the weighted sum is 57, so the check
    // digit must be 3.
    for (qsizetype i = code.size() - 2; i >= 0; --i) {
        sum += weight * (code.at(i).unicode() - '0');
        // Alternates the weight: 4 - 3 = 1, then 4 - 1 = 3.
        weight = 4 - weight;
    }
    // The outer % 10 turns 10 into 0 when the sum is already a multiple of 10.
    return (10 - sum % 10) % 10 == code.back().unicode() - '0';
}

void check(const std::optional<QString>& barcode)
{
    if (!barcode)
        return;
    RecordRules::checkText(*barcode, QStringLiteral("le code-barres"));
    if (barcode->size() > maxLength)
        throw UserError(tooLongMessage);
    // Both tests are needed: checkDigitIsValid is also false for codes without a check digit, so
    // alone it would refuse "ABC-1".
    if (hasCheckDigit(*barcode) && !checkDigitIsValid(*barcode))
        throw UserError(invalidCheckDigitMessage);
}

}
