/*
 * Pins down how typed text becomes numbers and dates. A whole number or date that can't be read
 * raises a FormatFailure whose message ends with the text exactly as given, while a price that
 * can't be read quietly becomes 0.0. Each test feeds a list of inputs to one parser, with no
 * window or database involved.
 */
#include <gtest/gtest.h>

#include "screens/common/stock_support.h"

namespace {

using namespace StockSupport;

TEST(StockSupport, WholeNumbersAcceptASignAndRefuseEverythingElse)
{
    // A row without a value must be refused. The two 19-digit rows sit on either side of the
    // largest qint64, so an overflow has to throw, not wrap or clamp.
    const struct {
        QString text;
        std::optional<qint64> value;
    } cases[] = {
        { QStringLiteral("12"), 12 },
        { QStringLiteral("-2"), -2 },
        { QStringLiteral("+3"), 3 },
        { QStringLiteral("007"), 7 },
        { QStringLiteral("9223372036854775807"), Q_INT64_C(9223372036854775807) },
        { QStringLiteral("9223372036854775808"), std::nullopt }, // beyond 64 bits
        { QStringLiteral("1.5"), std::nullopt },
        { QStringLiteral("1 000"), std::nullopt },
        { QStringLiteral("0x10"), std::nullopt },
        { QStringLiteral("abc"), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.value) {
            EXPECT_EQ(parseWholeNumber(c.text), *c.value);
            continue;
        }
        try {
            parseWholeNumber(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const FormatFailure& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Nombre invalide: ") + c.text);
        }
    }
}

TEST(StockSupport, PricesNeedADecimalPointOtherwiseTheyAreZero)
{
    // "12,50" must give 0.0 and not 12.0: reading may not stop at the comma and keep what came
    // before. "1e999" overflows a double and gives zero, not infinity.
    const struct {
        QString text;
        double value;
    } cases[] = {
        { QStringLiteral("12.50"), 12.5 },
        { QStringLiteral("12"), 12.0 },
        { QStringLiteral(".5"), 0.5 },
        { QStringLiteral("1e3"), 1000.0 },
        { QStringLiteral("12,50"), 0.0 },
        { QStringLiteral(""), 0.0 },
        { QStringLiteral("inf"), 0.0 },
        { QStringLiteral("nan"), 0.0 },
        { QStringLiteral("1e999"), 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseDecimalOrZero(c.text), c.value) << c.text.toStdString();
}

TEST(StockSupport, DatesAreReadAsDayMonthYear)
{
    EXPECT_EQ(parseDate(QStringLiteral("05/04/2026")), QDate(2026, 4, 5));
    EXPECT_EQ(parseDate(QStringLiteral("5/4/2026")), QDate(2026, 4, 5));
    EXPECT_EQ(parseDate(QStringLiteral("29/02/2028")), QDate(2028, 2, 29));
    // Refused in turn: 29 February in a common year, a two-digit year, ISO order, dots as
    // separators, and month 13, which a month-first reading would accept.
    for (const QString& text : { QStringLiteral("29/02/2026"), QStringLiteral("05/04/26"), QStringLiteral("2026-04-05"),
             QStringLiteral("05.04.2026"), QStringLiteral("05/13/2026") }) {
        try {
            parseDate(text);
            ADD_FAILURE() << text.toStdString() << " accepted";
        } catch (const FormatFailure& failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("Date invalide (JJ/MM/AAAA): ") + text);
        }
    }
}

} // namespace
