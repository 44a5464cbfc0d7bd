#pragma once

#include <QString>

// The SQLite side of the backups: folding the write-ahead log into the
// database file, copying a database file page by page and checking such a
// fresh copy. The files, names and messages are BackupService's.
class BackupStore {
public:
    // Writes everything held in the open database's write-ahead log into
    // its file. Throws DatabaseError.
    static void checkpoint();

    // A complete copy of the database at `source` (write-ahead log
    // included) written to `target`, a new file that needs nothing beside
    // it (rollback journal). Reads one consistent state of the source
    // through a read-only connection of its own, so other readers and
    // writers carry on; safe on any thread. Throws DatabaseError.
    static void copyDatabase(const QString& source, const QString& target);

    // Whether a fresh copy made by copyDatabase is sound: its pages pass
    // "PRAGMA quick_check" and the file is exactly as long as the pages it
    // declares (a short write would not be). Reads the file only; false for
    // anything that is not a readable database.
    static bool isSoundCopy(const QString& path);
};
