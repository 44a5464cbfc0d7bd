#pragma once

#include <QString>
#include <optional>

// A price as a French user types it, read by PriceReader (the import reads
// the same texts): "12,50", "12.50", "1 234,50 €", an empty text being 0.
// Nothing for a text that is not such a number, a negative one or one above
// RecordRules::maxPrice (the bound the services apply too).
std::optional<double> readPriceText(const QString& text);

// "Prix invalide: " + the text as typed.
QString invalidPriceText(const QString& text);
