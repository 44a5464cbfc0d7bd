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
#include "screens/auth/screen_support.h"
#include "screens/backup/backup_layout.h"
#include "screens/backup/drive_list_dialog.h"
#include "screens/backup/drive_notice.h"
#include "screens/backup/oauth_config_sheet.h"
#include "screens/auth/setup_admin_screen.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "services/google_drive_service.h"

#include <QFile>
#include <QScopeGuard>

FirstRunDatabaseScreen::FirstRunDatabaseScreen(QWidget* parent)
    : QWidget(parent)
    , status_(QStringLiteral("Aucune base locale détectée.\nChoisissez comment démarrer TAVLO."))
{
    // Escape in the menu does nothing: this step only ends with a database.
    menu_ = new DosMenu({ itemNew, itemLocal, itemDrive, itemDriveConfig, itemQuit },
        [this](int index) { onSelect(index); }, [this] { handleEscape(); });

    const BackupLayout parts = BackupLayout::build(menu_, status_, helpText, BackupLayout::Order::BusyFirst);
    statusLabel_ = parts.statusLabel;
    busyBlock_ = parts.busyBlock;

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
        run([this] { newInstallation(); });
    else if (item == itemLocal)
        run([this] { loadLocalBackup(); });
    else if (item == itemDrive)
        run([this] { loadFromDrive(); });
    else if (item == itemDriveConfig)
        run([this] { configureDrive(); });
    else if (item == itemQuit)
        ScreenSupport::quitProgram();
}

void FirstRunDatabaseScreen::run(const std::function<void()>& action)
{
    if (busy_)
        return;
    QPointer<FirstRunDatabaseScreen> self(this);
    setBusy(true);
    setStatus(QStringLiteral("Opération en cours..."));
    try {
        action();
    } catch (...) {
        const QString message = ScreenSupport::errorMessage(std::current_exception());
        if (self) {
            DosDialog::error(this, QStringLiteral("Erreur"), message);
            if (self)
                setStatus(QStringLiteral("Échec. Réessayez ou créez une nouvelle base."));
        }
    }
    if (self)
        setBusy(false);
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
    auto& drive = GoogleDriveService::instance();
    if (!drive.isConfigured()) {
        DosDialog::info(this, QStringLiteral("Google Drive"),
            QStringLiteral("Configurez d'abord le Client ID / Secret OAuth\n(option CONFIGURER GOOGLE DRIVE)."));
        if (self)
            setStatus(QStringLiteral("Google Drive non configuré."));
        return;
    }
    setStatus(QStringLiteral("Connexion Google Drive...\nAutorisez dans le navigateur."));
    DriveNotice notice([self](const QString& message) {
        if (self)
            self->setStatus(message);
    });
    try {
        const QList<DriveBackupFile> files = drive.listBackups();
        if (!self)
            return;
        if (files.isEmpty()) {
            DosDialog::error(this, QStringLiteral("Google Drive"), QStringLiteral("Aucune sauvegarde TAVLO trouvée sur Drive."));
            if (self)
                setStatus(QStringLiteral("Aucune sauvegarde sur Drive."));
            return;
        }
        const auto file = DriveFilePickDialog::pick(this, files);
        if (!self)
            return;
        if (!file) {
            setStatus(QStringLiteral("Chargement annulé."));
            return;
        }
        setStatus(QStringLiteral("Téléchargement de ") + file->name + QStringLiteral("..."));
        const QString downloaded = drive.downloadBackupToTemp(file->id, file->name);
        {
            // The downloaded copy goes once it is installed, or refused.
            const auto removeCopy = qScopeGuard([&downloaded] { QFile::remove(downloaded); });
            BackupService::instance().restoreFromFile(downloaded); // checked, off the interface thread
        }
        if (!self)
            return;
        setStatus(QStringLiteral("Sauvegarde Drive restaurée."));
        DosDialog::info(this, QStringLiteral("Google Drive"), QStringLiteral("Base restaurée depuis le cloud :\n") + file->name);
        if (self)
            goToAuth();
    } catch (const DriveCancelled&) {
        if (self)
            setStatus(QStringLiteral("Chargement annulé."));
    }
}

void FirstRunDatabaseScreen::configureDrive()
{
    QPointer<FirstRunDatabaseScreen> self(this);
    const auto values = OAuthConfigDialog::ask(this);
    if (!self)
        return;
    if (!values) {
        setStatus(QStringLiteral("Configuration annulée."));
        return;
    }
    GoogleDriveService::instance().saveOAuthClient(values->value(OAuthConfigSheet::fieldId),
        values->value(OAuthConfigSheet::fieldSecret));
    setStatus(QStringLiteral("Identifiants Google Drive enregistrés."));
    DosDialog::info(this, QStringLiteral("Google Drive"),
        QStringLiteral("Client OAuth enregistré.\nVous pouvez maintenant charger une sauvegarde en ligne."));
}

void FirstRunDatabaseScreen::handleEscape()
{
    if (busy_)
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

void FirstRunDatabaseScreen::setBusy(bool busy)
{
    busy_ = busy;
    busyBlock_->setVisible(busy);
}
