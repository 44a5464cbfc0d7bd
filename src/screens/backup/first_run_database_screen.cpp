#include "screens/backup/first_run_database_screen.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "screens/auth/login_screen.h"
#include "screens/common/screen_support.h"
#include "screens/common/busy_runner.h"
#include "screens/backup/backup_layout.h"
#include "screens/backup/drive_flows.h"
#include "screens/backup/drive_list_dialog.h"
#include "screens/backup/oauth_config_sheet.h"
#include "screens/auth/setup_admin_screen.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "services/google_drive_service.h"

FirstRunDatabaseScreen::FirstRunDatabaseScreen(QWidget* parent)
    : QWidget(parent)
    , status_(QStringLiteral("Aucune base locale détectée.\nChoisissez comment démarrer TAVLO."))
    , runner_(this, BusyRunner::Text::Message)
{
    // Escape in the menu does nothing: this step only ends with a database.
    menu_ = new DosMenu(
        { itemNew, itemLocal, itemDrive, itemDriveConfig, itemQuit }, [this](int index) { onSelect(index); },
        [this] { handleEscape(); });

    const BackupLayout parts = BackupLayout::build(menu_, status_, helpText, BackupLayout::Order::BusyFirst);
    statusLabel_ = parts.statusLabel;
    busyBlock_ = parts.busyBlock;
    runner_.setOnBusy([this](bool busy) {
        busyBlock_->setVisible(busy);
        if (busy)
            setStatus(QStringLiteral("Opération en cours..."));
    });
    runner_.setOnFailed([this] { setStatus(QStringLiteral("Échec. Réessayez ou créez une nouvelle base.")); });

    DosScreen::Params params;
    params.title = QStringLiteral("PREMIÈRE INSTALLATION");
    params.subtitle = QStringLiteral("Aucune base de données locale trouvée");
    params.statusLines = { QStringLiteral("↑↓ Entrée : choisir | Cette étape n'apparaît que sans base locale") };
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    params.body = parts.body;
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

bool FirstRunDatabaseScreen::handleKey(QKeyEvent* event)
{
    // Escape is taken; it only ends a wait for Google.
    if (!DosKeys::isPress(event) || event->key() != Qt::Key_Escape)
        return false;
    handleEscape();
    return true;
}

void FirstRunDatabaseScreen::onSelect(int index)
{
    const QString item = menu_->items().value(index);
    if (item == itemNew)
        runner_.run([this] { newInstallation(); });
    else if (item == itemLocal)
        runner_.run([this] { loadLocalBackup(); });
    else if (item == itemDrive)
        runner_.run([this] { loadFromDrive(); });
    else if (item == itemDriveConfig)
        runner_.run([this] { configureDrive(); });
    else if (item == itemQuit)
        ScreenSupport::quitProgram();
}

void FirstRunDatabaseScreen::newInstallation()
{
    DatabaseHelper::instance().database();
    setStatus(QStringLiteral("Nouvelle base créée."));
    goToAuth();
}

void FirstRunDatabaseScreen::loadLocalBackup()
{
    QPointer<FirstRunDatabaseScreen> self(this);
    const auto path = BackupService::instance().pickBackupFile();
    if (!self)
        return;
    if (!path) {
        setStatus(QStringLiteral("Chargement annulé."));
        return;
    }
    BackupService::instance().restoreFromFile(*path); // checked, off the interface thread
    setStatus(QStringLiteral("Sauvegarde chargée."));
    DosDialog::info(this, QStringLiteral("Restauration"), QStringLiteral("Base restaurée depuis :\n") + *path);
    if (self)
        goToAuth();
}

void FirstRunDatabaseScreen::loadFromDrive()
{
    QPointer<FirstRunDatabaseScreen> self(this);
    DriveFlows::RestoreTexts texts;
    texts.notConfigured
        = QStringLiteral("Configurez d'abord le Client ID / Secret OAuth\n(option CONFIGURER GOOGLE DRIVE).");
    texts.notConfiguredStatus = QStringLiteral("Google Drive non configuré.");
    texts.listing = QStringLiteral("Connexion Google Drive...\nAutorisez dans le navigateur.");
    texts.empty = QStringLiteral("Aucune sauvegarde TAVLO trouvée sur Drive.");
    texts.emptyStatus = QStringLiteral("Aucune sauvegarde sur Drive.");
    texts.cancelled = QStringLiteral("Chargement annulé.");
    texts.showDownload = true;
    const auto restored = DriveFlows::restore(this, statusShower(), texts, &DriveFilePickDialog::pick);
    if (!restored)
        return;
    setStatus(QStringLiteral("Sauvegarde Drive restaurée."));
    DosDialog::info(this, QStringLiteral("Google Drive"),
        QStringLiteral("Base restaurée depuis le cloud :\n") + restored->file.name);
    if (self)
        goToAuth();
}

void FirstRunDatabaseScreen::configureDrive()
{
    DriveFlows::configureClient(this, statusShower(), &OAuthConfigDialog::ask,
        QStringLiteral("Client OAuth enregistré.\nVous pouvez maintenant charger une sauvegarde en ligne."));
}

void FirstRunDatabaseScreen::handleEscape()
{
    if (runner_.isBusy())
        GoogleDriveService::instance().cancel();
}

void FirstRunDatabaseScreen::goToAuth()
{
    DatabaseHelper::instance().database();
    const bool admin = AuthService::instance().hasAdmin();
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    nav->replace(admin ? static_cast<QWidget*>(new LoginScreen) : new SetupAdminScreen);
}

void FirstRunDatabaseScreen::setStatus(const QString& status)
{
    status_ = status;
    statusLabel_->setText(status);
}

DriveFlows::Status FirstRunDatabaseScreen::statusShower()
{
    return [this](const QString& status) { setStatus(status); };
}
