/*
 * Carries a menu choice through to a finished backup or restore. onSelect hands the chosen
 * operation to the runner, whose callbacks show the wait line and the opening and failure
 * statuses, while the operation itself reports success or cancellation. Configuring Drive and
 * restoring from it go through DriveFlows, which writes to this screen through statusShower; the
 * upload to Drive is done here.
 */
#include "screens/backup/backup_screen.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "screens/backup/backup_layout.h"
#include "screens/backup/drive_flows.h"
#include "screens/backup/drive_list_dialog.h"
#include "screens/backup/drive_notice.h"
#include "screens/backup/oauth_config_sheet.h"
#include "screens/backup/path_pick_dialog.h"
#include "screens/common/busy_runner.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "services/google_drive_service.h"

#include <QFile>
#include <QScopeGuard>

namespace {
const QString kCancelled = QStringLiteral("Sauvegarde annulée.");
const QString kRestoreCancelled = QStringLiteral("Restauration annulée.");

// The end of a restore's success message: where the replaced base was kept.
QString keptCopyNote(const QString& copy)
{
    // An empty path means there is no copy to mention, and the message then ends without the note.
    return copy.isEmpty() ? QString() : QStringLiteral("\n\nCopie de la base remplacée :\n") + copy;
}
}

// An administrator gets seven entries, other users five. Index 4 is therefore the local restore
// for one and the return entry for the other, which is why onSelect compares texts and not
// positions.
QStringList BackupScreen::menuItems()
{
    QStringList items { itemFolder, itemUsb, itemDrive, itemDriveConfig };
    if (AuthService::instance().isAdmin())
        items << itemRestoreLocal << itemRestoreDrive;
    items << itemBack;
    return items;
}

