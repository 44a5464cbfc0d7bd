#pragma once

#include <QString>

class Connection;

// Moves a whole TAVLO base between the server and a TAVLO file, so that
// backups keep one format whatever the store.
class ServerTransfer {
public:
    // Writes a new TAVLO file at `target` holding every row of the server
    // as one consistent snapshot (REPEATABLE READ, READ ONLY), on a
    // connection of its own: other seats carry on. The file is what the
    // program itself would have made (schema, list and search indexes).
    // Throws DatabaseError; the caller removes a partial file.
    static void snapshotToFile(const QString& conninfo, const QString& target);

    // Replaces every row of the server by the rows of a checked TAVLO file
    // of the current schema, in one transaction: a failure leaves the
    // server as it was. The id counters continue after the restored rows.
    static void replaceFromFile(Connection& server, const QString& path);

    // Tells the other seats that the server's rows were replaced (their
    // sessions end: every list and signed-in account may be gone). Sent on
    // the connection of the seat that restored, after the restore's commit,
    // so that this seat, which does not hear its own, stays signed in.
    // Never throws.
    static void announceRestore(Connection& server);
};
