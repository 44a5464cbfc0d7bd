#include "services/auth_service.h"

#include <QCryptographicHash>

#include "database/database_helper.h"
#include "models/errors.h"
#include "platform/clock.h"
#include "platform/secure_random.h"

namespace {
constexpr int kMinPasswordLength = 4;

QString normalisedUsername(const QString& username)
{
    return username.trimmed().toLower();
}

void checkPasswordLength(const QString& password)
{
    // Counted in UTF-16 units, as the forms count the characters typed.
    if (password.size() < kMinPasswordLength)
        throw UserError(QStringLiteral("Mot de passe trop court (min. 4 caractères)."));
}
}

AuthService& AuthService::instance()
{
    static AuthService service;
    return service;
}

bool AuthService::isAdmin() const
{
    return currentUser_ && currentUser_->role == UserRole::admin;
}

bool AuthService::hasAdmin()
{
    return DatabaseHelper::instance().hasAdmin();
}

AppUser AuthService::login(const QString& username, const QString& password)
{
    const std::optional<AppUser> account
        = DatabaseHelper::instance().getUserByUsername(normalisedUsername(username));
    if (!account || !account->active || hashPassword(password, account->salt) != account->passwordHash)
        throw UserError(QStringLiteral("Identifiants incorrects."));
    currentUser_ = account;
    return *account;
}

AppUser AuthService::createAdmin(const QString& fullName, const QString& password,
    const QString& username)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    if (db.hasAdmin())
        throw UserError(QStringLiteral("Un administrateur existe déjà."));
    checkPasswordLength(password);
    AppUser account = buildAccount(fullName, password, username, UserRole::admin);
    account = account.copyWith(db.insertUser(account));
    currentUser_ = account;
    return account;
}

AppUser AuthService::createAgent(const QString& fullName, const QString& password,
    const QString& username)
{
    if (!isAdmin())
        throw UserError(QStringLiteral("Seul un administrateur peut créer des agents."));
    checkPasswordLength(password);
    DatabaseHelper& db = DatabaseHelper::instance();
    if (db.getUserByUsername(normalisedUsername(username)))
        throw UserError(QStringLiteral("Nom d'utilisateur déjà utilisé."));
    AppUser account = buildAccount(fullName, password, username, UserRole::agent);
    return account.copyWith(db.insertUser(account));
}

std::optional<qint64> AuthService::agentId() const
{
    return currentUser_ ? currentUser_->id : std::nullopt;
}

QString AuthService::agentName() const
{
    if (currentUser_) {
        if (!currentUser_->fullName.isEmpty())
            return currentUser_->fullName;
        if (!currentUser_->username.isEmpty())
            return currentUser_->username;
    }
    return QStringLiteral("INCONNU");
}

AppUser AuthService::buildAccount(const QString& fullName, const QString& password,
    const QString& username, UserRole role) const
{
    AppUser account;
    account.salt = generateSalt();
    account.username = normalisedUsername(username);
    account.fullName = fullName.trimmed().toUpper();
    account.passwordHash = hashPassword(password, account.salt);
    account.role = role;
    account.active = true;
    account.createdAt = Clock::instance().now();
    return account;
}

QString AuthService::hashPassword(const QString& password, const QString& salt)
{
    const QByteArray digest
        = QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QString AuthService::generateSalt()
{
    return QString::fromLatin1(SecureRandom::bytes(16).toBase64(QByteArray::Base64UrlEncoding));
}
