/*
 * Pins down what BusyRunner::run promises: one action at a time, a failure turned into an error
 * dialog, and no contact with an owner deleted during its own action. The Screen widget owns a
 * runner and records its busy and failure callbacks, while DialogSpy catches the dialogs.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include "platform/errors.h"
#include "screens/common/busy_runner.h"
#include "support/dialog_spy.h"

namespace {

// A screen holding its runner, recording what the runner tells it.
struct Screen : QWidget {
    explicit Screen(BusyRunner::Text text = BusyRunner::Text::Full)
        : runner(this, text)
    {
        // Both callbacks capture this, so they may only be called while the screen is alive; the
        // last test deletes it in the middle of an action.
        runner.setOnBusy([this](bool busy) { busyChanges << busy; });
        runner.setOnFailed([this] { ++failures; });
    }
    BusyRunner runner;
    QList<bool> busyChanges;
    int failures = 0;
};

TEST(BusyRunner, AnActionAskedForWhileAnotherRunsIsRefused)
{
    DialogSpy spy;
    Screen screen;
    int inner = 0;
    // Starts as true so that only a real refusal can turn it to false.
    bool nestedRan = true;
    EXPECT_TRUE(screen.runner.run([&] {
        EXPECT_TRUE(screen.runner.isBusy());
        nestedRan = screen.runner.run([&] { ++inner; });
    }));
    EXPECT_FALSE(nestedRan);
    EXPECT_EQ(inner, 0);
    EXPECT_FALSE(screen.runner.isBusy());
    // A single true/false pair: the refused inner call must not report a busy change of its own.
    // Checked before the next run, which adds another pair.
    EXPECT_EQ(screen.busyChanges, QList<bool>({ true, false }));
    EXPECT_TRUE(screen.runner.run([&] { ++inner; })); // free again
    EXPECT_EQ(inner, 1);
    EXPECT_TRUE(spy.empty());
    EXPECT_EQ(screen.failures, 0);
}

TEST(BusyRunner, AFailureEndsInTheErrorDialogAndFreesTheScreen)
{
    struct Case {
        BusyRunner::Text text;
        std::function<void()> fail;
        QString shown;
    };
    // Full puts "Exception: " before the text of the error and Message shows the text alone. A
    // thrown int carries no text, so a general sentence stands in for it.
    const Case cases[] = {
        { BusyRunner::Text::Full, [] { throw UserError(QStringLiteral("Refusé.")); },
            QStringLiteral("Exception: Refusé.") },
        { BusyRunner::Text::Message, [] { throw UserError(QStringLiteral("Refusé.")); }, QStringLiteral("Refusé.") },
        { BusyRunner::Text::Message, [] { throw DatabaseError(QStringLiteral("disk I/O error")); },
            QStringLiteral("disk I/O error") },
        { BusyRunner::Text::Full, [] { throw 42; }, QStringLiteral("Erreur inconnue.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        DialogSpy spy;
        Screen screen(c.text);
        // The result is true although the action throws: it says that the action was started, not
        // that it succeeded.
        EXPECT_TRUE(screen.runner.run(c.fail, QStringLiteral("Logo")));
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.last().kind, DosDialog::Kind::Error);
        EXPECT_EQ(spy.last().title, QStringLiteral("Logo"));
        EXPECT_EQ(spy.last().message, c.shown);
        EXPECT_EQ(screen.failures, 1);
        EXPECT_FALSE(screen.runner.isBusy());
        EXPECT_EQ(screen.busyChanges, QList<bool>({ true, false }));
    }
}

// A screen closed during its action (a dialog's local event loop lets the
// navigator delete it) is not touched afterwards, whatever the outcome.
TEST(BusyRunner, AScreenGoneDuringItsActionIsLeftAlone)
{
    for (const bool fails : { false, true }) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        DialogSpy spy;
        auto* screen = new Screen;
        QPointer<Screen> watch(screen);
        screen->runner.run([&] {
            // The runner is a member of the screen, so this destroys it too while its run() is
            // still on the stack.
            delete screen;
            if (fails)
                throw UserError(QStringLiteral("Trop tard."));
        });
        EXPECT_TRUE(watch.isNull());
        EXPECT_TRUE(spy.empty());
    }
}

}
