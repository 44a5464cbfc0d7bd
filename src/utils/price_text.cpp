#include "utils/price_text.h"

#include <QRegularExpression>
#include <cmath>

#include "models/record_rules.h"

std::optional<double> readPriceText(const QString& text)
{
    QString compact = text.trimmed();
    if (compact.isEmpty())
        return 0.0;
    // Blanks group the thousands: the plain one and the two no-break ones
    // that the French money format writes.
    compact.remove(QLatin1Char(' '));
    compact.remove(QChar(0x00A0));
    compact.remove(QChar(0x202F));
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+([.,][0-9]*)?$|^[.,][0-9]+$"));
    if (!pattern.match(compact).hasMatch())
        return std::nullopt;
    compact.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = compact.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > RecordRules::maxPrice)
        return std::nullopt;
    return value;
}

QString invalidPriceText(const QString& text)
{
    return QStringLiteral("Prix invalide: ") + text;
}
