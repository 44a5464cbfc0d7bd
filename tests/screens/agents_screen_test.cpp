/*
 * Works the agents list by key presses in a ScreenHost and compares what the user sees with what
 * is stored: the dialogs recorded by `host.spy`, the table rows, and the accounts in the database.
 * Dialogs are answered by the spy, so a key press has had its whole effect by the time the checks
 * run. The tests count on the administrator being the first row and AGENT UN the second.
 */
#include <gtest/gtest.h>

#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "support/screen_host.h"
#include "screens/agents/agent_add_screen.h"
#include "screens/agents/agents_screen.h"
#include "support/service_fixture.h"

namespace {

using Kind = DosDialog::Kind;
using Answer = DosDialog::Answer;

// The accounts must exist before the sign-in, and the sign-in must precede the screen. The search
// test spells out these steps itself, to add an account before the list opens.
AgentsScreen* openAgents(ScreenHost& host)
{
    host.database();
    signInAs(QStringLiteral("admin"));
    return host.open(new AgentsScreen);
}

// Call it again after each action, as the table's contents change. The tests use column 1 for the
// user name, 3 for the role and 4 for the state.
QList<QStringList> rows(AgentsScreen* screen)
{
    return screen->list()->table()->rows();
}

TEST(AgentsScreen, TheAdministratorRowCannotBeSwitched)
{
    ScreenHost host(HostBase::None);
    auto* agents = openAgents(host);
    // value() returns an empty item when the row or column does not exist, so an empty table fails
    // the check instead of crashing.
    ASSERT_EQ(rows(agents).value(0).value(3), QStringLiteral("ADMINISTRATEUR"));

    for (int key : { Qt::Key_F3, Qt::Key_Return }) {
        // Cleared on each pass, so that the count of 1 below belongs to the key being tried.
        host.spy.clear();
        if (key == Qt::Key_Return)
            host.press(Qt::Key_Down); // into the table, on the first row
        host.press(key);
        ASSERT_EQ(host.spy.count(), 1);
        EXPECT_EQ(host.spy.last().kind, Kind::Info);
        EXPECT_EQ(host.spy.last().title, QStringLiteral("Administrateur"));
        EXPECT_EQ(host.spy.last().message,
            QStringLiteral("Le compte administrateur ne peut pas être désactivé depuis cet écran."));
    }
    EXPECT_TRUE(host.fx->user(QStringLiteral("admin")).active);
}

TEST(AgentsScreen, DeactivatingAnAgentAsksThenRefusesItsNextLogin)
{
    ScreenHost host(HostBase::None);
    auto* agents = openAgents(host);
    host.press(Qt::Key_Down);
    // The first Down enters the table on the administrator's row, the second moves to this one.
    host.press(Qt::Key_Down); // AGENT UN

    // No answer is queued for this question, and the agent ends up inactive: the spy accepts a
    // confirmation unless told otherwise.
    host.press(Qt::Key_F3);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Confirm);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Confirmation"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Voulez-vous désactiver l'agent AGENT UN ?"));
    EXPECT_EQ(rows(agents).value(1).value(4), QStringLiteral("INACTIF"));
    EXPECT_FALSE(host.fx->user(QStringLiteral("agent")).active);
    EXPECT_THROW(AuthService::instance().login(QStringLiteral("agent"), QStringLiteral("secret")), UserError);

    // Enter asks to reactivate; a refusal changes nothing.
    host.spy.answerNext(Answer::No);
    // No arrow key is pressed again: the selection must have stayed on AGENT UN when its state
    // changed.
    host.press(Qt::Key_Return);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Voulez-vous réactiver l'agent AGENT UN ?"));
    EXPECT_EQ(rows(agents).value(1).value(4), QStringLiteral("INACTIF"));
}

TEST(AgentsScreen, SearchingForInactiveAccountsKeepsTheAgentCountOfAll)
{
    ScreenHost host(HostBase::None);
    host.database();
    host.fx->addUser(QStringLiteral("zoe"), UserRole::agent, QStringLiteral("ZOE MARCHAL"), false);
    signInAs(QStringLiteral("admin"));
    auto* agents = host.open(new AgentsScreen);
    // Shown accounts, then all accounts, then agents. Zoe is inactive but still counts as an
    // agent; the administrator does not.
    EXPECT_EQ(agents->frame()->subtitle(), QStringLiteral("3/3 compte(s) — 2 agent(s)"));

    host.type(QStringLiteral("Inactif"));
    ASSERT_EQ(rows(agents).size(), 1);
    EXPECT_EQ(rows(agents)[0].value(1), QStringLiteral("zoe"));
    // Just the first number follows the search: one row is shown, while the 3 accounts and 2
    // agents stay as they were.
    EXPECT_EQ(agents->frame()->subtitle(), QStringLiteral("1/3 compte(s) — 2 agent(s)"));

    // Nothing shown: F3 does nothing.
    host.type(QStringLiteral("xyz"));
    EXPECT_TRUE(rows(agents).isEmpty());
    host.press(Qt::Key_F3);
    // The spy was not cleared in this test, so this also shows that the search itself opened no
    // dialog.
    EXPECT_TRUE(host.spy.empty());
}

TEST(AgentsScreen, AddsAnAgentAndRefusesAUserNameAlreadyTaken)
{
    ScreenHost host(HostBase::None);
    auto* agents = openAgents(host);

    host.press(Qt::Key_F2);
    auto* add = host.topAs<AgentAddScreen>();
    ASSERT_NE(add, nullptr);
    // Fills the fields in order and also submits the form: the success dialog is checked next
    // without another key press.
    host.fill({ QStringLiteral("paul"), QStringLiteral("Paul Durand"), QStringLiteral("1234") });

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Agent créé"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Agent Paul Durand ajouté."));
    // The form has closed and the same list is back on top, already counting the new agent.
    EXPECT_EQ(host.top(), agents);
    EXPECT_EQ(agents->frame()->subtitle(), QStringLiteral("3/3 compte(s) — 2 agent(s)"));
    EXPECT_TRUE(AuthService::instance().isAdmin()); // the administrator stays signed in

    host.press(Qt::Key_F2);
    add = host.topAs<AgentAddScreen>();
    ASSERT_NE(add, nullptr);
    // "PAUL" differs from the existing "paul" by case alone and must still be refused.
    host.fill({ QStringLiteral("PAUL"), QStringLiteral("Paul Bis"), QStringLiteral("5678") });
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Nom d'utilisateur déjà utilisé."));
    // After the refusal the form stays open with its entries, so the user can correct the name
    // without typing everything again.
    EXPECT_EQ(host.top(), add);
    EXPECT_EQ(add->form()->value(QStringLiteral("NOM COMPLET")), QStringLiteral("Paul Bis"));

    // Escape leaves without writing.
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), agents);
    // The administrator, AGENT UN and the first Paul: the refused form added no account.
    EXPECT_EQ(host.fx->db.getAllUsers().size(), 3);
}

} // namespace
