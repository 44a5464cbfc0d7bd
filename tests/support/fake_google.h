#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include "platform/browser_opener.h"
#include "services/google_drive_service.h"

// A small stand-in for Google's OAuth endpoints and the Drive v3 files API,
// listening on 127.0.0.1 for the tests. It checks what a real server would
// check (client, redirect, PKCE, bearer token, the query strings the program
// must send) and answers a refusal otherwise.
//
//   FakeGoogle google;                  // install its endpoints in a service
//   GoogleDriveService drive(google.endpoints());
//   FakeBrowser browser;                // follows the consent page
//   drive.saveOAuthClient(FakeGoogle::clientId, FakeGoogle::clientSecret);
//   drive.uploadDatabaseBackup(path);   // consent, folder, upload
class FakeGoogle : public QObject {
    Q_OBJECT
public:
    static inline const QString clientId = QStringLiteral("tavlo-test.apps.googleusercontent.com");
    static inline const QString clientSecret = QStringLiteral("GOCSPX-test-secret");

    struct File {
        QString id;
        QString name;
        QString mimeType;
        QStringList parents;
        QDateTime modifiedTime;
        QByteArray content;
        bool trashed = false;
    };
    // What a request asks for, as the behaviours below name it.
    enum class Step {
        Consent,
        CodeExchange,
        Refresh,
        FolderSearch,
        FolderCreate,
        List,
        UploadStart,
        UploadSend,
        Download,
        Other
    };
    struct Request {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    FakeGoogle();
    ~FakeGoogle() override;

    DriveEndpoints endpoints() const;
    quint16 port() const { return server_.serverPort(); }
    QUrl base() const; // "http://127.0.0.1:<port>"

    // What the server saw and did.
    int consentPages = 0; // visits of the consent page
    int codeExchanges = 0;
    int refreshes = 0;
    QList<Request> requests; // every request, in order
    QList<Request> driveRequests() const; // those to the Drive API
    QHash<QString, File> files;

    // Behaviours the tests switch on.
    bool denyConsent = false; // the user refuses on the consent page
    bool refuseRefresh = false; // refresh tokens are no longer valid
    int tokenLifetimeSecs = 3599;
    int failDriveWith = 0; // an HTTP status every Drive request gets
    QMap<Step, QByteArray> garbage; // answered "200 OK" with this body, and nothing done
    QList<Step> silent; // read, never answered
    int refuseTokensTimes = 0; // the next Drive requests answered 401, whatever their token
    QUrl redirectDownloadsTo; // downloads answered 302 to the same path on this server
    bool openDownloads = false; // downloads served without a token, as a content host does
    int downloadPauseMs = 0; // a download's content sent in ten parts this far apart

    QString folderId() const; // the live "TAVLO_Backups" folder, or ""
    QString addFile(const QString& name, const QString& parent, const QDateTime& modified,
        const QByteArray& content = QByteArray(200, 'x'));
    QStringList validAccessTokens() const { return QStringList(accessTokens_.keyBegin(), accessTokens_.keyEnd()); }
    // Access tokens no longer taken before they run out (the user revoked them).
    void revokeAccessTokens() { accessTokens_.clear(); }

private:
    void onConnection();
    void handle(class QTcpSocket* socket, const Request& request);
    static Step stepOf(const Request& request);
    void replySlowly(QTcpSocket* socket, const QByteArray& body);
    void reply(QTcpSocket* socket, int status, const QByteArray& body,
        const QByteArray& contentType = "application/json; charset=UTF-8",
        const QList<std::pair<QByteArray, QByteArray>>& headers = {});
    void driveError(QTcpSocket* socket, int status, const QString& message);
    void onAuthorize(QTcpSocket* socket, const Request& request);
    void onToken(QTcpSocket* socket, const Request& request);
    void onDrive(QTcpSocket* socket, const Request& request);
    QByteArray issueTokens(bool withRefresh);

    QTcpServer server_;
    struct PendingCode {
        QString redirect;
        QString challenge;
    };
    QHash<QString, PendingCode> codes_;
    QHash<QString, QDateTime> accessTokens_;
    QSet<QString> refreshTokens_;
    QHash<QString, QString> uploads_; // upload id -> metadata JSON
    int next_ = 1;
};

// The browser of the tests: it opens the consent page and follows its
// redirect back to the program's loopback listener, as a user who clicks
// "Allow" would. With `works` false it cannot start (the program must then
// give the address to the user).
class FakeBrowser : public BrowserOpener {
public:
    FakeBrowser();
    ~FakeBrowser() override;
    bool open(const QUrl& url) override;
    // Visits the address, as the user does by hand.
    void visit(const QUrl& url);

    bool works = true;
    bool answers = true; // false: the page is opened but the user never answers
    QList<QUrl> opened;

private:
    QNetworkAccessManager nam_;
};
