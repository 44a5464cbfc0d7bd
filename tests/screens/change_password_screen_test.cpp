/*
 * Types password changes into the screens as keystrokes, then checks the outcome by logging in
 * through AuthService. One test follows an agent who changes the password by choice, after some
 * refusals; the other follows a reset by an administrator, which forces a change at the next
 * sign-in. ScreenHost carries the screens and its spy records the dialogs, so the steps read the
 * last dialog and the top screen. The signed-in user lives in the AuthService singleton, so the
 * tests log out before they probe a password or start the sign-in screen.
 */
#include <gtest/gtest.h>

#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "components/dos_status_bar.h"
#include "support/screen_host.h"
#include "screens/agents/agent_password_screen.h"
#include "screens/agents/agents_screen.h"
#include "screens/auth/change_password_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/settings/settings_screen.h"
#include "support/service_fixture.h"

namespace {

using Kind = DosDialog::Kind;
using Answer = DosDialog::Answer;

// Tries a real login and undoes it at once, so nobody stays signed in after a success. A refusal
// arrives as UserError and becomes false; another kind of exception goes through and fails the
// test.
bool signsIn(const QString& user, const QString& password)
{
    try {
        AuthService::instance().login(user, password);
    } catch (const UserError&) {
        return false;
    }
    AuthService::instance().logout();
    return true;
}

// The fixture's accounts have the password "secret".
TEST(ChangePasswordScreen, AnAgentChangesTheirPasswordFromTheSystemScreen)
{
    ScreenHost host(HostBase::None);
    host.database();
    signInAs(QStringLiteral("agent"));
    host.start(new MainMenuScreen);
    host.press(Qt::Key_Y, Qt::AltModifier);
    auto* system = host.topAs<SettingsScreen>();
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->frame()->statusBar()->lines().value(1),
        QStringLiteral("F3: Sauvegarde | F4: Mot de passe | ECHAP: Retour au menu"));

    host.press(Qt::Key_F4);
    ASSERT_NE(host.topAs<ChangePasswordScreen>(), nullptr);
    EXPECT_FALSE(host.topAs<ChangePasswordScreen>()->forced());

    struct Case {
        QStringList typed;
        QString message;
    };
    // Typed in field order: old password, new one, new one again. A row breaks one rule only:
    // "abc" is repeated correctly after the right old password, but its 3 characters are under the
    // minimum of 4.
    const QList<Case> cases = {
        { { "faux", "nouveau1", "nouveau1" }, "Exception: Ancien mot de passe incorrect." },
        { { "secret", "nouveau1", "nouveau2" }, "Exception: Les deux mots de passe ne correspondent pas." },
        { { "secret", "abc", "abc" }, "Exception: Mot de passe trop court (min. 4 caractères)." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // A refusal leaves the screen open with its fields filled, so both the form and the spy
        // are emptied; the count of 1 below then belongs to this case alone.
        host.topAs<ChangePasswordScreen>()->form()->clear();
        host.spy.clear();
        host.fill(c.typed);
        ASSERT_EQ(host.spy.count(), 1);
        EXPECT_EQ(host.spy.last().kind, Kind::Error);
        EXPECT_EQ(host.spy.last().message, c.message);
        ASSERT_NE(host.topAs<ChangePasswordScreen>(), nullptr);
    }

    // Escape goes back without a change; the second try succeeds.
    host.press(Qt::Key_Escape);
    // Compares pointers: the same system screen must come back, not a new one.
    EXPECT_EQ(host.top(), system);
    host.press(Qt::Key_F4);
    host.spy.clear();
    host.fill({ "secret", "nouveau1", "nouveau1" });
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Mot de passe modifié."));
    EXPECT_EQ(host.top(), system);

    AuthService::instance().logout();
    EXPECT_FALSE(signsIn("agent", "secret"));
    EXPECT_TRUE(signsIn("agent", "nouveau1"));
}

TEST(ChangePasswordScreen, AResetPasswordMustBeChangedAtTheNextSignInOrTheAgentSignsOut)
{
    ScreenHost host(HostBase::None);
    host.database();
    signInAs(QStringLiteral("admin"));
    auto* agents = host.open(new AgentsScreen);

    // The administrator's own row: changed from the menu, not here.
    host.press(Qt::Key_Down);
    host.press(Qt::Key_F4);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Info);
    EXPECT_EQ(host.top(), agents);

    host.press(Qt::Key_Down); // AGENT UN
    host.press(Qt::Key_F4);
    ASSERT_NE(host.topAs<AgentPasswordScreen>(), nullptr);
    host.spy.clear();
    // Two fields only: the administrator is not asked for the agent's old password.
    host.fill({ "temp1", "temp2" });
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Les deux mots de passe ne correspondent pas."));
    host.topAs<AgentPasswordScreen>()->form()->clear();
    host.spy.clear();
    host.fill({ "temp1", "temp1" });
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.top(), agents);

    // The agent signs in with it: the change comes before the main menu.
    AuthService::instance().logout();
    host.start(new LoginScreen);
    host.fill({ "agent", "temp1" });
    auto* change = host.topAs<ChangePasswordScreen>();
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->forced());
    // A depth of 1 means the change screen took the place of the sign-in screen, with nothing
    // beneath it to go back to.
    EXPECT_EQ(host.nav()->depth(), 1);

    // Escape does not reach the menu: it offers only to sign out.
    host.spy.clear();
    // The queued No serves the first Escape only. The second finds no queued answer, and the
    // question then counts as accepted.
    host.spy.answerNext(Answer::No);
    host.press(Qt::Key_Escape);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Confirm);
    EXPECT_EQ(host.top(), change);
    host.press(Qt::Key_Escape);
    EXPECT_NE(host.topAs<LoginScreen>(), nullptr);
    EXPECT_FALSE(AuthService::instance().currentUser().has_value());

    // Signing in again still leads to the change; made, the menu opens.
    host.fill({ "agent", "temp1" });
    ASSERT_NE(host.topAs<ChangePasswordScreen>(), nullptr);
    host.fill({ "temp1", "le mien", "le mien" });
    EXPECT_NE(host.topAs<MainMenuScreen>(), nullptr);
    EXPECT_EQ(host.nav()->depth(), 1);

    AuthService::instance().logout();
    EXPECT_TRUE(signsIn("agent", "le mien"));
    host.start(new LoginScreen);
    host.fill({ "agent", "le mien" });
    EXPECT_NE(host.topAs<MainMenuScreen>(), nullptr) << "no change is due any more";
}

} // namespace
