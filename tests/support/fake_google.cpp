#include "fake_google.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {

const QString kFolderMime = QStringLiteral("application/vnd.google-apps.folder");
const QString kFolderQuery
    = QStringLiteral("name = 'TAVLO_Backups' and mimeType = 'application/vnd.google-apps.folder' and trashed = false");
// Starts with the quote that closes the parent id: a listing query is a quote, the id, then this
// text.
const QString kListSuffix = QStringLiteral("' in parents and trashed = false and name contains 'tavlo_backup'");

QString value(const QUrlQuery& query, const QString& key)
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        return "Error";
    }
}

// Returns only the requested fields, as Drive does. The size is sent as a JSON string, so 12 bytes
// of content give "12".
QJsonObject fileJson(const FakeGoogle::File& f, const QStringList& fields)
{
    QJsonObject o;
    if (fields.contains(QStringLiteral("id")))
        o.insert(QStringLiteral("id"), f.id);
    if (fields.contains(QStringLiteral("name")))
        o.insert(QStringLiteral("name"), f.name);
    if (fields.contains(QStringLiteral("modifiedTime")))
        o.insert(QStringLiteral("modifiedTime"), f.modifiedTime.toUTC().toString(Qt::ISODateWithMs));
    if (fields.contains(QStringLiteral("size")))
        o.insert(QStringLiteral("size"), QString::number(f.content.size()));
    return o;
}

}

FakeGoogle::FakeGoogle()
{
    connect(&server_, &QTcpServer::newConnection, this, &FakeGoogle::onConnection);
    // Port 0 lets the system pick a free port, so tests running side by side don't collide. The
    // real number is known only after this call, which is why the URLs are built from port() on
    // demand.
    server_.listen(QHostAddress::LocalHost, 0);
}

FakeGoogle::~FakeGoogle() = default;

DriveEndpoints FakeGoogle::endpoints() const
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port());
    return { QUrl(base + QStringLiteral("/o/oauth2/v2/auth")), QUrl(base + QStringLiteral("/token")), QUrl(base) };
}

QUrl FakeGoogle::base() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QList<FakeGoogle::Request> FakeGoogle::driveRequests() const
{
    // Leaves out consent and token requests, so a test can count Drive calls without the sign-in
    // traffic.
    QList<Request> out;
    for (const Request& r : requests)
        if (r.path.startsWith(QLatin1String("/drive/")) || r.path.startsWith(QLatin1String("/upload/")))
            out << r;
    return out;
}

QString FakeGoogle::folderId() const
{
    for (const File& f : files)
        if (f.name == QLatin1String("TAVLO_Backups") && f.mimeType == kFolderMime && !f.trashed)
            return f.id;
    return QString();
}

QString FakeGoogle::addFile(
    const QString& name, const QString& parent, const QDateTime& modified, const QByteArray& content)
{
    File f;
    // The counter is shared with folders, codes, tokens and upload sessions, so ids are unique but
    // not consecutive within one kind.
    f.id = QStringLiteral("file-%1").arg(next_++);
    f.name = name;
    f.mimeType = QStringLiteral("application/octet-stream");
    f.parents = { parent };
    f.modifiedTime = modified.toUTC();
    f.content = content;
    files.insert(f.id, f);
    return f.id;
}

void FakeGoogle::onConnection()
{
    // Takes every waiting connection, since several may have arrived by the time the slot runs.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The buffer is shared with the lambda because a request can arrive in several pieces,
        // each with its own readyRead.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // The blank line ends the headers. Until it has arrived, the handler returns and waits
            // for more bytes.
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            Request request;
            // value() gives an empty array for a missing part, so a malformed request line leaves
            // empty fields and does not index out of range.
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            const QUrl url = QUrl::fromEncoded(first.value(1));
            request.path = url.path();
            request.query = QUrlQuery(url);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // The 4 bytes of the blank line are not body. With end at 100 and a length of 20, the
            // request is complete once 124 bytes are buffered. Without the header the length is 0
            // and the body is empty.
            const qint64 length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() - (end + 4) < length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->clear();
            // Logged before handling, so requests that are refused or left unanswered are counted
            // too.
            requests << request;
            handle(socket, request);
        });
    }
}

void FakeGoogle::reply(QTcpSocket* socket, int status, const QByteArray& body, const QByteArray& contentType,
    const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + statusText(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto& [name, v] : headers)
        out += name + ": " + v + "\r\n";
    // One request is served per connection. disconnectFromHost() waits until the pending bytes are
    // written, so the body is not cut off.
    out += "Connection: close\r\n\r\n" + body;
    socket->write(out);
    socket->disconnectFromHost();
}

