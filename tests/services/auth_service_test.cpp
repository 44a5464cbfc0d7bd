/*
 * Checks the account rules of AuthService: creating users, signing in, slowing down repeated
 * failures, and changing or resetting passwords. Tests call the service, then read the stored user
 * back through the fixture and recompute its salted hash, so what is returned, what is stored and
 * who is signed in are compared with one another. The service is a single shared instance that
 * remembers the signed-in user, hence the logouts around each test. Refusals are compared by their
 * exact message, and where several rules are broken at once the message shows which is checked
 * first.
 */
#include <QCryptographicHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/db_fixture.h"
#include "support/refusal.h"
#include "support/service_fixture.h"
#include "support/test_support.h"
#include "database/database_helper.h"
#include "platform/errors.h"
#include "services/auth_service.h"

namespace {

// Recomputes a stored hash apart from the service. Callers pass the salt's text followed by the
// password; the result is 64 lower-case hex digits over the UTF-8 bytes.
QString sha256Hex(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Starts each test with an empty user table and nobody signed in. Members are built in the order
// written, so the data folder and the clock are in place before the database opens. The
// constructor's logout runs after that and the destructor's before the members go, so both find
// the database there.
class AuthServiceTest : public ::testing::Test {
protected:
    AuthServiceTest() { auth.logout(); }
    ~AuthServiceTest() override { auth.logout(); }

    TempDataDir dir;
    FakeClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)) };
    DbFixture fx { false }; // no accounts
    AuthService& auth = AuthService::instance();
};

