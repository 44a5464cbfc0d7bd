// The way in and the hub: boot, first run, sign-in, main menu, agents,
// settings and the local backup screen.
#include <QDir>
#include <QFile>
#include <functional>
#include <optional>

#include "components/about_dialog.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_menu.h"
#include "components/dos_menu_bar.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "platform/native_file_dialogs.h"
#include "sample_data.h"
#include "screens/agents/agent_add_screen.h"
#include "screens/agents/agents_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/setup_admin_screen.h"
#include "screens/backup/backup_screen.h"
#include "screens/backup/first_run_database_screen.h"
#include "screens/backup/path_pick_dialog.h"
#include "screens/boot_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/settings/database_screen.h"
#include "screens/settings/settings_screen.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "services/company_service.h"
#include "shots.h"

namespace {

// File pickers that answer at once, so that a shot can run a real backup or
// restore without a window of the system.
class ShotFileDialogs : public NativeFileDialogs {
public:
    // What pickFolder() answers. It stays empty until a shot sets it, and empty is the same answer
    // as the other pickers give for no choice.
    std::optional<QString> folder;
    // What pickBackupFile() answers, under the same rule as the folder.
    std::optional<QString> backupFile;

    std::optional<QString> pickImagePath() override { return std::nullopt; }
    std::optional<QString> pickImagePathWithToolkit() override { return std::nullopt; }
    std::optional<QString> pickSavePath(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> pickFolder() override { return folder; }
    std::optional<QString> pickBackupFile() override { return backupFile; }
    // There is no system window to come back from, so nothing has to be restored.
    void restoreWindow() override { }
};

// Installs the fake pickers as the application's instance on each call and returns them so that a
// shot can set an answer. Call it before the screen action that would open a picker.
ShotFileDialogs& shotDialogs()
{
    // Static, because the installed pointer must stay valid after this function returns. Answers
    // are therefore shared: one set by a shot stays until another shot replaces it.
    static ShotFileDialogs dialogs;
    NativeFileDialogs::setInstance(&dialogs);
    return dialogs;
}

// Runs a screen action whose dialogs are answered at once, then shows the
// last of them (without waiting) for the picture.
void runThenShowLastDialog(QWidget* screen, const std::function<void()>& action)
{
    // Overwritten for each dialog, so after an action that shows a question and then a report,
    // only the report is kept.
    std::optional<DosDialog::Record> last;
    // While the hook is set, each dialog is recorded and answered with None, so the action runs to
    // its end without anyone at the keyboard.
    DosDialog::setTestHook([&last](const DosDialog::Record& r) -> std::optional<DosDialog::Answer> {
        last = r;
        return DosDialog::Answer::None;
    });
    action();
    // The hook refers to the local variable above, so it has to be removed before this function
    // returns. It is also gone before the dialog for the picture is opened.
    DosDialog::setTestHook({});
    // An action that showed no dialog leaves the screen as it is.
    if (last)
        DosDialog::open(screen, last->kind, last->title, last->message);
}

// The main menu at the bottom of the stack, with `screen` on top.
QWidget* overMainMenu(ShotContext& ctx, QWidget* screen)
{
    // The menu has to go in first, since replaceAll() sets the whole stack; pushing the screen
    // earlier would lose it. The caller has already built the screen by then, as an argument.
    ctx.navigator->replaceAll(new MainMenuScreen);
    // Lets the menu finish its deferred focus work before it is covered.
    ctx.settle(100);
    ctx.navigator->push(screen);
    // Both screens are already placed, so there is nothing for the caller to add.
    return nullptr;
}

ShotRegistrar bootTyping("hub_boot_typing", [](ShotContext& ctx) {
    // The wait is counted in the boot screen's own ticks, so the picture shows the same moment of
    // the typing if the tick length changes. The finished shot below waits for 17 ticks and a
    // margin of 200 ms.
    ctx.afterShown = [](ShotContext& c) { c.settle(BootScreen::tickMs * 9); };
    return new BootScreen;
});

ShotRegistrar bootDone("hub_boot", [](ShotContext& ctx) {
    ctx.afterShown = [](ShotContext& c) { c.settle(BootScreen::tickMs * 17 + 200); };
    return new BootScreen;
});

ShotRegistrar firstRun("hub_first_run", [](ShotContext&) { return new FirstRunDatabaseScreen; });

ShotRegistrar firstRunFailed("hub_first_run_failed", [](ShotContext& ctx) {
    // A backup file that is too small: the error and the status after it.
    const QString tiny = QDir(ctx.dataDir).filePath(QStringLiteral("vide.db"));
    // One byte is written, and the file is closed when this factory returns, well before the hook
    // reads it through the screen.
    QFile f(tiny);
    if (f.open(QIODevice::WriteOnly))
        f.write("x");
    shotDialogs().backupFile = tiny;
    ctx.afterShown = [](ShotContext& c) {
        QWidget* screen = c.navigator->top();
        // The inner function may hold the context by reference because it runs at once, inside
        // this call.
        runThenShowLastDialog(screen, [&c] { c.press(Qt::Key_2); });
    };
    return new FirstRunDatabaseScreen;
});

ShotRegistrar login("hub_login", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    // fillSampleData() leaves the administrator signed in, so the session is closed before the
    // sign-in screen is built.
    AuthService::instance().logout();
    ctx.afterShown = [](ShotContext& c) {
        c.type(QStringLiteral("agent"));
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("secret"));
    };
    return new LoginScreen;
});

