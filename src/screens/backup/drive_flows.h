#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

#include "services/google_drive_service.h"

class QWidget;

// The Google Drive steps the backup screen and the first-run screen share:
// saving a new OAuth client and restoring the database from a backup on
// Drive. Each screen gives its own texts and dialogs; the steps, their order
// and what they leave behind are the same for both. The screen may be gone
// after any wait: the flows then stop without touching it.
namespace DriveFlows {

// Shows a status text on the screen.
using Status = std::function<void(const QString&)>;

// Whether a Google client is configured; when it is not, says so in an
// information dialog "Google Drive" with `message`, then shows `status`
// (unless empty).
bool clientReady(QWidget* screen, const Status& show, const QString& message, const QString& status = {});

// Asks for a client ID and secret (the screen's OAuth sheet) and saves
// them. The authorisation the user gave the previous client is dropped:
// the next Drive operation asks for a new consent. Says "Configuration
// annulée." when the sheet is closed without values, otherwise
// "Identifiants Google Drive enregistrés." and the information `saved`.
using AskClient = std::function<std::optional<QMap<QString, QString>>(QWidget*)>;
void configureClient(QWidget* screen, const Status& show, const AskClient& ask, const QString& saved);

// What a screen says along a restore from Drive.
struct RestoreTexts {
    QString notConfigured; // information dialog when no client is configured
    QString notConfiguredStatus; // status then (empty: unchanged)
    QString confirmTitle; // the question before anything is read (empty: none)
    QString confirmMessage;
    QString listing; // status while the list of backups is read
    QString empty; // error dialog when Drive holds no backup
    QString emptyStatus; // status then (empty: unchanged)
    QString cancelled; // status when the user gives up (question, list, browser)
    bool showDownload = false; // "Téléchargement de <name>..." while it comes down
};

using PickFile = std::function<std::optional<DriveBackupFile>(QWidget*, const QList<DriveBackupFile>&)>;

struct Restored {
    DriveBackupFile file;
    QString keptCopy; // BackupService::restoreFromFile's copy of the replaced base
};

// Lists the backups on Drive, lets the user pick one, downloads it and
// restores it (BackupService::restoreFromFile); the downloaded copy is
// removed whatever the outcome. Nothing when the restore did not happen
// (not configured, refused, cancelled, nothing on Drive) or the screen is
// gone; errors other than a cancellation are thrown.
std::optional<Restored> restore(QWidget* screen, const Status& show, const RestoreTexts& texts, const PickFile& pick);

}
