#pragma once

#include <QString>
#include <QStringList>
#include <functional>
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
    // A copy made in the same second replaces the earlier one. The .part
    // files that backups of ours cut short before this program started left
    // in that folder are removed first (only those). The copy is made on a
    // worker thread (BackgroundWork::run): the window keeps drawing and
    // input waits.
    QString backupToDirectory(const QString& folder);

    // A checked snapshot of the database in the temporary folder, for an
    // upload (the caller removes it afterwards), made on a worker thread.
    // Snapshots that uploads cut short by a kill left there are removed
    // first.
    QString uploadSnapshot();

    // A complete, self-contained copy of the base in use (the file with its
    // write-ahead log, or a snapshot of the server), written beside target
    // as target + ".part", checked
    // ("PRAGMA quick_check" and its length against its page count) and only
    // then renamed to target. Throws
    // UserError and leaves nothing behind on failure. Safe on any thread.
    static void writeSnapshot(const QString& target);
    // Tests damage the fresh copy here (called with the .part file's path,
    // before the check); empty to remove.
    static void setCopyWrittenHookForTests(std::function<void(const QString& partial)> hook);

    // Root paths of the removable drives holding a medium; empty when none.
    QStringList listRemovableDrives();

    // The folder and backup-file pickers; none when nothing was chosen. The
    // window is brought back afterwards in every case.
    std::optional<QString> pickFolder();
    std::optional<QString> pickBackupFile();

    // Replaces the database with the backup file and reopens it (upgrading
    // an older schema): stageRestore on a worker thread (BackgroundWork::run),
    // then installBackup. The one entry point for every restore (local file,
    // first run, downloaded backup). A file that is not
    // a sound TAVLO backup is refused and nothing changes; the replaced file
    // comes back when the installation fails.
    // When a base is in place, a checked copy of it is kept first (on the
    // worker thread, once the file is accepted) as
    // <data folder>/TAVLO_Backups/tavlo_avant_restauration_yyyyMMdd_HHmmss.db;
    // if that copy fails the restore does not go ahead (UserError). Returns
    // the copy's path, empty when there was no base to keep (first run).
    QString restoreFromFile(const QString& path);

    // Whether this computer's local base may go to the server in use: the
    // server is in use, its base holds no account and no product yet, and
    // the local file exists. Opens the server (DatabaseError when it
    // refuses).
    bool canMoveLocalBaseToServer();
    // Sends the local base to the server: the restore of that file
    // (checked, then every row replaced in one transaction). The local file
    // is left as it is.
    void moveLocalBaseToServer();
    // The slow half of a restore, for a worker thread: copies and checks the
    // candidate (DatabaseHelper::stageBackupFile); returns the staged copy.
    QString stageRestore(const QString& path);
    // The quick half, on the interface thread: puts the staged copy in place
    // and reopens the database.
    void installBackup(const QString& staged);

    // Writes everything held in the write-ahead log into the database file,
    // so that a copy of the file alone is complete. Errors are ignored.
    void checkpoint();

    // "tavlo_backup_" + now as yyyyMMdd_HHmmss + ".db".
    static QString backupFileName();
    // Where a restore keeps the base it replaces: "TAVLO_Backups" in the
    // folder of the database.
    QString restoreCopyFolder() const;

private:
    BackupService() = default;
};
