// The movement journal over 10,000,000 movements (10,000 products): opening
// the journal, and each filter key (a type with F6, a period with F7, one
// key in the search line), until the next frame is drawn. The goal of each
// is 150 ms. The figures of the counts the subtitle shows are reported
// beside them.
//
// The base is generated on first use into $TAVLO_BENCH_DATA (default: the
// temporary folder, "tavlo-bench/journal-10M"; a few minutes and about 2 GB
// the first time) and reused by later runs; nothing is written into the
// source tree.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

#include "app.h"
#include "bench_window.h"
#include "components/dos_screen.h"
#include "components/dos_search_bar.h"
#include "components/dos_searchable_table.h"
#include "components/navigator.h"
#include "large_data.h"
#include "platform/app_paths.h"
#include "screens/movements/movements_screen.h"

namespace {

constexpr int kMovements = 10000000;
constexpr int kProducts = 10000;
constexpr double kGoalMs = 150;

void useData()
{
    static bool ready = false;
    if (ready)
        return;
    LargeData::Size size;
    size.products = kProducts;
    size.movements = kMovements;
    LargeData::openGenerated(LargeData::dataRoot() + QStringLiteral("/journal-10M"), size);
    ready = true;
}

using BenchWindow::frame;
using BenchWindow::key;
using BenchWindow::window;

double elapsedMs(const std::function<void()>& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

MovementsScreen* open()
{
    auto* screen = new MovementsScreen;
    window().navigator()->push(screen);
    frame();
    return screen;
}

void close()
{
    window().navigator()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame();
}

void report(benchmark::State& state, double totalMs, double worstMs)
{
    const double n = double(qMax<qint64>(1, state.iterations()));
    state.counters["tavlo_ms"] = totalMs / n;
    state.counters["worst_ms"] = worstMs;
    state.counters["goal_ms"] = kGoalMs;
    state.counters["met"] = worstMs <= kGoalMs ? 1 : 0;
}

// Opening the journal: the first window of rows, the count, the first frame.
void BM_JournalOpen(benchmark::State& state)
{
    useData();
    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        MovementsScreen* screen = nullptr;
        const double ms = elapsedMs([&] { screen = open(); });
        state.SetIterationTime(ms / 1000);
        total += ms;
        worst = qMax(worst, ms);
        state.SetLabel(screen->frame()->subtitle().toStdString());
        close();
    }
    report(state, total, worst);
}

// One filter applied as the F6 and F7 pick lists apply it, until the frame:
// every type, then every period with the last type, then both cleared.
void BM_JournalFilterKey(benchmark::State& state)
{
    useData();
    MovementsScreen* screen = open();
    QList<JournalFilter> filters;
    for (const MovementType type : movementTypeValues)
        filters.append(JournalFilter { {}, type, JournalPeriod::All });
    for (const JournalPeriod period : JournalFilter::periods())
        filters.append(JournalFilter { {}, MovementType::returnOut, period });
    for (const JournalPeriod period : JournalFilter::periods())
        filters.append(JournalFilter { {}, std::nullopt, period });
    double total = 0;
    double worst = 0;
    int next = 0;
    for (auto _ : state) {
        const JournalFilter filter = filters[next++ % filters.size()];
        const double ms = elapsedMs([&] {
            screen->setFilter(filter);
            frame();
        });
        state.SetIterationTime(ms / 1000);
        total += ms;
        worst = qMax(worst, ms);
    }
    report(state, total, worst);
    close();
}

// Typing "bl-99z" one key at a time in the search line (the last key matches
// nothing: the walk reads its time's worth and goes on between frames), then
// clearing it: each key until the frame.
void BM_JournalSearchKey(benchmark::State& state)
{
    useData();
    MovementsScreen* screen = open();
    QLineEdit* field = screen->searchTable()->searchBar()->field();
    const QString typed = QStringLiteral("bl-99z");
    double total = 0;
    double worst = 0;
    int step = 0;
    for (auto _ : state) {
        const int at = step++ % (int(typed.size()) + 1);
        const double ms = elapsedMs([&] {
            if (at == int(typed.size()))
                screen->searchTable()->searchBar()->clearQuery();
            else
                key(field, typed[at].toUpper().unicode(), typed.mid(at, 1)); // ASCII keys are their codes
            frame();
        });
        state.SetIterationTime(ms / 1000);
        total += ms;
        worst = qMax(worst, ms);
    }
    report(state, total, worst);
    close();
}

BENCHMARK(BM_JournalOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_JournalFilterKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_JournalSearchKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TavloApp::configureApplication(app);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