TEST_F(AuthServiceTest, FirstAdministratorIsStoredNormalisedWithASaltedHashAndSignedIn)
{
    // Both names are trimmed, then the full name goes to upper case and the user name to lower
    // case; the password keeps its case and its inner space.
    const AppUser created = auth.createAdmin("  Zoé Martin ", "s3cret Pass", "  ZoeM ");

    const AppUser stored = fx.user("zoem");
    EXPECT_EQ(created, stored);
    ASSERT_TRUE(stored.id.has_value());
    EXPECT_EQ(stored.fullName, "ZOÉ MARTIN");
    EXPECT_EQ(stored.role, UserRole::admin);
    EXPECT_TRUE(stored.active);
    EXPECT_EQ(stored.createdAt, clock.now());
    // 16 random bytes in URL-safe Base64 with padding.
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{22}==$").match(stored.salt).hasMatch()) << stored.salt.toStdString();
    // 16 bytes are 128 bits, which take 22 characters of 6 bits; two padding signs bring the text
    // to 24.
    EXPECT_EQ(QByteArray::fromBase64(stored.salt.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
    // The salt enters the hash as its Base64 text, not as the 16 decoded bytes.
    EXPECT_EQ(stored.passwordHash, sha256Hex(stored.salt + "s3cret Pass"));
    EXPECT_FALSE(stored.passwordHash.contains("s3cret"));

    EXPECT_TRUE(auth.isAdmin());
    EXPECT_EQ(auth.currentUser(), stored);
}

TEST_F(AuthServiceTest, SamePasswordGivesDifferentSaltsAndHashes)
{
    // The administrator comes first: creating one signs it in, and creating agents needs that.
    auth.createAdmin("A", "same", "a");
    auth.createAgent("B", "same", "b");
    auth.createAgent("C", "same", "c");
    const QStringList salts = { fx.user("a").salt, fx.user("b").salt, fx.user("c").salt };
    const QStringList hashes = { fx.user("a").passwordHash, fx.user("b").passwordHash, fx.user("c").passwordHash };
    // A set drops duplicates, so a size of 3 means that no two values are equal.
    EXPECT_EQ(QSet<QString>(salts.begin(), salts.end()).size(), 3);
    EXPECT_EQ(QSet<QString>(hashes.begin(), hashes.end()).size(), 3);
}

TEST_F(AuthServiceTest, Login)
{
    auth.createAdmin("Zoé", "Secret", "zoe");
    auth.createAgent("Luc", "motdepasse", "luc");
    DatabaseHelper::instance().setUserActive(fx.user("luc").id.value(), false);
    auth.logout();

    struct Case {
        const char* username;
        const char* password;
        bool accepted;
    };
    const Case cases[] = {
        { "zoe", "Secret", true },
        { "  ZOE ", "Secret", true }, // name trimmed and lower-cased
        { "zoe", "secret", false }, // password case matters
        { "zoe", " Secret", false }, // password used as typed
        { "nobody", "Secret", false },
        { "luc", "motdepasse", false }, // deactivated
        { "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.username) + " / " + c.password);
        // Each case starts signed out, otherwise the user of an accepted case would still be there
        // when a refused one is checked.
        auth.logout();
        if (c.accepted) {
            const AppUser user = auth.login(c.username, c.password);
            EXPECT_EQ(user.username, "zoe");
            EXPECT_EQ(auth.currentUser(), user);
        } else {
            // An unknown name, a wrong password and a deactivated account give the same message,
            // so the answer does not tell which it was.
            EXPECT_EQ(refusal([&] { auth.login(c.username, c.password); }), "Identifiants incorrects.");
            EXPECT_FALSE(auth.currentUser().has_value());
        }
    }

    // A failed login keeps whoever was signed in; a successful one replaces.
    auth.login("zoe", "Secret");
    EXPECT_THROW(auth.login("zoe", "wrong"), UserError);
    EXPECT_EQ(auth.currentUser()->username, "zoe");
}

TEST_F(AuthServiceTest, RepeatedFailedLoginsForANameWaitLongerAndLonger)
{
    auth.createAdmin("Zoé", "Secret", "zoe");
    auth.logout();
    QList<int> waits;
    // Records the waits instead of sleeping. The function holds a reference to the local list, so
    // it has to be taken off the shared service before the test ends.
    auth.setPauseForTests([&](int ms) { waits << ms; });
    auto failures = [&](const QString& name, int n) {
        for (int i = 0; i < n; ++i)
            EXPECT_THROW(auth.login(name, "faux"), UserError);
    };
    failures("zoe", 8);
    // Three failures are free. From the fourth try on the wait comes first and doubles from 500 ms
    // up to a ceiling of 4000, so 8 tries give 5 waits.
    EXPECT_EQ(waits, QList<int>({ 500, 1000, 2000, 4000, 4000 }));

    // The right password still gets in (after its wait) and clears the count.
    waits.clear();
    EXPECT_NO_THROW(auth.login(" ZOE ", "Secret"));
    EXPECT_EQ(waits, QList<int>({ 4000 }));
    waits.clear();
    // Had the count not been cleared, these three would each wait 4000.
    failures("zoe", 3);
    EXPECT_TRUE(waits.isEmpty());

    // A name without an account is slowed down the same way, and each name
    // has its own count.
    failures("personne", 4);
    // Only the fourth try waits. A count shared with zoe, who has three failures by now, would
    // have made all four wait.
    EXPECT_EQ(waits, QList<int>({ 500 }));
    auth.setPauseForTests({});
}

TEST_F(AuthServiceTest, FailureCountsOutliveARestartAndStayBounded)
{
    auth.createAdmin("Zoé", "Secret", "zoe");
    auth.logout();
    QList<int> waits;
    auth.setPauseForTests([&](int ms) { waits << ms; });
    DatabaseHelper& db = DatabaseHelper::instance();
    // Closes the file and opens it again, which is also when a missing count table is created, as
    // the last part of this test needs.
    auto restart = [&] {
        db.closeDatabase();
        db.database();
    };

    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(auth.login("zoe", "faux"), UserError);
    restart();
    EXPECT_THROW(auth.login("zoe", "faux"), UserError);
    EXPECT_EQ(waits, QList<int>({ 500 })) << "a restart gave three more free tries";

    // A password typed in the name field by mistake is not kept in the file.
    EXPECT_THROW(auth.login("MonSecret2026", "faux"), UserError);
    // LIKE ignores the case of ASCII letters, so the pattern would find the name as typed or in
    // lower case.
    EXPECT_EQ(db.database().scalar("SELECT COUNT(*) FROM login_failures WHERE name_key LIKE '%onsecret%'").toInt(), 0);

    // Thousands of made-up names keep the table at its size and do not
    // push out the name being guessed.
    db.database().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                       "INSERT INTO login_failures SELECT 'nom' || i, 1, '2026-03-05T14:00:00.000' FROM n");
    waits.clear();
    // Each name fails for the first time and so waits for nothing; recording these failures is
    // what brings the table, now past 1500 rows, back under its limit.
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(auth.login(QString("intrus%1").arg(i), "faux"), UserError);
    EXPECT_LE(db.database().scalar("SELECT COUNT(*) FROM login_failures").toInt(), 1000);
    EXPECT_THROW(auth.login("zoe", "faux"), UserError);
    // This is zoe's fifth failure, so the wait is the second step. A lost row would have given no
    // wait at all, and the three intruders added none.
    EXPECT_EQ(waits, QList<int>({ 1000 }));

    // The right password clears the count, for good.
    EXPECT_NO_THROW(auth.login("zoe", "Secret"));
    restart();
    waits.clear();
    EXPECT_THROW(auth.login("zoe", "faux"), UserError);
    EXPECT_TRUE(waits.isEmpty());

    // A file made before the counts were kept gets them when it opens.
    db.database().exec("DROP TABLE login_failures");
    EXPECT_THROW(auth.login("zoe", "faux"), UserError) << "signing in needs no count table";
    restart();
    // The failure made without a table was not counted: had it been, these four tries would give
    // two waits, 500 and 1000.
    for (int i = 0; i < 4; ++i)
        EXPECT_THROW(auth.login("zoe", "faux"), UserError);
    EXPECT_EQ(waits, QList<int>({ 500 }));
    auth.setPauseForTests({});
}

TEST_F(AuthServiceTest, NamesWithControlOrDirectionCharactersAreRefused)
{
    // Samples of the control characters (below 0x20, 0x7F and 0x80 to 0x9F) and of the invisible
    // marks that set or override text direction.
    const char16_t refused[] = { 0x0000, 0x0009, 0x000A, 0x001F, 0x007F, 0x0085, 0x009F, 0x061C, 0x200E, 0x200F, 0x202A,
        0x202D, 0x202E, 0x2066, 0x2069 };
    for (const char16_t c : refused) {
        SCOPED_TRACE(QString::number(c, 16).toStdString());
        // The character sits in the middle because trimming would take a tab or a line feed off
        // the ends before the check.
        const QString odd = QString("ab") + QChar(c) + "cd";
        EXPECT_EQ(refusal([&] { auth.createAdmin("Zoé", "abcd", odd); }),
            "Caractère non autorisé dans le nom d'utilisateur.");
        EXPECT_EQ(
            refusal([&] { auth.createAdmin(odd, "abcd", "zoe"); }), "Caractère non autorisé dans le nom complet.");
    }
    // Nothing was stored by the refused calls; a created administrator would also have changed the
    // message of every later round.
    EXPECT_TRUE(DatabaseHelper::instance().getAllUsers().isEmpty());

    // Letters of any script, the no-break space and characters beyond the
    // basic plane are names.
    const QString accepted = QString::fromUtf8("Zoé Ñoño ß 李 😀 ~");
    auth.createAdmin(accepted, "abcd", "admin");
    // The call above signed the administrator in, so this one gets as far as the check of the
    // name.
    EXPECT_EQ(refusal([&] { auth.createAgent("Luc", "abcd", QString("luc") + QChar(0x202E)); }),
        "Caractère non autorisé dans le nom d'utilisateur.");
    EXPECT_NO_THROW(auth.createAgent(accepted, "abcd", QString::fromUtf8("lucé")));
    EXPECT_EQ(DatabaseHelper::instance().getAllUsers().size(), 2);
}

TEST_F(AuthServiceTest, CreateAdminRefusals)
{
    // Checks in order: password length only while no administrator exists.
    EXPECT_EQ(refusal([&] { auth.createAdmin("X", "abc", "x"); }), "Mot de passe trop court (min. 4 caractères).");
    // An empty password gets no message of its own; it is just too short.
    EXPECT_EQ(refusal([&] { auth.createAdmin("X", "", "x"); }), "Mot de passe trop court (min. 4 caractères).");
    EXPECT_FALSE(DatabaseHelper::instance().hasAdmin());

    auth.createAdmin("X", "abcd", "x");
    DatabaseHelper::instance().setUserActive(fx.user("x").id.value(), false);
    auth.logout();
    // Even an inactive administrator counts, and that check comes first.
    EXPECT_EQ(refusal([&] { auth.createAdmin("Y", "ab", "y"); }), "Un administrateur existe déjà.");
    EXPECT_FALSE(auth.currentUser().has_value());
}

TEST_F(AuthServiceTest, CreateAdminWithATakenUserNameFailsInTheDatabase)
{
    fx.addUser("bob");
    // " BOB " becomes bob, which is taken. Here the refusal comes from the database and not from a
    // check in the service, so it is a DatabaseError without a message meant for the user. Nobody
    // gets signed in.
    EXPECT_THROW(auth.createAdmin("Bob", "abcd", " BOB "), DatabaseError);
    EXPECT_FALSE(auth.currentUser().has_value());
    EXPECT_FALSE(DatabaseHelper::instance().hasAdmin());
}

TEST_F(AuthServiceTest, CreateAgentRefusalsInOrder)
{
    const QString onlyAdmins = "Seul un administrateur peut créer des agents.";
    // Nobody signed in, then an agent signed in: refused before any other check.
    EXPECT_EQ(refusal([&] { auth.createAgent("A", "1", "a"); }), onlyAdmins);
    auth.createAdmin("Admin", "abcd", "admin");
    auth.createAgent("Luc", "abcd", "luc");
    auth.logout();
    auth.login("luc", "abcd");
    // The password is too short and the name is taken, but the missing right is reported.
    EXPECT_EQ(refusal([&] { auth.createAgent("A", "1", "luc"); }), onlyAdmins);

    auth.login("admin", "abcd");
    // Two rules are broken again: the length is checked before the name.
    EXPECT_EQ(refusal([&] { auth.createAgent("A", "abc", "luc"); }), "Mot de passe trop court (min. 4 caractères).");
    // The name is compared once trimmed and in lower case, so this is luc.
    EXPECT_EQ(refusal([&] { auth.createAgent("A", "abcd", "  LUC "); }), "Nom d'utilisateur déjà utilisé.");
    EXPECT_EQ(DatabaseHelper::instance().getAllUsers().size(), 2);
}

TEST_F(AuthServiceTest, AgentCreatedByAnAdministratorWhoStaysSignedIn)
{
    const AppUser admin = auth.createAdmin("Admin", "abcd", "admin");
    // Four UTF-16 units: the musical symbol counts as two.
    const AppUser agent = auth.createAgent(" Luc Öz ", QString::fromUtf8("ab\xF0\x9D\x84\x9E"), " Luc ");
    EXPECT_EQ(agent, fx.user("luc"));
    EXPECT_EQ(agent.fullName, "LUC ÖZ");
    EXPECT_EQ(agent.role, UserRole::agent);
    EXPECT_TRUE(agent.active);
    // Unlike creating the first administrator, creating an agent does not change who is signed in.
    EXPECT_EQ(auth.currentUser(), admin);

    auth.logout();
    EXPECT_FALSE(auth.isAdmin());
    EXPECT_EQ(auth.login("LUC", QString::fromUtf8("ab\xF0\x9D\x84\x9E")).id, agent.id);
    EXPECT_FALSE(auth.isAdmin());
}

TEST_F(AuthServiceTest, EveryoneChangesTheirOwnPasswordRefusalsInOrder)
{
    auth.createAdmin("Admin", "abcd", "admin");
    auth.createAgent("Luc", "abcd", "luc");
    auth.logout();
    EXPECT_EQ(refusal([&] { auth.changePassword("abcd", "neuf1", "neuf1"); }), "Session expirée. Reconnectez-vous.");

    auth.login("luc", "abcd");
    const QString before = databaseSnapshot();
    struct Case {
        const char* oldPassword;
        const char* newPassword;
        const char* confirmation;
        const char* message;
    };
    // The first case breaks all three rules, and the wrong old password is the one reported.
    const Case cases[] = {
        { "ABCD", "abc", "xyz", "Ancien mot de passe incorrect." },
        { "abcd", "neuf1", "neuf2", "Les deux mots de passe ne correspondent pas." },
        { "abcd", "abc", "abc", "Mot de passe trop court (min. 4 caractères)." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { auth.changePassword(c.oldPassword, c.newPassword, c.confirmation); }), c.message)
            << c.message;
    // A refused change leaves the whole database as it was, not just this user's row.
    EXPECT_EQ(databaseSnapshot(), before);

    const AppUser old = fx.user("luc");
    auth.changePassword("abcd", "nouveau mot", "nouveau mot");
    const AppUser stored = fx.user("luc");
    // A change draws a new salt instead of hashing the new password with the old one.
    EXPECT_NE(stored.salt, old.salt);
    EXPECT_EQ(stored.passwordHash, sha256Hex(stored.salt + "nouveau mot"));
    // The signed-in user held in memory is refreshed too, so it does not keep the old salt and
    // hash.
    EXPECT_EQ(auth.currentUser(), stored);

    auth.logout();
    EXPECT_THROW(auth.login("luc", "abcd"), UserError);
    EXPECT_NO_THROW(auth.login("luc", "nouveau mot"));

    // The administrator too.
    auth.login("admin", "abcd");
    auth.changePassword("abcd", "admin2026", "admin2026");
    auth.logout();
    EXPECT_NO_THROW(auth.login("admin", "admin2026"));
}

TEST_F(AuthServiceTest, AnAdministratorResetsAnAgentWhoMustChangeItAtTheNextSignIn)
{
    const AppUser admin = auth.createAdmin("Admin", "abcd", "admin");
    const qint64 luc = *auth.createAgent("Luc", "abcd", "luc").id;
    const QString before = databaseSnapshot();
    struct Case {
        const char* name;
        qint64 userId;
        const char* password;
        const char* confirmation;
        const char* message;
    };
    const Case cases[] = {
        { "unknown account", 999, "temp1", "temp1", "Compte introuvable." },
        { "administrator", *admin.id, "temp1", "temp1",
            "Le mot de passe d'un administrateur se change depuis Système (F4 : Mot de passe)." },
        { "different", luc, "temp1", "temp2", "Les deux mots de passe ne correspondent pas." },
        { "short", luc, "tmp", "tmp", "Mot de passe trop court (min. 4 caractères)." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal([&] { auth.resetPassword(c.userId, c.password, c.confirmation); }), c.message) << c.name;
    EXPECT_EQ(databaseSnapshot(), before);

    auth.resetPassword(luc, "temp1", "temp1");
    EXPECT_EQ(auth.currentUser(), admin) << "the administrator stays signed in";
    // The flag is about whoever is signed in, here the administrator, and not about the agent just
    // reset.
    EXPECT_FALSE(auth.passwordChangeDue());
    const AppUser stored = fx.user("luc");
    EXPECT_EQ(stored.passwordHash, sha256Hex(stored.salt + "temp1"));

    // The agent signs in with it and must change it, also after a restart.
    auth.logout();
    // No call opens the file again: signing in does so, and the due change has to come from what
    // was stored.
    DatabaseHelper::instance().closeDatabase();
    auth.login("luc", "temp1");
    EXPECT_TRUE(auth.passwordChangeDue());
    auth.logout();
    EXPECT_FALSE(auth.passwordChangeDue());
    // Signing in does not settle the change: it is still due the second time, until the password
    // is really changed.
    auth.login("luc", "temp1");
    auth.changePassword("temp1", "mien", "mien");
    EXPECT_FALSE(auth.passwordChangeDue());
    auth.logout();
    auth.login("luc", "mien");
    // A new sign-in reads the stored state again, so the due change is gone from the file as well.
    EXPECT_FALSE(auth.passwordChangeDue());

    // Only an administrator resets, and only a signed-in one.
    EXPECT_EQ(refusal([&] { auth.resetPassword(luc, "temp1", "temp1"); }),
        "Seul un administrateur peut changer le mot de passe d'un agent.");
    // The agent was refused even for its own account; with nobody signed in the message is the
    // same.
    auth.logout();
    EXPECT_EQ(refusal([&] { auth.resetPassword(luc, "temp1", "temp1"); }),
        "Seul un administrateur peut changer le mot de passe d'un agent.");
}

TEST_F(AuthServiceTest, AFileWithoutTheTableOfDueChangesSignsInAndGetsItBackOnAReset)
{
    auth.createAdmin("Admin", "abcd", "admin");
    const qint64 luc = *auth.createAgent("Luc", "abcd", "luc").id;
    Connection& db = DatabaseHelper::instance().database();
    // Stands for a file made before due changes were recorded.
    db.exec("DROP TABLE password_changes_due");
    auth.logout();
    EXPECT_NO_THROW(auth.login("luc", "abcd"));
    EXPECT_FALSE(auth.passwordChangeDue());
    auth.login("admin", "abcd");
    // The file is not reopened in between, so the reset itself has to create the table before it
    // can note the due change.
    auth.resetPassword(luc, "temp1", "temp1");
    auth.logout();
    auth.login("luc", "temp1");
    EXPECT_TRUE(auth.passwordChangeDue());
}

}
