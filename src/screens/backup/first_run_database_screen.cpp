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
#include "screens/auth/setup_admin_screen.h"
#include "services/auth_service.h"
#include "services/backup_service.h"

FirstRunDatabaseScreen::FirstRunDatabaseScreen(QWidget* parent)
    : QWidget(parent)
    , status_(QStringLiteral("Aucune base locale détectée.\nChoisissez comment démarrer TAVLO."))
{
    // Escape in the menu does nothing: this step only ends with a database.
    menu_ = new DosMenu({ itemNew, itemLocal, itemQuit }, [this](int index) { onSelect(index); }, [] {});

    const BackupLayout parts = BackupLayout::build(menu_, status_);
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
    // Escape is taken and does nothing.
    return DosKeys::isPress(event) && event->key() == Qt::Key_Escape;
}

void FirstRunDatabaseScreen::onSelect(int index)
{
    const QString item = menu_->items().value(index);
    if (item == itemNew)
        run([this] { newInstallation(); });
    else if (item == itemLocal)
        run([this] { loadLocalBackup(); });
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
