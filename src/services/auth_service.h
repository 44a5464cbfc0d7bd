#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/app_user.h"

class DatabaseHelper;

// Who is using the program. Accounts store a salted SHA-256 of the password,
// never the password. The signed-in user lives in memory only: nobody is
// signed in at start-up.
//
// Refusals throw UserError with the French message; database errors (for
// example a user name already taken, caught by the UNIQUE constraint) pass
// through. A failed call never changes the signed-in user.
class AuthService {
public:
    static AuthService& instance();

    std::optional<AppUser> currentUser() const { return currentUser_; }
    // True only when someone is signed in with the role admin.
    bool isAdmin() const;
    // Throws UserError adminOnlyMessage unless an administrator is signed in.
    void requireAdmin() const;
    static inline const QString adminOnlyMessage = QStringLiteral("Réservé aux administrateurs.");
    // Whether any administrator account exists, active or not.
    bool hasAdmin();

    // Signs in. The user name is trimmed and lower-cased; the password is
    // used as typed. An unknown name, an inactive account and a wrong
    // password all give "Identifiants incorrects.". After three failures
    // for a name (known or not), each further try for it first waits
    // loginDelayMs (the window keeps drawing, input waits); a success
    // clears the count. The counts are kept in the data file, so a restart
    // does not clear them.
    AppUser login(const QString& username, const QString& password);

    // The wait before a try for a name that has failed this many times:
    // 0 for the first three, then 500 ms doubling up to 4 s.
    static int loginDelayMs(int failures);
    // Tests record the waits instead of waiting; an empty function waits.
    void setPauseForTests(std::function<void(int milliseconds)> pause);

    // Creates the first administrator and signs it in. Refuses, in this
    // order, when an administrator already exists, when the password is
    // shorter than 4, and when the user name or the full name holds a
    // control or direction character ("Caractère non autorisé dans le nom
    // d'utilisateur." / "... dans le nom complet.").
    AppUser createAdmin(const QString& fullName, const QString& password, const QString& username);

    // Lets the signed-in administrator create an agent account (the
    // administrator stays signed in). The same password and name checks,
    // then a name already taken is refused.
    AppUser createAgent(const QString& fullName, const QString& password, const QString& username);

    // The signed-in user changes their own password: the current one, then
    // the new one twice. Refuses, in this order, with nobody signed in
    // ("Session expirée. Reconnectez-vous."), a wrong current password
    // ("Ancien mot de passe incorrect."), two different new ones ("Les deux
    // mots de passe ne correspondent pas.") and a new one shorter than 4 (the
    // creation's message). A change that was due is then done.
    void changePassword(const QString& oldPassword, const QString& newPassword, const QString& confirmation);

    // The signed-in administrator gives an agent a new password, which the
    // agent must change at the next sign-in. Refuses a caller who is not an
    // administrator, an administrator account (they change their own), an
    // unknown account, two different passwords and a short one.
    void resetPassword(qint64 userId, const QString& newPassword, const QString& confirmation);

    // True when the signed-in user signed in with a password an
    // administrator set: the change screen comes before anything else.
    bool passwordChangeDue() const { return currentUser_ && changeDue_; }

    void logout();

    // For the writes of the services, inside their transaction: when the
    // signed-in account is no longer active in the store (deactivated or
    // removed on another seat), signs the session out and refuses with
    // sessionExpiredMessage. With nobody signed in it passes: each
    // operation decides about that itself.
    void requireActiveSession();
    static inline const QString sessionExpiredMessage = QStringLiteral("Session expirée. Reconnectez-vous.");

    // The stamp put on movements, transfers and orders: the user's id (none
    // when nobody is signed in) and full name, else user name, else
    // "INCONNU".
    std::optional<qint64> agentId() const;
    QString agentName() const;

private:
    AuthService() = default;

    // 64 lower-case hex digits of SHA-256(UTF-8 of salt + password).
    static QString hashPassword(const QString& password, const QString& salt);
    // 16 secure random bytes in URL-safe Base64 with padding (24 characters).
    static QString generateSalt();

    AppUser buildAccount(
        const QString& fullName, const QString& password, const QString& username, UserRole role) const;

    static constexpr int kFreeLoginAttempts = 3;
    static constexpr int kMaxLoginDelayMs = 4000;
    // Bounds of the stored counts: per name, and how many names.
    static constexpr int kMaxCountedFailures = 1000;
    static constexpr int kMaxTrackedNames = 1000;

    std::optional<AppUser> currentUser_;
    bool changeDue_ = false;
    std::function<void(int)> pause_;
};
