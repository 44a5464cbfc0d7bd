#pragma once

#include <QString>
#include <optional>

// A price as a French user types it: "12,50" or "12.50", blanks between the
// thousands allowed ("1 234,50"), an empty text being 0. Nothing for a text
// that is not such a number, a negative one or one above
// RecordRules::maxPrice (the bound the services apply too).
std::optional<double> readPriceText(const QString& text);

// "Prix invalide: " + the text as typed.
QString invalidPriceText(const QString& text);
