/*
 * Runs the Drive configuration and restore sequences for a screen it knows only as a QWidget and a
 * few callbacks. clientReady stands at the head of a restore and can also be called alone; restore
 * then lists, lets the user pick, downloads and installs, and leaves the announcement of success
 * to the screen. The QPointer is tested after dialogs and waits, because the status callback may
 * belong to a screen that has been destroyed.
 */
#include "screens/backup/drive_flows.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QWidget>

#include "components/dos_dialog.h"
#include "screens/backup/drive_notice.h"
#include "screens/backup/oauth_config_sheet.h"
#include "services/backup_service.h"

namespace DriveFlows {

bool clientReady(QWidget* screen, const Status& show, const QString& message, const QString& status)
{
    if (GoogleDriveService::instance().isConfigured())
        return true;
    const QPointer<QWidget> self(screen);
    DosDialog::info(screen, QStringLiteral("Google Drive"), message);
    if (self && !status.isEmpty())
        show(status);
    return false;
}

void configureClient(QWidget* screen, const Status& show, const AskClient& ask, const QString& saved)
{
    const QPointer<QWidget> self(screen);
    const auto values = ask(screen);
    if (!self)
        return;
    // Without values nothing changes: the stored client and its authorisation both stay.
    if (!values) {
        show(QStringLiteral("Configuration annulée."));
        return;
    }
    auto& drive = GoogleDriveService::instance();
    drive.saveOAuthClient(values->value(OAuthConfigSheet::fieldId), values->value(OAuthConfigSheet::fieldSecret));
    // The stored authorisation was given to the previous client: keeping it
    // would send another client's token to Google.
    drive.signOut();
    show(QStringLiteral("Identifiants Google Drive enregistrés."));
    DosDialog::info(screen, QStringLiteral("Google Drive"), saved);
}

std::optional<Restored> restore(QWidget* screen, const Status& show, const RestoreTexts& texts, const PickFile& pick)
{
    const QPointer<QWidget> self(screen);
    if (!clientReady(screen, show, texts.notConfigured, texts.notConfiguredStatus))
        return std::nullopt;
    // An empty title skips the question; the first-run screen uses this.
    if (!texts.confirmTitle.isEmpty()) {
        const bool yes = DosDialog::confirmDestructive(screen, texts.confirmTitle, texts.confirmMessage);
        if (!self)
            return std::nullopt;
        if (!yes) {
            show(texts.cancelled);
            return std::nullopt;
        }
    }
    auto& drive = GoogleDriveService::instance();
    show(texts.listing);
    // Covers the listing and the download alike, since the service may have a message for the user
    // during either.
    DriveNotice notice([self, show](const QString& message) {
        if (self)
            show(message);
    });
    try {
        const QList<DriveBackupFile> files = drive.listBackups();
        if (!self)
            return std::nullopt;
        if (files.isEmpty()) {
            DosDialog::error(screen, QStringLiteral("Google Drive"), texts.empty);
            if (self && !texts.emptyStatus.isEmpty())
                show(texts.emptyStatus);
            return std::nullopt;
        }
        const auto file = pick(screen, files);
        if (!self)
            return std::nullopt;
        if (!file) {
            show(texts.cancelled);
            return std::nullopt;
        }
        if (texts.showDownload)
            show(QStringLiteral("Téléchargement de ") + file->name + QStringLiteral("..."));
        const QString downloaded = drive.downloadBackupToTemp(file->id, file->name);
        // Declared outside the inner block, whose end deletes the download before the result is
        // returned.
        QString kept;
        {
            // The downloaded copy goes once it is installed, or refused.
            const auto removeCopy = qScopeGuard([&downloaded] { QFile::remove(downloaded); });
            kept = BackupService::instance().restoreFromFile(downloaded);
        }
        // The database has already been replaced at this point: an empty result for a vanished
        // screen does not mean that nothing changed.
        if (!self)
            return std::nullopt;
        return Restored { *file, kept };
    } catch (const DriveCancelled&) {
        // Reached when the listing or the download is cancelled; giving up in the list is handled
        // above with the same text.
        if (self)
            show(texts.cancelled);
        return std::nullopt;
    }
}

}
