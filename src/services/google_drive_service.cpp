#include "services/google_drive_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QUrlQuery>
#include <memory>

#include "platform/app_paths.h"
#include "platform/browser_opener.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

namespace {

const QString kFolderMime = QStringLiteral("application/vnd.google-apps.folder");
const QString kNotConfigured = QStringLiteral(
    "Google Drive non configuré.\nIndiquez le Client ID et le Client Secret OAuth\n"
    "(Google Cloud → Identifiants → Application de bureau).");
const QString kBrowserFailed = QStringLiteral(
    "Impossible d'ouvrir le navigateur pour Google.\nOuvrez manuellement :\n");
// A request that receives nothing for this long is given up.
constexpr int kTransferTimeoutMs = 120 * 1000;

QUrl envUrl(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return QUrl(value.isEmpty() ? fallback : value);
}

QUrl withPath(const QUrl& base, const QString& path)
{
    QUrl url(base);
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

// Every value percent-encoded, so that "+", "&" or "=" in a value reach the
// server as they are.
QUrl withQuery(QUrl url, const QList<std::pair<QString, QString>>& items)
{
    QStringList parts;
    for (const auto& [key, value] : items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

// A text inside single quotes of a Drive query.
QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QByteArray randomUrlSafe(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw)
        c = char(QRandomGenerator::system()->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// The server's own explanation in an error answer: Drive's
// {"error": {"message": ...}} or OAuth's {"error": "...", "error_description": ...}.
QString serverReason(const QByteArray& body)
{
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const QJsonValue error = root.value(QStringLiteral("error"));
    if (error.isObject())
        return error.toObject().value(QStringLiteral("message")).toString();
    QString reason = error.toString();
    const QString description = root.value(QStringLiteral("error_description")).toString();
    if (!description.isEmpty())
        reason += (reason.isEmpty() ? QString() : QStringLiteral(" : ")) + description;
    return reason;
}

// The French text of a failed exchange with `who` ("Google Drive", "Google").
QString failureText(const QString& who, QNetworkReply* reply, const QByteArray& body)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
        return QStringLiteral("Connexion à %1 impossible (%2) :\n%3")
            .arg(who, reply->url().host(), reply->errorString());
    }
    QString reason = serverReason(body);
    if (reason.isEmpty())
        reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return QStringLiteral("%1 a refusé la demande (HTTP %2)%3")
        .arg(who)
        .arg(status)
        .arg(reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(" :\n") + reason);
}

// The credentials as they are stored (see toJson).
struct Credentials {
    QString type = QStringLiteral("Bearer");
    QString accessToken;
    QDateTime expiry; // UTC
    QString refreshToken;
    QJsonValue idToken = QJsonValue::Null;
    QStringList scopes;

    QString toJson() const
    {
        QJsonObject access;
        access.insert(QStringLiteral("type"), type);
        access.insert(QStringLiteral("data"), accessToken);
        access.insert(QStringLiteral("expiry"), expiry.toUTC().toString(Qt::ISODateWithMs));
        QJsonObject root;
        root.insert(QStringLiteral("accessToken"), access);
        if (!refreshToken.isEmpty())
            root.insert(QStringLiteral("refreshToken"), refreshToken);
        root.insert(QStringLiteral("idToken"), idToken.isString() ? idToken : QJsonValue(QJsonValue::Null));
        root.insert(QStringLiteral("scopes"), QJsonArray::fromStringList(scopes));
        return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
    }

    static std::optional<Credentials> fromJson(const QString& text)
    {
        if (text.trimmed().isEmpty())
            return std::nullopt;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        const QJsonObject root = doc.object();
        const QJsonObject access = root.value(QStringLiteral("accessToken")).toObject();
        Credentials c;
        c.type = access.value(QStringLiteral("type")).toString();
        c.accessToken = access.value(QStringLiteral("data")).toString();
        c.expiry = QDateTime::fromString(access.value(QStringLiteral("expiry")).toString(), Qt::ISODateWithMs);
        if (c.type.isEmpty() || c.accessToken.isEmpty() || !c.expiry.isValid())
            return std::nullopt;
        c.expiry = c.expiry.toUTC();
        const QJsonValue refresh = root.value(QStringLiteral("refreshToken"));
        if (refresh.isString())
            c.refreshToken = refresh.toString();
        c.idToken = root.value(QStringLiteral("idToken"));
        for (const QJsonValue& s : root.value(QStringLiteral("scopes")).toArray())
            c.scopes << s.toString();
        return c;
    }
};

void storeCredentials(const Credentials& credentials)
{
    SecretStore::instance().write(GoogleDriveService::keyCredentials, credentials.toJson());
}

std::optional<Credentials> loadStoredCredentials()
{
    try {
        return Credentials::fromJson(SecretStore::instance().read(GoogleDriveService::keyCredentials));
    } catch (...) {
        return std::nullopt;
    }
}

// Deletes a reply once its owner is done with it, aborting it if it runs.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const
    {
        if (!reply)
            return;
        reply->disconnect();
        if (reply->isRunning())
            reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// The network access of one operation. It lets a caller see the token
// endpoint's answer before the OAuth flow reads it, since the flow itself
// reports a refused code exchange without its reason.
class WatchingNetworkAccess : public QNetworkAccessManager {
public:
    QUrl watchedUrl;
    std::function<void(QNetworkReply*)> onWatchedFinished;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
        if (onWatchedFinished && request.url().adjusted(QUrl::RemoveQuery) == watchedUrl.adjusted(QUrl::RemoveQuery)) {
            connect(reply, &QNetworkReply::finished, this, [this, reply] {
                if (onWatchedFinished)
                    onWatchedFinished(reply);
            });
        }
        return reply;
    }
};

} // namespace

// One authorised client: the access token of one operation, refreshed in
// memory when it runs out during the operation.
class DriveSession {
public:
    DriveSession(GoogleDriveService& service, QString clientId, QString clientSecret)
        : service_(service)
        , clientId_(std::move(clientId))
        , clientSecret_(std::move(clientSecret))
    {
        nam_.setTransferTimeout(kTransferTimeoutMs);
    }

    // The authorisation steps: stored credentials, refreshed when they run
    // out within two minutes; otherwise the user's consent in the browser.
    void authorise()
    {
        std::optional<Credentials> stored = loadStoredCredentials();
        const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(GoogleDriveService::refreshMarginSecs);
        if (stored && stored->expiry < limit) {
            if (stored->refreshToken.isEmpty()) {
                stored.reset();
            } else {
                try {
                    stored = refreshed(*stored);
                    storeCredentials(*stored);
                } catch (const RefreshRefused&) {
                    SecretStore::instance().remove(GoogleDriveService::keyCredentials);
                    stored.reset();
                }
            }
        }
        if (!stored) {
            stored = consent();
            storeCredentials(*stored);
        }
        credentials_ = *stored;
    }

    // A Drive answer as JSON; raises the server's refusal or the network error.
    QJsonObject json(const QByteArray& verb, const QUrl& url, const QByteArray& body = {},
        const QList<std::pair<QByteArray, QByteArray>>& headers = {}, QByteArray* location = nullptr)
    {
        QNetworkRequest request = authorised(url);
        if (!body.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=UTF-8"));
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        ReplyPtr reply(nam_.sendCustomRequest(request, verb, body));
        const QByteArray answer = finish(reply.get());
        if (location)
            *location = reply->rawHeader("Location");
        return QJsonDocument::fromJson(answer).object();
    }

    // PUT of a file's bytes, read from the file as they are sent.
    QJsonObject putFile(const QUrl& url, QFile& file)
    {
        QNetworkRequest request = authorised(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        request.setHeader(QNetworkRequest::ContentLengthHeader, file.size());
        ReplyPtr reply(nam_.put(request, &file));
        return QJsonDocument::fromJson(finish(reply.get())).object();
    }

    // GET whose body goes straight into `target` as it arrives.
    void download(const QUrl& url, QSaveFile& target)
    {
        ReplyPtr reply(nam_.get(authorised(url)));
        QByteArray errorBody;
        bool writeFailed = false;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, [&, r = reply.get()] {
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray chunk = r->readAll();
            if (status / 100 != 2)
                errorBody += chunk;
            else if (!writeFailed && target.write(chunk) != chunk.size())
                writeFailed = true;
        });
        wait(reply.get());
        errorBody += reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            throw UserError(failureText(QStringLiteral("Google Drive"), reply.get(), errorBody));
        if (writeFailed)
            throw UserError(QStringLiteral("Écriture impossible de %1 : %2")
                                .arg(QDir::toNativeSeparators(target.fileName()), target.errorString()));
    }

private:
    struct RefreshRefused { };

    QNetworkRequest authorised(const QUrl& url)
    {
        // A token that ran out during the operation is renewed for this
        // operation only.
        if (credentials_.expiry <= QDateTime::currentDateTimeUtc() && !credentials_.refreshToken.isEmpty()) {
            try {
                credentials_ = refreshed(credentials_);
            } catch (const RefreshRefused&) {
                // The request goes out and its refusal is reported.
            }
        }
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", (credentials_.type + QLatin1Char(' ') + credentials_.accessToken).toUtf8());
        return request;
    }

    void wait(QNetworkReply* reply)
    {
        if (reply->isFinished())
            return;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        service_.runLoop(loop);
    }

    QByteArray finish(QNetworkReply* reply, const QString& who = QStringLiteral("Google Drive"))
    {
        wait(reply);
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            throw UserError(failureText(who, reply, body));
        return body;
    }

    // New access token for the refresh token. A refusal by the token
    // endpoint raises RefreshRefused; a network failure its UserError.
    Credentials refreshed(const Credentials& old)
    {
        QNetworkRequest request(service_.endpoints().token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        QUrlQuery form;
        const QList<std::pair<QString, QString>> fields {
            { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
            { QStringLiteral("refresh_token"), old.refreshToken },
            { QStringLiteral("client_id"), clientId_ },
            { QStringLiteral("client_secret"), clientSecret_ },
        };
        QByteArray body;
        for (const auto& [key, value] : fields)
            body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        ReplyPtr reply(nam_.post(request, body));
        wait(reply.get());
        const QByteArray answer = reply->readAll();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError) {
            if (status >= 400 && status < 500)
                throw RefreshRefused {};
            throw UserError(failureText(QStringLiteral("Google"), reply.get(), answer));
        }
        const QJsonObject root = QJsonDocument::fromJson(answer).object();
        const QString token = root.value(QStringLiteral("access_token")).toString();
        if (token.isEmpty())
            throw RefreshRefused {};
        Credentials fresh = old;
        fresh.accessToken = token;
        fresh.type = root.value(QStringLiteral("token_type")).toString(old.type);
        const int expiresIn = root.value(QStringLiteral("expires_in")).toInt(3600);
        fresh.expiry = QDateTime::currentDateTimeUtc().addSecs(expiresIn);
        if (root.value(QStringLiteral("refresh_token")).isString())
            fresh.refreshToken = root.value(QStringLiteral("refresh_token")).toString();
        if (root.value(QStringLiteral("id_token")).isString())
            fresh.idToken = root.value(QStringLiteral("id_token"));
        if (root.value(QStringLiteral("scope")).isString())
            fresh.scopes = root.value(QStringLiteral("scope")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return fresh;
    }

    // The authorisation-code flow for installed applications: the consent
    // page in the browser, its answer on a loopback port the system picks,
    // the code exchanged for tokens (with PKCE).
    Credentials consent()
    {
        const DriveEndpoints& endpoints = service_.endpoints();
        WatchingNetworkAccess nam;
        nam.setTransferTimeout(kTransferTimeoutMs);
        QOAuth2AuthorizationCodeFlow flow(&nam);
        flow.setAuthorizationUrl(endpoints.authorization);
        flow.setAccessTokenUrl(endpoints.token);
        flow.setClientIdentifier(clientId_);
        flow.setClientIdentifierSharedKey(clientSecret_);
        flow.setScope(GoogleDriveService::scope);

        auto* listener = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, &flow);
        if (!listener->isListening())
            throw UserError(QStringLiteral("Impossible d'ouvrir un port local pour la réponse de Google."));
        listener->setCallbackText(QStringLiteral("TAVLO : autorisation reçue. Vous pouvez fermer cette page."));
        flow.setReplyHandler(listener);

        const QByteArray verifier = randomUrlSafe(48);
        const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                         .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        flow.setModifyParametersFunction([&](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
            if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                parameters->insert(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
                parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
                parameters->insert(QStringLiteral("access_type"), QStringLiteral("offline"));
            } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                // The code arrives still percent-encoded ("4%2F..."): sent
                // as is, it would be encoded twice.
                const QString code = parameters->value(QStringLiteral("code")).toString();
                parameters->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code.toUtf8()));
                parameters->insert(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
            }
        });

        QEventLoop loop;
        bool granted = false;
        std::optional<QString> failure;
        auto fail = [&](const QString& text) {
            if (!granted && !failure) {
                failure = text;
                loop.quit();
            }
        };
        nam.watchedUrl = endpoints.token;
        nam.onWatchedFinished = [&](QNetworkReply* reply) {
            if (reply->error() != QNetworkReply::NoError)
                fail(failureText(QStringLiteral("Google"), reply, reply->peek(reply->bytesAvailable())));
        };
        QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &flow, [&](const QUrl& url) {
            if (!BrowserOpener::instance().open(url))
                emit service_.notice(kBrowserFailed + url.toString(QUrl::FullyEncoded));
        });
        QObject::connect(&flow, &QAbstractOAuth::granted, &flow, [&] {
            if (!failure) {
                granted = true;
                loop.quit();
            }
        });
        QObject::connect(&flow, &QAbstractOAuth2::error, &flow,
            [&](const QString& error, const QString& description, const QUrl&) {
                fail(QStringLiteral("Autorisation Google refusée : %1%2")
                         .arg(error, description.isEmpty() ? QString() : QStringLiteral(" (") + description + QLatin1Char(')')));
            });
        QObject::connect(&flow, &QAbstractOAuth::requestFailed, &flow, [&](QAbstractOAuth::Error) {
            fail(QStringLiteral("Autorisation Google impossible : réponse invalide du serveur."));
        });

        flow.grant();
        if (!granted && !failure)
            service_.runLoop(loop);
        if (failure)
            throw UserError(*failure);

        Credentials c;
        c.accessToken = flow.token();
        c.refreshToken = flow.refreshToken();
        const QVariantMap extra = flow.extraTokens();
        c.type = extra.value(QStringLiteral("token_type")).toString();
        if (c.type.isEmpty())
            c.type = QStringLiteral("Bearer");
        if (extra.value(QStringLiteral("id_token")).typeId() == QMetaType::QString)
            c.idToken = extra.value(QStringLiteral("id_token")).toString();
        c.expiry = flow.expirationAt().isValid() ? flow.expirationAt().toUTC()
                                                 : QDateTime::currentDateTimeUtc().addSecs(3600);
        c.scopes = flow.scope().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (c.accessToken.isEmpty())
            throw UserError(QStringLiteral("Autorisation Google impossible : aucun jeton reçu."));
        return c;
    }

    GoogleDriveService& service_;
    QString clientId_;
    QString clientSecret_;
    QNetworkAccessManager nam_;
    Credentials credentials_;
};

QString DriveBackupFile::label() const
{
    const QString when = modifiedTime && modifiedTime->isValid()
        ? modifiedTime->toUTC().toString(QStringLiteral("dd/MM/yyyy HH:mm"))
        : QStringLiteral("?");
    return name + QStringLiteral("  (") + when + QLatin1Char(')');
}

DriveEndpoints DriveEndpoints::google()
{
    return {
        QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
        QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
        QUrl(QStringLiteral("https://www.googleapis.com")),
    };
}

DriveEndpoints DriveEndpoints::fromEnvironment()
{
    const DriveEndpoints g = google();
    return {
        envUrl("TAVLO_OAUTH_AUTH_URL", g.authorization.toString()),
        envUrl("TAVLO_OAUTH_TOKEN_URL", g.token.toString()),
        envUrl("TAVLO_DRIVE_API_URL", g.api.toString()),
    };
}

GoogleDriveService& GoogleDriveService::instance()
{
    static GoogleDriveService service;
    return service;
}

GoogleDriveService::GoogleDriveService(DriveEndpoints endpoints, QObject* parent)
    : QObject(parent)
    , endpoints_(std::move(endpoints))
{
}

std::optional<std::pair<QString, QString>> GoogleDriveService::getConfiguredCredentials() const
{
    const QString id = Preferences::value(keyClientId).trimmed();
    const QString secret = SecretStore::instance().read(keyClientSecret).trimmed();
    if (id.isEmpty() || secret.isEmpty())
        return std::nullopt;
    return std::make_pair(id, secret);
}

bool GoogleDriveService::isConfigured() const
{
    return getConfiguredCredentials().has_value();
}

void GoogleDriveService::saveOAuthClient(const QString& clientId, const QString& clientSecret)
{
    Preferences::setValue(keyClientId, clientId.trimmed());
    SecretStore::instance().write(keyClientSecret, clientSecret.trimmed());
}

void GoogleDriveService::signOut()
{
    SecretStore::instance().remove(keyCredentials);
}

QString GoogleDriveService::backupFileName()
{
    return QStringLiteral("tavlo_backup_")
        + Clock::instance().now().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"))
        + QStringLiteral(".db");
}

QString GoogleDriveService::downloadPath(const QString& name)
{
    // The name comes from Drive: only its last part is used, so that it
    // cannot lead the copy out of the temporary folder.
    QString base = name;
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    base = base.section(QLatin1Char('/'), -1);
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("backup.db");
    return QDir(AppPaths::tempDir()).filePath(QStringLiteral("tavlo_restore_") + base);
}

void GoogleDriveService::runLoop(QEventLoop& loop)
{
    QPointer<QEventLoop> previous = loop_;
    loop_ = &loop;
    cancelled_ = false;
    loop.exec();
    loop_ = previous;
    if (cancelled_) {
        cancelled_ = false;
        throw DriveCancelled();
    }
}

void GoogleDriveService::cancel()
{
    if (!loop_)
        return;
    cancelled_ = true;
    loop_->quit();
}

namespace {

std::pair<QString, QString> requireConfigured(const GoogleDriveService& service)
{
    const auto pair = service.getConfiguredCredentials();
    if (!pair)
        throw UserError(kNotConfigured);
    return *pair;
}

QString ensureBackupFolder(DriveSession& api, const DriveEndpoints& endpoints)
{
    const QUrl files = withPath(endpoints.api, QStringLiteral("/drive/v3/files"));
    const QJsonObject found = api.json("GET", withQuery(files, {
        { QStringLiteral("q"), QStringLiteral("name = 'TAVLO_Backups' and mimeType = '%1' and trashed = false").arg(kFolderMime) },
        { QStringLiteral("spaces"), QStringLiteral("drive") },
        { QStringLiteral("fields"), QStringLiteral("files(id, name)") },
    }));
    const QJsonArray list = found.value(QStringLiteral("files")).toArray();
    if (!list.isEmpty()) {
        const QString id = list.first().toObject().value(QStringLiteral("id")).toString();
        if (!id.isEmpty())
            return id;
    }
    QJsonObject folder;
    folder.insert(QStringLiteral("name"), GoogleDriveService::folderName);
    folder.insert(QStringLiteral("mimeType"), kFolderMime);
    const QJsonObject created = api.json("POST", withQuery(files, { { QStringLiteral("fields"), QStringLiteral("id") } }),
        QJsonDocument(folder).toJson(QJsonDocument::Compact));
    const QString id = created.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        throw UserError(QStringLiteral("Impossible de créer le dossier TAVLO_Backups sur Drive."));
    return id;
}

} // namespace

QString GoogleDriveService::uploadDatabaseBackup(const QString& path)
{
    if (!QFileInfo::exists(path))
        throw UserError(QStringLiteral("Fichier de base introuvable."));
    const auto [clientId, clientSecret] = requireConfigured(*this);
    DriveSession api(*this, clientId, clientSecret);
    api.authorise();
    const QString folderId = ensureBackupFolder(api, endpoints_);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Lecture impossible de %1 : %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    const QString name = backupFileName();

    // Resumable upload: the metadata first, then the bytes to the session
    // address Drive gives back.
    QJsonObject metadata;
    metadata.insert(QStringLiteral("name"), name);
    metadata.insert(QStringLiteral("parents"), QJsonArray { folderId });
    const QUrl start = withQuery(withPath(endpoints_.api, QStringLiteral("/upload/drive/v3/files")), {
        { QStringLiteral("uploadType"), QStringLiteral("resumable") },
        { QStringLiteral("fields"), QStringLiteral("id, name") },
    });
    QByteArray location;
    api.json("POST", start, QJsonDocument(metadata).toJson(QJsonDocument::Compact),
        { { "X-Upload-Content-Type", "application/octet-stream" },
            { "X-Upload-Content-Length", QByteArray::number(file.size()) } },
        &location);
    const QUrl session = QUrl::fromEncoded(location);
    // The token only goes back to the server that issued the session.
    if (!session.isValid() || session.isRelative() || !sameOrigin(session, endpoints_.api))
        throw UserError(QStringLiteral("Réponse inattendue de Google Drive (adresse d'envoi invalide)."));
    const QJsonObject uploaded = api.putFile(session, file);
    const QString reported = uploaded.value(QStringLiteral("name")).toString();
    return reported.isEmpty() ? name : reported;
}

QList<DriveBackupFile> GoogleDriveService::listBackups()
{
    const auto [clientId, clientSecret] = requireConfigured(*this);
    DriveSession api(*this, clientId, clientSecret);
    api.authorise();
    const QString folderId = ensureBackupFolder(api, endpoints_);
    const QJsonObject answer = api.json("GET", withQuery(withPath(endpoints_.api, QStringLiteral("/drive/v3/files")), {
        { QStringLiteral("q"), quoted(folderId) + QStringLiteral(" in parents and trashed = false and name contains 'tavlo_backup'") },
        { QStringLiteral("spaces"), QStringLiteral("drive") },
        { QStringLiteral("fields"), QStringLiteral("files(id, name, modifiedTime, size)") },
        { QStringLiteral("orderBy"), QStringLiteral("modifiedTime desc") },
        { QStringLiteral("pageSize"), QString::number(pageSize) },
    }));
    QList<DriveBackupFile> backups;
    for (const QJsonValue& value : answer.value(QStringLiteral("files")).toArray()) {
        const QJsonObject entry = value.toObject();
        DriveBackupFile file;
        file.id = entry.value(QStringLiteral("id")).toString();
        file.name = entry.value(QStringLiteral("name")).toString();
        if (file.id.isEmpty() || file.name.isEmpty())
            continue;
        const QDateTime modified = QDateTime::fromString(entry.value(QStringLiteral("modifiedTime")).toString(), Qt::ISODateWithMs);
        if (modified.isValid())
            file.modifiedTime = modified.toUTC();
        backups << file;
        if (backups.size() == pageSize)
            break;
    }
    return backups;
}

QString GoogleDriveService::downloadBackupToTemp(const QString& fileId, const QString& name)
{
    const auto [clientId, clientSecret] = requireConfigured(*this);
    DriveSession api(*this, clientId, clientSecret);
    api.authorise();
    const QString target = downloadPath(name);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("Écriture impossible de %1 : %2")
                            .arg(QDir::toNativeSeparators(target), out.errorString()));
    const QUrl url = withQuery(withPath(endpoints_.api,
                                   QStringLiteral("/drive/v3/files/") + QString::fromLatin1(QUrl::toPercentEncoding(fileId))),
        { { QStringLiteral("alt"), QStringLiteral("media") } });
    try {
        api.download(url, out);
    } catch (...) {
        out.cancelWriting();
        throw;
    }
    if (!out.commit())
        throw UserError(QStringLiteral("Écriture impossible de %1 : %2")
                            .arg(QDir::toNativeSeparators(target), out.errorString()));
    return target;
}
