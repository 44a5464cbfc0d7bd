/*
 * Turns the command line into a Request and answers at the terminal whatever does not need the
 * window. handle() decodes argv, hands the list to parse(), and then either returns -1 for a
 * normal run or prints a text and returns an exit code. parse() itself prints nothing: an error
 * travels as text inside the Request, and handle() writes it out. The options meant for Qt are
 * recognised only so that they are not refused; their values are not checked here.
 */
#include "app_cli.h"

#include "platform/console_output.h"
#include "services/store_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>
#include <sqlite3.h>

#include <cstdio>

#ifndef TAVLO_VERSION
#error "TAVLO_VERSION is given by the build"
#endif

namespace {

const QString programName = QStringLiteral("tavlo");

// Options the toolkit reads itself when the window starts; they pass through.
// Qt accepts them with one dash or two.
const QStringList qtOptionsWithValue = {
    QStringLiteral("platform"),
    QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),
    QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"),
    QStringLiteral("geometry"),
    QStringLiteral("qwindowicon"),
    QStringLiteral("icon"),
    QStringLiteral("qwindowtitle"),
    QStringLiteral("title"),
    QStringLiteral("session"),
    QStringLiteral("display"),
    QStringLiteral("name"),
    QStringLiteral("style"),
    QStringLiteral("stylesheet"),
};
// Matched only without a value: "-sync" passes, while "-sync=1" falls through to the unknown
// option error.
const QStringList qtFlags = {
    QStringLiteral("reverse"),
    QStringLiteral("widgetcount"),
    QStringLiteral("nograb"),
    QStringLiteral("dograb"),
    QStringLiteral("sync"),
};

QString seeHelp()
{
    return QStringLiteral(" (tavlo --help pour l'aide)");
}

// parse() returns this at once, so only the first bad argument is reported.
AppCli::Request refuse(const QString& what)
{
    return { AppCli::Action::Error, programName + QStringLiteral(" : ") + what + seeHelp(), QString() };
}

QString quoted(const QString& text)
{
    return QStringLiteral("« ") + text + QStringLiteral(" »");
}

// The length is that of the UTF-8 bytes, not of the text: an accented letter counts for more than
// one.
void write(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

AppCli::Request AppCli::parse(const QStringList& arguments)
{
    Request request;
    // Argument 0 is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // No return here: the remaining arguments are still checked, so "--help --foo" ends as
            // an error, not as the help.
            request.action = Action::Help;
            continue;
        }
        if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            // Help wins in either order: "-h -v" keeps it here, and "-v -h" overwrites Version
            // above.
            if (request.action != Action::Help)
                request.action = Action::Version;
            continue;
        }
        // Values given as a separate argument are consumed with their option below, so a bare word
        // seen here belongs to none. "--" is refused too: it does not mark the end of the options.
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-") || arg == QLatin1String("--"))
            return refuse(QStringLiteral("argument inattendu ") + quoted(arg));

        // The name loses its dashes, then everything from the first "=": "--platform=offscreen"
        // gives "platform", with equals at 8.
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = name.indexOf(QLatin1Char('='));
        const bool inlineValue = equals >= 0;
        if (inlineValue)
            name.truncate(equals);
        // Unlike Qt's options this one needs both dashes: "-database" ends as an unknown option.
        if (name == QLatin1String("database") && arg.startsWith(QLatin1String("--"))) {
            QString url;
            // equals was counted without the two dashes, hence the 2: in "--database=x" it is 8
            // and the value starts at 2 + 8 + 1 = 11. Any later "=" stays part of the address.
            if (inlineValue)
                url = arg.mid(2 + equals + 1);
            else if (i + 1 < arguments.size())
                url = arguments.at(++i);
            // arg still refers to the option even after ++i moved on to its value, so the message
            // names the option.
            if (url.trimmed().isEmpty())
                return refuse(QStringLiteral("l'option ") + quoted(arg) + QStringLiteral(" attend une valeur"));
            // The command line is visible to every user of the computer
            // (the process list): a password there would be given away. The
            // text itself is never repeated, it may hold one.
            if (!StoreSettings::fromConnectionText(url))
                return refuse(QStringLiteral("adresse de serveur illisible pour l'option --database"));
            if (StoreSettings::carriesPassword(url))
                return { Action::Error,
                    programName
                        + QStringLiteral(" : pas de mot de passe dans --database (il serait visible dans la liste "
                                         "des processus) ; utilisez la variable TAVLO_DATABASE_URL, l'écran de "
                                         "connexion « Base de données » ou un fichier .pgpass"),
                    QString() };
            // When the option is repeated, the last address replaces the earlier ones.
            request.databaseUrl = url.trimmed();
            continue;
        }
        if (qtFlags.contains(name) && !inlineValue)
            continue;
        // A separate value is skipped along with its option; otherwise the "offscreen" of
        // "-platform offscreen" would be refused as a stray word.
        if (qtOptionsWithValue.contains(name)) {
            if (inlineValue)
                continue;
            if (i + 1 < arguments.size()) {
                ++i;
                continue;
            }
            return refuse(QStringLiteral("l'option ") + quoted(arg) + QStringLiteral(" attend une valeur"));
        }
        return refuse(QStringLiteral("option inconnue ") + quoted(arg));
    }
    return request;
}

