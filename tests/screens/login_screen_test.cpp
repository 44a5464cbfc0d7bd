/*
 * Checks signing in, refusal and quitting on the login screen by typing into its form. Tests that
 * need accounts call prepareAccounts first, which leaves nobody signed in. They then start the
 * screen, send keys and look at the dialogs, the top screen, the quit requests and the current
 * user of AuthService.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include "components/dos_form.h"
#include "components/dos_message_strip.h"
#include "support/screen_host.h"
#include "screens/auth/login_screen.h"
#include "screens/main_menu_screen.h"
#include "support/service_fixture.h"

namespace {

using Kind = DosDialog::Kind;

// The fixture's accounts with the password "secret", nobody signed in.
void prepareAccounts(ScreenHost& host)
{
    host.database();
    signInAs(QStringLiteral("agent"));
    signInAs(QStringLiteral("admin"));
    // The sign-ins above leave a session behind; it is closed so that the login screen starts with
    // no current user.
    AuthService::instance().logout();
}

TEST(LoginScreen, ARefusedLoginShowsTheExceptionAndKeepsWhatWasTyped)
{
    ScreenHost host(HostBase::None);
    prepareAccounts(host);
    auto* login = host.start(new LoginScreen);

    // fill presses Enter after each value, and the Enter after the password submits.
    host.fill({ QStringLiteral("agent"), QStringLiteral("SECRET") }); // case matters in a password

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Connexion"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Identifiants incorrects."));
    EXPECT_EQ(host.top(), login);
    EXPECT_EQ(login->form()->value(QStringLiteral("IDENTIFIANT")), QStringLiteral("agent"));
    EXPECT_FALSE(AuthService::instance().currentUser().has_value());
}

TEST(LoginScreen, AnAgentIsWelcomedThenTheMainMenuReplacesTheLogin)
{
    ScreenHost host(HostBase::None);
    prepareAccounts(host);
    host.start(new LoginScreen);

    // Surrounding blanks and capitals in the user name are forgiven.
    host.fill({ QStringLiteral("  AGENT "), QStringLiteral("secret") });

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Info);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Connexion"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Bienvenue AGENT UN (AGENT)"));
    EXPECT_NE(host.topAs<MainMenuScreen>(), nullptr);
    // A depth of 1 shows that the login is no longer under the menu.
    EXPECT_EQ(host.nav()->depth(), 1);
}

TEST(LoginScreen, AnEmptyPasswordIsReportedByTheFormWithoutTryingToSignIn)
{
    ScreenHost host(HostBase::None);
    prepareAccounts(host);
    auto* login = host.start(new LoginScreen);

    host.type(QStringLiteral("agent"));
    // F10 submits with the password still empty; the form stops it, so the notice appears in the
    // strip and no dialog opens.
    host.press(Qt::Key_F10);

    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(host.top(), login);
    auto* strip = DosMessageStrip::current(login);
    // Stops here when no strip is shown, since the next line reads through the pointer.
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->text(), QStringLiteral("Champ obligatoire: MOT DE PASSE"));
}

TEST(LoginScreen, EscapeQuitsOnlyWhenConfirmed)
{
    ScreenHost host(HostBase::None);
    prepareAccounts(host);
    auto* login = host.start(new LoginScreen);

    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_Escape);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Confirm);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Quitter TAVLO"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Voulez-vous vraiment quitter le logiciel ?"));
    EXPECT_EQ(host.quits, 0);
    EXPECT_EQ(host.top(), login);

    // No answer is queued this time, and the spy's own reply counts as a yes, so the quit request
    // is recorded.
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.quits, 1);
}

TEST(LoginScreen, TheUserNameHasNoLengthLimit)
{
    ScreenHost host(HostBase::None);
    // No accounts are needed, because the name is typed but not submitted.
    auto* login = host.start(new LoginScreen);
    const QString longName(45, QLatin1Char('a'));
    host.type(longName);
    EXPECT_EQ(login->form()->value(QStringLiteral("IDENTIFIANT")), longName);
}

} // namespace
