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
#include "screens/auth/screen_support.h"
#include "screens/backup/backup_layout.h"
#include "screens/backup/path_pick_dialog.h"
#include "services/auth_service.h"
#include "services/backup_service.h"

namespace {
const QString kCancelled = QStringLiteral("Sauvegarde annulée.");
const QString kRestoreCancelled = QStringLiteral("Restauration annulée.");
}

QStringList BackupScreen::menuItems()
{
    QStringList items { itemFolder, itemUsb };
    if (AuthService::instance().isAdmin())
        items << itemRestoreLocal;
    items << itemBack;
    return items;
}

BackupScreen::BackupScreen(QWidget* parent)
    : QWidget(parent)
    , status_(QStringLiteral("Choisissez une option de sauvegarde."))
{
    const QStringList items = menuItems();
    menu_ = new DosMenu(items, [this](int index) { onSelect(index); }, [this] { close(); });

    const BackupLayout parts = BackupLayout::build(menu_, status_);
    statusLabel_ = parts.statusLabel;
    busyBlock_ = parts.busyBlock;

    DosScreen::Params params;
    params.title = QStringLiteral("SAUVEGARDE / RESTAURATION");
    params.subtitle = QStringLiteral("Dossier, USB ou Google Drive en ligne (API)");
    params.statusLines = { QStringLiteral("↑↓ Entrée : choisir | ECHAP : retour") };
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    params.body = parts.body;
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

bool BackupScreen::handleKey(QKeyEvent* event)
{
    if (DosKeys::isPress(event) && event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void BackupScreen::onSelect(int index)
{
    const QString item = menu_->items().value(index);
    if (item == itemFolder)
        run([this] { backupToFolder(); });
    else if (item == itemUsb)
        run([this] { backupToUsb(); });
    else if (item == itemRestoreLocal)
        run([this] { restoreLocal(); });
    else if (item == itemBack)
        close();
}

void BackupScreen::run(const std::function<void()>& action)
{
    if (busy_)
        return;
    QPointer<BackupScreen> self(this);
    setBusy(true);
    setStatus(QStringLiteral("Opération en cours..."));
    try {
        action();
    } catch (...) {
        const QString message = ScreenSupport::errorMessage(std::current_exception());
        if (self) {
            DosDialog::error(this, QStringLiteral("Erreur"), message);
            if (self)
                setStatus(QStringLiteral("Échec de l'opération."));
        }
    }
    if (self)
        setBusy(false);
}

void BackupScreen::backupToFolder()
{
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

void BackupScreen::restoreLocal()
{
    // The item may have been offered before a change of user.
    if (!AuthService::instance().isAdmin())
        return;
    QPointer<BackupScreen> self(this);
    const bool yes = DosDialog::confirm(this, QStringLiteral("Restaurer"),
        QStringLiteral("ATTENTION : la base actuelle sera remplacée.\nContinuer ?"));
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
    backups.restoreFromFile(*file);
    if (!self)
        return;
    setStatus(QStringLiteral("Restauration locale OK."));
    DosDialog::info(this, QStringLiteral("Restauration"), QStringLiteral("Base restaurée. Déconnectez-vous si besoin."));
}

void BackupScreen::close()
{
    if (auto* nav = Navigator::of(this))
        nav->pop();
}

void BackupScreen::setStatus(const QString& status)
{
    status_ = status;
    statusLabel_->setText(status);
}

void BackupScreen::setBusy(bool busy)
{
    busy_ = busy;
    busyBlock_->setVisible(busy);
}
