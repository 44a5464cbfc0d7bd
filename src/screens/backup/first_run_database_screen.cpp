/*
 * Takes the user from a start without a usable database to the next screen. One class serves two
 * situations, no local base and a refused server, which differ in menu and texts. Operations that
 * create or restore a base lead to goToAuth, which chooses between login and administrator set-up;
 * a new try at the server or a return to the local file leads to goToNext, where BootScreen
 * decides.
 */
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
#include "screens/boot_screen.h"
#include "screens/settings/database_screen.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "services/google_drive_service.h"
#include "services/store_settings.h"

// Stands for the start without a database; the refusal text stays empty because that mode does not
// read it.
FirstRunDatabaseScreen::FirstRunDatabaseScreen(QWidget* parent)
    : FirstRunDatabaseScreen(Mode::NoDatabase, QString(), parent)
{
}

FirstRunDatabaseScreen::FirstRunDatabaseScreen(Mode mode, const QString& refusal, QWidget* parent)
    : QWidget(parent)
    , status_(mode == Mode::ServerRefused
              ? refusal
              : QStringLiteral("Aucune base locale détectée.\nChoisissez comment démarrer TAVLO."))
    , runner_(this, BusyRunner::Text::Message)
{
    const bool refused = mode == Mode::ServerRefused;
    // Escape in the menu does nothing: this step only ends with a database.
    menu_ = new DosMenu(refused ? QStringList { itemRetry, itemServer, itemLocalFile, itemQuit }
                                // Quit keeps its number 5; the server comes after.
                                : QStringList { itemNew, itemLocal, itemDrive, itemDriveConfig, itemQuit, itemServer },
        [this](int index) { onSelect(index); }, [this] { handleEscape(); });

    // The field already holds the opening status, so it and the label start out equal; setStatus
    // keeps them so.
    const BackupLayout parts = BackupLayout::build(menu_, status_,
        refused ? QStringLiteral("Vérifiez que le serveur est démarré et joignable,\nle nom de la base, "
                                 "l'utilisateur et le mot de passe.")
                : helpText,
        BackupLayout::Order::BusyFirst);
    statusLabel_ = parts.statusLabel;
    busyBlock_ = parts.busyBlock;
    // Only the change to busy writes a status. On the way back the operation's own result is left
    // in place.
    runner_.setOnBusy([this](bool busy) {
        busyBlock_->setVisible(busy);
        if (busy)
            setStatus(QStringLiteral("Opération en cours..."));
    });
    runner_.setOnFailed([this] { setStatus(QStringLiteral("Échec. Réessayez ou créez une nouvelle base.")); });

    DosScreen::Params params;
    if (refused) {
        // Where it tried, never the connection text (it may hold a password).
        params.title = QStringLiteral("SERVEUR DE BASE DE DONNÉES");
        params.subtitle = QStringLiteral("Serveur : ")
            + StoreSettings::describeConnection(DatabaseHelper::instance().serverConnection());
        params.statusLines = { QStringLiteral("↑↓ Entrée : choisir | Le serveur choisi a refusé la connexion") };
    } else {
        params.title = QStringLiteral("PREMIÈRE INSTALLATION");
        params.subtitle = QStringLiteral("Aucune base de données locale trouvée");
        params.statusLines = { QStringLiteral("↑↓ Entrée : choisir | Cette étape n'apparaît que sans base locale") };
    }
    params.captureKeys = true;
    // The frame's keys arrive here and the menu has its own Escape callback; both reach
    // handleEscape().
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    params.body = parts.body;
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

// Gives true for an Escape press even when the runner is idle and nothing happens; other keys and
// releases give false.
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
    // Both menus are served here by text, because a position means different things in each: index
    // 3 is the Drive configuration without a database, but quit after a refusal.
    const QString item = menu_->items().value(index);
    if (item == itemNew)
        runner_.run([this] { newInstallation(); });
    else if (item == itemLocal)
        runner_.run([this] { loadLocalBackup(); });
    else if (item == itemDrive)
        runner_.run([this] { loadFromDrive(); });
    else if (item == itemDriveConfig)
        runner_.run([this] { configureDrive(); });
    else if (item == itemServer)
        openServerScreen();
    else if (item == itemRetry)
        runner_.run([this] { retryServer(); });
    else if (item == itemLocalFile)
        runner_.run([this] { backToLocalFile(); });
    else if (item == itemQuit)
        ScreenSupport::quitProgram();
}

