/*
 * Sends key presses to the backup screen and the first-run database screen and checks how they
 * connect to Google Drive, upload, list and restore. A test opens a screen on a ScreenHost, while
 * a DriveHost points the shared Drive service at a local server standing in for Google. Dialogs
 * run inside the key press that opens them, so whenFocused schedules the answers before that
 * press. Results are read from the screen's status, the dialogs recorded in host.spy, the secret
 * store and the files on disk. The Drive, backup and database services are singletons, so each
 * test sets up the state it relies on.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include "components/dos_form.h"
#include "components/dos_menu.h"
#include "support/screen_host.h"
#include "screens/auth/login_screen.h"
#include "screens/backup/backup_screen.h"
#include "screens/backup/drive_list_dialog.h"
#include "screens/backup/first_run_database_screen.h"
#include "screens/backup/oauth_config_sheet.h"
#include "services/backup_service.h"
#include "services/google_drive_service.h"
#include "support/fake_google.h"
#include "support/memory_secret_store.h"
#include "support/service_fixture.h"

namespace {

using Kind = DosDialog::Kind;

// The shared Google Drive service pointed at a local fake of Google, with a
// browser that answers the consent page.
struct DriveHost {
    // The members are built before this body runs, so google can already give its endpoints.
    DriveHost() { GoogleDriveService::instance().setEndpoints(google.endpoints()); }
    // This body runs before google is destroyed, so the shared service stops pointing at the fake
    // while the fake still exists.
    ~DriveHost() { GoogleDriveService::instance().setEndpoints(DriveEndpoints::fromEnvironment()); }
    // Kept apart from the constructor so that a test can also start with no OAuth client saved.
    void configure() { GoogleDriveService::instance().saveOAuthClient(FakeGoogle::clientId, FakeGoogle::clientSecret); }

    FakeGoogle google;
    FakeBrowser browser;
};

// Once a widget of type T (or one inside it) holds the focus, `act` runs
// with it. Dialogs are shown inside the action a key started, so what the
// user does in them is scheduled before that key.
template<class T> void whenFocused(std::function<void(T*)> act)
{
    // Without a parent, the timer belongs to this function's callback, which releases it once the
    // target has been found.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        T* target = nullptr;
        // The focus is usually on a child, such as a line edit in a sheet, so the walk goes up the
        // parents until one casts to T.
        for (QWidget* w = QApplication::focusWidget(); w && !target; w = w->parentWidget())
            target = qobject_cast<T*>(w);
        // The dialog is not up yet: the next tick, 20 ms later, looks again.
        if (!target)
            return;
        // Stopped before `act`, because the keys sent there may run another event loop, where a
        // further tick would run `act` a second time.
        timer->stop();
        // A plain delete would destroy the lambda that is still running; deleteLater waits for the
        // event loop.
        timer->deleteLater();
        act(target);
    });
    timer->start();
}

// The focus is looked up on each call, so when Enter moves to the next field, the following key or
// text lands there. Some widget must hold the focus.
void key(int k)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
}

void typeText(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// The user signs in before the screen is built, because the items its menu offers depend on who is
// signed in.
BackupScreen* openBackup(ScreenHost& host, const QString& user = QStringLiteral("admin"))
{
    host.database();
    signInAs(user);
    return host.open(new BackupScreen);
}

// QDir gives an empty list for a folder that does not exist, so a missing folder counts as one
// without files.
QStringList filesIn(const QString& path)
{
    return QDir(path).entryList(QDir::Files);
}

// configure() is not called here, so both Drive items must stop at their first check.
TEST(BackupScreenDrive, DriveItemsNeedAConfiguredClient)
{
    ScreenHost host(HostBase::None);
    DriveHost drive;
    auto* screen = openBackup(host);

    // The digits follow the order of the administrator's menu: 3 saves to Drive, 4 sets the
    // client, 5 restores a local file and 6 restores from Drive.
    host.press(Qt::Key_3);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Info);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Google Drive"));
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Configurez d'abord Client ID / Secret\n(option CONFIGURER GOOGLE DRIVE)."));
    EXPECT_EQ(screen->status(), QStringLiteral("Google Drive non configuré."));

    host.press(Qt::Key_6);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Configurez d'abord Client ID / Secret OAuth."));
    // No request at all shows that the client is checked before anything goes over the network.
    EXPECT_EQ(drive.google.requests.size(), 0);
}

TEST(BackupScreenDrive, TheOAuthSheetNeedsBothValuesAndSavingAsksForANewConsent)
{
    ScreenHost host(HostBase::None);
    DriveHost drive;
    auto* screen = openBackup(host);
    drive.configure();
    host.press(Qt::Key_3); // a first consent
    // This consent must really have happened, or the later check that the stored credentials are
    // gone would prove nothing.
    ASSERT_EQ(drive.browser.opened.size(), 1);

    bool stayedOpen = false;
    whenFocused<OAuthConfigSheet>([&](OAuthConfigSheet* sheet) {
        EXPECT_EQ(sheet->hint(), QStringLiteral("Client ID et Secret (Google Cloud → Bureau)."));
        EXPECT_EQ(sheet->form()->editor(OAuthConfigSheet::fieldSecret)->echoMode(), QLineEdit::Password);
        // The spaces around the value must be trimmed: the client id read back further down is
        // exactly "nouveau.apps".
        typeText(QStringLiteral("  nouveau.apps  "));
        key(Qt::Key_Return);
        // Three spaces are not empty text, so this also covers a value that is blank only after
        // trimming.
        typeText(QStringLiteral("   "));
        key(Qt::Key_F10); // blank secret: stays open
        // Read inside the action, since the second F10 closes the sheet. The local is captured by
        // reference, which works because the action runs during the key press below.
        stayedOpen = sheet->isVisible();
        sheet->form()->editor(OAuthConfigSheet::fieldSecret)->clear();
        typeText(FakeGoogle::clientSecret);
        key(Qt::Key_F10);
    });
    host.press(Qt::Key_4);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(screen->status(), QStringLiteral("Identifiants Google Drive enregistrés."));
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral(
            "Client OAuth enregistré. La prochaine sauvegarde\nouvrira le navigateur pour autoriser Drive."));
    EXPECT_EQ(GoogleDriveService::instance().getConfiguredCredentials(),
        std::make_pair(QStringLiteral("nouveau.apps"), FakeGoogle::clientSecret));
    // Credentials granted to the former client are dropped along with it, which forces the new
    // consent.
    EXPECT_FALSE(testSecrets().values.contains(GoogleDriveService::keyCredentials));

    // An action runs once, so the second opening of the sheet needs its own.
    whenFocused<OAuthConfigSheet>([](OAuthConfigSheet*) { key(Qt::Key_Escape); });
    host.press(Qt::Key_4);
    EXPECT_EQ(screen->status(), QStringLiteral("Configuration annulée."));
}

TEST(BackupScreenDrive, ABackupSentToDriveRestoresTheDatabaseAsItWas)
{
    ScreenHost host(HostBase::None);
    DriveHost drive;
    drive.configure();
    auto* screen = openBackup(host);

    host.press(Qt::Key_3);
    // The status has a heading, a line break and then the file name; section 1 is what follows the
    // break.
    const QString name = screen->status().section(QLatin1Char('\n'), 1);
    EXPECT_TRUE(name.startsWith(QStringLiteral("tavlo_backup_"))) << screen->status().toStdString();
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Sauvegarde envoyée en ligne dans le dossier\nTAVLO_Backups de votre Google Drive.\n\n") + name);
    EXPECT_EQ(drive.browser.opened.size(), 1);
    EXPECT_FALSE(screen->isBusy());

    // Added after the upload, P900 marks the later state: it must vanish when the backup comes
    // back.
    host.fx->addProduct(QStringLiteral("P900"), QStringLiteral("APRES SAUVEGARDE"), 3);
    QStringList shown;
    whenFocused<DriveListDialog>([&](DriveListDialog* list) {
        EXPECT_EQ(list->title(), QStringLiteral("SAUVEGARDES DRIVE"));
        // The lines are copied while the list is open, as the dialog is finished once Enter is
        // handled.
        shown = list->lines();
        key(Qt::Key_Return);
    });
    host.press(Qt::Key_6);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(name + QStringLiteral("  (")));
    // The success message is recorded after the question, so last() without a kind would return
    // the wrong record. No answer was queued, and the spy let the restore go on.
    const DosDialog::Record* confirm = host.spy.last(Kind::Confirm);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title, QStringLiteral("Restaurer Drive"));
    EXPECT_TRUE(confirm->noByDefault);
    EXPECT_EQ(screen->status(), QStringLiteral("Restauration Drive OK."));
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Restauration"));
    // A restore over an existing base leaves one copy of that base in this folder, and the message
    // must name it.
    const QStringList kept = filesIn(BackupService::instance().restoreCopyFolder());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Base restaurée depuis Drive :\n") + name + QStringLiteral("\n\nCopie de la base remplacée :\n")
            + QDir::toNativeSeparators(
                BackupService::instance().restoreCopyFolder() + QLatin1Char('/') + kept.first()));
    // Both products are checked: an empty database would also lack P900, but it would not hold
    // P001.
    EXPECT_FALSE(DatabaseHelper::instance().getProductByCode(QStringLiteral("P900")).has_value());
    EXPECT_TRUE(DatabaseHelper::instance().getProductByCode(QStringLiteral("P001")).has_value());
    EXPECT_TRUE(filesIn(host.dir.path() + QStringLiteral("/tmp")).isEmpty()); // the copy is gone
    // Still one page: the listing and the download reuse the consent given for the upload.
    EXPECT_EQ(drive.browser.opened.size(), 1);
}

TEST(BackupScreenDrive, ADriveFileThatIsNoDatabaseLeavesTheDataAsItWas)
{
    ScreenHost host(HostBase::None);
    DriveHost drive;
    drive.configure();
    auto* screen = openBackup(host);
    // Contacts Drive once before folderId() is read for the planted file.
    GoogleDriveService::instance().listBackups();
    // An SQLite file starts with a fixed text header, so 4096 times 'z' has a plausible size but
    // cannot be a database.
    drive.google.addFile(QStringLiteral("tavlo_backup_faux.db"), drive.google.folderId(),
        QDateTime::currentDateTimeUtc(), QByteArray(4096, 'z'));
    // Taken before the attempt, so the comparison covers the whole content and not just one
    // product.
    const QString before = databaseSnapshot();

    whenFocused<DriveListDialog>([](DriveListDialog*) { key(Qt::Key_Return); });
    host.press(Qt::Key_6);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
    EXPECT_EQ(screen->status(), QStringLiteral("Échec de l'opération."));
    EXPECT_EQ(databaseSnapshot(), before);
    // The downloaded copy must be removed on the failure path as well.
    EXPECT_TRUE(filesIn(host.dir.path() + QStringLiteral("/tmp")).isEmpty());
}

TEST(BackupScreenDrive, RefusalsAndCancellationsAreReported)
{
    ScreenHost host(HostBase::None);
    DriveHost drive;
    drive.configure();
    auto* screen = openBackup(host);

    // Escape in the list, then a refused confirmation.
    GoogleDriveService::instance().uploadDatabaseBackup(host.databasePath());
    // The restore question comes before the list and is accepted by the spy, so Escape here
    // cancels at the second step.
    whenFocused<DriveListDialog>([](DriveListDialog*) { key(Qt::Key_Escape); });
    host.press(Qt::Key_6);
    EXPECT_EQ(screen->status(), QStringLiteral("Restauration annulée."));
    // No action for the list is scheduled this time: answering No to the question ends the restore
    // before a list opens. If the list came first, the next key press would wait on it.
    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_6);
    EXPECT_EQ(screen->status(), QStringLiteral("Restauration annulée."));

    // Drive refuses.
    drive.google.failDriveWith = 403;
    // Forgets the earlier questions, so that the count of 1 belongs to the refused upload.
    host.spy.clear();
    host.press(Qt::Key_3);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
    // The text joins the HTTP status with the reason given in the server's reply, so the user sees
    // why Drive refused.
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Google Drive a refusé la demande (HTTP 403) :\n"
                       "The user has not granted the app access to the file."));
    EXPECT_EQ(screen->status(), QStringLiteral("Échec de l'opération."));
    // The busy state has to end after an error too, or the screen would go on ignoring keys.
    EXPECT_FALSE(screen->isBusy());
}

// The real question is shown and starts on NON: Enter alone goes no further.
TEST(BackupScreenDrive, EnterAloneOnTheRestoreQuestionRestoresNothing)
{
    ScreenHost host(HostBase::None);
    DriveHost drive;
    drive.configure();
    auto* screen = openBackup(host);
    GoogleDriveService::instance().uploadDatabaseBackup(host.databasePath());
    // Without a change after the upload, a restore could leave equal data and the final comparison
    // would not notice it.
    host.fx->addProduct(QStringLiteral("P900"), QStringLiteral("APRES SAUVEGARDE"), 3);
    const QString before = databaseSnapshot();

    // Returning nullopt lets the real dialog appear; a returned value answers in its place.
    // Questions are therefore shown, and other kinds get None without waiting for a user.
    DosDialog::setTestHook([](const DosDialog::Record& r) -> std::optional<DosDialog::Answer> {
        if (r.kind == Kind::Confirm)
            return std::nullopt;
        return DosDialog::Answer::None;
    });
    // -1 is no valid choice, so the test fails if the box never received the focus.
    int selected = -1;
    whenFocused<DosDialogBox>([&](DosDialogBox* box) {
        selected = box->selectedIndex();
        key(Qt::Key_Return);
    });
    host.press(Qt::Key_6);

    EXPECT_EQ(selected, 1) << "NON is pre-selected";
    EXPECT_EQ(screen->status(), QStringLiteral("Restauration annulée."));
    EXPECT_EQ(databaseSnapshot(), before);
    // The folder is created when a base is about to be replaced, so its absence shows that the
    // restore never got that far.
    EXPECT_FALSE(QFileInfo::exists(BackupService::instance().restoreCopyFolder()));
}

TEST(BackupScreenDrive, EscapeWhileWaitingForTheBrowserCancelsAndKeepsTheScreen)
{
    ScreenHost host(HostBase::None);
    DriveHost drive;
    drive.configure();
    drive.browser.works = false; // the address is shown instead
    auto* screen = openBackup(host);

    QString whileWaiting;
    bool busyWhileWaiting = false;
    // The key press below does not return while the screen waits for the consent, so the timer
    // must be set first. It fires in the event loop of that wait, after 300 ms.
    QTimer::singleShot(300, [&] {
        // Both values are taken during the wait, because cancelling changes the status and ends
        // the busy state.
        whileWaiting = screen->status();
        busyWhileWaiting = screen->isBusy();
        host.press(Qt::Key_3); // ignored while busy
        key(Qt::Key_Escape);
    });
    host.press(Qt::Key_3);
    EXPECT_TRUE(busyWhileWaiting);
    // Compared by its start, since the port and the rest of the address follow.
    EXPECT_TRUE(whileWaiting.startsWith(
        QStringLiteral("Impossible d'ouvrir le navigateur pour Google.\nOuvrez manuellement :\nhttp://127.0.0.1:")))
        << whileWaiting.toStdString();
    EXPECT_EQ(screen->status(), QStringLiteral("Sauvegarde annulée."));
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(host.top(), screen);
    // A cancellation asked for by the user is told in the status alone, with no dialog to close.
    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(drive.google.consentPages, 0);

    host.press(Qt::Key_Escape); // idle: leaves the screen
    // The old pointer is compared but not dereferenced, as the screen may be gone by now.
    EXPECT_NE(host.top(), screen);
}

// Both screens save the OAuth client through the same steps: the
// authorisation given to the previous client is dropped, and the next Drive
// operation asks for a new consent.
TEST(DriveClientSetup, ANewClientOnEitherScreenAsksForANewConsent)
{
    // Pairs a label with the way to open a screen, so that the same steps run on both. Key 4 opens
    // the client settings on each of them.
    struct Case {
        const char* screen;
        std::function<void(ScreenHost&)> open;
    };
    const Case cases[] = {
        { "backup", [](ScreenHost& host) { openBackup(host); } },
        { "first run", [](ScreenHost& host) { host.start(new FirstRunDatabaseScreen); } },
    };
    for (const Case& c : cases) {
        // Adds the screen's label to a failure inside the loop, where the line alone would not
        // tell the two cases apart.
        SCOPED_TRACE(c.screen);
        // A new host and a new browser per case make the count of opened pages start again from
        // zero.
        ScreenHost host(HostBase::None);
        DriveHost drive;
        drive.configure();
        GoogleDriveService::instance().listBackups(); // consent given to the first client
        // These two checks establish the starting point: one consent given and its credentials
        // stored.
        ASSERT_EQ(drive.browser.opened.size(), 1);
        ASSERT_TRUE(testSecrets().values.contains(GoogleDriveService::keyCredentials));
        c.open(host);

        whenFocused<OAuthConfigSheet>([](OAuthConfigSheet*) {
            typeText(FakeGoogle::clientId);
            key(Qt::Key_Return);
            typeText(FakeGoogle::clientSecret);
            key(Qt::Key_F10);
        });
        host.press(Qt::Key_4);
        EXPECT_EQ(host.spy.last().title, QStringLiteral("Google Drive"));
        EXPECT_FALSE(testSecrets().values.contains(GoogleDriveService::keyCredentials));
        GoogleDriveService::instance().listBackups();
        // One page for the first client plus one for the new one; a count of 1 would mean that the
        // old consent was reused.
        EXPECT_EQ(drive.browser.opened.size(), 2);
    }
}

// A backup on the fake Drive made from a fixture database; the data folder
// is left without a database afterwards.
QString driveBackup(ScreenHost& host, DriveHost& drive, bool withAdmin)
{
    host.database(withAdmin);
    // The upload takes the path of the database file. In SQLite a checkpoint moves pending changes
    // from the write-ahead log into that file, so it comes first.
    BackupService::instance().checkpoint();
    const QString name = GoogleDriveService::instance().uploadDatabaseBackup(host.databasePath());
    // The fixture goes first, then the connection, then the file: some systems, Windows among
    // them, refuse to delete a file that is still open.
    host.fx.reset();
    DatabaseHelper::instance().closeDatabase();
    QFile::remove(host.databasePath());
    // Forgets the requests made by this upload, so a later count would start from zero.
    drive.google.requests.clear();
    return name;
}

TEST(FirstRunDrive, ABackupLoadedFromDriveLeadsToLogin)
{
    ScreenHost host(HostBase::None);
    DriveHost drive;
    drive.configure();
    const QString name = driveBackup(host, drive, true);
    auto* first = host.start(new FirstRunDatabaseScreen);

    whenFocused<DriveFilePickDialog>([&](DriveFilePickDialog* list) {
        EXPECT_EQ(list->title(), QStringLiteral("SAUVEGARDES GOOGLE DRIVE"));
        EXPECT_EQ(list->lines().size(), 1);
        key(Qt::Key_Return);
    });
    // Success destroys the first-run screen, which would leave `first` dangling. The QPointer
    // turns null instead, and it must be set before the key press.
    QPointer<FirstRunDatabaseScreen> screen(first);
    host.press(Qt::Key_3);
    EXPECT_TRUE(screen.isNull());
    EXPECT_NE(host.topAs<LoginScreen>(), nullptr);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Google Drive"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Base restaurée depuis le cloud :\n") + name);
    EXPECT_FALSE(QFileInfo::exists(BackupService::instance().restoreCopyFolder())) << "no base was replaced";
    // The product comes from the uploaded fixture, so the downloaded base is the one now in use.
    EXPECT_TRUE(DatabaseHelper::instance().getProductByCode(QStringLiteral("P001")).has_value());
    EXPECT_TRUE(filesIn(host.dir.path() + QStringLiteral("/tmp")).isEmpty());
}

// One screen goes through the steps of a new installation in order: no client, client saved, empty
// Drive, then a choice abandoned. Each step starts from the state left by the one before.
TEST(FirstRunDrive, ConfigurationEmptyDriveAndCancelledChoices)
{
    ScreenHost host(HostBase::None);
    DriveHost drive;
    auto* first = host.start(new FirstRunDatabaseScreen);

    host.press(Qt::Key_3);
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Configurez d'abord le Client ID / Secret OAuth\n(option CONFIGURER GOOGLE DRIVE)."));
    EXPECT_EQ(first->status(), QStringLiteral("Google Drive non configuré."));

    whenFocused<OAuthConfigDialog>([](OAuthConfigDialog* dialog) {
        EXPECT_EQ(dialog->hint(),
            QStringLiteral("Collez le Client ID et le Client Secret\ncréés dans Google Cloud (type Bureau)."));
        typeText(FakeGoogle::clientId);
        key(Qt::Key_Return);
        typeText(FakeGoogle::clientSecret);
        // Enter in the first field moves on to the secret, and Enter in this last field saves, so
        // F10 is not needed.
        key(Qt::Key_Return);
    });
    host.press(Qt::Key_4);
    EXPECT_EQ(first->status(), QStringLiteral("Identifiants Google Drive enregistrés."));
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Client OAuth enregistré.\nVous pouvez maintenant charger une sauvegarde en ligne."));
    EXPECT_TRUE(GoogleDriveService::instance().isConfigured());

    host.press(Qt::Key_3); // nothing on Drive yet
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    // An empty Drive has its own message and status, distinct from the general failure of an
    // operation.
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Aucune sauvegarde TAVLO trouvée sur Drive."));
    EXPECT_EQ(first->status(), QStringLiteral("Aucune sauvegarde sur Drive."));

    // No content is given for the file, as Escape leaves the list before a download.
    drive.google.addFile(QStringLiteral("tavlo_backup_1.db"), drive.google.folderId(), QDateTime::currentDateTimeUtc());
    whenFocused<DriveFilePickDialog>([](DriveFilePickDialog*) { key(Qt::Key_Escape); });
    host.press(Qt::Key_3);
    EXPECT_EQ(first->status(), QStringLiteral("Chargement annulé."));
    // A cancelled load must not leave a database file behind.
    EXPECT_FALSE(DatabaseHelper::instance().databaseFileExists());
    EXPECT_EQ(host.top(), first);
}

}
