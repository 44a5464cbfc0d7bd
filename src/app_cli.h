#pragma once

#include <QString>
#include <QStringList>

// The command line of the program: --help and --version are answered, and a
// bad option refused, before any window, display connection or file exists.
// Everything else starts the program as usual.
class AppCli {
public:
    enum class Action { Run, Help, Version, Error };

    struct Request {
        Action action = Action::Run;
        // The one-line French refusal when action is Error.
        QString error;
        // The server named by --database (a libpq URL or connection string
        // without password), or "".
        QString databaseUrl;
    };

    // Reads the arguments (program name first, as in argv). Qt's own
    // options (-platform, -style, -session, ...) are left for the toolkit.
    static Request parse(const QStringList& arguments);

    // "TAVLO 2.0.0", then the SQLite and Qt versions, one per line.
    static QString versionText();
    // Usage, options, where the data lives and the environment variables read.
    static QString helpText();
    // The folder that holds tavlo.db (nothing is created to find it).
    static QString dataFolder();

    // Answers --help or --version on standard output (exit code 0) or a bad
    // option on standard error (exit code 2). Returns -1 when the program
    // should start; `request` then holds what the command line asked for.
    static int handle(int argc, char** argv, Request* request = nullptr);
};
