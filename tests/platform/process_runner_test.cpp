/*
 * Runs small shell scripts through ProcessRunner::run and checks the ProcessResult that comes
 * back, including the difference between a program that ended by itself and one that could not
 * start or overran its time. The last test checks that the caller's event loop keeps turning
 * during the wait.
 */
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/process_runner.h"

namespace {

TEST(ProcessRunner, CollectsOutputAndExitCode)
{
    struct Case {
        const char* script;
        bool succeeded;
        int exitCode;
        QByteArray output;
    };
    // The second script ends by itself with code 3: `finished` is true, `succeeded()` is false,
    // and what it printed is still returned.
    const Case cases[] = {
        { "printf 'a b\\n'", true, 0, "a b\n" }, { "printf partial; exit 3", false, 3, "partial" },
        { "echo oops >&2", true, 0, "" }, // standard error is not output
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ProcessResult r = ProcessRunner::run("/bin/sh", { "-c", c.script });
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.succeeded(), c.succeeded);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.standardOutput, c.output);
    }
}

TEST(ProcessRunner, MissingProgramAndKilledProgramFail)
{
    EXPECT_FALSE(ProcessRunner::run("/nonexistent/tavlo-no-such-program", {}).finished);
    EXPECT_FALSE(ProcessRunner::run(QString(), {}).finished);

    QElapsedTimer clock;
    clock.start();
    const ProcessResult killed = ProcessRunner::run("/bin/sh", { "-c", "sleep 20" }, 200);
    EXPECT_FALSE(killed.finished);
    EXPECT_FALSE(killed.succeeded());
    // The script sleeps 20 s, so returning in under 10 s proves the run was cut short, with room
    // for a slow machine.
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(ProcessRunner, TheInterfaceKeepsRunningWhileWaiting)
{
    // A timer stands for the painting of the window: it must fire while the
    // program runs, not after.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    const ProcessResult r = ProcessRunner::run("/bin/sh", { "-c", "sleep 0.4" });
    // Copied before the checks, so that only ticks fired inside run() count. 0.4 s at one tick per
    // 10 ms gives about 40; asking for 5 tolerates a loaded machine.
    const int ticksDuringRun = ticks;
    timer.stop();
    EXPECT_TRUE(r.succeeded());
    EXPECT_GE(ticksDuringRun, 5);
}

}
