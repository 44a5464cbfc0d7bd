#include "models/record_rules.h"

#include <algorithm>
#include <cmath>

#include "models/errors.h"

void RecordRules::checkPrice(double price)
{
    if (!std::isfinite(price) || price < 0)
        throw UserError(invalidPriceMessage);
    if (price > maxPrice)
        throw UserError(priceTooLargeMessage);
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