// Only opens a screen, so it does not go through the runner. The push keeps this screen
// underneath, unlike the replacement in goToNext and goToAuth.
void FirstRunDatabaseScreen::openServerScreen()
{
    if (Navigator* nav = Navigator::of(this))
        nav->push(new DatabaseScreen(DatabaseScreen::Origin::StartUp));
}

// Changes no setting before asking BootScreen for the next screen again.
void FirstRunDatabaseScreen::retryServer()
{
    goToNext();
}

// The stored settings are cleared and the helper is switched to the local file before goToNext, so
// that BootScreen decides with the new choice in force. Declining, or losing the screen during the
// question, leaves both as they were.
void FirstRunDatabaseScreen::backToLocalFile()
{
    QPointer<FirstRunDatabaseScreen> self(this);
    if (!DosDialog::confirm(this, QStringLiteral("Fichier local"),
            QStringLiteral("Travailler sur le fichier local de cet ordinateur ?\n")
                + DatabaseHelper::instance().getDatabasePath()))
        return;
    if (!self)
        return;
    StoreSettings::clear();
    DatabaseHelper::instance().useLocalFile();
    goToNext();
}

void FirstRunDatabaseScreen::goToNext()
{
    QPointer<FirstRunDatabaseScreen> self(this);
    setStatus(QStringLiteral("Connexion en cours..."));
    QWidget* next = BootScreen::nextScreen();
    Navigator* nav = self ? Navigator::of(this) : nullptr;
    // The new screen has no owner yet. If this screen has gone, or stands in no navigator, nothing
    // would take it over, so it is deleted here.
    if (!nav) {
        delete next;
        return;
    }
    // Comes last because this screen is being replaced and must not be used afterwards.
    nav->replace(next);
}

void FirstRunDatabaseScreen::newInstallation()
{
    // Called for its effect, with the result unused; an exception here goes to the runner and
    // keeps goToAuth from being reached.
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
    // No path means the file choice was given up; the menu stays for another try.
    if (!path) {
        setStatus(QStringLiteral("Chargement annulé."));
        return;
    }
    BackupService::instance().restoreFromFile(*path); // checked, off the interface thread
    setStatus(QStringLiteral("Sauvegarde chargée."));
    DosDialog::info(this, QStringLiteral("Restauration"), QStringLiteral("Base restaurée depuis :\n") + *path);
    // The screen may have been destroyed while the dialog was open, and goToAuth needs it to find
    // the navigator.
    if (self)
        goToAuth();
}

void FirstRunDatabaseScreen::loadFromDrive()
{
    QPointer<FirstRunDatabaseScreen> self(this);
    // confirmTitle stays empty, so DriveFlows::restore goes from the client check straight to the
    // list without a question.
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
    // Without a restored base the method stops short of goToAuth, so the user does not leave this
    // step.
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
    // Supplies this screen's own dialog and closing text; saving the client and dropping the old
    // authorisation happen in DriveFlows.
    DriveFlows::configureClient(this, statusShower(), &OAuthConfigDialog::ask,
        QStringLiteral("Client OAuth enregistré.\nVous pouvez maintenant charger une sauvegarde en ligne."));
}

void FirstRunDatabaseScreen::handleEscape()
{
    // When idle, the press is dropped. During a wait for Google the cancellation comes back to
    // DriveFlows::restore as DriveCancelled, which it turns into the "Chargement annulé." status.
    if (runner_.isBusy())
        GoogleDriveService::instance().cancel();
}

// Opens the database first, so that hasAdmin() is asked about the base just created or restored. A
// backup that contains an administrator leads to the login; a base without one leads to the
// creation of the first account.
void FirstRunDatabaseScreen::goToAuth()
{
    DatabaseHelper::instance().database();
    const bool admin = AuthService::instance().hasAdmin();
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    // The two screens are different pointer types, so one is cast to QWidget* to give the
    // conditional a common type.
    nav->replace(admin ? static_cast<QWidget*>(new LoginScreen) : new SetupAdminScreen);
}

void FirstRunDatabaseScreen::setStatus(const QString& status)
{
    status_ = status;
    statusLabel_->setText(status);
}

DriveFlows::Status FirstRunDatabaseScreen::statusShower()
{
    // Captures the bare screen pointer, so it may be called only while the screen exists.
    return [this](const QString& status) { setStatus(status); };
}
