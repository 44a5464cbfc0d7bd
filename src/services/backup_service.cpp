#include "services/backup_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "database/database_helper.h"
#include "models/errors.h"
#include "platform/clock.h"
#include "platform/native_file_dialogs.h"
#include "platform/removable_drives.h"

namespace {

const QString kBackupFolderName = QStringLiteral("TAVLO_Backups");

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw UserError(QStringLiteral("Impossible de créer le dossier %1.")
                            .arg(QDir::toNativeSeparators(path)));
}

// Runs a picker, then brings the window back whatever the picker did.
template <class Pick>
std::optional<QString> pickThenRestore(Pick pick)
{
    NativeFileDialogs& dialogs = NativeFileDialogs::instance();
    std::optional<QString> chosen;
    try {
        chosen = pick(dialogs);
    } catch (...) {
        dialogs.restoreWindow();
        throw;
    }
    dialogs.restoreWindow();
    if (chosen && chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

}

BackupService& BackupService::instance()
{
    static BackupService service;
    return service;
}

QString BackupService::databasePath() const
{
    return DatabaseHelper::instance().getDatabasePath();
}

QString BackupService::backupFileName()
{
    return QStringLiteral("tavlo_backup_")
        + Clock::instance().now().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".db");
}

void BackupService::checkpoint()
{
    try {
        DatabaseHelper::instance().database().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (...) {
        // The copy is still worth making: only changes not yet written back
        // from the log would be missing.
    }
}

QString BackupService::backupToDirectory(const QString& folder)
{
    const QString backupDir = QDir(folder).filePath(kBackupFolderName);
    makeFolder(folder);
    makeFolder(backupDir);
    checkpoint();

    const QString source = databasePath();
    if (!QFileInfo::exists(source))
        throw UserError(QStringLiteral("Fichier de base introuvable."));

    // Copy under a temporary name first, so that an interrupted copy never
    // leaves a truncated file under a backup's name.
    const QString target = QDir(backupDir).filePath(backupFileName());
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    QFile in(source);
    if (!in.copy(partial)) {
        QFile::remove(partial);
        throw UserError(QStringLiteral("Copie impossible vers %1 : %2")
                            .arg(QDir::toNativeSeparators(target), in.errorString()));
    }
    // A backup made within the same second replaces the earlier one.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        QFile::remove(partial);
        throw UserError(QStringLiteral("Impossible de remplacer %1.").arg(QDir::toNativeSeparators(target)));
    }
    QFile copied(partial);
    if (!copied.rename(target)) {
        QFile::remove(partial);
        throw UserError(QStringLiteral("Copie impossible vers %1 : %2")
                            .arg(QDir::toNativeSeparators(target), copied.errorString()));
    }
    return QDir::toNativeSeparators(target);
}

QStringList BackupService::listRemovableDrives()
{
    return RemovableDrives::instance().list();
}

std::optional<QString> BackupService::pickFolder()
{
    return pickThenRestore([](NativeFileDialogs& d) { return d.pickFolder(); });
}

std::optional<QString> BackupService::pickBackupFile()
{
    return pickThenRestore([](NativeFileDialogs& d) { return d.pickBackupFile(); });
}

void BackupService::restoreFromFile(const QString& path)
{
    // The data store checks the candidate, keeps the current file aside and
    // puts it back if the copy or the reopening fails.
    DatabaseHelper::instance().installFromBackupFile(path);
}
