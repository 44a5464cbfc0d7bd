#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The one text form of date-times in the database and in files: local time,
// ISO 8601 extended, no zone designator, milliseconds always present, e.g.
// "2026-03-01T14:05:09.123". Text order of such values is time order, and
// SQLite's date functions read them directly.
namespace DateTimeText {

// The stored text of a date-time (converted to local time first). QDateTime
// holds milliseconds, so the three extra microsecond digits of the format are
// never written. An invalid date-time gives an empty text.
QString format(const QDateTime& value);

// Strict reader of the stored form and of the other ISO 8601 shapes a file
// may hold, giving a local date-time:
//   date:  YYYY-MM-DD or YYYYMMDD
//   then optionally "T" or one space, and a time: HH, HH:MM, HH:MM:SS,
//          HHMM or HHMMSS, seconds optionally followed by "." or "," and
//          1 to 9 fraction digits (kept to the millisecond, truncated);
//   then optionally "Z" or an offset +HH, +HH:MM or +HHMM (or "-"): such a
//          value is converted to local time; without it the value is local.
// Anything else, an impossible date (2026-02-30) or an out-of-range time
// (25:00) gives nothing. A local time that the zone skips (02:30 on a
// spring-forward night) is well-formed: it is moved forward by the size of
// the gap (03:30), as the zone rules do. Surrounding spaces are not accepted.
// The result is expressed in the system time zone (timeSpec Qt::TimeZone
// rather than Qt::LocalTime, because it is built several times faster): it
// compares equal to the same instant in local time, and its date(), time()
// and toString() give the local wall-clock values.
std::optional<QDateTime> parse(const QString& text);

}
