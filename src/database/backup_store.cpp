#include "database/backup_store.h"

#include <QFileInfo>
#include <QUrl>

#include "database/database_helper.h"
#include "database/sqlite_db.h"
#include "platform/errors.h"

void BackupStore::checkpoint()
{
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
