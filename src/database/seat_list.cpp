/*
 * Keeps one row per server connection saying which host and user hold it, and lists the rows whose
 * connection is still open. A row is not removed when its connection closes: registerSeat() purges
 * dead rows before writing its own, and live() filters them out again when reading. prepare() must
 * have created the table before registerSeat() runs, while live() returns an empty list without
 * it. On a database that is not a server, all three do nothing.
 */
#include "database/seat_list.h"

#include "models/date_time.h"

namespace {

const QString kTable = QStringLiteral("tavlo_seats");

// The server processes of this program's connections (the name every
// connection gives itself); a process of any other program does not count.
const QString kLivePids
    = QStringLiteral("SELECT pid FROM pg_catalog.pg_stat_activity WHERE application_name = 'TAVLO'");

} // namespace

void SeatList::prepare(Connection& db)
{
    if (!db.isServer() || db.hasTable(kTable))
        return;
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tavlo_seats (backend_pid BIGINT PRIMARY KEY, "
                           "host TEXT COLLATE \"C\", user_name TEXT COLLATE \"C\", since TEXT COLLATE \"C\")"));
}

void SeatList::registerSeat(const QString& host, const QString& userName, const QDateTime& since)
{
    if (!db_.isServer())
        return;
    db_.transaction([&] {
        db_.execute(QStringLiteral("DELETE FROM tavlo_seats WHERE backend_pid NOT IN (%1)").arg(kLivePids));
        // pg_backend_pid() ties the row to the connection running this statement. Registering
        // again on it updates host and user but leaves since alone: registered at 9:00 without a
        // user, then at 9:30 with one, the seat still dates from 9:00. An empty user name is
        // stored as NULL.
        db_.execute(QStringLiteral("INSERT INTO tavlo_seats (backend_pid, host, user_name, since) "
                                   "VALUES (pg_backend_pid(), ?, ?, ?) ON CONFLICT (backend_pid) "
                                   "DO UPDATE SET host = excluded.host, user_name = excluded.user_name"),
            { host, userName.isEmpty() ? QVariant() : QVariant(userName), DateTimeText::format(since) });
    });
}

QList<SeatList::Seat> SeatList::live()
{
    QList<Seat> seats;
    if (!db_.isServer() || !db_.hasTable(kTable))
        return seats;
    // Oldest seat first; the process id settles equal times, so the order is stable.
    db_.forEach(QStringLiteral("SELECT backend_pid, host, user_name, since FROM tavlo_seats "
                               "WHERE backend_pid IN (%1) ORDER BY since, backend_pid")
                    .arg(kLivePids),
        {}, [&](const Row& row) {
            seats.append({
                .backendPid = row.value(QStringLiteral("backend_pid")).toLongLong(),
                .host = row.value(QStringLiteral("host")).toString(),
                .userName = row.value(QStringLiteral("user_name")).toString(),
                .since = DateTimeText::parse(row.value(QStringLiteral("since")).toString()),
            });
        });
    return seats;
}
