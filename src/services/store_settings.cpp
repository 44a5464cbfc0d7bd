/*
 * Turns server settings into a libpq connection text and back, and keeps them between runs: the
 * preferences hold everything but the password, which goes to the secret store. The kind
 * preference is the switch: load returns nothing unless it reads "server", save writes it last and
 * clear removes it first. At start-up the environment wins over the command line, which wins over
 * the saved server. Texts are read through libpq's parser, and the password check and the
 * description both build on that result.
 */
#include "services/store_settings.h"

#include <QHash>
#include <libpq-fe.h>

#include "platform/errors.h"
#include "platform/preferences.h"
#include "platform/secret_store.h"

namespace {

const QString kServer = QStringLiteral("server");

// One value of a libpq connection string: always quoted, so that spaces,
// quotes, backslashes and "=" in it stay part of the value.
QString quotedValue(const QString& value)
{
    QString escaped = value;
    // Backslashes are doubled before quotes are escaped; in the other order the backslash added
    // before a quote would itself be doubled and the quote would end the value. For example, a'b\c
    // becomes 'a\'b\\c'.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// The values libpq reads from a connection text, by keyword; none when it
// cannot read it.
std::optional<QHash<QString, QString>> parsed(const QString& text)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.toUtf8().constData(), &error);
    if (error)
        PQfreemem(error); // libpq's English text, with the input in it: never shown
    if (!options)
        return std::nullopt;
    QHash<QString, QString> values;
    // The array ends at an entry with a null keyword. An option the text does not set has a null
    // val and stays out of the hash, so callers read it as an empty string.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (o->val)
            values.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    }
    // Frees the whole array; the hash holds its own QString copies by now.
    PQconninfoFree(options);
    return values;
}

} // namespace

QString StoreSettings::ServerSettings::toConnectionText() const
{
    QStringList parts;
    parts << QStringLiteral("host=") + quotedValue(host);
    parts << QStringLiteral("port=") + quotedValue(QString::number(port));
    parts << QStringLiteral("dbname=") + quotedValue(database);
    if (!user.isEmpty())
        parts << QStringLiteral("user=") + quotedValue(user);
    if (!password.isEmpty())
        parts << QStringLiteral("password=") + quotedValue(password);
    parts << QStringLiteral("sslmode=") + quotedValue(sslMode.isEmpty() ? QStringLiteral("prefer") : sslMode);
    return parts.join(QLatin1Char(' '));
}

QString StoreSettings::ServerSettings::description() const
{
    // A parsed text may name no host, which validate would refuse, so the description shows
    // localhost: "localhost:5432/shop".
    QString text = (host.isEmpty() ? QStringLiteral("localhost") : host) + QLatin1Char(':') + QString::number(port)
        + QLatin1Char('/') + database;
    if (!user.isEmpty())
        text += QStringLiteral(" (utilisateur ") + user + QLatin1Char(')');
    return text;
}

void StoreSettings::ServerSettings::validate() const
{
    if (host.trimmed().isEmpty())
        throw UserError(QStringLiteral("L'adresse du serveur (HÔTE) est obligatoire."));
    if (port < 1 || port > 65535)
        throw UserError(QStringLiteral("Le port doit être compris entre 1 et 65535."));
    if (database.trimmed().isEmpty())
        throw UserError(QStringLiteral("Le nom de la base (BASE) est obligatoire."));
    // "disable" is accepted here though sslModes does not list it, so a setting that already uses
    // it can still be saved.
    if (!sslModes().contains(sslMode) && sslMode != QLatin1String("disable"))
        throw UserError(QStringLiteral("Mode SSL inconnu : choisissez prefer, require ou verify-full."));
}

const QStringList& StoreSettings::sslModes()
{
    static const QStringList modes { QStringLiteral("prefer"), QStringLiteral("require"),
        QStringLiteral("verify-full") };
    return modes;
}

std::optional<StoreSettings::ServerSettings> StoreSettings::load()
{
    if (Preferences::value(keyKind) != kServer)
        return std::nullopt;
    ServerSettings server;
    server.host = Preferences::value(keyHost);
    bool ok = false;
    const int port = Preferences::value(keyPort).toInt(&ok);
    // A missing or non-numeric port leaves the default 5432 in place.
    if (ok)
        server.port = port;
    server.database = Preferences::value(keyDatabase);
    server.user = Preferences::value(keyUser);
    const QString mode = Preferences::value(keySslMode);
    if (!mode.isEmpty())
        server.sslMode = mode;
    server.password = SecretStore::instance().read(keyPassword);
    return server;
}

void StoreSettings::save(const ServerSettings& server)
{
    // Throws before anything is written, so refused settings leave the saved ones untouched.
    server.validate();
    // The password first: when the secret store refuses it, the preferences
    // still name the store that was in use.
    if (server.password.isEmpty())
        SecretStore::instance().remove(keyPassword);
    else
        SecretStore::instance().write(keyPassword, server.password);
    Preferences::setValue(keyHost, server.host.trimmed());
    Preferences::setValue(keyPort, QString::number(server.port));
    Preferences::setValue(keyDatabase, server.database.trimmed());
    Preferences::setValue(keyUser, server.user.trimmed());
    Preferences::setValue(keySslMode, server.sslMode);
    // Written last: coming from the local file, load ignores the new settings until this line.
    Preferences::setValue(keyKind, kServer);
}

void StoreSettings::clear()
{
    // Once this key is gone load returns nothing, whatever the removals below have left.
    Preferences::remove(keyKind);
    for (const QString& key : { keyHost, keyPort, keyDatabase, keyUser, keySslMode })
        Preferences::remove(key);
    SecretStore::instance().remove(keyPassword);
}

QString StoreSettings::startupConnection(const QString& commandLineUrl)
{
    // A variable holding only spaces counts as unset. A text taken from here or the command line
    // is returned trimmed but not parsed or validated.
    const QString environment = qEnvironmentVariable(environmentVariable).trimmed();
    if (!environment.isEmpty())
        return environment;
    if (!commandLineUrl.trimmed().isEmpty())
        return commandLineUrl.trimmed();
    if (const auto server = load())
        return server->toConnectionText();
    return QString();
}

std::optional<StoreSettings::ServerSettings> StoreSettings::fromConnectionText(const QString& text)
{
    const auto values = parsed(text);
    if (!values)
        return std::nullopt;
    ServerSettings server;
    server.host = values->value(QStringLiteral("host"));
    // A text may give the server's address as hostaddr alone.
    if (server.host.isEmpty())
        server.host = values->value(QStringLiteral("hostaddr"));
    bool ok = false;
    const int port = values->value(QStringLiteral("port")).toInt(&ok);
    if (ok)
        server.port = port;
    server.user = values->value(QStringLiteral("user"));
    server.database = values->value(QStringLiteral("dbname"));
    // "user=shop" alone therefore gives the database "shop".
    if (server.database.isEmpty())
        server.database = server.user; // libpq's own default
    server.password = values->value(QStringLiteral("password"));
    const QString mode = values->value(QStringLiteral("sslmode"));
    if (!mode.isEmpty())
        server.sslMode = mode;
    return server;
}

bool StoreSettings::carriesPassword(const QString& text)
{
    const auto server = fromConnectionText(text);
    return !server || !server->password.isEmpty();
}

QString StoreSettings::describeConnection(const QString& text)
{
    const auto server = fromConnectionText(text);
    // The fixed phrase stands in for the unreadable text, which could hold a password.
    if (!server)
        return QStringLiteral("serveur PostgreSQL");
    return server->description();
}
