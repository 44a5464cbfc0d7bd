/*
 * Drives the first-run database screen with keys and checks where its choices lead when the data
 * folder holds no database. Each test builds a ScreenHost without a base and starts the screen at
 * the bottom of the stack. The checks then look at the top screen, the recorded dialogs, the quit
 * requests and the database file. File choices come from a queue in FakeFileDialogs, which has to
 * be filled before the key that asks for a file.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "components/dos_menu.h"
#include "support/screen_host.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/setup_admin_screen.h"
#include "screens/backup/first_run_database_screen.h"
#include "services/backup_service.h"
#include "support/fake_file_dialogs.h"

namespace {

using Kind = DosDialog::Kind;

// A backup file made from a fixture database; the data folder is left
// without a database afterwards.
QString makeBackup(ScreenHost& host, bool withAdmin)
{
    host.database(withAdmin);
    // The fixture goes and the connection is closed before the copy, because SQLite may hold
    // recent writes outside the main file until the last connection ends, and only the main file
    // is copied.
    host.fx.reset();
    DatabaseHelper::instance().closeDatabase();
    const QString copy = host.dir.path() + QStringLiteral("/sauvegarde.db");
    EXPECT_TRUE(QFile::copy(host.databasePath(), copy));
    EXPECT_TRUE(QFile::remove(host.databasePath()));
    // These side files may already be gone after a clean close, so the result is not checked; one
    // left behind would belong to the removed base.
    QFile::remove(host.databasePath() + QStringLiteral("-wal"));
    QFile::remove(host.databasePath() + QStringLiteral("-shm"));
    return copy;
}

TEST(FirstRunDatabaseScreen, ANewInstallationLeadsToTheFirstAdministrator)
{
    ScreenHost host(HostBase::None);
    auto* first = host.start(new FirstRunDatabaseScreen);
    EXPECT_EQ(first->menu()->items(),
        QStringList(
            { FirstRunDatabaseScreen::itemNew, FirstRunDatabaseScreen::itemLocal, FirstRunDatabaseScreen::itemDrive,
                FirstRunDatabaseScreen::itemDriveConfig, FirstRunDatabaseScreen::itemQuit,
                FirstRunDatabaseScreen::itemServer }));

    host.press(Qt::Key_Escape); // never leaves this step
    EXPECT_EQ(host.top(), first);

    host.press(Qt::Key_Return);
    EXPECT_TRUE(DatabaseHelper::instance().databaseFileExists());
    EXPECT_NE(host.topAs<SetupAdminScreen>(), nullptr);
    // A depth of 1 means the new screen took the place of the first one, so there is nothing to go
    // back to.
    EXPECT_EQ(host.nav()->depth(), 1);
    EXPECT_TRUE(host.spy.empty());
}

TEST(FirstRunDatabaseScreen, LoadingABackupLeadsToLoginOrToTheFirstAdministrator)
{
    for (bool withAdmin : { true, false }) {
        SCOPED_TRACE(withAdmin ? "with an administrator" : "without an administrator");
        ScreenHost host(HostBase::None);
        FakeFileDialogs dialogs;
        const QString backup = makeBackup(host, withAdmin);
        host.start(new FirstRunDatabaseScreen);

        dialogs.backupFiles.push_back(backup);
        // 2 picks the second entry of the list, itemLocal.
        host.press(Qt::Key_2);

        ASSERT_EQ(host.spy.count(), 1);
        EXPECT_EQ(host.spy.last().kind, Kind::Info);
        EXPECT_EQ(host.spy.last().title, QStringLiteral("Restauration"));
        EXPECT_EQ(host.spy.last().message, QStringLiteral("Base restaurée depuis :\n") + backup);
        // No base was replaced: no question, no copy kept.
        EXPECT_FALSE(QFileInfo::exists(BackupService::instance().restoreCopyFolder()));
        if (withAdmin) {
            EXPECT_NE(host.topAs<LoginScreen>(), nullptr);
        } else {
            EXPECT_NE(host.topAs<SetupAdminScreen>(), nullptr);
        }
        EXPECT_EQ(host.nav()->depth(), 1);
        // P001 is in the seeded base but not in the empty one, so finding it exactly when
        // withAdmin is true proves the backup's content was loaded.
        EXPECT_TRUE(DatabaseHelper::instance().getProductByCode(QStringLiteral("P001")).has_value() == withAdmin);
    }
}

TEST(FirstRunDatabaseScreen, ACancelledOrInvalidBackupKeepsTheScreenWithoutADatabase)
{
    ScreenHost host(HostBase::None);
    FakeFileDialogs dialogs;
    auto* first = host.start(new FirstRunDatabaseScreen);

    // The queue of files is empty here, which plays the part of a cancelled choice.
    host.press(Qt::Key_2);
    EXPECT_EQ(first->status(), QStringLiteral("Chargement annulé."));
    EXPECT_FALSE(QFileInfo::exists(host.databasePath()));

    const QString tiny = host.dir.path() + QStringLiteral("/tiny.db");
    QFile f(tiny);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Fifty bytes cannot be a database: the SQLite header alone takes 100.
    f.write(QByteArray(50, 'x'));
    f.close();
    dialogs.backupFiles.push_back(tiny);
    host.press(Qt::Key_2);

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Fichier de sauvegarde invalide ou vide."));
    EXPECT_EQ(first->status(), QStringLiteral("Échec. Réessayez ou créez une nouvelle base."));
    EXPECT_FALSE(first->isBusy());
    EXPECT_EQ(host.top(), first);
    EXPECT_FALSE(DatabaseHelper::instance().databaseFileExists());
}

TEST(FirstRunDatabaseScreen, QuitEndsAtOnceWithoutAQuestion)
{
    ScreenHost host(HostBase::None);
    host.start(new FirstRunDatabaseScreen);
    // 5 is itemQuit by its place in the list; the host counts the request in quits instead of
    // ending the program.
    host.press(Qt::Key_5);
    EXPECT_EQ(host.quits, 1);
    EXPECT_TRUE(host.spy.empty());
}

} // namespace
