/*
 * Runs slow jobs through LongWork and BackgroundWork and checks that the interface keeps running
 * meanwhile, that Escape cancels the job and that an exception thrown in it reaches the caller.
 * The job gets a Progress object, through which it reports its count and learns that it was
 * cancelled. The call returns once the work is over and says whether it was completed. The status
 * bar shows the progress during the work and must get its own lines back after a cancel as well as
 * after a failure.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <stdexcept>

#include "components/dos_screen.h"
#include "components/dos_status_bar.h"
#include "components/long_work.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

struct Fixture {
    Fixture()
    {
        DosScreen::Params params;
        params.title = "EXPORTS";
        params.statusLines = { "F2: Exporter | ECHAP: Retour" };
        screen = new DosScreen(params);
        window.emplace(screen);
    }
    DosScreen* screen = nullptr;
    // Optional because the window wants its content when it is built, and the screen is first made
    // in the constructor's body.
    std::optional<Window> window;
};

// A slow job of `rows` rows in blocks, as an export reads them.
void slowRows(BackgroundWork::Progress& progress, int rows, QList<int>* written)
{
    for (int row = 0; row < rows; ++row) {
        // Cancelling is cooperative: the job ends at this check, before the row is written, so a
        // loop without it could not be stopped.
        progress.throwIfCancelled();
        // At 2 ms a row, 5000 rows take at least 10 seconds, far longer than the four timer ticks
        // before Escape.
        QThread::msleep(2);
        if (written)
            written->append(row);
        // Counts finished rows, so the last report is rows out of rows.
        progress.report(row + 1, rows);
    }
}

TEST(LongWork, TheWindowKeepsDrawingTheProgressAndEscapeStopsTheWork)
{
    Fixture f;
    // Filled by the job and read after run has returned, when nothing writes to it any more.
    QList<int> written;
    QStringList shown;
    int ticks = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // Runs on the interface thread while the work goes on.
        ++ticks;
        shown << f.screen->statusBar()->lines().value(0);
        // Equal to 4, not at least 4, so Escape is sent once, about 240 ms after the start.
        if (ticks == 4) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(f.screen, &escape);
        }
    });
    sampler.start(60);
    const bool done = LongWork::run(
        f.screen, "Export", "produits", [&](BackgroundWork::Progress& p) { slowRows(p, 5000, &written); });
    sampler.stop();

    EXPECT_FALSE(done);
    // With a blocked interface the timer would not fire, Escape would not be sent and the job
    // would run to its end.
    EXPECT_GE(ticks, 4) << "the interface thread was not free";
    EXPECT_LT(written.size(), 5000) << "Escape did not stop the work";
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().startsWith("Export : ")) << shown.last().toStdString();
    // The count in the middle depends on the machine's speed, so just the start and the end of the
    // line are compared.
    EXPECT_TRUE(shown.last().endsWith(" / 5 000 produits…")) << shown.last().toStdString();
    // The screen's own lines come back.
    EXPECT_EQ(f.screen->statusBar()->lines(), QStringList { "F2: Exporter | ECHAP: Retour" });
}

TEST(LongWork, AFinishedWorkReportsItsEndAndAFailurePassesThrough)
{
    Fixture f;
    QStringList seen;
    const bool done = BackgroundWork::runWithProgress([](BackgroundWork::Progress& p) { slowRows(p, 20, nullptr); },
        [&](qint64 done, qint64 total) { seen << QStringLiteral("%1/%2").arg(done).arg(total); });
    EXPECT_TRUE(done);
    // The final count must arrive even if the job ends right after reporting it.
    EXPECT_EQ(seen.last(), "20/20");

    EXPECT_THROW(LongWork::run(f.screen, "Import", "lignes",
                     [](BackgroundWork::Progress&) { throw std::runtime_error("disque"); }),
        std::runtime_error);
    EXPECT_EQ(f.screen->statusBar()->lines(), QStringList { "F2: Exporter | ECHAP: Retour" });
}

TEST(LongWork, ProgressLines)
{
    EXPECT_EQ(LongWork::progressLine("Export", 420000, 1000000, "produits"), "Export : 420 000 / 1 000 000 produits…");
    // A total of 0 stands for an unknown one: the line then shows the count alone, without a
    // slash.
    EXPECT_EQ(LongWork::progressLine("Import", 12, 0, "lignes"), "Import : 12 lignes…");
}

} // namespace
