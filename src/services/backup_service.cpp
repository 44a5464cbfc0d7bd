#include "services/backup_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "database/backup_store.h"
#include "database/database_helper.h"
#include "database/product_catalogue.h"
#include "platform/errors.h"
#include "platform/app_paths.h"
#include "platform/background_work.h"
#include "platform/clock.h"
#include "platform/native_file_dialogs.h"
#include "platform/removable_drives.h"
#include "services/auth_service.h"

namespace {

const QString kBackupFolderName = QStringLiteral("TAVLO_Backups");

std::function<void(const QString&)>& copyWrittenHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// When this program started. A backup of ours is written under a .part
// name while it runs; one older than the program's start was cut short
// (the program killed, the power lost) and will never be finished.
const QDateTime kProgramStart = QDateTime::currentDateTimeUtc();

// Removes the .part files (and their SQLite side files) that cut-short
// backups of ours left in a backup folder; nothing else is touched.
void removeStaleFiles(const QString& folder, const QRegularExpression& ours)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : files)
        if (ours.match(file.fileName()).hasMatch() && file.lastModified() < kProgramStart)
            QFile::remove(file.absoluteFilePath());
}

void removeStaleParts(const QString& backupDir)
{
    static const QRegularExpression ours(
        QStringLiteral("^tavlo_(backup|avant_restauration)_\\d{8}_\\d{6}\\.db\\.part(-journal|-wal|-shm)?$"));
    removeStaleFiles(backupDir, ours);
}

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw UserError(QStringLiteral("Impossible de créer le dossier %1.").arg(QDir::toNativeSeparators(path)));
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
    return QStringLiteral("tavlo_backup_") + Clock::instance().now().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".db");
}

QString BackupService::restoreCopyFolder() const
{
    return QDir(QFileInfo(databasePath()).absolutePath()).filePath(kBackupFolderName);
}

void BackupService::checkpoint()
{
    try {
        BackupStore::checkpoint();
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

    if (!BackupStore::storeExists())
        throw UserError(QStringLiteral("Fichier de base introuvable."));

    const QString target = QDir(backupDir).filePath(backupFileName());
    BackgroundWork::run([&] {
        removeStaleParts(backupDir);
        writeSnapshot(target);
    });
    return QDir::toNativeSeparators(target);
}

QString BackupService::uploadSnapshot()
{
    checkpoint();
    if (!BackupStore::storeExists())
        throw UserError(QStringLiteral("Fichier de base introuvable."));
    // The snapshots (and their .part) of uploads cut short by a kill stay in
    // the temporary folder otherwise: each is a whole copy of the database.
    static const QRegularExpression stale(QStringLiteral("^tavlo_upload_\\d+\\.db(\\.part)?(-journal|-wal|-shm)?$"));
    const QString folder = AppPaths::tempDir();
    makeFolder(folder);
    const QString snapshot = QDir(folder).filePath(
        QStringLiteral("tavlo_upload_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".db"));
    BackgroundWork::run([&] {
        removeStaleFiles(folder, stale);
        writeSnapshot(snapshot);
    });
    return snapshot;
}

void BackupService::writeSnapshot(const QString& target)
{
    // Written under a temporary name and checked before it takes its own,
    // so that a backup's name never holds a partial or damaged copy.
    const QString partial = target + QStringLiteral(".part");
    const QString shown = QDir::toNativeSeparators(target);
    auto removePartial = [&] {
        for (const QString& s :
            { QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm") })
            QFile::remove(partial + s);
    };
    removePartial();
    try {
        // One consistent state of the base (the file's write-ahead log
        // included); other readers and writers carry on.
        BackupStore::copyStore(partial);
    } catch (const DatabaseError& e) {
        removePartial();
        throw UserError(QStringLiteral("Copie impossible vers %1 : %2").arg(shown, e.toString()));
    }
    if (copyWrittenHook())
        copyWrittenHook()(partial);
    if (!BackupStore::isSoundCopy(partial)) {
        removePartial();
        throw UserError(QStringLiteral("La copie vers %1 est endommagée : sauvegarde abandonnée.").arg(shown));
    }
    // A backup made within the same second replaces the earlier one.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        removePartial();
        throw UserError(QStringLiteral("Impossible de remplacer %1.").arg(shown));
    }
    QFile copied(partial);
    if (!copied.rename(target)) {
        removePartial();
        throw UserError(QStringLiteral("Copie impossible vers %1 : %2").arg(shown, copied.errorString()));
    }
}

void BackupService::setCopyWrittenHookForTests(std::function<void(const QString&)> hook)
{
    copyWrittenHook() = std::move(hook);
}

QStringList BackupService::listRemovableDrives()
{
    return RemovableDrives::instance().list();
}

std::optional<QString> BackupService::pickFolder()
{
    return NativeFileDialogs::pickThenRestore([](NativeFileDialogs& d) { return d.pickFolder(); });
}

std::optional<QString> BackupService::pickBackupFile()
{
    return NativeFileDialogs::pickThenRestore([](NativeFileDialogs& d) { return d.pickBackupFile(); });
}

QString BackupService::restoreFromFile(const QString& path)
{
    // Before anyone signs in (the first start, choosing its base) there is
    // nobody to ask; afterwards only an administrator replaces the base.
    if (AuthService::instance().currentUser())
        AuthService::instance().requireAdmin();
    // The base about to be replaced is kept first, so that a wrong choice
    // can be undone; without a base (first run) there is nothing to keep.
    const bool keepCurrent = BackupStore::storeExists();
    const QString folder = restoreCopyFolder();
    const QString copy = keepCurrent
        ? QDir(folder).filePath(QStringLiteral("tavlo_avant_restauration_")
            + Clock::instance().now().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".db"))
        : QString();
    // Copying and checking large files takes seconds: off the interface
    // thread. Putting the copy in place is two renames and an open.
    const QString staged = BackgroundWork::run([&] {
        QString ready = stageRestore(path);
        // Only once the chosen file is accepted: a refused one leaves no
        // copy behind.
        if (keepCurrent) {
            try {
                makeFolder(folder);
                removeStaleParts(folder);
                writeSnapshot(copy);
            } catch (const UserError& e) {
                for (const QString& side :
                    { QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm") })
                    QFile::remove(ready + side);
                throw UserError(QStringLiteral("Restauration abandonnée : la base actuelle n'a pas pu être "
                                               "copiée avant d'être remplacée.\n")
                    + e.message());
            }
        }
        return ready;
    });
    installBackup(staged);
    return keepCurrent ? QDir::toNativeSeparators(copy) : QString();
}

bool BackupService::canMoveLocalBaseToServer()
{
    DatabaseHelper& helper = DatabaseHelper::instance();
    if (!helper.usesServer())
        return false;
    const QFileInfo local(helper.getDatabasePath());
    if (!local.isFile() || local.size() == 0)
        return false;
    return !helper.hasAdmin() && ProductCatalogue(helper.database()).count() == 0;
}

void BackupService::moveLocalBaseToServer()
{
    if (!canMoveLocalBaseToServer())
        throw UserError(QStringLiteral("La base du serveur n'est pas vide : la base locale n'y a pas été envoyée."));
    restoreFromFile(DatabaseHelper::instance().getDatabasePath());
}

QString BackupService::stageRestore(const QString& path)
{
    return DatabaseHelper::instance().stageBackupFile(path);
}

void BackupService::installBackup(const QString& staged)
{
    BackupStore::installStaged(staged);
}