ShotRegistrar loginRefused("hub_login_refused", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    AuthService::instance().logout();
    ctx.afterShown = [](ShotContext& c) {
        c.type(QStringLiteral("agent"));
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("oubli"));
        // The refusal is opened directly. No Return follows the second value, so the sign-in is
        // not attempted.
        DosDialog::open(c.navigator->top(), DosDialog::Kind::Error, QStringLiteral("Connexion"),
            QStringLiteral("Exception: Identifiants incorrects."));
    };
    return new LoginScreen;
});

ShotRegistrar setupAdmin("hub_setup_admin", [](ShotContext& ctx) {
    // Called for its effect only. No sample data is added, so the base holds none of the sample
    // accounts when the screen is built.
    DatabaseHelper::instance().database();
    ctx.afterShown = [](ShotContext& c) {
        c.type(QStringLiteral("claire"));
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("Claire Martin"));
        c.press(Qt::Key_Return);
    };
    return new SetupAdminScreen;
});

ShotRegistrar setupAdminEmpty("hub_main_menu_fresh_base", [](ShotContext&) {
    // What the first administrator sees on a new base.
    DatabaseHelper::instance().database();
    // The account is created before the menu is built, so the menu's constructor already finds it.
    AuthService::instance().createAdmin(
        QStringLiteral("Claire Martin"), QStringLiteral("motdepasse"), QStringLiteral("claire"));
    return new MainMenuScreen;
});

ShotRegistrar mainMenuAdmin("hub_main_menu_admin", [](ShotContext&) {
    SampleData::fillSampleData();
    return new MainMenuScreen;
});

ShotRegistrar mainMenuAgent("hub_main_menu_agent", [](ShotContext&) {
    SampleData::fillSampleData();
    // The order matters: the agent's account exists only once the sample data is in, and the menu
    // has to be built after the change of user.
    SampleData::signInAsAgent();
    return new MainMenuScreen;
});

ShotRegistrar mainMenuBar("hub_main_menu_bar_open", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        c.press(Qt::Key_F10);
        c.press(Qt::Key_Right);
    };
    return new MainMenuScreen;
});

ShotRegistrar mainMenuQuit("hub_main_menu_quit", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        DosDialog::open(c.navigator->top(), DosDialog::Kind::Confirm, QStringLiteral("Quitter"),
            QStringLiteral("Voulez-vous vraiment quitter TAVLO ?"));
    };
    return new MainMenuScreen;
});

ShotRegistrar about("hub_about", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    // The stored profile is read first and only three fields are changed, so the others are saved
    // back with the values they had.
    CompanyProfile company = CompanyService::instance().getProfile();
    company.companyName = QStringLiteral("QUINCAILLERIE DUPONT & FILS");
    company.phone = QStringLiteral("+33 4 78 00 00 00");
    company.website = QStringLiteral("www.quincaillerie-dupont.fr");
    CompanyService::instance().saveProfile(company);
    // aboutLines() is evaluated when the hook runs, after the profile above has been saved.
    ctx.afterShown = [](ShotContext& c) { TavloAboutDialog::open(c.navigator->top(), MainMenuScreen::aboutLines()); };
    return new MainMenuScreen;
});

ShotRegistrar agents("hub_agents", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        c.press(Qt::Key_Down);
        c.press(Qt::Key_Down);
    };
    return overMainMenu(ctx, new AgentsScreen);
});

