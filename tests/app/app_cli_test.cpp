#include <gtest/gtest.h>

#include "app_cli.h"

namespace {

struct CliCase {
    QStringList args;
    AppCli::Action action;
    const char* error; // start of the refusal, or nullptr
};

TEST(AppCli, ParsesOptionsAndLeavesQtOwnToTheToolkit)
{
    const std::vector<CliCase> cases = {
        { {}, AppCli::Action::Run, nullptr },
        { { "--help" }, AppCli::Action::Help, nullptr },
        { { "-h" }, AppCli::Action::Help, nullptr },
        { { "--version" }, AppCli::Action::Version, nullptr },
        { { "-v" }, AppCli::Action::Version, nullptr },
        { { "--version", "--help" }, AppCli::Action::Help, nullptr },
        { { "--help", "--version" }, AppCli::Action::Help, nullptr },
        // Qt's own options, with their value in the next argument or after "=".
        { { "-platform", "offscreen" }, AppCli::Action::Run, nullptr },
        { { "--style", "fusion", "-reverse" }, AppCli::Action::Run, nullptr },
        { { "-style=fusion" }, AppCli::Action::Run, nullptr },
        { { "-session", "1234abcd" }, AppCli::Action::Run, nullptr },
        { { "-platform", "offscreen", "--version" }, AppCli::Action::Version, nullptr },
        // A value taken by a Qt option is not read as an option of ours.
        { { "-qwindowtitle", "--help" }, AppCli::Action::Run, nullptr },
        // Refusals.
        { { "--bogus" }, AppCli::Action::Error, "tavlo : option inconnue « --bogus »" },
        { { "--help", "-z" }, AppCli::Action::Error, "tavlo : option inconnue « -z »" },
        { { "-reverse=1" }, AppCli::Action::Error, "tavlo : option inconnue « -reverse=1 »" },
        { { "stock.db" }, AppCli::Action::Error, "tavlo : argument inattendu « stock.db »" },
        { { "-" }, AppCli::Action::Error, "tavlo : argument inattendu « - »" },
        { { "-style" }, AppCli::Action::Error, "tavlo : l'option « -style » attend une valeur" },
    };
    for (const CliCase& c : cases) {
        const QStringList argv = QStringList { "/usr/bin/tavlo" } + c.args;
        const AppCli::Request request = AppCli::parse(argv);
        const QString label = c.args.join(' ');
        EXPECT_EQ(request.action, c.action) << label.toStdString();
        if (c.error) {
            EXPECT_TRUE(request.error.startsWith(QString::fromUtf8(c.error)))
                << label.toStdString() << " -> " << request.error.toStdString();
            EXPECT_FALSE(request.error.contains('\n')) << label.toStdString();
        } else {
            EXPECT_TRUE(request.error.isEmpty()) << label.toStdString();
        }
    }
}

TEST(AppCli, DatabaseOptionTakesAServerWithoutPassword)
{
    struct Case {
        QStringList args;
        QString url; // taken, or "" when refused
    };
    const QList<Case> cases {
        { { "--database", "postgresql://tavlo@127.0.0.1:5432/tavlo" }, "postgresql://tavlo@127.0.0.1:5432/tavlo" },
        { { "--database=host=srv dbname=tavlo user=tavlo" }, "host=srv dbname=tavlo user=tavlo" },
        { { "--database", "postgresql://tavlo:Secret42@127.0.0.1/tavlo" }, "" },
        { { "--database", "postgresql://tavlo@127.0.0.1/tavlo?password=Secret42" }, "" },
        { { "--database=host=srv password=Secret42" }, "" },
    };
    for (const Case& c : cases) {
        const QString label = c.args.join(' ');
        const AppCli::Request request = AppCli::parse(QStringList { "tavlo" } + c.args);
        if (!c.url.isEmpty()) {
            EXPECT_EQ(request.action, AppCli::Action::Run) << label.toStdString();
            EXPECT_EQ(request.databaseUrl, c.url) << label.toStdString();
            continue;
        }
        EXPECT_EQ(request.action, AppCli::Action::Error) << label.toStdString();
        // The refusal points to the safe ways and never repeats the secret.
        EXPECT_TRUE(request.error.contains("TAVLO_DATABASE_URL")) << request.error.toStdString();
        EXPECT_TRUE(request.error.contains(".pgpass")) << request.error.toStdString();
        EXPECT_FALSE(request.error.contains("Secret42")) << request.error.toStdString();
        EXPECT_TRUE(request.databaseUrl.isEmpty());
    }
    EXPECT_TRUE(AppCli::parse({ "tavlo", "--database" }).error.startsWith("tavlo : l'option « --database » attend une valeur"));
    const QString unreadable = AppCli::parse({ "tavlo", "--database", "host='Secret42" }).error;
    EXPECT_TRUE(unreadable.startsWith("tavlo : adresse de serveur illisible")) << unreadable.toStdString();
    EXPECT_FALSE(unreadable.contains("Secret42"));
    EXPECT_TRUE(AppCli::helpText().contains("--database URL"));
    EXPECT_TRUE(AppCli::helpText().contains("TAVLO_DATABASE_URL"));
}

} // namespace
