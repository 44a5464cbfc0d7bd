/*
 * Covers the choice between the local file and a PostgreSQL server: trying a connection, saving
 * it, going back to the file, and the start-up screen shown when the server refuses. The tests
 * type into DatabaseScreen and then read three separate places: the settings from StoreSettings,
 * the password in the test secret store, and the store in use in DatabaseHelper. Changing store
 * ends the session and replaces the screens. DatabaseHelper is shared by the whole program, so the
 * fixture puts it back on the local file after a test.
 */
#include <QScopeGuard>
#include <gtest/gtest.h>

#include "components/dos_menu.h"
#include "database/pg_db.h"
#include "platform/background_work.h"
#include "components/dos_status_bar.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/setup_admin_screen.h"
#include "screens/backup/first_run_database_screen.h"
#include "screens/boot_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/settings/database_screen.h"
#include "services/store_settings.h"
#include "support/memory_secret_store.h"
#include "support/pg_cluster.h"
#include "support/screen_host.h"

namespace {

class DatabaseScreenTest : public ::testing::Test {
protected:
    // Every test leaves the program on its local file.
    ~DatabaseScreenTest() override { DatabaseHelper::instance().useLocalFile(); }

    DatabaseScreen* open() { return host.open(new DatabaseScreen); }

    // The test cluster's database, as a user would type it.
    void typeServer(DatabaseScreen* screen, const QString& base = QStringLiteral("tavlo"))
    {
        // The host is a folder: libpq takes a path here as the place of a Unix socket. Port and
        // password are left as they stand, so a test that changes them must set them back itself.
        host.retypeField(screen->form(), DatabaseScreen::kHost, TestStore::socketFolder());
        host.retypeField(screen->form(), DatabaseScreen::kBase, base);
        host.retypeField(screen->form(), DatabaseScreen::kUser, QStringLiteral("tavlo"));
    }

