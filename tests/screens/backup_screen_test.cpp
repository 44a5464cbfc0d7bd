/*
 * Checks the backup screen's local side: copies to a folder or a removable drive, restores from a
 * file, and what an agent may do. Test doubles replace the system's file pickers and drive
 * detection, and their answers are queued before the key that needs them. A restore asks its
 * question, then for a file, then keeps a copy of the current base before replacing it; the tests
 * stop it at each of these steps and check that the data stays unchanged. Outcomes are read from
 * the status, the dialogs recorded in host.spy and the disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "database/sqlite_db.h"
#include "components/dos_menu.h"
#include "platform/background_work.h"
#include "services/auth_service.h"
#include "support/screen_host.h"
#include "screens/backup/backup_screen.h"
#include "screens/backup/path_pick_dialog.h"
#include "services/backup_service.h"
#include "support/fake_file_dialogs.h"
#include "support/service_fixture.h"

namespace {

using Kind = DosDialog::Kind;

// Signing in comes before the screen is built, since an agent and an administrator get different
// menus. The user has no default, so each test states which one it needs.
BackupScreen* openBackup(ScreenHost& host, const QString& user)
{
    host.database();
    signInAs(user);
    return host.open(new BackupScreen);
}

// The folder lies inside the host's own directory, and the returned path uses forward slashes, as
// the paths compared with it do.
QString makeFolder(ScreenHost& host, const QString& name)
{
    const QString path = host.dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

TEST(BackupScreen, AnAgentCannotRestore)
{
    ScreenHost host(HostBase::None);
    auto* agent = openBackup(host, QStringLiteral("agent"));
    // The agent's list is read from the menu of an open screen. Both restore items are missing,
    // while the four before them keep the same places as for an administrator.
    EXPECT_EQ(agent->menu()->items(),
        QStringList({ BackupScreen::itemFolder, BackupScreen::itemUsb, BackupScreen::itemDrive,
            BackupScreen::itemDriveConfig, BackupScreen::itemBack }));
    signInAs(QStringLiteral("admin"));
    // menuItems() follows the user signed in at the moment of the call, so no second screen is
    // needed for this half.
    EXPECT_EQ(BackupScreen::menuItems(),
        QStringList(
            { BackupScreen::itemFolder, BackupScreen::itemUsb, BackupScreen::itemDrive, BackupScreen::itemDriveConfig,
                BackupScreen::itemRestoreLocal, BackupScreen::itemRestoreDrive, BackupScreen::itemBack }));
}

TEST(BackupScreen, AnAgentIsRefusedTheDriveSettingsAndAStaleRestoreItem)
{
    ScreenHost host(HostBase::None);
    // Opened by an administrator, then used by an agent.
    auto* screen = openBackup(host, QStringLiteral("admin"));
    // The menu was built for the administrator and still shows the restore items. Hiding them is
    // thus not enough: the right has to be checked again when an item is used.
    signInAs(QStringLiteral("agent"));
    const QString before = databaseSnapshot();
    for (const QString& item :
        { BackupScreen::itemDriveConfig, BackupScreen::itemRestoreLocal, BackupScreen::itemRestoreDrive }) {
        // Cleared for each item, so that the count of 1 below speaks of this item alone.
        host.spy.clear();
        // The position is looked up by label: in the administrator's order the three items stand
        // at 3, 4 and 5, counted from zero.
        screen->menu()->setSelectedIndex(int(screen->menu()->items().indexOf(item)));
        host.press(Qt::Key_Return);
        EXPECT_EQ(host.top(), screen) << item.toStdString();
        // A single record means that the refusal came first, with no restore question before it.
        ASSERT_EQ(host.spy.count(), 1) << item.toStdString();
        EXPECT_EQ(host.spy.last().kind, Kind::Error);
        EXPECT_EQ(host.spy.last().message, QStringLiteral("Réservé aux administrateurs."));
    }
    EXPECT_EQ(databaseSnapshot(), before);
    // AuthService is shared by the whole program, so the agent is signed out at the end.
    AuthService::instance().logout();
}

TEST(BackupScreen, ABackupToAFolderRestoresTheDatabaseAsItWas)
{
    ScreenHost host(HostBase::None);
    FakeFileDialogs dialogs;
    auto* screen = openBackup(host, QStringLiteral("admin"));
    const QString target = makeFolder(host, QStringLiteral("cle"));

    // Queued before the key press, because the folder is asked for while that press is being
    // handled.
    dialogs.folders.push_back(target);
    host.press(Qt::Key_1);
    ASSERT_EQ(host.spy.count(), 1);
    // The path is the part of the status after the first line break: "Sauvegarde OK:\n/x/copy.db"
    // gives "/x/copy.db".
    const QString copy = screen->status().section(QLatin1Char('\n'), 1);
    EXPECT_EQ(screen->status(), QStringLiteral("Sauvegarde OK:\n") + copy);
    // The copy does not go straight into the chosen folder but into a TAVLO_Backups folder below
    // it.
    EXPECT_EQ(QFileInfo(copy).dir().path(), target + QStringLiteral("/TAVLO_Backups"));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(host.spy.last().kind, Kind::Info);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Sauvegarde"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Base sauvegardée avec succès.\n\n") + copy);
    EXPECT_FALSE(screen->isBusy());

    // A later change is undone by restoring the copy.
    host.fx->addProduct(QStringLiteral("P900"), QStringLiteral("APRES SAUVEGARDE"), 3);
    dialogs.backupFiles.push_back(copy);
    host.press(Qt::Key_5);
    // Three records by now: the backup's success at index 0, the restore question at 1 and the
    // restore's success at 2.
    ASSERT_EQ(host.spy.count(), 3);
    EXPECT_EQ(host.spy.records()[1].kind, Kind::Confirm);
    EXPECT_EQ(host.spy.records()[1].title, QStringLiteral("Restaurer"));
    EXPECT_EQ(
        host.spy.records()[1].message, QStringLiteral("ATTENTION : la base actuelle sera remplacée.\nContinuer ?"));
    EXPECT_TRUE(host.spy.records()[1].noByDefault);
    // The success names the copy kept of the replaced base, which still
    // holds the later change.
    const QStringList kept = QDir(BackupService::instance().restoreCopyFolder()).entryList(QDir::Files);
    // Exactly one restore took place, so exactly one base was set aside.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept.first().startsWith(QStringLiteral("tavlo_avant_restauration_")));
    const QString keptPath
        = QDir::toNativeSeparators(BackupService::instance().restoreCopyFolder() + QLatin1Char('/') + kept.first());
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Restauration"));
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Base restaurée. Déconnectez-vous si besoin.\n\nCopie de la base remplacée :\n") + keptPath);
    {
        // The message shows native separators, which are turned back before opening. Read-only
        // mode leaves the kept copy unaltered, and the braces close this second connection before
        // the test goes on.
        SqliteDb replaced(QDir::fromNativeSeparators(keptPath), SqliteDb::Mode::ReadOnly);
        EXPECT_EQ(replaced.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE code = 'P900'")).toInt(), 1);
    }
    EXPECT_EQ(screen->status(), QStringLiteral("Restauration locale OK."));
    // P900 came after the backup and must be gone, while P001 from the fixture must remain;
    // together they tell a real restore from an empty base.
    EXPECT_FALSE(DatabaseHelper::instance().getProductByCode(QStringLiteral("P900")).has_value());
    EXPECT_TRUE(DatabaseHelper::instance().getProductByCode(QStringLiteral("P001")).has_value());
    EXPECT_TRUE(AuthService::instance().isAdmin()); // still signed in
}

// The copy runs off the interface thread: meanwhile the screen says it is
// busy, the window keeps drawing and keys do nothing.
TEST(BackupScreen, WhileABackupRunsTheScreenWaitsAndIgnoresKeys)
{
    ScreenHost host(HostBase::None);
    FakeFileDialogs dialogs;
    auto* screen = openBackup(host, QStringLiteral("admin"));
    dialogs.folders.push_back(makeFolder(host, QStringLiteral("cle")));
    // Set inside the callback and checked at the end: if the callback never ran, the expectations
    // in it would be skipped and the test would pass for nothing.
    bool looked = false;
    // The callback is called while the background copy is under way, the one moment when the busy
    // state can be seen.
    BackgroundWork::setWhileRunningForTests([&] {
        looked = true;
        EXPECT_TRUE(screen->isBusy());
        EXPECT_EQ(screen->status(), QStringLiteral("Opération en cours..."));
        bool waitShown = false;
        // The label may exist while hidden, so both its text and its visibility are tested.
        for (const QLabel* label : screen->findChildren<QLabel*>())
            waitShown = waitShown || (label->text() == QStringLiteral("Veuillez patienter...") && label->isVisible());
        EXPECT_TRUE(waitShown);
        // While the screen is busy no widget may hold the focus; the keys then go to the screen
        // itself.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : screen;
        // Down would move the selection and Escape would leave the screen, so each key has an
        // effect that can be checked.
        QTest::keyClick(focus, Qt::Key_Down);
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_EQ(host.top(), screen);
    });
    host.press(Qt::Key_1);
    // The callback refers to local variables of this test, so it is removed before they go out of
    // scope; a later backup would otherwise call it.
    BackgroundWork::setWhileRunningForTests({});
    EXPECT_TRUE(looked);
    EXPECT_EQ(host.top(), screen);
    EXPECT_TRUE(screen->status().startsWith(QStringLiteral("Sauvegarde OK:\n")));
    // Had Down been obeyed, or kept and replayed after the copy, the index would be 1.
    EXPECT_EQ(screen->menu()->selectedIndex(), 0) << "a key pressed during the copy acted";
    EXPECT_FALSE(screen->isBusy());
}

TEST(BackupScreen, CancelledChoicesAndRefusedRestoresAreReportedInTheStatus)
{
    ScreenHost host(HostBase::None);
    FakeFileDialogs dialogs;
    auto* screen = openBackup(host, QStringLiteral("admin"));

    host.press(Qt::Key_1); // no folder chosen
    EXPECT_EQ(screen->status(), QStringLiteral("Sauvegarde annulée."));

    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_5);
    EXPECT_EQ(screen->status(), QStringLiteral("Restauration annulée."));
    // The question comes before the file picker, so a No must end the restore without the picker
    // being called.
    EXPECT_FALSE(dialogs.calls.contains(QStringLiteral("pickBackupFile")));

    // Nothing is queued in backupFiles, which the fake treats as a picker closed without a choice.
    host.press(Qt::Key_5); // confirmed, but no file chosen
    EXPECT_EQ(screen->status(), QStringLiteral("Restauration annulée."));

    // A file too small to be a backup: the message without its prefix.
    const QString tiny = host.dir.path() + QStringLiteral("/tiny.db");
    QFile f(tiny);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 99 bytes that are no database: neither a missing file nor an empty one, yet it must be
    // refused.
    f.write(QByteArray(99, 'x'));
    // Closing writes the buffered bytes to disk, so the restore finds the full 99 bytes.
    f.close();
    dialogs.backupFiles.push_back(tiny);
    // Drops the two earlier questions, leaving the records of this attempt.
    host.spy.clear();
    host.press(Qt::Key_5);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Fichier de sauvegarde invalide ou vide."));
    EXPECT_EQ(screen->status(), QStringLiteral("Échec de l'opération."));
    EXPECT_FALSE(screen->isBusy());
    // The refusal came before the base was touched, so the fixture's product is still there.
    EXPECT_TRUE(DatabaseHelper::instance().getProductByCode(QStringLiteral("P001")).has_value());
}

// Stray keys that reach the restore item and Enter must not replace the
// base: the real question is shown and starts on NON.
TEST(BackupScreen, EnterAloneOnTheRestoreQuestionRestoresNothing)
{
    ScreenHost host(HostBase::None);
    FakeFileDialogs dialogs;
    auto* screen = openBackup(host, QStringLiteral("admin"));
    dialogs.folders.push_back(makeFolder(host, QStringLiteral("cle")));
    // Makes a valid backup, so that the restore would succeed if the question were answered with
    // OUI.
    host.press(Qt::Key_1);
    // Queued although it should stay unused: if Enter were taken as a yes, the restore would find
    // this file and the snapshots would differ.
    dialogs.backupFiles.push_back(screen->status().section(QLatin1Char('\n'), 1));
    host.fx->addProduct(QStringLiteral("P900"), QStringLiteral("APRES SAUVEGARDE"), 3);
    const QString before = databaseSnapshot();

    // Confirmations are shown for real; the other dialogs stay recorded-only.
    DosDialog::setTestHook([](const DosDialog::Record& r) -> std::optional<DosDialog::Answer> {
        if (r.kind == Kind::Confirm)
            return std::nullopt;
        return DosDialog::Answer::None;
    });
    // A value no button has, so the test cannot pass if the question never appeared.
    int selected = -1;
    QString title;
    // Owned by the screen, so it cannot outlive it. It looks every 20 ms, because the question
    // opens inside the key press further down.
    auto* timer = new QTimer(screen);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        // The cast is made on the focused widget itself, so the box must hold the focus in person.
        auto* box = qobject_cast<DosDialogBox*>(QApplication::focusWidget());
        if (!box)
            return;
        // Stopped before Enter is sent, so that no further tick sends a second one.
        timer->stop();
        selected = box->selectedIndex();
        title = box->title();
        QTest::keyClick(box, Qt::Key_Return);
    });
    timer->start();
    host.press(Qt::Key_5);

    // The dialog shows its title in capitals: "Restaurer" in the request becomes "RESTAURER" in
    // the box.
    EXPECT_EQ(title, QStringLiteral("RESTAURER"));
    EXPECT_EQ(selected, 1) << "NON is pre-selected";
    EXPECT_EQ(screen->status(), QStringLiteral("Restauration annulée."));
    EXPECT_FALSE(dialogs.calls.contains(QStringLiteral("pickBackupFile")));
    EXPECT_EQ(databaseSnapshot(), before);
    // No copy was set aside, so the replacement had not even begun.
    EXPECT_FALSE(QFileInfo::exists(BackupService::instance().restoreCopyFolder()));
}

// A restore that cannot keep a copy of the base says so and changes nothing.
TEST(BackupScreen, ARestoreThatCannotKeepACopyIsRefused)
{
    ScreenHost host(HostBase::None);
    FakeFileDialogs dialogs;
    auto* screen = openBackup(host, QStringLiteral("admin"));
    dialogs.folders.push_back(makeFolder(host, QStringLiteral("cle")));
    host.press(Qt::Key_1);
    dialogs.backupFiles.push_back(screen->status().section(QLatin1Char('\n'), 1));
    host.fx->addProduct(QStringLiteral("P900"), QStringLiteral("APRES SAUVEGARDE"), 3);
    // A plain file now stands where the folder for the copies belongs. A directory cannot be
    // created at that path, so the copy of the current base must fail.
    QFile blocker(BackupService::instance().restoreCopyFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    host.press(Qt::Key_5);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    // The start of the message is compared, as a detailed cause may follow it.
    EXPECT_TRUE(host.spy.last().message.startsWith(
        QStringLiteral("Restauration abandonnée : la base actuelle n'a pas pu être copiée avant d'être remplacée.")))
        << host.spy.last().message.toStdString();
    EXPECT_EQ(screen->status(), QStringLiteral("Échec de l'opération."));
    // P900 is missing from the chosen backup, so finding it shows that the current base was not
    // replaced.
    EXPECT_TRUE(DatabaseHelper::instance().getProductByCode(QStringLiteral("P900")).has_value());
}

TEST(BackupScreen, RemovableDrivesNoneOneOrAChoice)
{
    ScreenHost host(HostBase::None);
    FakeRemovableDrives drives;
    FakeFileDialogs dialogs;
    // Opened as an agent: saving to a removable drive needs no administrator rights.
    auto* screen = openBackup(host, QStringLiteral("agent"));

    // None: the error, and nothing written.
    host.press(Qt::Key_2);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Lecteur externe"));
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Aucun lecteur USB / amovible détecté.\nBranchez un support puis réessayez."));
    EXPECT_EQ(screen->status(), QStringLiteral("Aucun lecteur amovible."));

    // One: used without a question.
    const QString first = makeFolder(host, QStringLiteral("usb1"));
    const QString second = makeFolder(host, QStringLiteral("usb2"));
    // With one drive there is nothing to choose, and the key press ends without a list to answer.
    drives.drives = { first };
    host.press(Qt::Key_2);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Sauvegarde USB"));
    EXPECT_TRUE(
        host.spy.last().message.startsWith(QStringLiteral("Base sauvegardée sur ") + first + QStringLiteral("\n\n")));
    // One file: the first attempt, made with no drive present, wrote nothing here.
    EXPECT_EQ(QDir(first + QStringLiteral("/TAVLO_Backups")).entryList(QDir::Files).size(), 1);

    // Several: the list; Escape cancels, Down and Enter choose the second.
    drives.drives = { first, second };
    // The list is open for as long as the next key press is being handled, so the timer that
    // closes it has to be started beforehand.
    QTimer::singleShot(50, [&] { host.press(Qt::Key_Escape); });
    host.press(Qt::Key_2);
    EXPECT_EQ(screen->status(), QStringLiteral("Sauvegarde annulée."));

    QTimer::singleShot(50, [&] {
        PathPickDialog* dialog = nullptr; // the focus is on its list
        // Climbs from the focused list to the dialog that holds it.
        for (QWidget* w = host.focus(); w && !dialog; w = w->parentWidget())
            dialog = qobject_cast<PathPickDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->paths(), QStringList({ first, second }));
        // While the choice is open, another selection starts nothing.
        QTest::keyClick(screen->menu(), Qt::Key_1);
        host.press(Qt::Key_Down);
        // With two drives the index goes from 0 to 1 and then stays at 1, without wrapping back to
        // the first.
        host.press(Qt::Key_Down); // stays on the last line
        host.press(Qt::Key_Return);
    });
    host.press(Qt::Key_2);
    EXPECT_TRUE(screen->status().startsWith(QStringLiteral("Sauvegarde USB OK:\n") + second));
    // One file, from the confirmed choice; the choice cancelled earlier left none.
    EXPECT_EQ(QDir(second + QStringLiteral("/TAVLO_Backups")).entryList(QDir::Files).size(), 1);
    // Key 1 would have opened the folder picker, so an empty call list shows that it was ignored
    // while the choice was open.
    EXPECT_TRUE(dialogs.calls.isEmpty());
}

TEST(BackupScreen, ReturnAndEscapeCloseTheScreen)
{
    ScreenHost host(HostBase::None);
    auto* screen = openBackup(host, QStringLiteral("agent"));
    // Looked up by label because the place varies: counted from zero, the return item is at 4 for
    // an agent and at 6 for an administrator.
    screen->menu()->setSelectedIndex(int(screen->menu()->items().indexOf(BackupScreen::itemBack)));
    host.press(Qt::Key_Return);
    // A depth of 1 leaves just the screen underneath, so the backup screen was removed.
    EXPECT_EQ(host.nav()->depth(), 1);

    // The first screen was closed by the return item, so Escape needs a new one.
    host.nav()->push(new BackupScreen);
    // Lets the pending events run, so that the new screen is in place before the key is sent.
    host.settle();
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.nav()->depth(), 1);
}

} // namespace
