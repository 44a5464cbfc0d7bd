// The screens over large catalogues: 10,000, 100,000 and 1,000,000 products
// (with 100,000, 1,000,000 and 1,000,000 movements). For each size: opening
// the product screens and the journal, one key in the products search line,
// the reload of the stock entry screen after an entry, the return to the main
// menu, and the peak memory with the products screen. Each figure stands next
// to the same reads made straight through the sqlite3 C interface on the same
// file, with the ratio, and next to its goal.
//
// With TAVLO_TEST_STORE=postgres the same steps run on the server store: a
// throw-away cluster started by the program (as the tests do), filled by the
// server itself, for each size asked (100,000 and 1,000,000 are the figures
// to compare); the figures through the sqlite3 C interface are then left out.
//
// The bases are generated on first use into $TAVLO_BENCH_DATA (default: the
// temporary folder, "tavlo-bench/<size>") and reused by later runs; nothing is
// written into the source tree. The million-product base takes a few minutes
// and about a gigabyte the first time. Pick sizes with the usual filter:
//   build/bench/large_catalogue_bench --benchmark_filter='/100000/'
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <sqlite3.h>

#include "app.h"
#include "components/dos_search_bar.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/product_catalogue.h"
#include "bench_window.h"
#include "large_data.h"
#include "process_memory.h"
#include "platform/app_paths.h"
#include "screens/batches/batches_screen.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/movements/movements_screen.h"
#include "screens/orders/purchase_orders_screen.h"
#include "screens/products/products_screen.h"
#include "screens/stock/returns_screen.h"
#include "screens/stock/stock_entry_screen.h"
#include "screens/stock/transfer_screen.h"
#include "screens/warehouses/stock_line_rows.h"
#include "screens/warehouses/warehouses_screen.h"
#include "support/pg_cluster.h"

