#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Where the program keeps its data: the local file (the default) or the
// shop's PostgreSQL server. The server's settings are kept in the
// preferences, its password in the secret store (never in the preference
// file). The connection text built from them carries the password and is
// only handed to the database layer: what is shown to people is describe().
class StoreSettings {
public:
    StoreSettings() = delete;

    struct ServerSettings {
        QString host;
        int port = 5432;
        QString database;
        QString user;
        QString password;
        QString sslMode = QStringLiteral("prefer");

        // The libpq connection string, each value quoted ('...' with quotes
        // and backslashes escaped); an empty user or password is left out.
        QString toConnectionText() const;
        // "host:port/base (utilisateur user)", never the password.
        QString description() const;
        // Throws UserError with the French reason: empty host or base, port
        // out of 1..65535, an unknown SSL mode.
        void validate() const;
        bool operator==(const ServerSettings&) const = default;
    };

    // The SSL modes the connection screen offers, in order; "disable" is
    // also read from the preferences.
    static const QStringList& sslModes();

    // The saved server, or none when the local file is chosen.
    static std::optional<ServerSettings> load();
    // Chooses that server for the next starts (validated first).
    static void save(const ServerSettings& server);
    // Back to the local file: the server's settings and password removed.
    static void clear();

    // The store to open at start-up, as a connection text ("" for the local
    // file): the environment variable TAVLO_DATABASE_URL, then the
    // command line's --database, then the saved server.
    static QString startupConnection(const QString& commandLineUrl);
    static inline const char* environmentVariable = "TAVLO_DATABASE_URL";

    // A connection text (key=value string or URI) read by libpq's own
    // parser; none when libpq cannot read it.
    static std::optional<ServerSettings> fromConnectionText(const QString& text);
    // Whether a connection text carries a password (also when unreadable:
    // it might).
    static bool carriesPassword(const QString& text);
    // describe() of a connection text; a general phrase when unreadable.
    static QString describeConnection(const QString& text);

    // Preference and secret keys.
    static inline const QString keyKind = QStringLiteral("tavlo_store_kind");
    static inline const QString keyHost = QStringLiteral("tavlo_store_host");
    static inline const QString keyPort = QStringLiteral("tavlo_store_port");
    static inline const QString keyDatabase = QStringLiteral("tavlo_store_database");
    static inline const QString keyUser = QStringLiteral("tavlo_store_user");
    static inline const QString keySslMode = QStringLiteral("tavlo_store_ssl_mode");
    static inline const QString keyPassword = QStringLiteral("tavlo_store_password");
};