// Wraps the error the way Drive does: {"error": {"code": 404, "message": "..."}}.
void FakeGoogle::driveError(QTcpSocket* socket, int status, const QString& message)
{
    QJsonObject error;
    error.insert(QStringLiteral("code"), status);
    error.insert(QStringLiteral("message"), message);
    reply(socket, status, QJsonDocument(QJsonObject { { QStringLiteral("error"), error } }).toJson());
}

// Names the step from the path, method and a few parameters without checking that the request is
// valid. That lets silent and garbage act on requests the handlers would refuse.
FakeGoogle::Step FakeGoogle::stepOf(const Request& request)
{
    const QString& path = request.path;
    if (path == QLatin1String("/o/oauth2/v2/auth"))
        return Step::Consent;
    if (path == QLatin1String("/token")) {
        const QString grant = value(QUrlQuery(QString::fromUtf8(request.body)), QStringLiteral("grant_type"));
        // Any grant other than refresh_token counts as a code exchange, including one that
        // onToken() later refuses as unsupported.
        return grant == QLatin1String("refresh_token") ? Step::Refresh : Step::CodeExchange;
    }
    if (path.startsWith(QLatin1String("/upload/drive/v3/files")))
        return request.method == "PUT" ? Step::UploadSend : Step::UploadStart;
    if (path == QLatin1String("/drive/v3/files")) {
        if (request.method == "POST")
            return Step::FolderCreate;
        // Only the exact folder query is a folder search. Any other query on this path counts as a
        // listing.
        return value(request.query, QStringLiteral("q")) == kFolderQuery ? Step::FolderSearch : Step::List;
    }
    if (path.startsWith(QLatin1String("/drive/v3/files/"))
        && value(request.query, QStringLiteral("alt")) == QLatin1String("media"))
        return Step::Download;
    return Step::Other;
}

// Sends the headers at once and the body in at most ten parts, one per timer tick, so a test can
// act while a download is under way.
void FakeGoogle::replySlowly(QTcpSocket* socket, const QByteArray& body)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
    // Rounds up so that ten parts are enough: 25 bytes give parts of 3, sent as eight full parts
    // and a last one of 1. An empty body gives 0, and the first tick just closes the connection.
    const qsizetype part = (body.size() + 9) / 10;
    auto* timer = new QTimer(this);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, this, [timer, sent, part, body, target = QPointer<QTcpSocket>(socket)] {
        // The socket deletes itself on disconnect, which clears the QPointer. The timer then stops
        // without touching it when the client has gone away early.
        if (!target || *sent >= body.size()) {
            if (target)
                target->disconnectFromHost();
            timer->deleteLater();
            return;
        }
        target->write(body.mid(*sent, part));
        *sent += part;
    });
    timer->start(downloadPauseMs);
}

void FakeGoogle::handle(QTcpSocket* socket, const Request& request)
{
    const Step step = stepOf(request);
    // The connection stays open without an answer, so the client has to rely on its own timeout.
    // This takes priority over garbage.
    if (silent.contains(step))
        return;
    // The canned body goes out with status 200 and the handler is skipped, so no code, token or
    // file is created and no counter moves.
    if (garbage.contains(step)) {
        reply(socket, 200, garbage.value(step));
        return;
    }
    if (request.path == QLatin1String("/o/oauth2/v2/auth"))
        onAuthorize(socket, request);
    else if (request.path == QLatin1String("/token"))
        onToken(socket, request);
    else
        onDrive(socket, request);
}

