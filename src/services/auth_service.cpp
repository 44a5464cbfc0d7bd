#include "services/auth_service.h"

#include <algorithm>

#include "platform/background_work.h"

#include <QCryptographicHash>

#include "database/database_helper.h"
#include "platform/errors.h"
#include "models/record_rules.h"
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

void checkNewPassword(const QString& password, const QString& confirmation)
{
    if (password != confirmation)
        throw UserError(QStringLiteral("Les deux mots de passe ne correspondent pas."));
    checkPasswordLength(password);
}

void checkNames(const QString& fullName, const QString& username)
{
    RecordRules::checkText(username, QStringLiteral("le nom d'utilisateur"));
    RecordRules::checkText(fullName, QStringLiteral("le nom complet"));
}

// The key a name's failures are counted under: a digest of the normalised
// name, so the table's rows have one small size whatever was typed, and a
// password typed by mistake in the name field is not kept in the file.
QString failureKey(const QString& name)
{
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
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

void AuthService::requireAdmin() const
{
    if (!isAdmin())
        throw UserError(adminOnlyMessage);
}

bool AuthService::hasAdmin()
{
    return DatabaseHelper::instance().hasAdmin();
}

int AuthService::loginDelayMs(int failures)
{
    // Three tries come at once; from then on each try waits, doubling up
    // to a few seconds, so that guessing a password takes forever.
    if (failures < kFreeLoginAttempts)
        return 0;
    const int doublings = std::min(failures - kFreeLoginAttempts, 3);
    return std::min(500 << doublings, kMaxLoginDelayMs);
}

void AuthService::setPauseForTests(std::function<void(int)> pause)
{
    pause_ = std::move(pause);
}

AppUser AuthService::login(const QString& username, const QString& password)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    const QString name = normalisedUsername(username);
    // Unknown names are counted too, so the delay tells nothing about
    // which accounts exist. The counts are kept in the data file, beside
    // the accounts they protect, so that restarting the program does not
    // give three more free tries.
    const QString key = failureKey(name);
    const int delay = loginDelayMs(db.getLoginFailures(key));
    if (delay > 0) {
        if (pause_)
            pause_(delay);
        else
            BackgroundWork::pause(delay);
    }
    const std::optional<AppUser> account = db.getUserByUsername(name);
    if (!account || !account->active || hashPassword(password, account->salt) != account->passwordHash) {
        db.recordLoginFailure(key, Clock::instance().now(), kMaxCountedFailures, kMaxTrackedNames);
        throw UserError(QStringLiteral("Identifiants incorrects."));
    }
    db.clearLoginFailures(key);
    const bool changeDue = account->id && db.isPasswordChangeDue(*account->id);
    currentUser_ = account;
    changeDue_ = changeDue;
    db.setSeatUser(account->username);
    return *account;
}

void AuthService::logout()
{
    currentUser_.reset();
    changeDue_ = false;
    DatabaseHelper::instance().setSeatUser(QString());
}

AppUser AuthService::createAdmin(const QString& fullName, const QString& password, const QString& username)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    if (db.hasAdmin())
        throw UserError(QStringLiteral("Un administrateur existe déjà."));
    checkPasswordLength(password);
    checkNames(fullName, username);
    AppUser account = buildAccount(fullName, password, username, UserRole::admin);
    // Checked again under the accounts' lock: two seats setting up the
    // same new base make one administrator.
    account = db.transaction([&] {
        db.lockSerial(DatabaseHelper::SerialLock::Accounts);
        if (db.hasAdmin())
            throw UserError(QStringLiteral("Un administrateur existe déjà."));
        return account.copyWith(db.insertUser(account));
    });
    currentUser_ = account;
    changeDue_ = false;
    db.setSeatUser(account.username);
    return account;
}

AppUser AuthService::createAgent(const QString& fullName, const QString& password, const QString& username)
{
    if (!isAdmin())
        throw UserError(QStringLiteral("Seul un administrateur peut créer des agents."));
    checkPasswordLength(password);
    checkNames(fullName, username);
    DatabaseHelper& db = DatabaseHelper::instance();
    const AppUser account = buildAccount(fullName, password, username, UserRole::agent);
    // The name is looked up under the accounts' lock: of two seats creating
    // the same name, the second is told it is taken.
    return db.transaction([&] {
        db.lockSerial(DatabaseHelper::SerialLock::Accounts);
        if (db.getUserByUsername(account.username))
            throw UserError(QStringLiteral("Nom d'utilisateur déjà utilisé."));
        return account.copyWith(db.insertUser(account));
    });
}

void AuthService::changePassword(const QString& oldPassword, const QString& newPassword, const QString& confirmation)
{
    if (!currentUser_ || !currentUser_->id)
        throw UserError(QStringLiteral("Session expirée. Reconnectez-vous."));
    DatabaseHelper& db = DatabaseHelper::instance();
    // The stored account, not the copy kept at sign-in: it decides.
    const std::optional<AppUser> account = db.getUserById(*currentUser_->id);
    if (!account || !account->active)
        throw UserError(QStringLiteral("Session expirée. Reconnectez-vous."));
    if (hashPassword(oldPassword, account->salt) != account->passwordHash)
        throw UserError(QStringLiteral("Ancien mot de passe incorrect."));
    checkNewPassword(newPassword, confirmation);
    AppUser changed = *account;
    changed.salt = generateSalt();
    changed.passwordHash = hashPassword(newPassword, changed.salt);
    if (db.setUserPassword(*changed.id, changed.passwordHash, changed.salt, false) == 0)
        throw UserError(QStringLiteral("Session expirée. Reconnectez-vous."));
    currentUser_ = changed;
    changeDue_ = false;
}

void AuthService::resetPassword(qint64 userId, const QString& newPassword, const QString& confirmation)
{
    if (!isAdmin())
        throw UserError(QStringLiteral("Seul un administrateur peut changer le mot de passe d'un agent."));
    DatabaseHelper& db = DatabaseHelper::instance();
    const std::optional<AppUser> target = db.getUserById(userId);
    if (!target)
        throw UserError(QStringLiteral("Compte introuvable."));
    if (target->role == UserRole::admin)
        throw UserError(
            QStringLiteral("Le mot de passe d'un administrateur se change depuis Système (F4 : Mot de passe)."));
    checkNewPassword(newPassword, confirmation);
    const QString salt = generateSalt();
    db.setUserPassword(userId, hashPassword(newPassword, salt), salt, true);
}

void AuthService::requireActiveSession()
{
    if (!currentUser_ || !currentUser_->id)
        return;
    if (DatabaseHelper::instance().isUserActive(*currentUser_->id))
        return;
    logout();
    throw UserError(sessionExpiredMessage);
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

AppUser AuthService::buildAccount(
    const QString& fullName, const QString& password, const QString& username, UserRole role) const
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
    const QByteArray digest = QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QString AuthService::generateSalt()
{
    return QString::fromLatin1(SecureRandom::bytes(16).toBase64(QByteArray::Base64UrlEncoding));
}
