#include "models/date_time.h"

#include <QTimeZone>

namespace DateTimeText {

namespace {

// The system zone, read once. Building a date-time in it costs about a
// microsecond, where Qt::LocalTime goes through mktime(), which re-reads the
// zone file on each call (about 9 us on Linux): that made up most of the time
// of loading large lists.
const QTimeZone& systemZone()
{
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

bool isSystemZone(const QDateTime& value)
{
    return value.timeSpec() == Qt::LocalTime || (value.timeSpec() == Qt::TimeZone && value.timeZone() == systemZone());
}

}

QString format(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    static const QString pattern = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");
    return isSystemZone(value) ? value.toString(pattern) : value.toLocalTime().toString(pattern);
}

namespace {

// A cursor over the text that reads fixed-width digit groups.
struct Reader {
    const QString& s;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= s.size(); }
    QChar peek() const { return atEnd() ? QChar() : s.at(pos); }
    bool isDigitAt(qsizetype i) const { return i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9'; }
    bool accept(QChar c)
    {
        if (peek() != c)
            return false;
        ++pos;
        return true;
    }
    // Exactly n digits.
    std::optional<int> digits(int n)
    {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            if (!isDigitAt(pos + i))
                return std::nullopt;
            v = v * 10 + (s.at(pos + i).unicode() - u'0');
        }
        pos += n;
        return v;
    }
};

}

std::optional<QDateTime> parse(const QString& text)
{
    Reader r { text };

    // Date: extended YYYY-MM-DD or basic YYYYMMDD.
    const auto year = r.digits(4);
    if (!year)
        return std::nullopt;
    const bool extended = r.accept(u'-');
    const auto month = r.digits(2);
    if (!month || (extended && !r.accept(u'-')))
        return std::nullopt;
    const auto day = r.digits(2);
    if (!day)
        return std::nullopt;
    const QDate date(*year, *month, *day);
    if (!date.isValid() || date.month() != *month || date.day() != *day)
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!r.atEnd() && (r.peek() == u'T' || r.peek() == u' ')) {
        ++r.pos;
        const auto h = r.digits(2);
        if (!h)
            return std::nullopt;
        hour = *h;
        const bool colon = r.accept(u':');
        if (colon || r.isDigitAt(r.pos)) {
            const auto m = r.digits(2);
            if (!m)
                return std::nullopt;
            minute = *m;
            const bool colon2 = r.accept(u':');
            if (colon2 && !colon)
                return std::nullopt;
            if (colon2 || (!colon && r.isDigitAt(r.pos))) {
                const auto sec = r.digits(2);
                if (!sec)
                    return std::nullopt;
                second = *sec;
                if (r.peek() == u'.' || r.peek() == u',') {
                    ++r.pos;
                    int count = 0;
                    int ms = 0;
                    while (r.isDigitAt(r.pos)) {
                        if (count < 3)
                            ms = ms * 10 + (text.at(r.pos).unicode() - u'0');
                        ++count;
                        ++r.pos;
                    }
                    if (count == 0 || count > 9)
                        return std::nullopt;
                    for (int i = count; i < 3; ++i)
                        ms *= 10;
                    msec = ms;
                }
            } else if (colon && r.peek() == u':') {
                return std::nullopt;
            }
        }
    }
    if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(hour, minute, second, msec);

    // Optional zone: Z or an offset.
    std::optional<int> offsetSeconds;
    if (r.accept(u'Z')) {
        offsetSeconds = 0;
    } else if (r.peek() == u'+' || r.peek() == u'-') {
        const int sign = r.peek() == u'-' ? -1 : 1;
        ++r.pos;
        const auto oh = r.digits(2);
        if (!oh)
            return std::nullopt;
        int om = 0;
        if (r.accept(u':')) {
            const auto m = r.digits(2);
            if (!m)
                return std::nullopt;
            om = *m;
        } else if (r.isDigitAt(r.pos)) {
            const auto m = r.digits(2);
            if (!m)
                return std::nullopt;
            om = *m;
        }
        if (*oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = sign * (*oh * 3600 + om * 60);
    }
    if (!r.atEnd())
        return std::nullopt;

    const QTimeZone& zone = systemZone();
    if (offsetSeconds) {
        const QDateTime fixed(date, time, Qt::OffsetFromUTC, *offsetSeconds);
        if (!fixed.isValid())
            return std::nullopt;
        return zone.isValid() ? fixed.toTimeZone(zone) : fixed.toLocalTime();
    }
    const QDateTime local = zone.isValid() ? QDateTime(date, time, zone) : QDateTime(date, time);
    if (local.isValid())
        return local;
    // A wall-clock time skipped when the clocks went forward (02:30 on a
    // spring-forward night): read it with the offset in force just before,
    // which moves it forward by the size of the gap, as the zone rules do.
    const QDateTime dayBefore
        = zone.isValid() ? QDateTime(date.addDays(-1), time, zone) : QDateTime(date.addDays(-1), time);
    if (!dayBefore.isValid())
        return std::nullopt;
    const QDateTime shifted(date, time, Qt::OffsetFromUTC, dayBefore.offsetFromUtc());
    if (!shifted.isValid())
        return std::nullopt;
    return zone.isValid() ? shifted.toTimeZone(zone) : shifted.toLocalTime();
}

}
