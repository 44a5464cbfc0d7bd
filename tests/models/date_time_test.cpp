/*
 * Pins down how dates are written to and read from text: one fixed local form on output, several
 * ISO shapes on input, and an empty result for anything else. Expected values are built as local
 * times or converted from UTC, so these tests hold in whatever zone they run. The last test is the
 * exception: it needs the Paris zone, because it checks times around the two clock changes.
 */
#include <QTimeZone>
#include <gtest/gtest.h>

#include "models/date_time.h"

namespace {

// Builds a QDateTime without naming a zone, which Qt takes as local time; parts left out are zero,
// so a bare date means midnight.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

TEST(DateTimeText, FormatsLocalTimeWithMilliseconds)
{
    EXPECT_EQ(DateTimeText::format(local(2026, 3, 1, 14, 5, 9, 123)), "2026-03-01T14:05:09.123");
    EXPECT_EQ(DateTimeText::format(local(2026, 12, 31, 0, 0, 0, 0)), "2026-12-31T00:00:00.000");
    // A UTC value is written in local time, without a zone.
    const QDateTime utc(QDate(2026, 6, 1), QTime(10, 0), Qt::UTC);
    // Compared with its own local conversion rather than a fixed text, since the hour depends on
    // the machine's zone.
    EXPECT_EQ(DateTimeText::format(utc), DateTimeText::format(utc.toLocalTime()));
    // An invalid date gives empty text, which parse refuses in turn.
    EXPECT_EQ(DateTimeText::format(QDateTime()), "");
}

TEST(DateTimeText, TextOrderIsTimeOrder)
{
    // One millisecond apart across a change from one to two digits: without the leading zero,
    // "9:59" would sort after "10:00".
    const QDateTime a = local(2026, 3, 1, 9, 59, 59, 999);
    const QDateTime b = local(2026, 3, 1, 10, 0, 0, 0);
    EXPECT_LT(DateTimeText::format(a), DateTimeText::format(b));
}

TEST(DateTimeText, ParsesTheIsoShapesAFileMayHold)
{
    struct Case {
        const char* text;
        QDateTime expected;
    };
    // Fractions are read as decimals and cut to milliseconds: .5 is 500, ,25 is 250 and .123456 is
    // 123. An offset is taken off to reach UTC: 14:05:09+02:00 is 12:05:09, and 14:05:09-0130 is
    // 15:35:09.
    const Case cases[] = {
        { "2026-03-01T14:05:09.123", local(2026, 3, 1, 14, 5, 9, 123) },
        { "2026-03-01T14:05:09.123456", local(2026, 3, 1, 14, 5, 9, 123) },
        { "2026-03-01T14:05:09.5", local(2026, 3, 1, 14, 5, 9, 500) },
        { "2026-03-01T14:05:09,25", local(2026, 3, 1, 14, 5, 9, 250) },
        { "2026-03-01T14:05:09", local(2026, 3, 1, 14, 5, 9) },
        { "2026-03-01 14:05", local(2026, 3, 1, 14, 5) },
        { "2026-03-01T14", local(2026, 3, 1, 14) },
        { "2026-03-01", local(2026, 3, 1) },
        { "20260301", local(2026, 3, 1) },
        { "20260301T140509", local(2026, 3, 1, 14, 5, 9) },
        { "2024-02-29", local(2024, 2, 29) },
        { "2026-03-01T14:05:09Z", QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC).toLocalTime() },
        { "2026-03-01T14:05:09+02:00", QDateTime(QDate(2026, 3, 1), QTime(12, 5, 9), Qt::UTC).toLocalTime() },
        { "2026-03-01T14:05:09-0130", QDateTime(QDate(2026, 3, 1), QTime(15, 35, 9), Qt::UTC).toLocalTime() },
    };
    for (const Case& c : cases) {
        const auto parsed = DateTimeText::parse(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        // Shown as local wall-clock time whatever the zone written.
        EXPECT_EQ(parsed->date(), c.expected.toLocalTime().date()) << c.text;
        // Equality of QDateTime compares instants, so a result left in UTC would pass the check
        // above; comparing the clock fields catches it.
        EXPECT_EQ(parsed->time(), c.expected.toLocalTime().time()) << c.text;
    }
}

TEST(DateTimeText, RejectsWhatIsNotAnIsoDateTime)
{
    // Besides impossible dates and times, this covers missing leading zeros, blanks at either end,
    // a fraction of ten digits, and mixes of the dashed and compact forms. 2023-02-29 fails where
    // 2024-02-29 is read, as only 2024 is a leap year.
    for (const char* text : { "", "hier", "2026", "2026-03", "2026-3-1", "2026/03/01", "01/03/2026", "2026-02-30",
             "2023-02-29", "2026-13-01", "2026-03-01T25:00", "2026-03-01T12:60", "2026-03-01T12:00:61", "2026-03-01T",
             "2026-03-01T14:05:09.", "2026-03-01T14:05:09.1234567890", " 2026-03-01", "2026-03-01 ",
             "2026-03-01T14:05:09+", "2026-03-01T14:05:09+25:00", "2026-03-01T14:05:09 UTC", "2026-0301",
             "2026-03-01T1405:09" }) {
        // The quotes in the message make an empty text or a stray blank visible.
        EXPECT_FALSE(DateTimeText::parse(QString::fromLatin1(text)).has_value()) << '"' << text << '"';
    }
}

TEST(DateTimeText, WrittenValuesReadBackExactly)
{
    const QDateTime values[]
        = { local(2026, 3, 1, 14, 5, 9, 123), local(1999, 12, 31, 23, 59, 59, 999), local(2030, 1, 1) };
    for (const QDateTime& v : values) {
        const auto back = DateTimeText::parse(DateTimeText::format(v));
        EXPECT_EQ(back, v);
        // The text is compared too, so a file read and saved again keeps the same characters.
        EXPECT_EQ(DateTimeText::format(*back), DateTimeText::format(v));
    }
}

}

