/*
 * Starts the boot screen on different states of the database file and checks where the next key
 * leads. Each test first puts the file in the wanted state and leaves the database closed, then
 * starts the screen, waits for its sixteen lines and presses a key; only then is the base opened
 * and the next screen chosen. DatabaseHelper and the BackgroundWork hook are shared by the whole
 * process, so a test that changes them restores them through a scope guard.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include "components/blinking_cursor.h"
#include "components/dos_label.h"
#include "support/screen_host.h"
#include "platform/background_work.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/setup_admin_screen.h"
#include "screens/backup/first_run_database_screen.h"
#include "screens/boot_screen.h"
#include "screens/main_menu_screen.h"

namespace {

// One tick for each of the 16 lines, plus 250 ms of slack for a slow machine. A line added to the
// boot screen has to be counted here and in the checks on shownLineCount.
constexpr int kAllLinesMs = 16 * BootScreen::tickMs + 250;

enum class Base { None, EmptyFile, WithoutAdmin, WithAdmin };

// Brings the database file to the given state and closes it, so that the boot screen has to open
// it by itself. A failed ASSERT in here leaves only this function, not the test that called it.
void prepare(ScreenHost& host, Base base)
{
    switch (base) {
    case Base::None:
        break;
    case Base::EmptyFile: {
        QDir().mkpath(QFileInfo(host.databasePath()).path());
        QFile f(host.databasePath());
        // Opening for writing is enough to create the file with 0 bytes; it is closed when f goes
        // out of scope.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        break;
    }
    case Base::WithoutAdmin:
        host.database(false);
        break;
    case Base::WithAdmin:
        host.database();
        break;
    }
    DatabaseHelper::instance().closeDatabase();
}

// A missing file and an empty one both count as a first run. A base without an administrator leads
// to creating one, and a complete base leads to the login.
TEST(BootScreen, TypesTheLinesThenAKeyRoutesByTheStateOfTheBase)
{
    struct Case {
        Base base;
        const char* expected;
    };
    const Case cases[] = {
        { Base::None, "FirstRunDatabaseScreen" },
        { Base::EmptyFile, "FirstRunDatabaseScreen" },
        { Base::WithoutAdmin, "SetupAdminScreen" },
        { Base::WithAdmin, "LoginScreen" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScreenHost host(HostBase::None);
        prepare(host, c.base);
        auto* boot = host.start(new BootScreen);

        // A key before the last line does nothing.
        host.press(Qt::Key_Space);
        EXPECT_EQ(host.top(), boot);
        EXPECT_LT(boot->shownLineCount(), 16);
        EXPECT_FALSE(boot->hasCursor());

        host.settle(kAllLinesMs);
        EXPECT_EQ(boot->shownLineCount(), 16);
        EXPECT_FALSE(boot->isTyping());
        EXPECT_TRUE(boot->hasCursor());

        host.press(Qt::Key_Space);
        // The next line dereferences top(), so a missing screen has to end the test here.
        ASSERT_NE(host.top(), nullptr);
        EXPECT_STREQ(host.top()->metaObject()->className(), c.expected);
        EXPECT_EQ(host.nav()->depth(), 1); // the boot screen is not kept underneath
        EXPECT_TRUE(host.spy.empty());
        if (c.base == Base::None) {
            EXPECT_FALSE(QFileInfo::exists(host.databasePath())); // nothing created by the boot
        }
        // An empty file must stay at 0 bytes: opening it as a database and creating tables would
        // make it grow.
        if (c.base == Base::EmptyFile) {
            EXPECT_EQ(QFileInfo(host.databasePath()).size(), 0);
        }
    }
}

// The file stays damaged, so each key press must fail in the same way. The second dialog proves
// that the key really tried again and that the first failure did not lock the screen.
TEST(BootScreen, ADamagedBaseKeepsTheBootScreenAndTheNextKeyTriesAgain)
{
    ScreenHost host(HostBase::None);
    QDir().mkpath(QFileInfo(host.databasePath()).path());
    QFile f(host.databasePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' lack the header SQLite expects, so the file exists and has content but is
    // not a database.
    f.write(QByteArray(4096, 'x'));
    // Writes out the buffered bytes before the boot screen looks at the file.
    f.close();

    auto* boot = host.start(new BootScreen);
    host.settle(kAllLinesMs);
    host.press(Qt::Key_Return);
    EXPECT_EQ(host.top(), boot);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, DosDialog::Kind::Error);

    host.press(Qt::Key_Return);
    EXPECT_EQ(host.top(), boot);
    EXPECT_EQ(host.spy.count(), 2);
}

// Walks the whole first run without a mouse: boot, choice of database, first administrator,
// dashboard. The new base holds no product but already has one warehouse, and the dashboard is the
// only screen left in the navigator.
TEST(BootScreen, AFreshInstallationReachesTheDashboardFromTheKeyboard)
{
    ScreenHost host(HostBase::None);
    host.start(new BootScreen);
    host.settle(kAllLinesMs);
    host.press(Qt::Key_Space);
    ASSERT_NE(host.topAs<FirstRunDatabaseScreen>(), nullptr);

    host.press(Qt::Key_Return); // new empty database
    ASSERT_NE(host.topAs<SetupAdminScreen>(), nullptr);
    host.fill(
        { QStringLiteral("admin"), QStringLiteral("Claire Martin"), QStringLiteral("2026!"), QStringLiteral("2026!") });

    auto* menu = host.topAs<MainMenuScreen>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(host.nav()->depth(), 1);
    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("0"));
    EXPECT_EQ(menu->figureText(QStringLiteral("warehouses_count")), QStringLiteral("1"));
    EXPECT_EQ(host.spy.count(), 1); // the welcome of the new administrator
}

// The first start after an update builds the base's new indexes: seconds
// on a large catalogue, so on a worker thread, with a line on the boot
// screen; a base that has them all starts without that step.
TEST(BootScreen, MissingIndexesAreBuiltOffTheInterfaceThreadWithALineSayingSo)
{
    ScreenHost host(HostBase::None);
    prepare(host, Base::WithAdmin);
    // The base was closed by prepare and is opened again here just to remove one index, which
    // makes it look like a base from before the update.
    DatabaseHelper::instance().database().exec(QStringLiteral("DROP INDEX idx_products_name"));
    DatabaseHelper::instance().closeDatabase();
    int building = 0;
    BackgroundWork::setWhileRunningForTests([&] {
        ++building;
        auto* boot = qobject_cast<BootScreen*>(host.top());
        ASSERT_NE(boot, nullptr);
        EXPECT_TRUE(boot->showsPreparingLine());
    });
    // The hook refers to local variables of this test, so it must be gone before they are. The
    // guard is declared after them and therefore runs first, even when an ASSERT leaves early.
    const auto unhook = qScopeGuard([] { BackgroundWork::setWhileRunningForTests({}); });

    // The counter is cumulative: the first start builds the index and brings it to 1, and the
    // second finds the index in place and leaves it at 1.
    for (const int expectedBuilds : { 1, 1 }) {
        host.start(new BootScreen);
        host.settle(kAllLinesMs);
        host.press(Qt::Key_Space);
        ASSERT_NE(host.topAs<LoginScreen>(), nullptr);
        EXPECT_EQ(building, expectedBuilds);
        EXPECT_EQ(DatabaseHelper::instance()
                      .database()
                      .scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_products_name'"))
                      .toInt(),
            1);
        EXPECT_TRUE(host.spy.empty());
        // Closed so that the next pass opens the base afresh and checks its indexes again.
        DatabaseHelper::instance().closeDatabase();
    }
}

} // namespace

TEST(BootScreen, OnTheServerTheDatabaseLineSaysItConnects)
{
    ScreenHost host(HostBase::None);
    // Only the line is looked at: no key is pressed, nothing is opened.
    DatabaseHelper::instance().useServer(QStringLiteral("host=/nonexistent dbname=tavlo"));
    // The choice of server outlives this test, so it is undone on leaving; otherwise later tests
    // would try to connect.
    const auto backToFile = qScopeGuard([] { DatabaseHelper::instance().useLocalFile(); });
    auto* boot = host.start(new BootScreen);
    host.settle(kAllLinesMs);
    // Collects the text of all labels, because the line is looked for by its exact wording and not
    // by its position.
    QStringList texts;
    for (const DosLabel* label : boot->findChildren<DosLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Connexion serveur base de données..... ...")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Chargement base de données locale..... ...")));
}
