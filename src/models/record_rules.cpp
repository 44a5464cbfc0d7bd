/*
 * Checks the values a product record may hold and throws UserError with a French message at the
 * first one refused. The small checks are combined into checkProductDetails, and checkNewProduct
 * adds the initial stock. Nothing is corrected or stored here.
 */
#include "models/record_rules.h"

#include <algorithm>
#include <cmath>

#include "platform/errors.h"
#include "models/product.h"

void RecordRules::checkPrice(double price)
{
    // The finite test is needed for NaN, which compares false with both bounds and would pass.
    // Infinity is therefore reported as invalid, not as too large.
    if (!std::isfinite(price) || price < 0)
        throw UserError(invalidPriceMessage);
    if (price > maxPrice)
        throw UserError(priceTooLargeMessage);
}

void RecordRules::checkQuantity(qint64 quantity)
{
    if (quantity < 0)
        throw UserError(invalidQuantityMessage);
    // Both ends are allowed: 0 and maxQuantity pass.
    if (quantity > maxQuantity)
        throw UserError(quantityTooLargeMessage);
}

QString RecordRules::codeTakenMessage(const QString& code)
{
    return QStringLiteral("Le code \"") + code + QStringLiteral("\" existe déjà.");
}

void RecordRules::checkMinStock(qint64 minStock)
{
    checkQuantity(minStock);
}

void RecordRules::checkCode(const QString& code)
{
    checkText(code, QStringLiteral("le code"));
    // Exactly 20 units pass; a character outside the basic plane counts as two.
    if (code.size() > maxCodeLength)
        throw UserError(QStringLiteral("Code trop long (%1 caractères au plus).").arg(maxCodeLength));
}

void RecordRules::checkName(const QString& name)
{
    checkText(name, QStringLiteral("le nom"));
}

void RecordRules::checkUnit(const QString& unit)
{
    if (unit.size() > maxUnitLength)
        throw UserError(QStringLiteral("Unité trop longue (%1 caractères au plus).").arg(maxUnitLength));
}

void RecordRules::checkProductDetails(const Product& product)
{
    // The order decides which message appears when several fields are wrong.
    checkCode(product.code);
    checkName(product.name);
    checkUnit(product.unit);
    checkPrice(product.purchasePrice);
    checkPrice(product.salePrice);
    checkMinStock(product.minStock);
}

void RecordRules::checkNewProduct(const Product& product)
{
    checkProductDetails(product);
    checkQuantity(product.quantity);
}

bool RecordRules::isForbiddenCharacter(char16_t c)
{
    // The plain space (0x20) and the no-break space (0xA0) lie just outside these ranges and are
    // allowed; tab and newline are refused.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    return (c >= 0x202A && c <= 0x202E) // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069) // isolates
        || c == 0x200E || c == 0x200F || c == 0x061C; // LRM, RLM, ALM
}

// Surrogate halves fall in none of the refused ranges, so an emoji passes. Empty text has nothing
// forbidden.
bool RecordRules::hasForbiddenCharacter(const QString& text)
{
    // All of them are in the basic plane: UTF-16 units are enough.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isForbiddenCharacter(c.unicode()); });
}

void RecordRules::checkText(const QString& text, const QString& field)
{
    // The field goes into the sentence as given, so it must carry its article, as in "le nom".
    if (hasForbiddenCharacter(text))
        throw UserError(QStringLiteral("Caractère non autorisé dans ") + field + QLatin1Char('.'));
}