namespace {

// Run with TZ=Europe/Paris (a ctest entry of its own); skipped elsewhere.
TEST(DateTimeText, ZoneWithDaylightSavingReadsEveryWellFormedTime)
{
    // Other zones may have no gap at these hours, and the expected values below would be wrong
    // there.
    if (QTimeZone::systemTimeZoneId() != "Europe/Paris")
        GTEST_SKIP() << "needs TZ=Europe/Paris";
    // 02:30 does not exist on 29 March 2026: the clocks go from 02:00 to
    // 03:00. The stored text is still read, moved forward by the hour.
    const auto skipped = DateTimeText::parse("2026-03-29T02:30:00.000");
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->toString("yyyy-MM-dd HH:mm"), "2026-03-29 03:30");
    // 02:30 is taken at the winter offset of one hour, giving 01:30 UTC, which the summer offset
    // of two hours shows as 03:30.
    EXPECT_EQ(skipped->toUTC(), QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC));
    // Around it, and in the repeated autumn hour, times read as they are.
    EXPECT_EQ(DateTimeText::parse("2026-03-29T01:59:59.999")->toString("HH:mm:ss.zzz"), "01:59:59.999");
    EXPECT_EQ(DateTimeText::parse("2026-03-29T03:00:00.000")->toString("HH:mm"), "03:00");
    // This hour occurs twice that night; the check fixes the clock time shown, not which of the
    // two is meant.
    EXPECT_EQ(DateTimeText::parse("2026-10-25T02:30:00.000")->toString("HH:mm"), "02:30");
    // A record whose date falls in the gap is read, not refused.
    EXPECT_EQ(DateTimeText::format(*skipped), "2026-03-29T03:30:00.000");
    // Malformed text is still refused.
    EXPECT_FALSE(DateTimeText::parse("2026-03-29T02:60:00.000"));
    // Only a missing hour is moved forward; a day the calendar does not have is refused.
    EXPECT_FALSE(DateTimeText::parse("2026-02-30T02:30:00.000"));
}

}