void FakeGoogle::onAuthorize(QTcpSocket* socket, const Request& request)
{
    // Counts every visit, including those refused below for bad parameters.
    ++consentPages;
    const QUrlQuery& q = request.query;
    const QUrl redirect(value(q, QStringLiteral("redirect_uri")));
    // Checks each parameter the sign-in needs, including the S256 challenge and a redirect to the
    // local machine. A client that drops one gets a 400 page and no redirect.
    const bool ok = value(q, QStringLiteral("client_id")) == clientId
        && value(q, QStringLiteral("response_type")) == QLatin1String("code")
        && value(q, QStringLiteral("scope")) == GoogleDriveService::scope
        && value(q, QStringLiteral("code_challenge_method")) == QLatin1String("S256")
        && !value(q, QStringLiteral("code_challenge")).isEmpty() && !value(q, QStringLiteral("state")).isEmpty()
        && redirect.scheme() == QLatin1String("http")
        && (redirect.host() == QLatin1String("127.0.0.1") || redirect.host() == QLatin1String("localhost"));
    if (!ok) {
        reply(socket, 400, "invalid_request", "text/plain");
        return;
    }
    QUrlQuery back;
    if (denyConsent) {
        back.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        // Google's codes hold a "/", sent percent-encoded.
        const QString code = QStringLiteral("4/code-%1").arg(next_++);
        // The redirect address and challenge are kept with the code because onToken() must compare
        // both when the code is exchanged.
        codes_.insert(code, { redirect.toString(), value(q, QStringLiteral("code_challenge")) });
        back.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
        back.addQueryItem(QStringLiteral("scope"), GoogleDriveService::scope);
    }
    // The state is returned on refusal as well as on success, so the client can match either
    // answer to its own request.
    back.addQueryItem(
        QStringLiteral("state"), QString::fromLatin1(QUrl::toPercentEncoding(value(q, QStringLiteral("state")))));
    QUrl target(redirect);
    target.setQuery(back.query(QUrl::FullyEncoded), QUrl::StrictMode);
    reply(socket, 302, "", "text/html", { { "Location", target.toEncoded() } });
}

// Records the new token with its expiry time, which onDrive() checks. A tokenLifetimeSecs of 0
// gives a token that has already expired by its first use.
QByteArray FakeGoogle::issueTokens(bool withRefresh)
{
    const QString access = QStringLiteral("ya29.access-%1").arg(next_++);
    accessTokens_.insert(access, QDateTime::currentDateTimeUtc().addSecs(tokenLifetimeSecs));
    QJsonObject o;
    o.insert(QStringLiteral("access_token"), access);
    o.insert(QStringLiteral("expires_in"), tokenLifetimeSecs);
    o.insert(QStringLiteral("token_type"), QStringLiteral("Bearer"));
    o.insert(QStringLiteral("scope"), GoogleDriveService::scope);
    // Only a code exchange hands out a refresh token. A refresh returns just a new access token,
    // and the client keeps using the refresh token it has.
    if (withRefresh) {
        const QString refresh = QStringLiteral("1//refresh-%1").arg(next_++);
        refreshTokens_.insert(refresh);
        o.insert(QStringLiteral("refresh_token"), refresh);
    }
    return QJsonDocument(o).toJson();
}

void FakeGoogle::onToken(QTcpSocket* socket, const Request& request)
{
    const QUrlQuery form(QString::fromUtf8(request.body));
    auto refuse = [&](const char* error) {
        reply(socket, 400, QByteArray("{\"error\": \"") + error + "\", \"error_description\": \"Bad Request\"}");
    };
    // Checked before the counters, so a request with wrong client credentials counts as neither an
    // exchange nor a refresh.
    if (request.method != "POST" || value(form, QStringLiteral("client_id")) != clientId
        || value(form, QStringLiteral("client_secret")) != clientSecret) {
        refuse("invalid_client");
        return;
    }
    const QString grant = value(form, QStringLiteral("grant_type"));
    if (grant == QLatin1String("authorization_code")) {
        ++codeExchanges;
        const QString code = value(form, QStringLiteral("code"));
        // take() removes the code, so it works once, even if the checks below fail. An unknown
        // code gives an empty entry, which the empty redirect test refuses.
        const PendingCode pending = codes_.take(code);
        const QByteArray verifier = value(form, QStringLiteral("code_verifier")).toLatin1();
        // Recomputes the PKCE challenge: the SHA-256 of the verifier in URL-safe base64 without
        // padding. The 32-byte hash becomes 43 characters, and a trailing "=" would break the
        // comparison.
        const QString challenge
            = QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (pending.redirect.isEmpty() || pending.redirect != value(form, QStringLiteral("redirect_uri"))
            || pending.challenge != challenge) {
            refuse("invalid_grant");
            return;
        }
        reply(socket, 200, issueTokens(true));
    } else if (grant == QLatin1String("refresh_token")) {
        ++refreshes;
        // The refresh token is looked up but not removed, so it can be used again until
        // refuseRefresh is set.
        if (refuseRefresh || !refreshTokens_.contains(value(form, QStringLiteral("refresh_token")))) {
            refuse("invalid_grant");
            return;
        }
        reply(socket, 200, issueTokens(false));
    } else {
        refuse("unsupported_grant_type");
    }
}

