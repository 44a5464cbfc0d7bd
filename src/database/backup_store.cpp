#include "database/backup_store.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "database/backup_check.h"
#include "database/database_helper.h"
#include "database/server_transfer.h"
#include "database/sqlite_db.h"
#include "platform/background_work.h"
#include "platform/errors.h"

void BackupStore::checkpoint()
{
    if (DatabaseHelper::instance().usesServer())
        return; // nothing waits in a log of ours
    DatabaseHelper::instance().database().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

void BackupStore::copyDatabase(const QString& source, const QString& target)
{
    // SQLite's online backup copies the pages as they are (no index is
    // rebuilt, so it runs at the speed of a file copy). The copy is then
    // switched to a rollback journal, so that it needs nothing beside it.
    SqliteDb db(source, SqliteDb::Mode::ReadOnly);
    db.setBusyTimeout(10000);
    SqliteDb copy(target);
    copy.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    db.backupInto(copy);
    copy.scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

bool BackupStore::isSoundCopy(const QString& path)
{
    try {
        // Fresh from the online backup: a quick check of its pages is
        // enough. Files from outside get the full integrity check when they
        // are restored (BackupCheck).
        const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?immutable=1");
        SqliteDb copy(uri, SqliteDb::Mode::ReadOnly);
        const qint64 pages = copy.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
        const qint64 pageSize = copy.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        return pages > 0 && pages * pageSize == QFileInfo(path).size()
            && copy.scalar(QStringLiteral("PRAGMA quick_check")).toString() == QLatin1String("ok");
    } catch (const DatabaseError&) {
        return false;
    }
}

bool BackupStore::storeExists()
{
    DatabaseHelper& helper = DatabaseHelper::instance();
    return helper.usesServer() || helper.databaseFileExists();
}

void BackupStore::copyStore(const QString& target)
{
    DatabaseHelper& helper = DatabaseHelper::instance();
    if (!helper.usesServer()) {
        copyDatabase(helper.getDatabasePath(), target);
        return;
    }
    ServerTransfer::snapshotToFile(helper.serverConnection(), target);
    // Written by this program from another store: it must pass the very
    // check a restore makes before it may be called a backup.
    if (const auto problem = BackupCheck::problem(target))
        throw DatabaseError(*problem);
}

void BackupStore::installStaged(const QString& staged)
{
    DatabaseHelper& helper = DatabaseHelper::instance();
    if (!helper.usesServer()) {
        helper.installStagedFile(staged);
        return;
    }
    try {
        // Seconds on a large base: off the interface thread, on a
        // connection of the work's own.
        helper.database();
        BackgroundWork::run([&] {
            DatabaseHelper::WorkerConnection own;
            ServerTransfer::replaceFromFile(DatabaseHelper::instance().database(), staged);
        });
        // From the interface's connection, whose notifications this seat
        // skips: the other seats sign out, this one carries on.
        ServerTransfer::announceRestore(helper.database());
    } catch (...) {
        for (const char* side : { "", "-journal", "-wal", "-shm" })
            QFile::remove(staged + QLatin1String(side));
        throw;
    }
    for (const char* side : { "", "-journal", "-wal", "-shm" })
        QFile::remove(staged + QLatin1String(side));
}