namespace {

// ---- data --------------------------------------------------------------------

// Makes the base of `products` products the current one, generating it when
// it is missing.
void useData(int products)
{
    static int current = 0;
    if (current == products)
        return;
    LargeData::Size size;
    size.products = products;
    size.movements = qMin(10 * products, 1000000);
    if (TestStore::onServer()) {
        DatabaseHelper& helper = DatabaseHelper::instance();
        helper.closeDatabase();
        const QString dir = LargeData::dataRoot() + QStringLiteral("/server");
        QDir().mkpath(dir);
        AppPaths::setSupportDirOverride(dir);
        helper.useServer(TestStore::freshServerDatabase());
        QElapsedTimer timer;
        timer.start();
        LargeData::populateServer(helper, size);
        std::fprintf(stderr, "server: %d products, %d movements generated in %.1f s\n", size.products,
            size.movements, timer.elapsed() / 1000.0);
        helper.closeDatabase();
        helper.database();
        current = products;
        return;
    }
    LargeData::openGenerated(LargeData::dataRoot() + QLatin1Char('/') + QString::number(products), size);
    current = products;
}

// ---- window ------------------------------------------------------------------

using BenchWindow::frame;
using BenchWindow::key;
using BenchWindow::window;

void push(QWidget* screen)
{
    window().navigator()->push(screen);
    frame();
}

void pop()
{
    window().navigator()->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frame();
}

double elapsedMs(const std::function<void()>& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

// ---- the same reads through the sqlite3 C interface --------------------------

class Raw {
public:
    Raw()
    {
        if (TestStore::onServer())
            return; // nothing to compare with
        sqlite3_open_v2(
            DatabaseHelper::instance().getDatabasePath().toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Raw()
    {
        if (db_)
            sqlite3_close(db_);
    }
    // Runs the statement to its end, reading every column of every row;
    // returns the first integer of the last row.
    qint64 run(const char* sql, const QList<QVariant>& params = {})
    {
        if (!db_)
            return 0;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        QList<QByteArray> keep;
        for (int i = 0; i < params.size(); ++i) {
            if (params[i].typeId() == QMetaType::QString) {
                keep << params[i].toString().toUtf8();
                sqlite3_bind_text(s, i + 1, keep.last().constData(), int(keep.last().size()), SQLITE_STATIC);
            } else {
                sqlite3_bind_int64(s, i + 1, params[i].toLongLong());
            }
        }
        qint64 last = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            last = sqlite3_column_int64(s, 0);
            for (int c = 1; c < sqlite3_column_count(s); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        }
        sqlite3_finalize(s);
        return last;
    }

private:
    sqlite3* db_ = nullptr;
};

// The reads a product table makes when it opens: the ordered ids, then the
// records of the first rows.
void rawProductTableOpen(Raw& raw)
{
    raw.run("SELECT id FROM products ORDER BY name, id");
    raw.run("SELECT * FROM products WHERE id IN (SELECT id FROM products ORDER BY name, id LIMIT 128)");
}

// ---- reporting ---------------------------------------------------------------

void report(benchmark::State& state, double tavloMs, double sqliteMs, double goalMs)
{
    const double n = double(qMax<qint64>(1, state.iterations()));
    state.counters["tavlo_ms"] = tavloMs / n;
    if (sqliteMs > 0 && !TestStore::onServer()) {
        state.counters["sqlite3_ms"] = sqliteMs / n;
        state.counters["ratio"] = tavloMs / sqliteMs;
    }
    if (goalMs > 0) {
        state.counters["goal_ms"] = goalMs;
        state.counters["met"] = tavloMs / n <= goalMs ? 1 : 0;
    }
}

double openGoal(int products)
{
    return products >= 1000000 ? 150 : 100;
}

// ---- screen opening ----------------------------------------------------------

template<class Screen> void openScreen(benchmark::State& state, const std::function<void(Raw&)>& rawReads)
{
    const int products = int(state.range(0));
    useData(products);
    Raw raw;
    double tavlo = 0;
    double sqlite = 0;
    for (auto _ : state) {
        const double ms = elapsedMs([] { push(new Screen); });
        state.SetIterationTime(ms / 1000);
        tavlo += ms;
        sqlite += elapsedMs([&] { rawReads(raw); });
        pop();
    }
    report(state, tavlo, sqlite, openGoal(products));
}

void BM_OpenProducts(benchmark::State& state)
{
    openScreen<ProductsScreen>(state, rawProductTableOpen);
}

void BM_OpenStockEntry(benchmark::State& state)
{
    openScreen<StockEntryScreen>(state, rawProductTableOpen);
}

void BM_OpenInventory(benchmark::State& state)
{
    openScreen<InventoryScreen>(state, rawProductTableOpen);
}

void BM_OpenReturns(benchmark::State& state)
{
    openScreen<ReturnsScreen>(state, rawProductTableOpen);
}

void BM_OpenTransfer(benchmark::State& state)
{
    openScreen<TransferScreen>(state, [](Raw& raw) {
        rawProductTableOpen(raw);
        raw.run("SELECT t.*, p.code, p.name FROM stock_transfers t JOIN products p ON p.id = t.product_id "
                "ORDER BY t.created_at DESC LIMIT 100");
    });
}

void BM_OpenPurchaseOrders(benchmark::State& state)
{
    openScreen<PurchaseOrdersScreen>(state, [](Raw& raw) {
        raw.run("SELECT po.*, s.name FROM purchase_orders po LEFT JOIN suppliers s ON s.id = po.supplier_id "
                "ORDER BY po.created_at DESC");
    });
}

void BM_OpenBatches(benchmark::State& state)
{
    openScreen<BatchesScreen>(state, [](Raw& raw) {
        raw.run("SELECT b.*, p.code, p.name FROM product_batches b JOIN products p ON p.id = b.product_id "
                "WHERE b.quantity > 0 ORDER BY (b.expiry_date IS NULL), b.expiry_date ASC, b.lot_number");
    });
}

void BM_OpenWarehouses(benchmark::State& state)
{
    openScreen<WarehousesScreen>(
        state, [](Raw& raw) { raw.run("SELECT * FROM warehouses ORDER BY is_default DESC, name"); });
}

// Tab to the stock by warehouse: until its first lines are on screen (the
// rest follows between frames), next to the whole join the view used to read.
void BM_WarehouseStockView(benchmark::State& state)
{
    const int products = int(state.range(0));
    useData(products);
    Raw raw;
    auto* screen = new WarehousesScreen;
    push(screen);
    double tavlo = 0;
    double sqlite = 0;
    for (auto _ : state) {
        const double ms = elapsedMs([&] {
            key(screen->table(), Qt::Key_Tab);
            window().repaint();
        });
        state.SetIterationTime(ms / 1000);
        tavlo += ms;
        state.PauseTiming();
        screen->stockLines()->finish();
        key(screen->table(), Qt::Key_Tab); // back to the list
        sqlite += elapsedMs([&] {
            raw.run("SELECT ws.warehouse_id, ws.product_id, ws.quantity, w.code, w.name, p.code, p.name "
                    "FROM warehouse_stock ws JOIN warehouses w ON w.id = ws.warehouse_id "
                    "JOIN products p ON p.id = ws.product_id WHERE ws.quantity > 0 ORDER BY w.name, p.name");
        });
        state.ResumeTiming();
    }
    pop();
    report(state, tavlo, sqlite, openGoal(products));
}

// Every line of the stock view read, in slices as between frames.
void BM_WarehouseStockComplete(benchmark::State& state)
{
    useData(int(state.range(0)));
    auto* screen = new WarehousesScreen;
    push(screen);
    for (auto _ : state) {
        key(screen->table(), Qt::Key_Tab);
        screen->stockLines()->finish();
        benchmark::DoNotOptimize(screen->stockLines()->count());
        key(screen->table(), Qt::Key_Tab);
    }
    pop();
}

// The journal: goal twice the raw join.
void BM_OpenJournal(benchmark::State& state)
{
    useData(int(state.range(0)));
    Raw raw;
    double tavlo = 0;
    double sqlite = 0;
    for (auto _ : state) {
        const double ms = elapsedMs([] { push(new MovementsScreen); });
        state.SetIterationTime(ms / 1000);
        tavlo += ms;
        sqlite += elapsedMs([&] {
            raw.run("SELECT m.*, p.code, p.name FROM stock_movements m LEFT JOIN products p ON p.id = m.product_id "
                    "ORDER BY m.created_at DESC, m.id DESC LIMIT 200");
        });
        pop();
    }
    report(state, tavlo, sqlite, 0);
    if (TestStore::onServer())
        return; // no file to hand to the sqlite3 program
    // The same join run by the sqlite3 program on the same file, as a user
    // would time it from a shell.
    QElapsedTimer cliTimer;
    cliTimer.start();
    QProcess cli;
    cli.start(QStringLiteral("sqlite3"),
        { DatabaseHelper::instance().getDatabasePath(),
            QStringLiteral(
                "SELECT m.*, p.code, p.name FROM stock_movements m LEFT JOIN products p ON p.id = m.product_id "
                "ORDER BY m.created_at DESC, m.id DESC LIMIT 200") });
    if (cli.waitForFinished(30000) && cli.exitCode() == 0) {
        const double cliMs = cliTimer.nsecsElapsed() / 1e6;
        state.counters["sqlite3_cli_ms"] = cliMs;
        state.counters["ratio_cli"] = tavlo / double(qMax<qint64>(1, state.iterations())) / cliMs;
    }
    state.counters["goal_ratio"] = 2;
}

// ---- search ------------------------------------------------------------------

// Typing "produit 12" one key at a time, then clearing: each key until the
// list on screen has changed (the first matches of a long search included;
// the rest follows between frames).
void BM_SearchKey(benchmark::State& state)
{
    const int products = int(state.range(0));
    useData(products);
    Raw raw;
    auto* screen = new ProductsScreen;
    push(screen);
    QLineEdit* field = screen->table()->searchBar()->field();
    const QString typed = QStringLiteral("produit 12");
    int i = 0;
    double tavlo = 0;
    double sqlite = 0;
    for (auto _ : state) {
        QString query;
        const double ms = elapsedMs([&] {
            if (i == typed.size()) {
                field->clear();
                i = 0;
            } else {
                const QChar c = typed[i++];
                key(field, c.isLetter() ? c.toUpper().unicode() : c.unicode(), QString(c));
            }
            query = field->text();
            window().repaint();
        });
        state.SetIterationTime(ms / 1000);
        tavlo += ms;
        // The index's count of candidates, or the first slice of a walk.
        sqlite += elapsedMs([&] {
            const QString q = query.trimmed().toLower();
            if (q.size() >= 3)
                raw.run("SELECT COUNT(*) FROM (SELECT rowid FROM product_search WHERE product_search "
                        "MATCH ? LIMIT 2001)",
                    { QStringLiteral("\"%1\"").arg(q) });
            else
                raw.run("SELECT id, name, code, unit, location, description FROM products ORDER BY name, id "
                        "LIMIT 1000");
        });
        QCoreApplication::processEvents(); // slices of a long search, outside the timing
    }
    pop();
    report(state, tavlo, sqlite, products >= 1000000 ? 30 : 16);
}

// One whole search of a single letter, until its last match is listed.
void BM_SearchOneLetterComplete(benchmark::State& state)
{
    useData(int(state.range(0)));
    auto* screen = new ProductsScreen;
    push(screen);
    for (auto _ : state) {
        screen->model()->search(QStringLiteral("7"));
        screen->model()->finish();
        benchmark::DoNotOptimize(screen->model()->count());
    }
    pop();
}

// ---- stock entry reload ------------------------------------------------------

// After an entry the screen reads the changed product again; the entry itself
// (a write with its fsync) is outside the figure.
void BM_ReloadAfterEntry(benchmark::State& state)
{
    useData(int(state.range(0)));
    Raw raw;
    auto* screen = new StockEntryScreen;
    push(screen);
    const qint64 id = screen->model()->idAt(3).value_or(1);
    double tavlo = 0;
    double sqlite = 0;
    for (auto _ : state) {
        const double ms = elapsedMs([&] {
            screen->model()->refreshProduct(id);
            window().repaint();
        });
        state.SetIterationTime(ms / 1000);
        tavlo += ms;
        sqlite += elapsedMs([&] { raw.run("SELECT * FROM products WHERE id = ?", { id }); });
    }
    pop();
    report(state, tavlo, sqlite, 20);
}

// ---- main menu ---------------------------------------------------------------

// Escape from a screen back to the main menu: until the menu is drawn and
// takes keys (the figures of a large base follow from a worker thread).
void BM_MenuReturn(benchmark::State& state)
{
    useData(int(state.range(0)));
    Raw raw;
    auto* menu = new MainMenuScreen;
    push(menu);
    double tavlo = 0;
    double sqlite = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window().navigator()->push(new QWidget);
        frame();
        while (menu->figuresPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
        const double ms = elapsedMs([] {
            window().navigator()->pop();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            window().repaint();
        });
        state.SetIterationTime(ms / 1000);
        tavlo += ms;
        state.PauseTiming();
        while (menu->figuresPending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        sqlite += elapsedMs([&] {
            raw.run("SELECT COUNT(*), SUM(quantity), SUM(quantity * purchase_price), SUM(quantity * sale_price), "
                    "SUM(CASE WHEN quantity <= min_stock THEN 1 ELSE 0 END), "
                    "SUM(CASE WHEN quantity = 0 THEN 1 ELSE 0 END) FROM products");
        });
        state.ResumeTiming();
    }
    pop();
    report(state, tavlo, sqlite, 30);
    state.counters["sqlite3_is"] = 0; // the figures' scan, done off the interface thread by the menu
}

// ---- memory ------------------------------------------------------------------

// Peak resident memory while the products screen is open, scrolled to its
// end and searched, then the memory left once it has closed.
void BM_PeakMemoryProducts(benchmark::State& state)
{
    const int products = int(state.range(0));
    useData(products);
    for (auto _ : state) {
        ProcessMemory::resetPeak();
        const qint64 before = ProcessMemory::statusKiB("VmRSS:");
        auto* screen = new ProductsScreen;
        push(screen);
        DosTable* table = screen->table()->table();
        table->focusTable();
        key(table, Qt::Key_End);
        frame();
        screen->model()->search(QStringLiteral("12"));
        screen->model()->finish();
        frame();
        pop();
        state.counters["peak_MiB"] = ProcessMemory::statusKiB("VmHWM:") / 1024.0;
        state.counters["before_MiB"] = before / 1024.0;
        state.counters["after_close_MiB"] = ProcessMemory::statusKiB("VmRSS:") / 1024.0;
        state.counters["goal_MiB"] = products >= 1000000 ? 100 : 60;
    }
}

void sizesAuto(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000);
    b->Unit(benchmark::kMillisecond);
}

void sizes(benchmark::internal::Benchmark* b)
{
    sizesAuto(b);
    b->UseManualTime();
}

BENCHMARK(BM_OpenProducts)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_OpenStockEntry)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_OpenInventory)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_OpenReturns)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_OpenTransfer)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_OpenPurchaseOrders)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_OpenBatches)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_OpenWarehouses)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_WarehouseStockView)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_WarehouseStockComplete)->Apply(sizesAuto)->Iterations(2);
BENCHMARK(BM_OpenJournal)->Apply(sizes)->Iterations(10);
BENCHMARK(BM_SearchKey)->Apply(sizes)->Iterations(22);
BENCHMARK(BM_SearchOneLetterComplete)->Apply(sizesAuto)->Iterations(3);
BENCHMARK(BM_ReloadAfterEntry)->Apply(sizes)->Iterations(20);
BENCHMARK(BM_MenuReturn)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_PeakMemoryProducts)->Apply(sizesAuto)->Iterations(1);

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