void FakeGoogle::onDrive(QTcpSocket* socket, const Request& request)
{
    const QByteArray auth = request.headers.value("authorization");
    // Skips the 7 characters of "Bearer ". The prefix itself is tested further down, before the
    // token is accepted.
    const QString token = QString::fromLatin1(auth.mid(7));
    const bool upload = request.path.startsWith(QLatin1String("/upload/drive/v3/files"));
    // A PUT to an upload session needs no token: the upload_id handed out by the authorized POST
    // stands for it.
    const bool sessionPut = upload && request.method == "PUT";
    const bool open = openDownloads && stepOf(request) == Step::Download;
    // Counts down on each request that needs a token: with 1, the next such request gets a 401
    // even with a valid token, and the one after is checked normally.
    if (!sessionPut && !open && refuseTokensTimes > 0) {
        --refuseTokensTimes;
        driveError(socket, 401, QStringLiteral("Request had invalid authentication credentials."));
        return;
    }
    // An unknown token yields an invalid QDateTime, which sorts before any valid time, so unknown
    // and expired tokens are refused by the same comparison.
    if (!sessionPut && !open
        && (!auth.startsWith("Bearer ") || accessTokens_.value(token) <= QDateTime::currentDateTimeUtc())) {
        driveError(socket, 401, QStringLiteral("Request had invalid authentication credentials."));
        return;
    }
    // Comes after the token checks, so a bad token still gives 401. From here on the chosen status
    // applies to every kind of Drive request, session PUTs included.
    if (failDriveWith) {
        driveError(socket, failDriveWith, QStringLiteral("The user has not granted the app access to the file."));
        return;
    }
    const QUrlQuery& q = request.query;

    if (upload && request.method == "POST") {
        if (value(q, QStringLiteral("uploadType")) != QLatin1String("resumable")) {
            driveError(socket, 400, QStringLiteral("Invalid upload type."));
            return;
        }
        const QString id = QString::number(next_++);
        // First half of a resumable upload: the JSON metadata is parked under a new id, and the
        // Location header tells the client where to send the content. No file exists yet.
        uploads_.insert(id, QString::fromUtf8(request.body));
        const QByteArray location
            = QStringLiteral("http://127.0.0.1:%1/upload/drive/v3/files?uploadType=resumable&upload_id=%2")
                  .arg(port())
                  .arg(id)
                  .toLatin1();
        reply(socket, 200, "", "text/plain", { { "Location", location } });
        return;
    }
    if (sessionPut) {
        const QString id = value(q, QStringLiteral("upload_id"));
        if (!uploads_.contains(id)) {
            driveError(socket, 404, QStringLiteral("Upload session not found."));
            return;
        }
        // take() ends the session, so a second PUT with the same id gets a 404. The parked
        // metadata supplies the name and parents, while the body of this request is the whole
        // content.
        const QJsonObject meta = QJsonDocument::fromJson(uploads_.take(id).toUtf8()).object();
        File f;
        f.id = QStringLiteral("file-%1").arg(next_++);
        f.name = meta.value(QStringLiteral("name")).toString();
        f.mimeType = QStringLiteral("application/octet-stream");
        for (const QJsonValue& p : meta.value(QStringLiteral("parents")).toArray())
            f.parents << p.toString();
        f.modifiedTime = QDateTime::currentDateTimeUtc();
        f.content = request.body;
        files.insert(f.id, f);
        reply(socket, 200, QJsonDocument(fileJson(f, { QStringLiteral("id"), QStringLiteral("name") })).toJson());
        return;
    }
    if (request.path == QLatin1String("/drive/v3/files") && request.method == "GET") {
        const QString query = value(q, QStringLiteral("q"));
        const QString fields = value(q, QStringLiteral("fields"));
        if (value(q, QStringLiteral("spaces")) != QLatin1String("drive")) {
            driveError(socket, 400, QStringLiteral("Invalid spaces."));
            return;
        }
        QList<File> found;
        QStringList wanted;
        int limit = 100;
        // The query and field list must match exactly, so a change in what the client asks for
        // shows up as a 400 and not as a plausible answer.
        if (query == kFolderQuery && fields == QLatin1String("files(id, name)")) {
            for (const File& f : files)
                if (f.name == QLatin1String("TAVLO_Backups") && f.mimeType == kFolderMime && !f.trashed)
                    found << f;
            wanted = { QStringLiteral("id"), QStringLiteral("name") };
        } else if (query.startsWith(QLatin1Char('\'')) && query.endsWith(kListSuffix)
            && fields == QLatin1String("files(id, name, modifiedTime, size)")
            && value(q, QStringLiteral("orderBy")) == QLatin1String("modifiedTime desc")) {
            // Cuts the parent id out by removing the opening quote and the suffix. For the id
            // "abc" the size is 1 + 3 + suffix, which leaves 3 characters from position 1.
            const QString parent = query.mid(1, query.size() - 1 - kListSuffix.size());
            for (const File& f : files)
                if (f.parents.contains(parent) && !f.trashed && f.name.contains(QLatin1String("tavlo_backup")))
                    found << f;
            // Newest first, as the orderBy value demands. Sorting must come before the limit, or
            // the newest files could be the ones cut off.
            std::sort(found.begin(), found.end(),
                [](const File& a, const File& b) { return a.modifiedTime > b.modifiedTime; });
            // A missing or non-numeric pageSize becomes 0 and gives an empty list.
            limit = value(q, QStringLiteral("pageSize")).toInt();
            wanted = { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("modifiedTime"),
                QStringLiteral("size") };
        } else {
            driveError(socket, 400, QStringLiteral("Invalid query: ") + query);
            return;
        }
        QJsonArray list;
        for (int i = 0; i < found.size() && i < limit; ++i)
            list << fileJson(found[i], wanted);
        QJsonObject o;
        o.insert(QStringLiteral("files"), list);
        // With 5 matches and a limit of 3, three files are listed and the token tells the client
        // that the list is incomplete.
        if (found.size() > limit)
            o.insert(QStringLiteral("nextPageToken"), QStringLiteral("more"));
        reply(socket, 200, QJsonDocument(o).toJson());
        return;
    }
    if (request.path == QLatin1String("/drive/v3/files") && request.method == "POST") {
        const QJsonObject meta = QJsonDocument::fromJson(request.body).object();
        File f;
        f.id = QStringLiteral("folder-%1").arg(next_++);
        // Name and type are taken from the request as sent, so a later folder search finds this
        // entry only if the client created it with the expected name and folder type.
        f.name = meta.value(QStringLiteral("name")).toString();
        f.mimeType = meta.value(QStringLiteral("mimeType")).toString();
        f.modifiedTime = QDateTime::currentDateTimeUtc();
        files.insert(f.id, f);
        reply(socket, 200, QJsonDocument(fileJson(f, { QStringLiteral("id") })).toJson());
        return;
    }
    if (request.path.startsWith(QLatin1String("/drive/v3/files/")) && request.method == "GET"
        && value(q, QStringLiteral("alt")) == QLatin1String("media")) {
        const QString id = request.path.mid(QStringLiteral("/drive/v3/files/").size());
        // The added hop item marks a request that was already redirected. Without it, a target
        // pointing back to this server would redirect forever. The original items are kept because
        // the target needs alt=media to recognize a download.
        if (redirectDownloadsTo.isValid() && !q.hasQueryItem(QStringLiteral("hop"))) {
            QUrl target = redirectDownloadsTo.resolved(QUrl(request.path));
            QUrlQuery hop(q);
            hop.addQueryItem(QStringLiteral("hop"), QStringLiteral("1"));
            target.setQuery(hop);
            reply(socket, 302, "", "text/html", { { "Location", target.toEncoded() } });
            return;
        }
        if (!files.contains(id)) {
            driveError(socket, 404, QStringLiteral("File not found: ") + id);
            return;
        }
        // A positive pause sends the content in timed parts. Otherwise it goes out in a single
        // reply.
        if (downloadPauseMs > 0)
            replySlowly(socket, files.value(id).content);
        else
            reply(socket, 200, files.value(id).content, "application/octet-stream");
        return;
    }
    driveError(socket, 404, QStringLiteral("Not found."));
}

FakeBrowser::FakeBrowser()
{
    BrowserOpener::setInstance(this);
}

FakeBrowser::~FakeBrowser()
{
    BrowserOpener::setInstance(nullptr);
}

bool FakeBrowser::open(const QUrl& url)
{
    // Logged even when works is false, so a test can read the address the program tried to open.
    opened << url;
    if (!works)
        return false;
    if (answers)
        visit(url);
    return true;
}

void FakeBrowser::visit(const QUrl& url)
{
    // The consent page redirects to the program's listener, which answers.
    QNetworkReply* reply = nam_.get(QNetworkRequest(url));
    // get() returns before anything is fetched, so the redirect is followed only once the event
    // loop runs. The reply frees itself when finished, and its result is not examined.
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}
