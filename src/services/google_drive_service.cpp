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
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <exception>
#include <memory>

#include "platform/app_paths.h"
#include "platform/browser_opener.h"
#include "platform/checked_file_writer.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"
#include "services/auth_service.h"

namespace {

const QString kFolderMime = QStringLiteral("application/vnd.google-apps.folder");
const QString kNotConfigured
    = QStringLiteral("Google Drive non configuré.\nIndiquez le Client ID et le Client Secret OAuth\n"
                     "(Google Cloud → Identifiants → Application de bureau).");
const QString kBrowserFailed
    = QStringLiteral("Impossible d'ouvrir le navigateur pour Google.\nOuvrez manuellement :\n");
const QString kUnreadable = QStringLiteral("Réponse de Google Drive illisible.");
const QString kConsentTimedOut = QStringLiteral("Autorisation Google non reçue à temps.\nRecommencez l'opération.");
constexpr int kMaxRedirects = 5;
const char* const kTimedOutProperty = "tavloTimedOut";

QLoggingCategory::CategoryFilter previousLogFilter = nullptr;

// Qt NetworkAuth writes what it receives into its messages (a token answer
// it cannot parse, the callback address with its code): its categories stay
// silent, whatever the logging rules say.
void silenceNetworkAuth(QLoggingCategory* category)
{
    if (previousLogFilter)
        previousLogFilter(category);
    if (qstrncmp(category->categoryName(), "qt.networkauth", 14) == 0) {
        for (const QtMsgType type : { QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg })
            category->setEnabled(type, false);
    }
}

[[noreturn]] void unreadable()
{
    throw UserError(kUnreadable);
}

QString timeoutText(const QString& who)
{
    return QStringLiteral("%1 ne répond pas (délai d'attente dépassé).").arg(who);
}

// Gives a request up once nothing has been sent or received for `ms`: a
// silent server ends the wait, a slow transfer that goes on does not.
void limitIdleTime(QNetworkReply* reply, int ms)
{
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(ms);
    const auto restart = [timer] { timer->start(); };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::uploadProgress, timer, restart);
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    });
    timer->start();
}

bool timedOut(const QNetworkReply* reply)
{
    return reply->property(kTimedOutProperty).toBool();
}

int statusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// What is left of an answer's body; nothing once the reply was given up.
QByteArray bodyOf(QNetworkReply* reply)
{
    return reply->isOpen() ? reply->readAll() : QByteArray();
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The JSON object of an answer; anything else is unreadable.
QJsonObject objectOf(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        unreadable();
    return document.object();
}

// A text field that may be absent (""); a value of another type makes the
// answer unreadable.
QString optionalText(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        unreadable();
    return value.toString();
}

QString requiredText(const QJsonObject& object, const QString& key)
{
    const QString text = optionalText(object, key);
    if (text.isEmpty())
        unreadable();
    return text;
}

QJsonArray requiredArray(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        unreadable();
    return value.toArray();
}

// A count that may be absent: a whole number, or its digits in a text as
// Drive writes its 64-bit values.
std::optional<qint64> optionalCount(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return std::nullopt;
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (number >= 0 && number <= 9007199254740992.0 && number == qint64(number))
            return qint64(number);
    } else if (value.isString()) {
        const QString digits = value.toString();
        bool ok = !digits.isEmpty() && digits.size() <= 18;
        for (const QChar c : digits)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (ok)
            return digits.toLongLong();
    }
    unreadable();
}

// An answer of the token endpoint, checked before any of it is used.
QJsonObject tokenAnswer(const QByteArray& body)
{
    const QJsonObject root = objectOf(body);
    requiredText(root, QStringLiteral("access_token"));
    for (const char* key : { "token_type", "refresh_token", "scope" })
        optionalText(root, QString::fromLatin1(key));
    optionalCount(root, QStringLiteral("expires_in"));
    const QJsonValue idToken = root.value(QStringLiteral("id_token"));
    if (!idToken.isUndefined() && !idToken.isNull() && !idToken.isString())
        unreadable();
    return root;
}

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
    if (timedOut(reply))
        return timeoutText(who);
    const int status = statusOf(reply);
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

