/*
 * Exercises the Drive backup service over real local HTTP against FakeGoogle, which plays the
 * consent page, the token endpoint and the Drive API and counts what it receives. A call such as
 * uploadDatabaseBackup obtains a token first, by consent through FakeBrowser or by refresh, then
 * finds or creates the folder, then transfers. Credentials live in an in-memory secret store
 * shared by the service objects of a test, so tests edit that store to age or spoil them. Most
 * tests begin with a call that succeeds, so that consent and folder exist before a fault is
 * switched on. The counters of browser visits, code exchanges and refreshes then show which way
 * the service took.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/preferences.h"
#include "platform/errors.h"
#include "services/auth_service.h"
#include "services/google_drive_service.h"
#include "support/db_fixture.h"
#include "support/service_fixture.h"
#include "support/fake_google.h"
#include "support/refusal.h"
#include "support/full_disk.h"
#include "support/memory_secret_store.h"
#include "support/test_support.h"

namespace {

using Step = FakeGoogle::Step;
// The one message expected for an unreadable answer, whether it came from the token endpoint or
// from Drive.
const QString kUnreadable = QStringLiteral("Réponse de Google Drive illisible.");

// Every message sent to Qt's logging while it lives, Qt NetworkAuth's
// included (its categories are switched on).
class LogCapture {
public:
    LogCapture()
    {
        // The list is static and outlives the capture, so messages of an earlier one are dropped
        // here.
        messages().clear();
        // Qt takes a plain function pointer, so the lambda cannot capture and writes to the static
        // list instead. Messages are not passed on to the earlier handler while this one is
        // installed.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            messages() << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + text;
        });
        QLoggingCategory::setFilterRules(QStringLiteral("qt.networkauth*=true"));
    }
    ~LogCapture()
    {
        // Both settings are global to the process: the filter rules are cleared and the earlier
        // handler put back, or later tests would keep logging into the list.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
    }
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler previous_ = nullptr;
};

// Gives each test a configured client, a small database file and its own server and browser.
// Nobody has consented yet, so the first Drive call goes through the browser.
class GoogleDriveTest : public ::testing::Test {
protected:
    GoogleDriveTest()
    {
        drive.saveOAuthClient(FakeGoogle::clientId, FakeGoogle::clientSecret);
        database = dir.path() + QStringLiteral("/tavlo.db");
        // The upload and download tests compare these bytes exactly. The content after the heading
        // is filler, not a real database.
        writeFile(database, QByteArray("SQLite format 3") + QByteArray(300, '\1'));
        // A wait that should have ended fails the test quickly.
        drive.setTimeouts({ 5000, 5000 });
    }

    // Returns void so that ASSERT can be used. The file is flushed and closed when f goes out of
    // scope.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so it fails a comparison with known content
    // instead of stopping the test.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Decodes what the service stored. Absent or malformed credentials give an empty object.
    QJsonObject storedCredentials()
    {
        return QJsonDocument::fromJson(testSecrets().values.value(GoogleDriveService::keyCredentials).toUtf8())
            .object();
    }

    // Makes the stored access token run out `secs` from now.
    void expireStoredTokenIn(int secs)
    {
        // Changes the expiry and nothing else: the token itself and the refresh token stay valid
        // for the server. Credentials must have been stored by an earlier call.
        QJsonObject root = storedCredentials();
        QJsonObject access = root.value(QStringLiteral("accessToken")).toObject();
        // Counted from the machine's clock and not from the fixture's fixed one, in line with the
        // expiry expected after a first consent.
        access.insert(
            QStringLiteral("expiry"), QDateTime::currentDateTimeUtc().addSecs(secs).toString(Qt::ISODateWithMs));
        root.insert(QStringLiteral("accessToken"), access);
        testSecrets().values.insert(
            GoogleDriveService::keyCredentials, QString::fromUtf8(QJsonDocument(root).toJson()));
    }

    TempDataDir dir;
    FakeClock clock { QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)) };
    // Declared before drive, which takes its addresses from it and is destroyed first.
    FakeGoogle google;
    FakeBrowser browser;
    GoogleDriveService drive { google.endpoints() };
    QString database;
};

// The first client may be saved with nobody signed in, but changing it as an agent is refused and
// leaves the stored pair as it was.
TEST(GoogleDriveConfig, AnAgentCannotChangeTheClient)
{
    TempDataDir dir;
    DbFixture fx;
    GoogleDriveService drive { DriveEndpoints::google() };
    drive.saveOAuthClient(QStringLiteral("admin.apps"), QStringLiteral("s3cret")); // first start: nobody signed in
    signInAs("agent");
    // Signs out however the test ends, so the agent does not stay signed in for the tests that
    // follow.
    const auto signOut = qScopeGuard([] { AuthService::instance().logout(); });
    try {
        drive.saveOAuthClient(QStringLiteral("autre.apps"), QStringLiteral("autre"));
        // Records the failure without leaving the test, so the stored values are still checked
        // below.
        ADD_FAILURE() << "changed by an agent";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "Réservé aux administrateurs.");
    }
    EXPECT_EQ(drive.getConfiguredCredentials(), std::make_pair(QStringLiteral("admin.apps"), QStringLiteral("s3cret")));
}

TEST(GoogleDriveConfig, BothClientValuesAreNeededAndKeptTrimmed)
{
    TempDataDir dir;
    GoogleDriveService drive { DriveEndpoints::google() };
    struct Case {
        QString id, secret;
        bool configured;
    };
    // A value made of blanks counts as absent. The complete pair comes last because the checks
    // after the loop read what it stored.
    const QList<Case> cases {
        { QString(), QString(), false },
        { QStringLiteral("id"), QStringLiteral("   "), false },
        { QStringLiteral("  "), QStringLiteral("secret"), false },
        { QStringLiteral(" id.apps "), QStringLiteral(" s3cret\t"), true },
    };
    for (const Case& c : cases) {
        drive.saveOAuthClient(c.id, c.secret);
        EXPECT_EQ(drive.isConfigured(), c.configured) << c.id.toStdString() << "/" << c.secret.toStdString();
    }
    EXPECT_EQ(drive.getConfiguredCredentials(), std::make_pair(QStringLiteral("id.apps"), QStringLiteral("s3cret")));
    // The id is a preference; the secret never is.
    EXPECT_EQ(Preferences::value(GoogleDriveService::keyClientId), QStringLiteral("id.apps"));
    // Looks in both stores: the secret must be in the secret store and must not be among the
    // preferences.
    EXPECT_FALSE(Preferences::contains(GoogleDriveService::keyClientSecret));
    EXPECT_EQ(testSecrets().values.value(GoogleDriveService::keyClientSecret), QStringLiteral("s3cret"));
}

TEST(GoogleDriveConfig, EndpointsComeFromTheEnvironmentOrAreGoogles)
{
    // Covers three situations at once: a variable that is not set, one that is set and one holding
    // only blanks. The first and the last fall back to Google's own address.
    qunsetenv("TAVLO_OAUTH_AUTH_URL");
    qputenv("TAVLO_OAUTH_TOKEN_URL", "http://127.0.0.1:9/token");
    qputenv("TAVLO_DRIVE_API_URL", "  ");
    const DriveEndpoints e = DriveEndpoints::fromEnvironment();
    // Environment variables belong to the whole process, so they are removed before any later test
    // reads them.
    qunsetenv("TAVLO_OAUTH_TOKEN_URL");
    qunsetenv("TAVLO_DRIVE_API_URL");
    EXPECT_EQ(e.authorization, QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")));
    EXPECT_EQ(e.token, QUrl(QStringLiteral("http://127.0.0.1:9/token")));
    EXPECT_EQ(e.api, QUrl(QStringLiteral("https://www.googleapis.com")));
}

TEST(DriveBackupFileLabel, ShowsTheUtcTimeOrAQuestionMark)
{
    // The 59 seconds show that the label cuts the time to the minute, 14:07, and does not round it
    // up.
    DriveBackupFile f { QStringLiteral("id"), QStringLiteral("tavlo_backup_x.db"),
        QDateTime(QDate(2025, 3, 5), QTime(14, 7, 59), Qt::UTC) };
    EXPECT_EQ(f.label(), QStringLiteral("tavlo_backup_x.db  (05/03/2025 14:07)"));
    f.modifiedTime.reset();
    EXPECT_EQ(f.label(), QStringLiteral("tavlo_backup_x.db  (?)"));
}

// Follows a first upload through consent and code exchange, then looks at the exact form of the
// stored credentials.
TEST_F(GoogleDriveTest, FirstUseAsksForConsentOnceAndStoresTheCredentials)
{
    const QString name = drive.uploadDatabaseBackup(database);
    // The name comes from the fixture's fixed clock, with hyphens in place of the colons of the
    // time.
    EXPECT_EQ(name, QStringLiteral("tavlo_backup_2025-03-05T14-07-09.db"));
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(google.codeExchanges, 1);
    const QUrl consent = browser.opened.first();
    EXPECT_TRUE(consent.toString().startsWith(google.endpoints().authorization.toString()));

    const QJsonObject stored = storedCredentials();
    const QJsonObject access = stored.value(QStringLiteral("accessToken")).toObject();
    EXPECT_EQ(access.value(QStringLiteral("type")).toString().toLower(), QStringLiteral("bearer"));
    // The stored token must be one the server really issued, not merely some text in the right
    // place.
    EXPECT_TRUE(google.validAccessTokens().contains(access.value(QStringLiteral("data")).toString()));
    const QString expiry = access.value(QStringLiteral("expiry")).toString();
    EXPECT_TRUE(expiry.endsWith(QLatin1Char('Z'))) << expiry.toStdString();
    // secsTo runs from the expiry back to now, hence the negative value. A token good for 3599
    // seconds gives about -3599, and 30 seconds are allowed for a slow run.
    EXPECT_NEAR(QDateTime::fromString(expiry, Qt::ISODateWithMs).secsTo(QDateTime::currentDateTimeUtc()), -3599, 30);
    EXPECT_TRUE(stored.value(QStringLiteral("refreshToken")).toString().startsWith(QStringLiteral("1//")));
    // Requires the key to be present with a null value: a key left out would read as undefined,
    // which isNull does not accept.
    EXPECT_TRUE(stored.value(QStringLiteral("idToken")).isNull());
    EXPECT_EQ(stored.value(QStringLiteral("scopes")).toArray(), QJsonArray { GoogleDriveService::scope });

    // Within the token's life, no browser and no token request.
    EXPECT_EQ(drive.listBackups().size(), 1);
    EXPECT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(google.codeExchanges, 1);
    EXPECT_EQ(google.refreshes, 0);
}

// Tries both sides of the two-minute margin: 100 seconds left leads to a refresh, 180 seconds do
// not.
TEST_F(GoogleDriveTest, AnAccessTokenRunningOutWithinTwoMinutesIsRefreshedAndStored)
{
    drive.listBackups();
    const QString refresh = storedCredentials().value(QStringLiteral("refreshToken")).toString();
    expireStoredTokenIn(100);
    const QString old
        = storedCredentials().value(QStringLiteral("accessToken")).toObject().value(QStringLiteral("data")).toString();

    drive.listBackups();
    EXPECT_EQ(google.refreshes, 1);
    // Still the visit of the first consent: a refresh needs no browser.
    EXPECT_EQ(browser.opened.size(), 1);
    const QJsonObject stored = storedCredentials();
    EXPECT_NE(stored.value(QStringLiteral("accessToken")).toObject().value(QStringLiteral("data")).toString(), old);
    EXPECT_EQ(stored.value(QStringLiteral("refreshToken")).toString(), refresh); // kept when none comes back

    // Three minutes left: used as it is.
    expireStoredTokenIn(180);
    drive.listBackups();
    EXPECT_EQ(google.refreshes, 1);
}

// Two ways of having no usable credentials, both ending in a new consent instead of an error.
TEST_F(GoogleDriveTest, ARefusedRefreshOrUnreadableCredentialsLeadToANewConsent)
{
    drive.listBackups();
    google.refuseRefresh = true;
    expireStoredTokenIn(-10);
    EXPECT_NO_THROW(drive.listBackups());
    // The refused attempt is counted too, so the service did try to refresh before it asked the
    // user.
    EXPECT_EQ(google.refreshes, 1);
    EXPECT_EQ(browser.opened.size(), 2);

    // Without readable credentials there is no refresh token to try, so this goes straight to the
    // third visit.
    testSecrets().values.insert(GoogleDriveService::keyCredentials, QStringLiteral("{not json"));
    EXPECT_NO_THROW(drive.listBackups());
    EXPECT_EQ(browser.opened.size(), 3);
    EXPECT_TRUE(storedCredentials().contains(QStringLiteral("accessToken")));
}

TEST_F(GoogleDriveTest, SigningOutForgetsOnlyTheAuthorisation)
{
    drive.uploadDatabaseBackup(database);
    drive.signOut();
    EXPECT_FALSE(testSecrets().values.contains(GoogleDriveService::keyCredentials));
    // The client id and secret survive, so the next upload needs a consent but no new
    // configuration.
    EXPECT_TRUE(drive.isConfigured());
    drive.uploadDatabaseBackup(database);
    // One visit for the first upload and one after signing out.
    EXPECT_EQ(browser.opened.size(), 2);
}

TEST_F(GoogleDriveTest, TheFolderIsCreatedOnceAndAgainAfterItWasBinned)
{
    drive.uploadDatabaseBackup(database);
    const QString first = google.folderId();
    ASSERT_FALSE(first.isEmpty());
    drive.uploadDatabaseBackup(database);
    EXPECT_EQ(google.folderId(), first);

    // Binned on the server behind the service's back. The next upload has to notice this and not
    // go on using the folder it knew.
    google.files[first].trashed = true;
    // Backup names stop at the seconds, so moving the clock gives this one a name of its own.
    clock.advanceSecs(5);
    drive.uploadDatabaseBackup(database);
    const QString second = google.folderId();
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    const QList<DriveBackupFile> listed = drive.listBackups();
    // The two earlier backups lie in the binned folder and are not listed.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(google.files.value(listed.first().id).parents, QStringList { second });
}

TEST_F(GoogleDriveTest, TheListHoldsTheFiftyNewestBackupsOfTheFolderOnly)
{
    drive.listBackups(); // creates the folder
    const QString folder = google.folderId();
    const QDateTime base(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    // Backups are one hour apart and numbered by age. The fifty newest of the sixty are therefore
    // 59 down to 10.
    for (int i = 0; i < 60; ++i)
        google.addFile(
            QStringLiteral("tavlo_backup_%1.db").arg(i, 2, 10, QLatin1Char('0')), folder, base.addSecs(i * 3600));
    // Both are newer than any backup, so if the name or the folder were not filtered they would
    // head the list.
    google.addFile(QStringLiteral("notes.txt"), folder, base.addDays(30));
    google.addFile(QStringLiteral("tavlo_backup_elsewhere.db"), QStringLiteral("other-folder"), base.addDays(30));

    const QList<DriveBackupFile> listed = drive.listBackups();
    ASSERT_EQ(listed.size(), 50);
    EXPECT_EQ(listed.first().name, QStringLiteral("tavlo_backup_59.db"));
    EXPECT_EQ(listed.last().name, QStringLiteral("tavlo_backup_10.db"));
    EXPECT_EQ(listed.first().modifiedTime, base.addSecs(59 * 3600));
    // 59 hours after 1 January 08:00 is two days and eleven hours later, 3 January 19:00.
    EXPECT_EQ(listed.first().label(), QStringLiteral("tavlo_backup_59.db  (03/01/2025 19:00)"));

    // The folder search comes before the listing, so the last request is the listing itself. Limit
    // and filter are checked as sent, so the server does the selection.
    const FakeGoogle::Request list = google.driveRequests().last();
    EXPECT_EQ(list.query.queryItemValue(QStringLiteral("pageSize")), QStringLiteral("50"));
    EXPECT_EQ(list.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
        QStringLiteral("'%1' in parents and trashed = false and name contains 'tavlo_backup'").arg(folder));
}

TEST_F(GoogleDriveTest, UploadListAndDownloadGiveBackTheSameBytes)
{
    const QString name = drive.uploadDatabaseBackup(database);
    const QList<DriveBackupFile> listed = drive.listBackups();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().name, name);

    // An older copy of that name is replaced.
    const QString expected = GoogleDriveService::downloadPath(name);
    // The target is built from the backup's name alone, which lets a test put a file there
    // beforehand.
    EXPECT_EQ(expected, dir.path() + QStringLiteral("/tmp/tavlo_restore_") + name);
    writeFile(expected, "stale");
    const QString path = drive.downloadBackupToTemp(listed.first().id, listed.first().name);
    EXPECT_EQ(path, expected);
    EXPECT_EQ(readFile(path), readFile(database));
}

// Fails chosen writes during a download and requires the temporary folder to stay as it was,
// earlier copy included.
TEST_F(GoogleDriveTest, ADownloadOntoAFullDiskFailsAndKeepsTheEarlierCopy)
{
    // Large enough for several writes.
    writeFile(database, QByteArray("SQLite format 3") + QByteArray(100000, '\1'));
    const QString name = drive.uploadDatabaseBackup(database);
    const DriveBackupFile file = drive.listBackups().first();
    const QString target = GoogleDriveService::downloadPath(name);
    writeFile(target, "earlier");
    // Taken once the earlier copy is in place and compared after each case, so neither a partial
    // download nor a damaged copy can remain.
    const auto before = folderContents(QFileInfo(target).absolutePath());
    for (const FullDiskCase& c : fullDiskCases()) {
        SCOPED_TRACE(c.what);
        SimulatedFullDisk disk(c.failingWrite);
        expectDiskFullRefusal([&] { drive.downloadBackupToTemp(file.id, file.name); });
        EXPECT_EQ(folderContents(QFileInfo(target).absolutePath()), before);
    }
}

// Uses a backup whose name climbs out of its folder. The directories are dropped and the prefix
// added, so ../../evil.db becomes tavlo_restore_evil.db.
TEST_F(GoogleDriveTest, ADownloadNeverLeavesTheTemporaryFolder)
{
    // Creates the folder, so that the file added below has a parent.
    drive.listBackups();
    const QString id
        = google.addFile(QStringLiteral("../../evil.db"), google.folderId(), QDateTime::currentDateTimeUtc());
    const QString path = drive.downloadBackupToTemp(id, QStringLiteral("../../evil.db"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir.path() + QStringLiteral("/tmp")).absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("tavlo_restore_evil.db"));
}

TEST_F(GoogleDriveTest, RefusalsAndUnreachableServersAreReportedInFrench)
{
    // Consent and folder are settled first, so the 403 meets the upload and not the preparations.
    drive.listBackups();
    google.failDriveWith = 403;
    try {
        drive.uploadDatabaseBackup(database);
        FAIL() << "no error";
    } catch (const UserError& e) {
        // The second line is the explanation taken from the server's answer, kept in its own
        // language below the French sentence.
        EXPECT_EQ(e.message(),
            QStringLiteral("Google Drive a refusé la demande (HTTP 403) :\n"
                           "The user has not granted the app access to the file."));
    }
    // A failed download leaves no file behind.
    EXPECT_THROW(drive.downloadBackupToTemp(QStringLiteral("file-1"), QStringLiteral("x.db")), UserError);
    EXPECT_FALSE(QFileInfo::exists(GoogleDriveService::downloadPath(QStringLiteral("x.db"))));

    // Letting the system pick a port and closing it again gives an address where nothing listens,
    // so the connection is refused at once.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    DriveEndpoints nowhere = google.endpoints();
    // The API address alone changes. The token stays valid, so the failure comes from Drive and
    // not from signing in.
    nowhere.api = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    drive.setEndpoints(nowhere);
    try {
        drive.listBackups();
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Connexion à Google Drive impossible (127.0.0.1) :\n")))
            << e.message().toStdString();
    }

    // Clearing the client makes the service stop at the configuration check, although credentials
    // are still stored.
    drive.saveOAuthClient(QString(), QString());
    try {
        drive.listBackups();
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Google Drive non configuré.\n")));
    }
    EXPECT_THROW(drive.uploadDatabaseBackup(dir.path() + QStringLiteral("/missing.db")), UserError);
}

// The refusal comes back through the redirect. Its code ends the French message, and no
// credentials are stored.
TEST_F(GoogleDriveTest, ARefusedConsentIsAnError)
{
    google.denyConsent = true;
    try {
        drive.listBackups();
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Autorisation Google refusée : access_denied"));
    }
    EXPECT_FALSE(testSecrets().values.contains(GoogleDriveService::keyCredentials));
}

TEST_F(GoogleDriveTest, WithoutABrowserTheAddressIsGivenAndTheListenerKeepsWaiting)
{
    // Opening the browser fails, but the local listener must stay up so that the address can still
    // be visited by hand.
    browser.works = false;
    QSignalSpy notices(&drive, &GoogleDriveService::notice);
    // The user opens the address by hand a little later.
    QObject::connect(&drive, &GoogleDriveService::notice, &drive, [&](const QString& message) {
        // The address starts on the third line of the notice, after the sentence and the
        // invitation to open it by hand.
        const QString url = message.section(QLatin1Char('\n'), 2);
        // The delay lets the notice handler return, so the visit happens while the service is
        // waiting. The address is captured by value because the local variable is gone by then.
        QTimer::singleShot(50, [&, url] { browser.visit(QUrl::fromEncoded(url.toLatin1())); });
    });
    EXPECT_NO_THROW(drive.listBackups());
    ASSERT_EQ(notices.size(), 1);
    const QString message = notices.first().first().toString();
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Impossible d'ouvrir le navigateur pour Google.\nOuvrez manuellement :\nhttp://127.0.0.1:")));
    EXPECT_EQ(google.codeExchanges, 1);
}

TEST_F(GoogleDriveTest, CancellingTheWaitForConsentEndsTheOperation)
{
    // The browser opens but never answers, which keeps the upload waiting.
    browser.answers = false;
    // The upload blocks this thread but runs an event loop meanwhile, so the timer fires in the
    // middle of its wait.
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(drive.isWaiting());
        drive.cancel();
    });
    // Cancelling has an exception type of its own, so callers can tell it from a failure to be
    // shown.
    EXPECT_THROW(drive.uploadDatabaseBackup(database), DriveCancelled);
    EXPECT_FALSE(drive.isWaiting());
    // Consent comes before any Drive request, so not even the folder was created.
    EXPECT_TRUE(google.files.isEmpty());
}

// Follows downloads redirected to the same server and to another one, and looks at the
// authorization header on arrival.
TEST_F(GoogleDriveTest, ARedirectTakesTheTokenOnlyWithinItsOrigin)
{
    drive.uploadDatabaseBackup(database);
    const DriveBackupFile file = drive.listBackups().first();

    // The same server: followed with the token.
    google.redirectDownloadsTo = google.base();
    EXPECT_EQ(readFile(drive.downloadBackupToTemp(file.id, file.name)), readFile(database));
    const FakeGoogle::Request hop = google.driveRequests().last();
    // The hop parameter marks the redirected request, which proves that the header checked next
    // belongs to it and not to the first one.
    EXPECT_TRUE(hop.query.hasQueryItem(QStringLiteral("hop")));
    EXPECT_TRUE(hop.headers.value("authorization").startsWith("Bearer "));

    // Another origin (another port): followed without it.
    FakeGoogle content;
    content.openDownloads = true;
    // The second server gets the same files, so the id resolves there and the bytes can be
    // compared.
    content.files = google.files;
    google.redirectDownloadsTo = content.base();
    EXPECT_EQ(readFile(drive.downloadBackupToTemp(file.id, file.name)), readFile(database));
    ASSERT_EQ(content.requests.size(), 1);
    EXPECT_FALSE(content.requests.first().headers.contains("authorization"));

    // That host's refusal is not a refusal of the token: no renewal.
    content.openDownloads = false;
    // A 401 from the Drive server itself would lead to a refresh. From the other host it is
    // reported as it stands, and the counters below stay where they were.
    EXPECT_EQ(refusal([&] { drive.downloadBackupToTemp(file.id, file.name); }),
        QStringLiteral(
            "Google Drive a refusé la demande (HTTP 401) :\nRequest had invalid authentication credentials."));
    EXPECT_FALSE(content.requests.last().headers.contains("authorization"));
    EXPECT_EQ(google.refreshes, 0);
    EXPECT_EQ(browser.opened.size(), 1);
}

// Climbs the ladder for a token refused early: refresh once, then consent, then give up with the
// server's message.
TEST_F(GoogleDriveTest, ATokenRefusedBeforeItRunsOutIsRefreshedOnceThenConsentIsAsked)
{
    drive.listBackups();
    // The stored expiry still looks good, so the service learns of this only from the 401 and then
    // repeats the request with a new token.
    google.revokeAccessTokens(); // the stored token still has an hour here
    EXPECT_NO_THROW(drive.listBackups());
    EXPECT_EQ(google.refreshes, 1);
    EXPECT_EQ(browser.opened.size(), 1);
    // The renewed token is kept for the next operations.
    const QString stored
        = storedCredentials().value(QStringLiteral("accessToken")).toObject().value(QStringLiteral("data")).toString();
    EXPECT_TRUE(google.validAccessTokens().contains(stored));

    // Refused again once refreshed: the user is asked.
    google.refuseTokensTimes = 2;
    EXPECT_NO_THROW(drive.listBackups());
    EXPECT_EQ(google.refreshes, 2);
    EXPECT_EQ(browser.opened.size(), 2);

    // Refused whatever is done: the refusal is reported once both were tried.
    google.refuseTokensTimes = 100;
    EXPECT_EQ(refusal([&] { drive.listBackups(); }),
        QStringLiteral(
            "Google Drive a refusé la demande (HTTP 401) :\nRequest had invalid authentication credentials."));
    EXPECT_EQ(google.refreshes, 3);
    EXPECT_EQ(browser.opened.size(), 3);
}

// Plants a malformed answer at one step after another. The operation must end with the same
// message and leave the server's files unchanged.
TEST_F(GoogleDriveTest, AnAnswerThatCannotBeReadIsAnErrorAndCreatesNothing)
{
    struct Case {
        Step step;
        QByteArray body;
    };
    // Covers text that is not JSON, JSON cut short, a field left out, a field of the wrong type,
    // an empty id, and a size, date or lifetime that cannot be understood.
    const QList<Case> cases {
        { Step::CodeExchange, "<html>Service indisponible</html>" },
        { Step::CodeExchange, R"({"access_token": 42, "expires_in": 3599})" },
        { Step::CodeExchange, R"({"access_token": "ya29.x", "expires_in": "bientôt"})" },
        { Step::FolderSearch, "<html>Service indisponible</html>" },
        { Step::FolderSearch, R"({"kind": "drive#fileList"})" },
        { Step::FolderSearch, R"({"files": {"id": "folder-1"}})" },
        { Step::FolderSearch, R"({"files": [{"name": "TAVLO_Backups"}]})" },
        { Step::FolderSearch, R"({"files": [{"id": ""}]})" },
        { Step::FolderCreate, R"({"id": ["folder-1"]})" },
        { Step::List, "{\"files\": [" },
        { Step::List, R"({"files": [{"id": 7, "name": "tavlo_backup_a.db"}]})" },
        { Step::List, R"({"files": [{"id": "a", "name": "tavlo_backup_a.db", "size": "beaucoup"}]})" },
        { Step::List, R"({"files": [{"id": "a", "name": "tavlo_backup_a.db", "modifiedTime": "hier"}]})" },
        { Step::UploadStart, "<html>Service indisponible</html>" },
        { Step::UploadSend, "not json" },
        { Step::UploadSend, R"({"name": "tavlo_backup_x.db"})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // A new server per case, so files and counters start from nothing.
        FakeGoogle fresh;
        GoogleDriveService service { fresh.endpoints() };
        service.setTimeouts({ 5000, 5000 });
        // The secret store is shared between cases, and the credentials in it belong to the
        // previous server. The client saved by the fixture remains, so this service is configured.
        service.signOut();
        // Consent, folder and a first backup, unless the case is about them.
        if (c.step != Step::CodeExchange && c.step != Step::FolderCreate)
            service.uploadDatabaseBackup(database);
        // Taken after the preparation, which may have created a folder and a backup. Sorted
        // because the order of the keys is not relied on.
        QStringList before = fresh.files.keys();
        before.sort();

        // Planted after the preparation, so that it meets the operation under test and not the
        // first backup.
        fresh.garbage.insert(c.step, c.body);
        const QString error = refusal([&] {
            if (c.step == Step::List)
                service.listBackups();
            else
                service.uploadDatabaseBackup(database);
        });
        EXPECT_EQ(error, kUnreadable);
        QStringList after = fresh.files.keys();
        after.sort();
        EXPECT_EQ(after, before);
        if (c.step == Step::CodeExchange) {
            EXPECT_FALSE(testSecrets().values.contains(GoogleDriveService::keyCredentials));
        }
    }
}

// Unlike a refused refresh, an unreadable answer says nothing about the refresh token, so the
// credentials are kept as they were and the user is not asked.
TEST_F(GoogleDriveTest, ARefreshAnswerThatCannotBeReadIsAnErrorAndKeepsTheCredentials)
{
    drive.listBackups();
    expireStoredTokenIn(-10);
    const QJsonObject before = storedCredentials();
    // Valid JSON, but without an access token.
    google.garbage.insert(Step::Refresh, R"({"token_type": "Bearer"})");
    EXPECT_EQ(refusal([&] { drive.listBackups(); }), kUnreadable);
    EXPECT_EQ(storedCredentials(), before);
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(GoogleDriveTest, ASilentServerEndsTheWaitButASlowTransferDoesNot)
{
    // 600 ms of silence is the limit here, while the wait for consent keeps its 5 seconds.
    drive.setTimeouts({ 600, 5000 });
    drive.uploadDatabaseBackup(database);
    const DriveBackupFile file = drive.listBackups().first();

    const QString driveSilent = QStringLiteral("Google Drive ne répond pas (délai d'attente dépassé).");
    const QString googleSilent = QStringLiteral("Google ne répond pas (délai d'attente dépassé).");
    struct Case {
        Step step;
        QString message;
    };
    // The Drive steps come first, while the token is still valid. Refresh then needs it expired,
    // and the code exchange needs no credentials at all, so the order matters.
    for (const Case& c : QList<Case> { { Step::FolderSearch, driveSilent }, { Step::UploadSend, driveSilent },
             { Step::Download, driveSilent }, { Step::Refresh, googleSilent }, { Step::CodeExchange, googleSilent } }) {
        SCOPED_TRACE(int(c.step));
        if (c.step == Step::Refresh)
            expireStoredTokenIn(-10);
        if (c.step == Step::CodeExchange)
            drive.signOut();
        google.silent = { c.step };
        EXPECT_EQ(refusal([&] {
            if (c.step == Step::Download)
                drive.downloadBackupToTemp(file.id, file.name);
            else
                drive.uploadDatabaseBackup(database);
        }),
            c.message);
        // A timeout must also end the waiting state, or the next operation would find one still
        // running.
        EXPECT_FALSE(drive.isWaiting());
        google.silent.clear();
    }
    // The download that got no answer left nothing in the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(GoogleDriveService::downloadPath(file.name)));

    // Ten parts 150 ms apart: longer than the limit in all, never idle that long.
    google.downloadPauseMs = 150;
    EXPECT_EQ(readFile(drive.downloadBackupToTemp(file.id, file.name)), readFile(database));
}

TEST_F(GoogleDriveTest, AConsentThatNeverComesEndsTheWait)
{
    browser.answers = false;
    // The second limit is shortened to 300 ms, so it is the wait for the user that runs out and
    // not the one for a server.
    drive.setTimeouts({ 5000, 300 });
    EXPECT_EQ(refusal([&] { drive.uploadDatabaseBackup(database); }),
        QStringLiteral("Autorisation Google non reçue à temps.\nRecommencez l'opération."));
    EXPECT_FALSE(drive.isWaiting());
    EXPECT_FALSE(testSecrets().values.contains(GoogleDriveService::keyCredentials));
    EXPECT_TRUE(google.files.isEmpty());
}

// Goes through consent, refusal, refresh, download and an unreadable token answer with logging
// switched on, then searches what was logged.
TEST_F(GoogleDriveTest, NoTokenCodeOrSecretReachesTheLog)
{
    LogCapture log;
    // A probe message: without it an empty list would pass even if nothing were being captured.
    qWarning("sonde");
    drive.uploadDatabaseBackup(database); // consent and code exchange
    google.revokeAccessTokens();
    const DriveBackupFile file = drive.listBackups().first(); // refused, refreshed
    drive.downloadBackupToTemp(file.id, file.name);
    drive.signOut();
    // The closing brace is left out, so parsing fails on a body that holds tokens. The error must
    // not quote that body in the log.
    google.garbage.insert(Step::CodeExchange, R"({"access_token": "ya29.leaked", "refresh_token": "1//leaked")");
    EXPECT_EQ(refusal([&] { drive.listBackups(); }), kUnreadable);

    ASSERT_TRUE(LogCapture::messages().join(QLatin1Char('\n')).contains(QStringLiteral("sonde")));
    for (const QString& message : LogCapture::messages()) {
        // Searches for the beginnings of tokens and codes, so the test need not know the values
        // issued during the run.
        for (const QString& secret :
            { QStringLiteral("ya29."), QStringLiteral("1//"), QStringLiteral("code-"), FakeGoogle::clientSecret })
            EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
}

}