QString AppCli::versionText()
{
    // The pieces are joined at compile time, so TAVLO_VERSION must be defined as a quoted string.
    QString text = QStringLiteral("TAVLO " TAVLO_VERSION "\n");
    text += QStringLiteral("SQLite ") + QString::fromLatin1(sqlite3_libversion()) + QLatin1Char('\n');
    text += QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
    // qVersion() is the library loaded now, QT_VERSION_STR the one compiled against; the second is
    // shown only when they differ.
    if (QLatin1String(qVersion()) != QLatin1String(QT_VERSION_STR))
        text += QStringLiteral(" (compilé avec Qt " QT_VERSION_STR ")");
    text += QLatin1Char('\n');
    return text;
}

QString AppCli::dataFolder()
{
    // The same place as the database layer's file, without creating it.
    if (QCoreApplication::applicationName() != QLatin1String("TAVLO"))
        QCoreApplication::setApplicationName(QStringLiteral("TAVLO"));
    // This path contains the application name, so the name has to be set before the call.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir::toNativeSeparators(QDir::cleanPath(base + QStringLiteral("/tavlo")));
}

QString AppCli::helpText()
{
    const QString folder = dataFolder();
    QString text;
    text += QStringLiteral("Usage : tavlo [--help | --version | --database URL]\n"
                           "\n"
                           "TAVLO, gestion de stock et d'entrepôts. Sans option, ouvre la fenêtre du\n"
                           "programme en plein écran.\n"
                           "\n"
                           "Options :\n"
                           "  -h, --help      affiche cette aide et quitte\n"
                           "  -v, --version   affiche les versions de TAVLO, de SQLite et de Qt, et quitte\n"
                           "  --database URL  travaille sur ce serveur PostgreSQL au lieu du fichier local,\n"
                           "                  par exemple postgresql://tavlo@192.168.1.20:5432/tavlo\n"
                           "                  (sans mot de passe : voir TAVLO_DATABASE_URL ou ~/.pgpass)\n"
                           "\n"
                           "Données :\n"
                           "  Dossier des données : ");
    text += folder;
    text += QStringLiteral("\n"
                           "  Il contient la base tavlo.db (avec tavlo.db-wal et tavlo.db-shm pendant\n"
                           "  que TAVLO tourne) et, dans assets, les logos de l'entreprise.\n"
                           "  Sauvegarde à la main : quittez TAVLO, puis copiez ce dossier entier.\n"
                           "\n"
                           "Variables d'environnement :\n");
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    text += QStringLiteral("  XDG_DATA_HOME           dossier des données par utilisateur\n"
                           "                          (par défaut ~/.local/share)\n");
#endif
    text += QStringLiteral("  QT_QPA_PLATFORM         plateforme d'affichage de Qt (xcb, wayland,\n"
                           "                          offscreen...)\n"
                           "  TAVLO_OAUTH_AUTH_URL    adresse d'autorisation OAuth (Google par défaut)\n"
                           "  TAVLO_OAUTH_TOKEN_URL   adresse des jetons OAuth (Google par défaut)\n"
                           "  TAVLO_DRIVE_API_URL     adresse de l'API Google Drive (Google par défaut)\n"
                           "  TAVLO_DATABASE_URL      serveur PostgreSQL à utiliser (adresse libpq, mot de\n"
                           "                          passe permis) ; passe avant --database et l'écran\n"
                           "                          « Base de données »\n");
    return text;
}

int AppCli::handle(int argc, char** argv, Request* parsed)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Request request = parse(arguments);
    // Filled before any return, so that the caller also gets the database address on a normal run.
    if (parsed)
        *parsed = request;
    if (request.action == Action::Run)
        return -1;

    // Comes before the first write, and is not reached on a normal run.
    attachParentConsole();
    switch (request.action) {
    case Action::Help:
        write(stdout, helpText());
        return 0;
    case Action::Version:
        write(stdout, versionText());
        return 0;
    // Errors go to stderr with code 2, which keeps them apart from the requested texts on stdout
    // with code 0.
    default:
        write(stderr, request.error + QLatin1Char('\n'));
        return 2;
    }
}