// The network access of the consent's code exchange. It hands every reply to
// its owner as it is made, so that the owner bounds it in time and reads the
// token endpoint's answer before the OAuth flow does: the flow reports a
// refused exchange without its reason, and waits for ever on an answer it
// cannot read.
class WatchingNetworkAccess : public QNetworkAccessManager {
public:
    std::function<void(QNetworkReply*)> onReply;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
        if (onReply)
            onReply(reply);
        return reply;
    }
};

} // namespace

// One authorised client: the access token of one operation, refreshed in
// memory when it runs out during the operation, renewed when Drive refuses it.
class DriveSession {
public:
    // One request to Drive. `device`, when set, is sent (from its start)
    // instead of `body`.
    struct Request {
        QByteArray verb;
        QUrl url;
        QList<std::pair<QByteArray, QByteArray>> headers = {};
        QByteArray body = {};
        QIODevice* device = nullptr;
    };

    DriveSession(GoogleDriveService& service, QString clientId, QString clientSecret)
        : service_(service)
        , clientId_(std::move(clientId))
        , clientSecret_(std::move(clientSecret))
    {
        // Redirects are followed by call(), which decides where the token goes.
        nam_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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

    // Sends the request and returns its finished, successful (2xx) reply.
    // Redirects of a GET are followed: the token goes along only while the
    // chain stays on the origin it started from. A 401 renews the token
    // once (refresh, then consent) and sends the request again. `watch`
    // sees each reply as it starts. Raises the server's refusal, the
    // network error, or "illisible" for an answer Drive does not give.
    ReplyPtr call(Request request, const std::function<void(QNetworkReply*)>& watch = {})
    {
        bool withToken = true;
        int redirects = 0;
        Renewal renewal = Renewal::None;
        for (;;) {
            ReplyPtr reply = send(request, withToken);
            if (watch)
                watch(reply.get());
            wait(reply.get());
            const int status = statusOf(reply.get());
            if (status == 401 && withToken && renew(renewal))
                continue;
            if (isRedirect(status) && reply->hasRawHeader("Location")) {
                request.url = redirectTarget(reply.get(), request.verb, ++redirects);
                withToken = withToken && sameOrigin(reply->url(), request.url);
                continue;
            }
            if (reply->error() != QNetworkReply::NoError)
                throw UserError(failureText(QStringLiteral("Google Drive"), reply.get(), bodyOf(reply.get())));
            if (status / 100 != 2)
                unreadable();
            return reply;
        }
    }

    // A Drive answer's JSON object.
    QJsonObject json(const Request& request)
    {
        const ReplyPtr reply = call(request);
        return objectOf(bodyOf(reply.get()));
    }

    // GET whose body goes straight into `target` as it arrives.
    void download(const QUrl& url, CheckedFileWriter& target)
    {
        // A write failure (full disk) is kept and raised once the reply is
        // done: throwing from inside the reply's signal would unwind Qt.
        std::exception_ptr writeFailure;
        const auto write = [&](QNetworkReply* reply) {
            // Only the file's bytes are written; an error's text stays in
            // the reply for the message.
            if (statusOf(reply) / 100 != 2 || writeFailure)
                return;
            try {
                target.write(bodyOf(reply));
            } catch (...) {
                writeFailure = std::current_exception();
            }
        };
        const ReplyPtr reply = call({ "GET", url },
            [&](QNetworkReply* r) { QObject::connect(r, &QNetworkReply::readyRead, r, [&write, r] { write(r); }); });
        write(reply.get());
        if (writeFailure)
            std::rethrow_exception(writeFailure);
    }

private:
    struct RefreshRefused { };
    enum class Renewal { None, Refreshed, Consented };

    ReplyPtr send(const Request& spec, bool withToken)
    {
        QNetworkRequest request(spec.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (withToken) {
            refreshIfRunOut();
            request.setRawHeader(
                "Authorization", (credentials_.type + QLatin1Char(' ') + credentials_.accessToken).toUtf8());
        }
        for (const auto& [name, value] : spec.headers)
            request.setRawHeader(name, value);
        QNetworkReply* reply = nullptr;
        if (spec.device) {
            spec.device->seek(0);
            reply = nam_.sendCustomRequest(request, spec.verb, spec.device);
        } else {
            reply = nam_.sendCustomRequest(request, spec.verb, spec.body);
        }
        limitIdleTime(reply, service_.timeouts().idleMs);
        return ReplyPtr(reply);
    }

    // A token that ran out during the operation is renewed for this
    // operation only.
    void refreshIfRunOut()
    {
        if (credentials_.expiry <= QDateTime::currentDateTimeUtc() && !credentials_.refreshToken.isEmpty()) {
            try {
                credentials_ = refreshed(credentials_);
            } catch (const RefreshRefused&) {
                // The request goes out and its refusal is handled.
            }
        }
    }

    // Drive refused the token although it has not run out here (revoked,
    // or the clocks disagree): a refresh first, then the user's consent.
    // False once both were tried.
    bool renew(Renewal& renewal)
    {
        if (renewal == Renewal::None && !credentials_.refreshToken.isEmpty()) {
            renewal = Renewal::Refreshed;
            try {
                credentials_ = refreshed(credentials_);
                storeCredentials(credentials_);
                return true;
            } catch (const RefreshRefused&) {
                // A new consent follows.
            }
        }
        if (renewal == Renewal::Consented)
            return false;
        renewal = Renewal::Consented;
        credentials_ = consent();
        storeCredentials(credentials_);
        return true;
    }

    // Where a redirect of a GET leads. Only a GET is followed (its request
    // has nothing to send again), never from https to plain http, and not
    // for ever.
    static QUrl redirectTarget(QNetworkReply* reply, const QByteArray& verb, int count)
    {
        const QUrl from = reply->url();
        const QUrl target = from.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        if (verb != "GET" || !target.isValid()
            || (target.scheme() != QLatin1String("https") && target.scheme() != QLatin1String("http")))
            unreadable();
        if (from.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https"))
            throw UserError(
                QStringLiteral("Google Drive renvoie vers une adresse non sécurisée (%1).").arg(target.host()));
        if (count > kMaxRedirects)
            throw UserError(QStringLiteral("Trop de redirections de Google Drive."));
        return target;
    }

    void wait(QNetworkReply* reply)
    {
        if (reply->isFinished())
            return;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        service_.runLoop(loop);
    }

    // New access token for the refresh token. A refusal by the token
    // endpoint raises RefreshRefused; a network failure or an answer that
    // cannot be read its UserError.
    Credentials refreshed(const Credentials& old)
    {
        QNetworkRequest request(service_.endpoints().token);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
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
        limitIdleTime(reply.get(), service_.timeouts().idleMs);
        wait(reply.get());
        const QByteArray answer = bodyOf(reply.get());
        const int status = statusOf(reply.get());
        if (reply->error() != QNetworkReply::NoError) {
            if (status >= 400 && status < 500)
                throw RefreshRefused {};
            throw UserError(failureText(QStringLiteral("Google"), reply.get(), answer));
        }
        if (status / 100 != 2)
            unreadable();
        const QJsonObject root = tokenAnswer(answer);
        Credentials fresh = old;
        fresh.accessToken = root.value(QStringLiteral("access_token")).toString();
        const QString type = root.value(QStringLiteral("token_type")).toString();
        if (!type.isEmpty())
            fresh.type = type;
        fresh.expiry
            = QDateTime::currentDateTimeUtc().addSecs(optionalCount(root, QStringLiteral("expires_in")).value_or(3600));
        if (!root.value(QStringLiteral("refresh_token")).toString().isEmpty())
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
        // The code exchange carries the client secret: it follows no redirect.
        nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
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
        // Context of the connections below: it goes first, before what they use.
        QObject watcher;
        const int idleMs = service_.timeouts().idleMs;
        nam.onReply = [&](QNetworkReply* reply) {
            limitIdleTime(reply, idleMs);
            QObject::connect(reply, &QNetworkReply::finished, &watcher, [&, reply] {
                const QByteArray body = reply->isOpen() ? reply->peek(reply->bytesAvailable()) : QByteArray();
                if (reply->error() != QNetworkReply::NoError) {
                    fail(failureText(QStringLiteral("Google"), reply, body));
                    return;
                }
                // What the flow cannot read as JSON it drops without a word.
                const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
                try {
                    if (statusOf(reply) / 100 != 2
                        || !(type.startsWith(QLatin1String("application/json"))
                            || type.startsWith(QLatin1String("text/json"))))
                        unreadable();
                    tokenAnswer(body);
                } catch (const UserError& e) {
                    fail(e.message());
                }
            });
        };
        QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &watcher, [&](const QUrl& url) {
            if (!BrowserOpener::instance().open(url))
                emit service_.notice(kBrowserFailed + url.toString(QUrl::FullyEncoded));
        });
        QObject::connect(&flow, &QAbstractOAuth::granted, &watcher, [&] {
            if (!failure) {
                granted = true;
                loop.quit();
            }
        });
        QObject::connect(&flow, &QAbstractOAuth2::error, &watcher,
            [&](const QString& error, const QString& description, const QUrl&) {
                fail(
                    QStringLiteral("Autorisation Google refusée : %1%2")
                        .arg(error,
                            description.isEmpty() ? QString() : QStringLiteral(" (") + description + QLatin1Char(')')));
            });
        QObject::connect(&flow, &QAbstractOAuth::requestFailed, &watcher, [&](QAbstractOAuth::Error) {
            fail(QStringLiteral("Autorisation Google impossible : réponse invalide du serveur."));
        });
        // A user who never answers in the browser does not keep the
        // operation waiting for ever.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &watcher, [&] { fail(kConsentTimedOut); });
        limit.start(service_.timeouts().consentMs);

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
    static const bool quiet = [] {
        previousLogFilter = QLoggingCategory::installFilter(silenceNetworkAuth);
        return true;
    }();
    Q_UNUSED(quiet);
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
    // A new client drops the administrator's authorisation: before anyone
    // signs in (the first start) there is none; afterwards, admins only.
    if (AuthService::instance().currentUser())
        AuthService::instance().requireAdmin();
    Preferences::setValue(keyClientId, clientId.trimmed());
    SecretStore::instance().write(keyClientSecret, clientSecret.trimmed());
}

void GoogleDriveService::signOut()
{
    SecretStore::instance().remove(keyCredentials);
}

QString GoogleDriveService::backupFileName()
{
    return QStringLiteral("tavlo_backup_") + Clock::instance().now().toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss"))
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

// The folder's id. A list that cannot be read is an error: taken for "no
// folder", it would make a second folder, and the backups of the first
// would no longer be found.
QString ensureBackupFolder(DriveSession& api, const DriveEndpoints& endpoints)
{
    const QUrl files = withPath(endpoints.api, QStringLiteral("/drive/v3/files"));
    const QJsonObject found = api.json({ "GET",
        withQuery(files,
            {
                { QStringLiteral("q"),
                    QStringLiteral("name = 'TAVLO_Backups' and mimeType = '%1' and trashed = false").arg(kFolderMime) },
                { QStringLiteral("spaces"), QStringLiteral("drive") },
                { QStringLiteral("fields"), QStringLiteral("files(id, name)") },
            }) });
    QString first;
    for (const QJsonValue& entry : requiredArray(found, QStringLiteral("files"))) {
        if (!entry.isObject())
            unreadable();
        const QString id = requiredText(entry.toObject(), QStringLiteral("id"));
        if (first.isEmpty())
            first = id;
    }
    if (!first.isEmpty())
        return first;
    QJsonObject folder;
    folder.insert(QStringLiteral("name"), GoogleDriveService::folderName);
    folder.insert(QStringLiteral("mimeType"), kFolderMime);
    const QJsonObject created
        = api.json({ "POST", withQuery(files, { { QStringLiteral("fields"), QStringLiteral("id") } }),
            { { "Content-Type", "application/json; charset=UTF-8" } },
            QJsonDocument(folder).toJson(QJsonDocument::Compact) });
    if (!created.contains(QStringLiteral("id")))
        throw UserError(QStringLiteral("Impossible de créer le dossier TAVLO_Backups sur Drive."));
    return requiredText(created, QStringLiteral("id"));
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
        throw UserError(
            QStringLiteral("Lecture impossible de %1 : %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QString name = backupFileName();

    // Resumable upload: the metadata first, then the bytes to the session
    // address Drive gives back.
    QJsonObject metadata;
    metadata.insert(QStringLiteral("name"), name);
    metadata.insert(QStringLiteral("parents"), QJsonArray { folderId });
    const QUrl start = withQuery(withPath(endpoints_.api, QStringLiteral("/upload/drive/v3/files")),
        {
            { QStringLiteral("uploadType"), QStringLiteral("resumable") },
            { QStringLiteral("fields"), QStringLiteral("id, name") },
        });
    QByteArray location;
    {
        const ReplyPtr started = api.call({ "POST", start,
            { { "Content-Type", "application/json; charset=UTF-8" },
                { "X-Upload-Content-Type", "application/octet-stream" },
                { "X-Upload-Content-Length", QByteArray::number(file.size()) } },
            QJsonDocument(metadata).toJson(QJsonDocument::Compact) });
        location = started->rawHeader("Location");
    }
    if (location.isEmpty())
        unreadable();
    const QUrl session = QUrl::fromEncoded(location);
    // The token only goes back to the server that issued the session.
    if (!session.isValid() || session.isRelative() || !sameOrigin(session, endpoints_.api))
        throw UserError(QStringLiteral("Réponse inattendue de Google Drive (adresse d'envoi invalide)."));
    const QJsonObject uploaded = api.json({ "PUT", session,
        { { "Content-Type", "application/octet-stream" }, { "Content-Length", QByteArray::number(file.size()) } }, {},
        &file });
    requiredText(uploaded, QStringLiteral("id"));
    const QString reported = optionalText(uploaded, QStringLiteral("name"));
    return reported.isEmpty() ? name : reported;
}

QList<DriveBackupFile> GoogleDriveService::listBackups()
{
    const auto [clientId, clientSecret] = requireConfigured(*this);
    DriveSession api(*this, clientId, clientSecret);
    api.authorise();
    const QString folderId = ensureBackupFolder(api, endpoints_);
    const QJsonObject answer = api.json({ "GET",
        withQuery(withPath(endpoints_.api, QStringLiteral("/drive/v3/files")),
            {
                { QStringLiteral("q"),
                    quoted(folderId)
                        + QStringLiteral(" in parents and trashed = false and name contains 'tavlo_backup'") },
                { QStringLiteral("spaces"), QStringLiteral("drive") },
                { QStringLiteral("fields"), QStringLiteral("files(id, name, modifiedTime, size)") },
                { QStringLiteral("orderBy"), QStringLiteral("modifiedTime desc") },
                { QStringLiteral("pageSize"), QString::number(pageSize) },
            }) });
    // The whole answer is checked before any of it is shown.
    QList<DriveBackupFile> backups;
    for (const QJsonValue& value : requiredArray(answer, QStringLiteral("files"))) {
        if (!value.isObject())
            unreadable();
        const QJsonObject entry = value.toObject();
        DriveBackupFile file;
        file.id = optionalText(entry, QStringLiteral("id"));
        file.name = optionalText(entry, QStringLiteral("name"));
        optionalCount(entry, QStringLiteral("size"));
        const QString modified = optionalText(entry, QStringLiteral("modifiedTime"));
        if (!modified.isEmpty()) {
            const QDateTime time = QDateTime::fromString(modified, Qt::ISODateWithMs);
            if (!time.isValid())
                unreadable();
            file.modifiedTime = time.toUTC();
        }
        if (!file.id.isEmpty() && !file.name.isEmpty() && backups.size() < pageSize)
            backups << file;
    }
    return backups;
}

QString GoogleDriveService::downloadBackupToTemp(const QString& fileId, const QString& name)
{
    const auto [clientId, clientSecret] = requireConfigured(*this);
    DriveSession api(*this, clientId, clientSecret);
    api.authorise();
    const QString target = downloadPath(name);
    // Written whole or not at all: a full disk is an error, never a
    // shortened backup handed to the restore.
    CheckedFileWriter out(target);
    const QUrl url
        = withQuery(withPath(endpoints_.api,
                        QStringLiteral("/drive/v3/files/") + QString::fromLatin1(QUrl::toPercentEncoding(fileId))),
            { { QStringLiteral("alt"), QStringLiteral("media") } });
    api.download(url, out);
    out.commit();
    return target;
}
