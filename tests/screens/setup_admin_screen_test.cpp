/*
 * Covers the creation of the first administrator on a database without users. Filling the four
 * fields submits the form. A refusal leaves the screen, its fields and the empty user table as
 * they were; a success stores the user, signs them in and moves on to the main menu. The last test
 * covers the length limit of the user name and the question asked before quitting.
 */
#include <gtest/gtest.h>

#include "components/dos_form.h"
#include "support/screen_host.h"
#include "screens/auth/setup_admin_screen.h"
#include "screens/main_menu_screen.h"

namespace {

using Kind = DosDialog::Kind;

const QString kUser = QStringLiteral("IDENTIFIANT");

TEST(SetupAdminScreen, RefusalsComeInOrderAndWriteNothing)
{
    struct Case {
        const char* name;
        QString password;
        QString confirm;
        QString message;
    };
    const Case cases[] = {
        // The mismatch is reported first, even for a too-short password.
        { "mismatch", QStringLiteral("abc"), QStringLiteral("abd"),
            QStringLiteral("Les mots de passe ne correspondent pas.") },
        { "too short", QStringLiteral("abc"), QStringLiteral("abc"),
            QStringLiteral("Exception: Mot de passe trop court (min. 4 caractères).") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own host and database, so the message count starts from zero and the
        // user table is empty.
        ScreenHost host(HostBase::None);
        host.database(false);
        auto* setup = host.start(new SetupAdminScreen);

        host.fill({ QStringLiteral("chef"), QStringLiteral("Anne Roux"), c.password, c.confirm });

        ASSERT_EQ(host.spy.count(), 1);
        EXPECT_EQ(host.spy.last().kind, Kind::Error);
        EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
        EXPECT_EQ(host.spy.last().message, c.message);
        EXPECT_EQ(host.top(), setup);
        EXPECT_EQ(setup->form()->value(kUser), QStringLiteral("chef"));
        EXPECT_TRUE(host.fx->db.getAllUsers().isEmpty());
        EXPECT_FALSE(AuthService::instance().currentUser().has_value());
    }
}

TEST(SetupAdminScreen, CreatesTheAdministratorSignsItInAndOpensTheMainMenu)
{
    ScreenHost host(HostBase::None);
    host.database(false);
    host.start(new SetupAdminScreen);

    // The name is typed with spaces and a capital on purpose: it is stored trimmed and in lower
    // case, as "chef", while the full name is greeted in capitals.
    host.fill(
        { QStringLiteral(" Chef "), QStringLiteral("Anne Roux"), QStringLiteral("pass"), QStringLiteral("pass") });

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Administrateur créé"));
    EXPECT_EQ(
        host.spy.last().message, QStringLiteral("Compte administrateur créé avec succès.\nBienvenue, ANNE ROUX."));
    EXPECT_EQ(host.beeps, 1);
    auto* menu = host.topAs<MainMenuScreen>();
    ASSERT_NE(menu, nullptr);
    // A depth of 1 means the main menu took the place of the setup screen, so Escape cannot lead
    // back to it.
    EXPECT_EQ(host.nav()->depth(), 1);
    EXPECT_TRUE(AuthService::instance().isAdmin());
    const auto users = host.fx->db.getAllUsers();
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0].username, QStringLiteral("chef"));

    // The dashboard of a fresh base.
    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("0"));
    // A new database has no products but already holds one warehouse.
    EXPECT_EQ(menu->figureText(QStringLiteral("warehouses_count")), QStringLiteral("1"));
}

TEST(SetupAdminScreen, TheUserNameStopsAtThirtyCharactersAndEscapeAsksToQuit)
{
    ScreenHost host(HostBase::None);
    host.database(false);
    auto* setup = host.start(new SetupAdminScreen);
    // Of 35 characters typed, the field keeps 30.
    host.type(QString(35, QLatin1Char('x')));
    EXPECT_EQ(setup->form()->value(kUser).size(), 30);

    // The prepared answer serves one question only. The second Escape gets the spy's default
    // answer, which lets the program quit.
    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Voulez-vous vraiment quitter le logiciel ?"));
    EXPECT_EQ(host.quits, 0);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.quits, 1);
}

} // namespace
