#include "models/record_rules.h"

#include <algorithm>
#include <cmath>

#include "platform/errors.h"
#include "models/product.h"

void RecordRules::checkPrice(double price)
{
    if (!std::isfinite(price) || price < 0)
        throw UserError(invalidPriceMessage);
    if (price > maxPrice)
        throw UserError(priceTooLargeMessage);
}

void RecordRules::checkQuantity(qint64 quantity)
{
    if (quantity < 0)
        throw UserError(invalidQuantityMessage);
    if (quantity > maxQuantity)
        throw UserError(quantityTooLargeMessage);
}

void RecordRules::checkProductDetails(const Product& product)
{
    checkText(product.code, QStringLiteral("le code"));
    checkText(product.name, QStringLiteral("le nom"));
    if (product.code.size() > maxCodeLength)
        throw UserError(QStringLiteral("Code trop long (%1 caractères au plus).").arg(maxCodeLength));
    if (product.unit.size() > maxUnitLength)
        throw UserError(QStringLiteral("Unité trop longue (%1 caractères au plus).").arg(maxUnitLength));
    checkPrice(product.purchasePrice);
    checkPrice(product.salePrice);
    if (product.minStock > maxQuantity || product.minStock < -maxQuantity)
        throw UserError(quantityTooLargeMessage);
}

bool RecordRules::isForbiddenCharacter(char16_t c)
{
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return true;
    return (c >= 0x202A && c <= 0x202E) // embeddings and overrides
        || (c >= 0x2066 && c <= 0x2069) // isolates
        || c == 0x200E || c == 0x200F || c == 0x061C; // LRM, RLM, ALM
}

bool RecordRules::hasForbiddenCharacter(const QString& text)
{
    // All of them are in the basic plane: UTF-16 units are enough.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return isForbiddenCharacter(c.unicode()); });
}

void RecordRules::checkText(const QString& text, const QString& field)
{
    if (hasForbiddenCharacter(text))
        throw UserError(QStringLiteral("Caractère non autorisé dans ") + field + QLatin1Char('.'));
}
