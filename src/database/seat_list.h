#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "database/connection.h"

// The programs working on the shop's server at this moment: each program's
// main connection keeps one row in tavlo_seats (a table of the server only,
// never in the file nor in its backups), keyed by the server process that
// serves it. A row whose process is gone is a program that has stopped: the
// list leaves it out, and the next registration deletes it.
//
// On the file there is one program at a time and no table: every call does
// nothing and the list is empty.
class SeatList {
public:
    struct Seat {
        qint64 backendPid = 0;
        QString host; // the computer's name
        QString userName; // empty while nobody is signed in
        std::optional<QDateTime> since;
    };

    explicit SeatList(Connection& db)
        : db_(db)
    {
    }

    // Run when the server opens: creates the table when it is missing
    // (checked first, so that an opening writes nothing once it is there).
    // The schema version is not touched.
    static void prepare(Connection& db);

    // Registers this connection (its server process) as a program running
    // on `host` with `userName` signed in, connected since `since`; a row
    // already kept for the process keeps its time. Deletes the rows of
    // programs that have stopped.
    void registerSeat(const QString& host, const QString& userName, const QDateTime& since);

    // The programs connected now, the longest connected first.
    QList<Seat> live();

private:
    Connection& db_;
};
