#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Local backups: plain copies of the database file in a "TAVLO_Backups"
// folder of a chosen folder or removable drive, and restores from such a
// copy. File system failures are raised as UserError with a French message
// naming the path.
class BackupService {
public:
    static BackupService& instance();

    QString databasePath() const;

    // Copies the database to <folder>/TAVLO_Backups/tavlo_backup_
    // yyyyMMdd_HHmmss.db (creating the folders) and returns the copy's path.
    // A copy made in the same second replaces the earlier one.
    QString backupToDirectory(const QString& folder);

    // Root paths of the removable drives holding a medium; empty when none.
    QStringList listRemovableDrives();

    // The folder and backup-file pickers; none when nothing was chosen. The
    // window is brought back afterwards in every case.
    std::optional<QString> pickFolder();
    std::optional<QString> pickBackupFile();

    // Replaces the database with the backup file and reopens it (upgrading
    // an older schema). A missing file, one under 100 bytes or one that is
    // not an SQLite database is refused and nothing changes; the replaced
    // file comes back when the copy or the reopening fails.
    void restoreFromFile(const QString& path);

    // Writes everything held in the write-ahead log into the database file,
    // so that a copy of the file alone is complete. Errors are ignored.
    void checkpoint();

    // "tavlo_backup_" + now as yyyyMMdd_HHmmss + ".db".
    static QString backupFileName();

private:
    BackupService() = default;
};