    ScreenHost host { HostBase::Seeded, QStringLiteral("admin") };
};

TEST_F(DatabaseScreenTest, F3TriesTheServerAndShowsItsVersionOrAFrenchSentence)
{
    auto* screen = open();
    EXPECT_EQ(screen->frame()->title(), "BASE DE DONNÉES");
    EXPECT_EQ(screen->frame()->statusBar()->lines(), QStringList { DatabaseScreen::statusLine });
    EXPECT_EQ(screen->storeInUse(), "Fichier local : " + DatabaseHelper::instance().getDatabasePath());

    typeServer(screen);
    // The connection is tried off the interface thread; an F10 meanwhile
    // saves nothing.
    bool looked = false;
    BackgroundWork::setWhileRunningForTests([&] {
        looked = true;
        EXPECT_TRUE(screen->isBusy());
        EXPECT_EQ(screen->result(), "Connexion en cours...");
        // keyClick needs a widget, so the screen itself takes the key when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_F10);
    });
    host.press(Qt::Key_F3);
    // The hook captures local variables by reference, so it is removed before they go out of
    // scope.
    BackgroundWork::setWhileRunningForTests({});
    EXPECT_TRUE(looked);
    EXPECT_TRUE(screen->result().startsWith("Connexion réussie : PostgreSQL 15")) << screen->result().toStdString();
    EXPECT_EQ(host.top(), screen);

    struct Case {
        QString label;
        QString text;
        QString result;
    };
    const QList<Case> cases {
        { DatabaseScreen::kBase, "absente", "Cette base de données n'existe pas sur le serveur." },
        { DatabaseScreen::kBase, "", "Le nom de la base (BASE) est obligatoire." },
        { DatabaseScreen::kHost, "", "L'adresse du serveur (HÔTE) est obligatoire." },
        { DatabaseScreen::kPort, "70000", "Le port doit être compris entre 1 et 65535." },
        { DatabaseScreen::kPort, "0", "Le port doit être compris entre 1 et 65535." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        // Starts again from valid values and then spoils one field. Without this, the empty host
        // of one case would still be there for the port cases and give its own message instead.
        typeServer(screen);
        host.retypeField(screen->form(), DatabaseScreen::kPort, "5432");
        host.retypeField(screen->form(), c.label, c.text);
        host.press(Qt::Key_F3);
        EXPECT_EQ(screen->result(), c.result);
    }

    // A database someone else uses, and one this user may not create
    // tables in: each is refused before anything is written there.
    {
        PgDb admin(TestStore::superuserConnection());
        admin.exec("CREATE DATABASE autre OWNER tavlo");
        admin.exec("CREATE ROLE lecteur LOGIN");
        // Owned by the superuser, while "lecteur" has nothing but the right to log in. From
        // PostgreSQL 15 on, an ordinary role may no longer create tables in the public schema, so
        // the empty database refuses this user.
        admin.exec("CREATE DATABASE vide");
        // A PostgreSQL connection stays with one database, so the foreign table needs a second
        // connection with the name swapped in its text.
        PgDb other(TestStore::superuserConnection().replace("dbname=postgres", "dbname=autre"));
        other.exec("CREATE TABLE factures (id integer)");
    }
    typeServer(screen, "autre");
    // The last case of the loop left the port at 0.
    host.retypeField(screen->form(), DatabaseScreen::kPort, "5432");
    host.press(Qt::Key_F3);
    EXPECT_EQ(screen->result(), "Cette base de données du serveur n'est pas une base TAVLO.");
    typeServer(screen, "vide");
    // Has to follow typeServer, which sets the user back to "tavlo".
    host.retypeField(screen->form(), DatabaseScreen::kUser, "lecteur");
    host.press(Qt::Key_F3);
    EXPECT_EQ(screen->result(), "Accès refusé par le serveur de base de données.");

    // Nothing was saved, no dialog showed libpq's own text.
    EXPECT_FALSE(StoreSettings::load());
    EXPECT_TRUE(host.spy.empty());
    EXPECT_FALSE(DatabaseHelper::instance().usesServer());
}

TEST_F(DatabaseScreenTest, EscapeSavesNothingAndF10SavesThenSignsInAgainOnTheServer)
{
    auto* screen = open();
    typeServer(screen);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);
    EXPECT_FALSE(StoreSettings::load());
    EXPECT_FALSE(DatabaseHelper::instance().usesServer());

    screen = open();
    typeServer(screen);
    // The space, the quote and the backslash are characters that need quoting or escaping in a
    // libpq connection text.
    host.retypeField(screen->form(), DatabaseScreen::kPassword, "mot de passe'\\");
    // The empty server could take this computer's base: not this time.
    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_F10);
    host.press(Qt::Key_F10); // a second F10 while it connects does nothing

    const auto saved = StoreSettings::load();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->host, TestStore::socketFolder());
    EXPECT_EQ(saved->database, "tavlo");
    EXPECT_EQ(saved->user, "tavlo");
    // The password is looked up in the secret store, under its own key, apart from the host, base
    // and user checked above.
    EXPECT_EQ(testSecrets().values.value(StoreSettings::keyPassword), "mot de passe'\\");
    EXPECT_TRUE(DatabaseHelper::instance().usesServer());
    // The connection in use must be the very text that the saved settings produce, or the next
    // start could open another store.
    EXPECT_EQ(DatabaseHelper::instance().serverConnection(), saved->toConnectionText());
    // Whoever was signed in belonged to the file: the new store starts at
    // its own sign-in (or says why it cannot).
    EXPECT_FALSE(AuthService::instance().currentUser());
    EXPECT_EQ(host.nav()->depth(), 1);
    QWidget* next = host.top();
    EXPECT_TRUE(qobject_cast<SetupAdminScreen*>(next) || qobject_cast<LoginScreen*>(next)
        || qobject_cast<FirstRunDatabaseScreen*>(next))
        << next->metaObject()->className();
    ASSERT_FALSE(host.spy.records().isEmpty());
    EXPECT_TRUE(host.spy.records().first().message.startsWith("La base du serveur est vide."));
    // The password must not show up in a dialog, even inside an error; its beginning is enough to
    // detect it.
    for (const DosDialog::Record& shown : host.spy.records())
        EXPECT_FALSE(shown.message.contains("mot de passe'")) << shown.message.toStdString();
}

