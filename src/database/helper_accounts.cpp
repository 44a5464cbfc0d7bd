/*
 * Reads and writes user accounts, the marks that force a password change, and the count of failed
 * sign-ins per typed name. Every method goes through the connection given by database(). The marks
 * and the failure counts live in side tables that may be absent, so their methods test for the
 * table first and treat its absence as nothing recorded. Changes that need several statements run
 * in one transaction.
 */
#include "database/database_helper.h"

#include "database/helper_internal.h"

using namespace HelperInternal;

// ---- User accounts -------------------------------------------------------------

QList<AppUser> DatabaseHelper::getAllUsers()
{
    return mapRows<AppUser>(database(), QStringLiteral("SELECT * FROM users ORDER BY role ASC, full_name ASC"));
}

std::optional<AppUser> DatabaseHelper::getUserByUsername(const QString& username)
{
    return mapRow<AppUser>(database().queryOne(QStringLiteral("SELECT * FROM users WHERE username = ?"), { username }));
}

std::optional<AppUser> DatabaseHelper::getUserById(qint64 id)
{
    return mapRow<AppUser>(database().queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { qlonglong(id) }));
}

qint64 DatabaseHelper::insertUser(const AppUser& user)
{
    return database().insert(QStringLiteral("users"), user.toMap());
}

// Returns the number of rows changed, so 0 tells the caller that no user has this id.
qint64 DatabaseHelper::setUserActive(qint64 userId, bool active)
{
    return database().execute(
        QStringLiteral("UPDATE users SET active = ? WHERE id = ?"), { qlonglong(active ? 1 : 0), qlonglong(userId) });
}

bool DatabaseHelper::isUserActive(qint64 userId)
{
    // Only a stored 1 counts as active; NULL or another number reads as false.
    return database()
               .scalar(QStringLiteral("SELECT active FROM users WHERE id = ?"), { qlonglong(userId) })
               .toLongLong()
        == 1;
}

qint64 DatabaseHelper::setUserPassword(qint64 userId, const QString& passwordHash, const QString& salt, bool changeDue)
{
    Connection& db = database();
    // The new hash, its salt and the mark change together: a failure midway cannot leave a new
    // password with the old mark.
    return db.transaction([&] {
        const qint64 changed = db.execute(QStringLiteral("UPDATE users SET password_hash = ?, salt = ? WHERE id = ?"),
            { passwordHash, salt, qlonglong(userId) });
        // With an unknown user the work stops here, so no mark is written for an id that does not
        // exist.
        if (changed == 0)
            return changed;
        if (changeDue) {
            // The table is created the first time a change is demanded. Marking a user who is
            // already marked is ignored by the insert below and leaves a single row.
            db.exec(db.schemaText(kCreatePasswordChangesDue));
            db.execute(
                db.pick(QStringLiteral("INSERT OR IGNORE INTO password_changes_due(user_id) VALUES (?)"),
                    QStringLiteral("INSERT INTO password_changes_due(user_id) VALUES (?) ON CONFLICT DO NOTHING")),
                { qlonglong(userId) });
        } else if (db.hasTable(QStringLiteral("password_changes_due"))) {
            // A password set without changeDue lifts an earlier mark. The table test comes first
            // because a DELETE on an absent table would fail.
            db.execute(QStringLiteral("DELETE FROM password_changes_due WHERE user_id = ?"), { qlonglong(userId) });
        }
        return changed;
    });
}

bool DatabaseHelper::isPasswordChangeDue(qint64 userId)
{
    Connection& db = database();
    // No table means that nobody has been marked yet.
    if (!db.hasTable(QStringLiteral("password_changes_due")))
        return false;
    return db.scalar(
                 QStringLiteral("SELECT COUNT(*) FROM password_changes_due WHERE user_id = ?"), { qlonglong(userId) })
               .toInt()
        > 0;
}

bool DatabaseHelper::hasAdmin()
{
    // Looks at the role alone, so a deactivated administrator counts too.
    return database().scalar(QStringLiteral("SELECT COUNT(*) as c FROM users WHERE role = 'admin'")).toLongLong() > 0;
}

// ---- Sign-in failures ------------------------------------------------------------

namespace {
bool hasLoginFailuresTable(Connection& db)
{
    return db.hasTable(QStringLiteral("login_failures"));
}
}

int DatabaseHelper::getLoginFailures(const QString& nameKey)
{
    Connection& db = database();
    if (!hasLoginFailuresTable(db))
        return 0;
    return db.scalar(QStringLiteral("SELECT failures FROM login_failures WHERE name_key = ?"), { nameKey }).toInt();
}

// The first failure stores 1 and later ones add 1 up to maxFailures: with 5, the stored values run
// 1, 2, 3, 4, 5, 5. The time is refreshed even once the count stands still.
void DatabaseHelper::recordLoginFailure(const QString& nameKey, const QDateTime& at, int maxFailures, int maxRows)
{
    Connection& db = database();
    if (!hasLoginFailuresTable(db))
        return;
    // Counting and trimming form one unit. With maxRows 100 and 101 names stored, the trim removes
    // one: the lowest count, the oldest failure first among equals. The name just recorded is
    // exempt, otherwise a new name with count 1 could be dropped at once and never add up. The
    // floor of 0 matters while the table is under its limit, because SQLite takes a negative LIMIT
    // as no limit and would delete every other name.
    db.transaction([&] {
        db.execute(
            db.pick(QStringLiteral("INSERT INTO login_failures(name_key, failures, last_failure) VALUES (?, 1, ?) "
                                   "ON CONFLICT(name_key) DO UPDATE SET failures = MIN(failures + 1, ?), "
                                   "last_failure = excluded.last_failure"),
                QStringLiteral("INSERT INTO login_failures(name_key, failures, last_failure) VALUES (?, 1, ?) "
                               "ON CONFLICT(name_key) DO UPDATE SET "
                               "failures = LEAST(login_failures.failures + 1, ?), "
                               "last_failure = excluded.last_failure")),
            { nameKey, DateTimeText::format(at), qlonglong(maxFailures) });
        // Names are whatever was typed: the table stays small however many
        // are tried, and the names that failed most are kept.
        db.execute(db.pick(QStringLiteral("DELETE FROM login_failures WHERE name_key IN ("
                                          "SELECT name_key FROM login_failures WHERE name_key <> ? "
                                          "ORDER BY failures, last_failure LIMIT MAX(0, "
                                          "(SELECT COUNT(*) FROM login_failures) - ?))"),
                       QStringLiteral("DELETE FROM login_failures WHERE name_key IN ("
                                      "SELECT name_key FROM login_failures WHERE name_key <> ? "
                                      "ORDER BY failures, last_failure NULLS FIRST LIMIT GREATEST(0, "
                                      "(SELECT COUNT(*) FROM login_failures) - ?))")),
            { nameKey, qlonglong(maxRows) });
    });
}

// Removes the row rather than setting it to 0, so the next failure of this name starts again from
// 1 and the row no longer counts towards the table's limit.
void DatabaseHelper::clearLoginFailures(const QString& nameKey)
{
    Connection& db = database();
    if (hasLoginFailuresTable(db))
        db.execute(QStringLiteral("DELETE FROM login_failures WHERE name_key = ?"), { nameKey });
}
