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

} // namespace