TEST_F(DatabaseScreenTest, F8GoesBackToTheLocalFileAfterTheQuestion)
{
    // Sets up both halves of a server store: the saved settings, then the connection the running
    // program uses.
    StoreSettings::save({ .host = TestStore::socketFolder(),
        .port = 5432,
        .database = "tavlo",
        .user = "tavlo",
        .password = "pw",
        .sslMode = "prefer" });
    DatabaseHelper::instance().useServer(StoreSettings::load()->toConnectionText());
    auto* screen = open();
    EXPECT_EQ(
        screen->storeInUse(), "Serveur PostgreSQL : " + TestStore::socketFolder() + ":5432/tavlo (utilisateur tavlo)");
    EXPECT_EQ(screen->form()->value(DatabaseScreen::kBase), "tavlo");

    // The first F8 is answered No and must leave the server in use. The second has no queued
    // answer, is accepted, and must clear the settings and the password along with the switch.
    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_F8);
    EXPECT_TRUE(DatabaseHelper::instance().usesServer());
    EXPECT_EQ(host.top(), screen);

    host.press(Qt::Key_F8);
    EXPECT_FALSE(DatabaseHelper::instance().usesServer());
    EXPECT_FALSE(StoreSettings::load());
    EXPECT_FALSE(testSecrets().values.contains(StoreSettings::keyPassword));
    EXPECT_NE(host.topAs<LoginScreen>(), nullptr); // the seeded file has an administrator
}

TEST_F(DatabaseScreenTest, OnlyAnAdministratorFindsItInTheMenu)
{
    auto* menu = host.open(new MainMenuScreen);
    EXPECT_TRUE(menu->barItems().contains("Base de données"));
    host.press(Qt::Key_B, Qt::AltModifier);
    EXPECT_NE(host.topAs<DatabaseScreen>(), nullptr);

    signInAs("agent");
    // A new menu is built after the change of user, and its entries are read from that one.
    host.nav()->replaceAll(new MainMenuScreen);
    host.settle();
    EXPECT_FALSE(host.topAs<MainMenuScreen>()->barItems().contains("Base de données"));
    // Opened anyway (an entry offered before a change of user), it closes.
    auto* screen = host.open(new DatabaseScreen);
    host.settle();
    EXPECT_NE(host.top(), screen);
}

// At start-up a server that refuses is never taken for a missing file: the
// first-run screen says why and offers the ways out.
TEST_F(DatabaseScreenTest, ARefusingServerAtStartUpOffersTheConnectionScreenOrTheFile)
{
    // Given straight to the helper, without saved settings. The text names no port, and the
    // subtitle below shows 5432, PostgreSQL's default.
    DatabaseHelper::instance().useServer(
        QStringLiteral("host='%1' dbname='absente' user='tavlo'").arg(TestStore::socketFolder()));
    auto* refused = qobject_cast<FirstRunDatabaseScreen*>(host.start(BootScreen::nextScreen()));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->status(), "Cette base de données n'existe pas sur le serveur.");
    EXPECT_EQ(
        refused->frame()->subtitle(), "Serveur : " + TestStore::socketFolder() + ":5432/absente (utilisateur tavlo)");
    // The order matters to the keys below: one Down goes from retry to the server entry.
    EXPECT_EQ(refused->menu()->items(),
        QStringList({ FirstRunDatabaseScreen::itemRetry, FirstRunDatabaseScreen::itemServer,
            FirstRunDatabaseScreen::itemLocalFile, FirstRunDatabaseScreen::itemQuit }));

    host.press(Qt::Key_Down);
    host.press(Qt::Key_Return);
    ASSERT_NE(host.topAs<DatabaseScreen>(), nullptr) << "no sign-in needed before a store works";
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), refused);

    // The selection is still on the server entry after the return, so a single Down reaches the
    // local file.
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Return); // back to the file, after a yes
    EXPECT_FALSE(DatabaseHelper::instance().usesServer());
    EXPECT_NE(host.topAs<LoginScreen>(), nullptr);
}

} // namespace
