/*
 * Checks how the store's server settings are saved, loaded, cleared, refused when incomplete, and
 * turned into a libpq connection text and back. shopServer() gives valid settings, which the
 * refusal cases spoil one field at a time. Connection texts are read by libpq's own parser as well
 * as by fromConnectionText(), so a quoting mistake shared by the program's writer and reader still
 * shows.
 */
#include <QFile>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "platform/errors.h"
#include "platform/preferences.h"
#include "services/store_settings.h"
#include "support/memory_secret_store.h"
#include "support/test_support.h"

namespace {

using Server = StoreSettings::ServerSettings;

// The password holds a non-ASCII letter and a quote, which exercises encoding and quoting, and
// port 5433 differs from libpq's usual 5432, so a dropped port shows.
Server shopServer()
{
    return Server { .host = QStringLiteral("192.168.1.20"),
        .port = 5433,
        .database = QStringLiteral("stock"),
        .user = QStringLiteral("caisse"),
        .password = QStringLiteral("s3cret-Ü'x"),
        .sslMode = QStringLiteral("require") };
}

// What libpq itself reads back from a connection text, by keyword.
QMap<QString, QString> readByLibpq(const QString& text)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.toUtf8().constData(), &error);
    const auto release = qScopeGuard([&] {
        PQconninfoFree(options);
        PQfreemem(error);
    });
    EXPECT_NE(options, nullptr) << (error ? error : "");
    QMap<QString, QString> values;
    // The array ends at an entry with a null keyword; after a failed parse it is null and the loop
    // is skipped. Options without a value are left out and later read as empty strings, which
    // suits the case without user and password.
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (o->val)
            values.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    return values;
}

TEST(StoreSettings, SavedServerComesBackWithItsPasswordOnlyInTheSecretStore)
{
    TempDataDir data;
    EXPECT_FALSE(StoreSettings::load()) << "the local file by default";

    StoreSettings::save(shopServer());
    const auto loaded = StoreSettings::load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, shopServer());
    EXPECT_EQ(testSecrets().values.value(StoreSettings::keyPassword), shopServer().password);

    QFile prefs(Preferences::filePath());
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QByteArray stored = prefs.readAll();
    EXPECT_TRUE(stored.contains("192.168.1.20"));
    // Only the plain ASCII start of the password is searched, so an escaped Ü or quote can't hide
    // it. The host check before it shows that the settings did reach this file.
    EXPECT_FALSE(stored.contains("s3cret")) << stored.constData();

    // The start-up opens it, unless the environment names another store.
    EXPECT_EQ(StoreSettings::startupConnection(QString()), shopServer().toConnectionText());
    // A text passed in wins over the saved server, and the environment wins over both.
    EXPECT_EQ(StoreSettings::startupConnection(QStringLiteral("host=cli dbname=x")), QStringLiteral("host=cli dbname=x"));
    qputenv(StoreSettings::environmentVariable, "postgresql://tavlo@env/tavlo");
    const auto unset = qScopeGuard([] { qunsetenv(StoreSettings::environmentVariable); });
    EXPECT_EQ(StoreSettings::startupConnection(QStringLiteral("host=cli dbname=x")),
        QStringLiteral("postgresql://tavlo@env/tavlo"));

    StoreSettings::clear();
    EXPECT_FALSE(StoreSettings::load());
    EXPECT_FALSE(testSecrets().values.contains(StoreSettings::keyPassword));
    // The guard runs only when the test ends; until then the variable would win and hide that no
    // saved server is left.
    qunsetenv(StoreSettings::environmentVariable);
    EXPECT_EQ(StoreSettings::startupConnection(QString()), QString());
}

TEST(StoreSettings, OddValuesReachLibpqUnchanged)
{
    // The second password tries to leave its quotes: unless its quotes and backslashes are
    // escaped, the value ends early and host=evil is read as a setting of its own. Cases that omit
    // port or sslMode compare the defaults.
    const QList<Server> cases {
        shopServer(),
        Server { .host = QStringLiteral("/tmp/pg sock"),
            .database = QStringLiteral("base d'essai"),
            .user = QStringLiteral("o'brien"),
            .password = QStringLiteral(R"(a\'b c=d\\ ' host=evil)") },
        Server { .host = QStringLiteral("h"), .port = 5432, .database = QStringLiteral("d"), .user = {}, .password = {} },
    };
    for (const Server& server : cases) {
        SCOPED_TRACE(server.password.toStdString());
        const QMap<QString, QString> read = readByLibpq(server.toConnectionText());
        EXPECT_EQ(read.value("host"), server.host);
        EXPECT_EQ(read.value("port"), QString::number(server.port));
        EXPECT_EQ(read.value("dbname"), server.database);
        EXPECT_EQ(read.value("user"), server.user);
        EXPECT_EQ(read.value("password"), server.password);
        EXPECT_EQ(read.value("sslmode"), server.sslMode);
        EXPECT_EQ(StoreSettings::fromConnectionText(server.toConnectionText()), server);
        // Every string contains the empty one, so the case without a password would fail this
        // check.
        if (!server.password.isEmpty()) {
            EXPECT_FALSE(server.description().contains(server.password));
        }
    }
}

TEST(StoreSettings, RefusesIncompleteSettingsAndKeepsThePreviousOnes)
{
    TempDataDir data;
    StoreSettings::save(shopServer());
    struct Case {
        Server server;
        const char* message;
    };
    Server noHost = shopServer();
    noHost.host = QStringLiteral("  ");
    Server noBase = shopServer();
    noBase.database.clear();
    Server portZero = shopServer();
    portZero.port = 0;
    Server portHigh = shopServer();
    portHigh.port = 65536;
    Server badMode = shopServer();
    badMode.sslMode = QStringLiteral("allow' host='x");
    const QList<Case> cases {
        { noHost, "L'adresse du serveur (HÔTE) est obligatoire." },
        { noBase, "Le nom de la base (BASE) est obligatoire." },
        { portZero, "Le port doit être compris entre 1 et 65535." },
        { portHigh, "Le port doit être compris entre 1 et 65535." },
        { badMode, "Mode SSL inconnu : choisissez prefer, require ou verify-full." },
    };
    for (const Case& c : cases) {
        // An accepted save records a failure and the loop goes on; an exception of another type
        // isn't caught here and fails the test.
        try {
            StoreSettings::save(c.server);
            ADD_FAILURE() << c.message;
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
    // A refused save that had already stored some of its fields would show here.
    EXPECT_EQ(StoreSettings::load(), shopServer());
}

TEST(StoreSettings, ConnectionTextsWithAPasswordAreRecognised)
{
    const QList<std::pair<const char*, bool>> cases {
        { "postgresql://tavlo@127.0.0.1:5432/tavlo", false },
        { "postgresql://tavlo:pw@127.0.0.1/tavlo", true },
        { "postgresql://tavlo@h/tavlo?password=pw", true },
        { "host=h dbname=tavlo user=tavlo", false },
        { "host=h password='x y'", true },
        { "host='unterminated", true }, // unreadable: it might hold one
    };
    for (const auto& [text, password] : cases)
        EXPECT_EQ(StoreSettings::carriesPassword(QString::fromUtf8(text)), password) << text;
    EXPECT_EQ(StoreSettings::describeConnection(QStringLiteral("postgresql://tavlo:pw@10.0.0.5:5433/stock")),
        QStringLiteral("10.0.0.5:5433/stock (utilisateur tavlo)"));
}

} // namespace