ShotRegistrar agentsConfirm("hub_agents_confirm", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        c.press(Qt::Key_Down);
        c.press(Qt::Key_Down);
        // The presses select a row first; the question names the sample agent by constant and does
        // not read the selected row.
        DosDialog::open(c.navigator->top(), DosDialog::Kind::Confirm, QStringLiteral("Confirmation"),
            QStringLiteral("Voulez-vous désactiver l'agent ") + SampleData::agentFullName + QStringLiteral(" ?"));
    };
    return overMainMenu(ctx, new AgentsScreen);
});

ShotRegistrar agentAdd("hub_agent_add", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        c.type(QStringLiteral("paul"));
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("Paul Durand"));
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("1234"));
    };
    // Three screens deep, one more than overMainMenu() handles, so the stack is built by hand with
    // a pause after each of the lower two.
    ctx.navigator->replaceAll(new MainMenuScreen);
    ctx.settle(100);
    ctx.navigator->push(new AgentsScreen);
    ctx.settle(100);
    ctx.navigator->push(new AgentAddScreen);
    return nullptr;
});

ShotRegistrar settings("hub_settings", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    return overMainMenu(ctx, new SettingsScreen);
});

// The connection screen with a shop's server typed in (the password masked).
ShotRegistrar database("hub_database", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    auto* screen = new DatabaseScreen;
    // Values are set on the form by field constant instead of being typed, so this needs neither
    // focus nor a shown screen.
    DosForm* form = screen->form();
    form->setValue(DatabaseScreen::kHost, QStringLiteral("192.168.1.20"));
    form->setValue(DatabaseScreen::kBase, QStringLiteral("tavlo"));
    form->setValue(DatabaseScreen::kUser, QStringLiteral("caisse1"));
    form->setValue(DatabaseScreen::kPassword, QStringLiteral("motdepasse"));
    form->setValue(DatabaseScreen::kSslMode, QStringLiteral("require"));
    return overMainMenu(ctx, screen);
});

// Start-up on a server that refused: its sentence and the ways out.
ShotRegistrar firstRunServerRefused("hub_first_run_server_refused", [](ShotContext&) {
    // The screen is built while the database helper is set to the server, and the helper is back
    // on the local file before the screen is returned and shown. The helper is shared by all
    // shots, so the return to the file must not be skipped.
    DatabaseHelper::instance().useServer(QStringLiteral("host=192.168.1.20 port=5432 dbname=tavlo user=caisse1"));
    auto* screen = new FirstRunDatabaseScreen(FirstRunDatabaseScreen::Mode::ServerRefused,
        QStringLiteral("Accès refusé par le serveur de base de données."));
    // The next shots work on their file again.
    DatabaseHelper::instance().useLocalFile();
    return screen;
});

ShotRegistrar backupAdmin("hub_backup", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    return overMainMenu(ctx, new BackupScreen);
});

ShotRegistrar backupAgent("hub_backup_agent", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    // The user changes before the backup screen is built, so that the screen is created for the
    // agent.
    SampleData::signInAsAgent();
    return overMainMenu(ctx, new BackupScreen);
});

ShotRegistrar backupDone("hub_backup_done", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    // A real backup into the shot's folder, then its report.
    const QString folder = QDir(ctx.dataDir).filePath(QStringLiteral("Sauvegardes"));
    // The folder is created before it is offered as the picker's answer, because the backup really
    // writes there.
    QDir().mkpath(folder);
    shotDialogs().folder = folder;
    ctx.afterShown = [](ShotContext& c) {
        QWidget* screen = c.navigator->top();
        // Pressing 1 runs the backup to its end; the dialogs it raises are answered by the hook
        // and the last one is opened again for the picture.
        runThenShowLastDialog(screen, [&c] { c.press(Qt::Key_1); });
    };
    return overMainMenu(ctx, new BackupScreen);
});

ShotRegistrar backupUsb("hub_backup_usb_choice", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        auto* screen = qobject_cast<BackupScreen*>(c.navigator->top());
        screen->menu()->setSelectedIndex(1);
        PathPickDialog::open(screen, QStringLiteral("LECTEUR USB"),
            { QStringLiteral("/media/claire/CLE_USB"), QStringLiteral("/media/claire/DISQUE_EXTERNE") });
        // Lets the path dialog take the focus, so that Down reaches it and not the menu behind.
        c.settle(100);
        c.press(Qt::Key_Down);
    };
    return overMainMenu(ctx, new BackupScreen);
});

} // namespace
