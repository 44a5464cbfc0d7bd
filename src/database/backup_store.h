#pragma once

#include <QString>

// The store side of the backups: folding the write-ahead log into the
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

    // Whether there is a base to copy: the file exists, or the server is in
    // use.
    static bool storeExists();

    // A complete copy of the base in use written to `target` as a TAVLO
    // file: the file's pages (copyDatabase), or one consistent snapshot of
    // the server (ServerTransfer). Safe on any thread. Throws DatabaseError.
    static void copyStore(const QString& target);

    // Puts a staged backup (DatabaseHelper::stageBackupFile) in place of
    // the base in use: the file is swapped, the server's rows replaced in
    // one transaction. The staged copy is removed afterwards.
    static void installStaged(const QString& staged);

    // Whether a fresh copy made by copyDatabase is sound: its pages pass
    // "PRAGMA quick_check" and the file is exactly as long as the pages it
    // declares (a short write would not be). Reads the file only; false for
    // anything that is not a readable database.
    static bool isSoundCopy(const QString& path);
};