BackupScreen::BackupScreen(QWidget* parent)
    : QWidget(parent)
    , status_(QStringLiteral("Choisissez une option de sauvegarde."))
    , runner_(this, BusyRunner::Text::Message)
{
    // The entries are fixed when the screen is built and do not follow a later change of user, so
    // the restore operations check the role again when they start.
    const QStringList items = menuItems();
    menu_ = new DosMenu(
        items, [this](int index) { onSelect(index); }, [this] { escape(); });

    const BackupLayout parts = BackupLayout::build(menu_, status_, helpText, BackupLayout::Order::HelpFirst);
    statusLabel_ = parts.statusLabel;
    busyBlock_ = parts.busyBlock;
    // Going busy replaces the status; going idle only hides the wait line, so the operation's last
    // status stays readable.
    runner_.setOnBusy([this](bool busy) {
        busyBlock_->setVisible(busy);
        if (busy)
            setStatus(QStringLiteral("Opération en cours..."));
    });
    runner_.setOnFailed([this] { setStatus(QStringLiteral("Échec de l'opération.")); });

    DosScreen::Params params;
    params.title = QStringLiteral("SAUVEGARDE / RESTAURATION");
    params.subtitle = QStringLiteral("Dossier, USB ou Google Drive en ligne (API)");
    params.statusLines = { QStringLiteral("↑↓ Entrée : choisir | ECHAP : retour"),
        QStringLiteral("Drive en ligne = upload cloud (pas le dossier local)") };
    params.captureKeys = true;
    // Escape has two ways in, the menu's own callback and this key handler, and both end in
    // escape().
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    params.body = parts.body;
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

bool BackupScreen::handleKey(QKeyEvent* event)
{
    // Only the press counts; the release of Escape and other keys give false and do nothing here.
    if (DosKeys::isPress(event) && event->key() == Qt::Key_Escape) {
        escape();
        return true;
    }
    return false;
}

void BackupScreen::onSelect(int index)
{
    // value() gives an empty text for an index outside the list; it matches no entry, so nothing
    // runs.
    const QString item = menu_->items().value(index);
    if (item == itemFolder)
        runner_.run([this] { backupToFolder(); });
    else if (item == itemUsb)
        runner_.run([this] { backupToUsb(); });
    else if (item == itemDrive)
        runner_.run([this] { backupToDrive(); });
    else if (item == itemDriveConfig)
        runner_.run([this] { configureDrive(); });
    else if (item == itemRestoreLocal)
        runner_.run([this] { restoreLocal(); });
    else if (item == itemRestoreDrive)
        runner_.run([this] { restoreFromDrive(); });
    else if (item == itemBack)
        close();
}

void BackupScreen::backupToFolder()
{
    // Taken before the folder dialog opens: if the screen is destroyed meanwhile, the pointer
    // turns null and the method leaves without touching a member.
    QPointer<BackupScreen> self(this);
    auto& backups = BackupService::instance();
    const auto folder = backups.pickFolder();
    if (!self)
        return;
    if (!folder) {
        setStatus(kCancelled);
        return;
    }
    const QString path = backups.backupToDirectory(*folder);
    setStatus(QStringLiteral("Sauvegarde OK:\n") + path);
    DosDialog::info(this, QStringLiteral("Sauvegarde"), QStringLiteral("Base sauvegardée avec succès.\n\n") + path);
}

// The number of removable drives decides the target: none ends in an error dialog, a single one is
// used without asking, and two or more open the pick dialog, where giving up cancels the backup.
void BackupScreen::backupToUsb()
{
    QPointer<BackupScreen> self(this);
    auto& backups = BackupService::instance();
    const QStringList drives = backups.listRemovableDrives();
    if (drives.isEmpty()) {
        DosDialog::error(this, QStringLiteral("Lecteur externe"),
            QStringLiteral("Aucun lecteur USB / amovible détecté.\nBranchez un support puis réessayez."));
        if (self)
            setStatus(QStringLiteral("Aucun lecteur amovible."));
        return;
    }
    QString drive = drives.first();
    if (drives.size() > 1) {
        const auto chosen = PathPickDialog::pick(this, QStringLiteral("LECTEUR USB"), drives);
        if (!self)
            return;
        if (!chosen) {
            setStatus(kCancelled);
            return;
        }
        drive = *chosen;
    }
    const QString path = backups.backupToDirectory(drive);
    setStatus(QStringLiteral("Sauvegarde USB OK:\n") + path);
    DosDialog::info(this, QStringLiteral("Sauvegarde USB"),
        QStringLiteral("Base sauvegardée sur ") + drive + QStringLiteral("\n\n") + path);
}

// Asks twice before anything changes, first for consent and then for the file. Giving up at either
// point leaves the database as it is and shows the same cancelled status.
void BackupScreen::restoreLocal()
{
    // The item may have been offered before a change of user.
    AuthService::instance().requireAdmin();
    QPointer<BackupScreen> self(this);
    const bool yes = DosDialog::confirmDestructive(
        this, QStringLiteral("Restaurer"), QStringLiteral("ATTENTION : la base actuelle sera remplacée.\nContinuer ?"));
    if (!self)
        return;
    if (!yes) {
        setStatus(kRestoreCancelled);
        return;
    }
    auto& backups = BackupService::instance();
    const auto file = backups.pickBackupFile();
    if (!self)
        return;
    if (!file) {
        setStatus(kRestoreCancelled);
        return;
    }
    const QString kept = backups.restoreFromFile(*file);
    if (!self)
        return;
    setStatus(QStringLiteral("Restauration locale OK."));
    DosDialog::info(this, QStringLiteral("Restauration"),
        QStringLiteral("Base restaurée. Déconnectez-vous si besoin.") + keptCopyNote(kept));
}

// Checks the client, makes the snapshot, then uploads it. A cancellation ends here with its own
// status, while other errors pass on to the runner, which reports the failure.
void BackupScreen::backupToDrive()
{
    QPointer<BackupScreen> self(this);
    if (!DriveFlows::clientReady(this, statusShower(),
            QStringLiteral("Configurez d'abord Client ID / Secret\n(option CONFIGURER GOOGLE DRIVE)."),
            QStringLiteral("Google Drive non configuré.")))
        return;
    auto& drive = GoogleDriveService::instance();
    setStatus(QStringLiteral("Connexion Google...\nAutorisez l'accès dans le navigateur."));
    // What goes up is one consistent, checked copy of the database, made on
    // a worker thread, not the live file.
    const QString snapshot = BackupService::instance().uploadSnapshot();
    // Set up once the snapshot exists, and run on each way out from here: success, cancellation or
    // another exception. Being declared after the snapshot's path, it is destroyed before it, so
    // the reference it holds is still valid. On success the file goes after the information dialog
    // has closed.
    const auto removeSnapshot = qScopeGuard([&snapshot] { QFile::remove(snapshot); });
    // Declared outside the try block because the messages after it use the name.
    QString name;
    try {
        // Lives only for the upload, so a later service message cannot overwrite the final status.
        // The lambda tests its own copy of the pointer, since a message may come after the screen
        // has gone.
        DriveNotice notice([self](const QString& message) {
            if (self)
                self->setStatus(message);
        });
        name = drive.uploadDatabaseBackup(snapshot);
    } catch (const DriveCancelled&) {
        if (self)
            setStatus(kCancelled);
        return;
    }
    if (!self)
        return;
    setStatus(QStringLiteral("Upload Drive OK:\n") + name);
    DosDialog::info(this, QStringLiteral("Google Drive"),
        QStringLiteral("Sauvegarde envoyée en ligne dans le dossier\nTAVLO_Backups de votre Google Drive.\n\n") + name);
}

void BackupScreen::configureDrive()
{
    // A new client drops the administrator's authorisation.
    AuthService::instance().requireAdmin();
    DriveFlows::configureClient(this, statusShower(), &OAuthConfigSheet::ask,
        QStringLiteral(
            "Client OAuth enregistré. La prochaine sauvegarde\nouvrira le navigateur pour autoriser Drive."));
}

void BackupScreen::restoreFromDrive()
{
    // The item may have been offered before a change of user.
    AuthService::instance().requireAdmin();
    DriveFlows::RestoreTexts texts;
    texts.notConfigured = QStringLiteral("Configurez d'abord Client ID / Secret OAuth.");
    texts.confirmTitle = QStringLiteral("Restaurer Drive");
    texts.confirmMessage
        = QStringLiteral("ATTENTION : la base actuelle sera remplacée\npar une sauvegarde cloud. Continuer ?");
    texts.listing = QStringLiteral("Liste des sauvegardes Drive...");
    texts.empty = QStringLiteral("Aucune sauvegarde TAVLO sur Drive.");
    texts.cancelled = kRestoreCancelled;
    const auto restored = DriveFlows::restore(this, statusShower(), texts, &DriveListDialog::pick);
    // An empty result also covers a screen destroyed during the flow, so members may be used only
    // after this test.
    if (!restored)
        return;
    setStatus(QStringLiteral("Restauration Drive OK."));
    DosDialog::info(this, QStringLiteral("Restauration"),
        QStringLiteral("Base restaurée depuis Drive :\n") + restored->file.name + keptCopyNote(restored->keptCopy));
}

void BackupScreen::escape()
{
    // While busy, Escape leaves the screen open even when it ends the wait; closing takes another
    // press once the runner is idle.
    if (runner_.isBusy()) {
        // Only a wait for Google can be given up.
        GoogleDriveService::instance().cancel();
        return;
    }
    close();
}

void BackupScreen::close()
{
    // Outside a navigator there is nothing to pop, and the call does nothing.
    if (auto* nav = Navigator::of(this))
        nav->pop();
}

// Keeps the field and the label in step: status() answers from the field, so writing to the label
// alone would make the two differ.
void BackupScreen::setStatus(const QString& status)
{
    status_ = status;
    statusLabel_->setText(status);
}

DriveFlows::Status BackupScreen::statusShower()
{
    // The function holds a bare pointer to the screen and must not be called once the screen is
    // gone; DriveFlows tests its QPointer after a wait before using it.
    return [this](const QString& status) { setStatus(status); };
}
