/*
 * Reads a typed or imported price in stages: the currency mark goes first, then the sign, then the
 * grouping spaces. What remains must match one of four patterns, is rewritten with a point as its
 * only mark, and is converted to a double. The sign and the ceiling are judged last, on the number
 * itself. Any text that fits no pattern is Unreadable.
 */
#include "models/price_reader.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

#include "models/record_rules.h"

namespace {

bool isGroupingSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

// The text without its currency mark and the blanks around it.
QString withoutCurrency(QString text)
{
    // Removes at most one mark, then trims again for the blank before it: "12,50 EUR" becomes
    // "12,50".
    text = text.trimmed();
    while (!text.isEmpty() && isGroupingSpace(text.back()))
        text.chop(1);
    if (text.endsWith(QChar(0x20AC)))
        text.chop(1);
    else if (text.endsWith(QStringLiteral("EUR"), Qt::CaseInsensitive))
        text.chop(3);
    else
        return text;
    text = text.trimmed();
    while (!text.isEmpty() && isGroupingSpace(text.back()))
        text.chop(1);
    return text;
}

} // namespace

PriceReader::Result PriceReader::read(const QString& text)
{
    QString t = withoutCurrency(text);
    // Blank text is a price of 0, but a lone "€" also ends up empty here and is Unreadable.
    if (t.isEmpty())
        return text.trimmed().isEmpty() ? Result { Status::Ok, 0.0 } : Result {};
    bool negative = false;
    if (t.front() == QLatin1Char('-')) {
        negative = true;
        t.remove(0, 1);
    }
    QString compact;
    compact.reserve(t.size());
    for (const QChar c : t) {
        if (!isGroupingSpace(c))
            compact += c;
    }

    // Digits with one decimal mark; or, with both marks, groups of three
    // before the last one; or the exponent form with a point.
    static const QRegularExpression plain(QStringLiteral("^([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    static const QRegularExpression groupedByPoints(QStringLiteral("^[0-9]{1,3}(\\.[0-9]{3})+,[0-9]*$"));
    static const QRegularExpression groupedByCommas(QStringLiteral("^[0-9]{1,3}(,[0-9]{3})+\\.[0-9]*$"));
    static const QRegularExpression exponent(QStringLiteral("^[0-9]+(\\.[0-9]*)?[eE][+-]?[0-9]+$"));
    // Tried first, so a single mark is the decimal one: "1,234" reads as 1.234, not 1234.
    if (plain.match(compact).hasMatch()) {
        compact.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (groupedByPoints.match(compact).hasMatch()) {
        // The points must go before the comma becomes one: "1.234,50" gives "1234,50", then
        // "1234.50".
        compact.remove(QLatin1Char('.'));
        compact.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (groupedByCommas.match(compact).hasMatch()) {
        compact.remove(QLatin1Char(','));
    } else if (!exponent.match(compact).hasMatch()) {
        return {};
    }
    if (compact.endsWith(QLatin1Char('.')))
        compact.chop(1);

    bool ok = false;
    const double value = QLocale::c().toDouble(compact, &ok);
    // Overflow can clear ok yet give infinity; letting it through makes "1e999" TooLarge instead
    // of Unreadable.
    if (!ok && !std::isinf(value))
        return {};
    // "-0" passes as 0. A negative beyond the ceiling is still reported as Negative, since this
    // test comes first.
    if (negative && value != 0.0)
        return { Status::Negative, 0.0 };
    if (!std::isfinite(value) || value > RecordRules::maxPrice)
        return { Status::TooLarge, 0.0 };
    return { Status::Ok, value };
}

QString PriceReader::typedRefusal(const QString& text)
{
    return QStringLiteral("Prix invalide: ") + text;
}
