// The products screen over 100,000 products: opening it (load, rows, first
// frame), one keystroke in its search line (filter, subtitle, frame) and one
// Page Down in its table. The data set is built once per run in a temporary
// folder with the shared large-data generator.
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

#include "app.h"
#include "components/dos_search_bar.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "bench_window.h"
#include "large_data.h"
#include "platform/app_paths.h"
#include "screens/products/products_screen.h"

namespace {

void ensureData()
{
    static QTemporaryDir dir;
    static bool ready = [] {
        AppPaths::setSupportDirOverride(dir.path());
        QElapsedTimer timer;
        timer.start();
        LargeData::Size size;
        size.movements = 1000; // the products screen does not read the journal
        LargeData::populate(DatabaseHelper::instance(), size);
        std::fprintf(stderr, "100,000 products generated in %.1f s\n", timer.elapsed() / 1000.0);
        return true;
    }();
    (void)ready;
}

using BenchWindow::frame;
using BenchWindow::key;
using BenchWindow::window;

ProductsScreen* openScreen()
{
    auto* screen = new ProductsScreen;
    window().navigator()->push(screen);
    frame();
    return screen;
}

void closeScreen()
{
    window().navigator()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame();
}

void BM_ProductsScreenOpen(benchmark::State& state)
{
    ensureData();
    for (auto _ : state) {
        ProductsScreen* screen = openScreen();
        benchmark::DoNotOptimize(screen->model()->count());
        state.PauseTiming();
        closeScreen();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProductsScreenOpen)->Unit(benchmark::kMillisecond);

// Typing "produit 12" one key at a time, then clearing: every keystroke
// filters the 100,000 products and redraws.
void BM_ProductsSearchKeystroke(benchmark::State& state)
{
    ensureData();
    ProductsScreen* screen = openScreen();
    QLineEdit* field = screen->table()->searchBar()->field();
    const QString typed = QStringLiteral("produit 12");
    int i = 0;
    for (auto _ : state) {
        if (i == typed.size()) {
            field->clear(); // the next query does not narrow the previous one
            i = 0;
        } else {
            const QChar c = typed[i++];
            key(field, c.isLetter() ? c.toUpper().unicode() : c.unicode(), QString(c));
        }
        frame();
    }
    closeScreen();
}
BENCHMARK(BM_ProductsSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ProductsPageDown(benchmark::State& state)
{
    ensureData();
    ProductsScreen* screen = openScreen();
    DosTable* table = screen->table()->table();
    table->focusTable();
    for (auto _ : state) {
        if (table->selectedIndex() >= table->rowCount() - 1)
            table->selectRow(0);
        key(table, Qt::Key_PageDown);
        frame();
    }
    closeScreen();
}
BENCHMARK(BM_ProductsPageDown)->Unit(benchmark::kMillisecond);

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
