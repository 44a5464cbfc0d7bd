#include "utils/price_text.h"

#include "models/price_reader.h"

std::optional<double> readPriceText(const QString& text)
{
    const PriceReader::Result price = PriceReader::read(text);
    if (!price.ok())
        return std::nullopt;
    return price.value;
}

QString invalidPriceText(const QString& text)
{
    return QStringLiteral("Prix invalide: ") + text;
}
