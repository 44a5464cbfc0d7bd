/*
 * Times database reads, one group of stock writes and one close-and-reopen, all through the single
 * DatabaseHelper instance. Each benchmark calls bigDatabase() ahead of its timed loop, so the
 * first one to run pays for generating the data outside the measurement. They share that base:
 * journal lines added by the write benchmark stay there for whatever runs later. main closes the
 * base once the benchmarks are done.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "database/database_helper.h"
#include "large_data.h"
#include "platform/app_paths.h"

// The queries the screens and the dashboard run, on 100,000 products and
// 1,000,000 movements. The data set is built once per run in a temporary
// folder.

namespace {

DatabaseHelper& bigDatabase()
{
    static QTemporaryDir dir;
    // The library may call a benchmark function several times while it settles the iteration
    // count; the static initialiser keeps those calls from generating the data again.
    static bool ready = [] {
        AppPaths::setSupportDirOverride(dir.path());
        QElapsedTimer timer;
        timer.start();
        LargeData::populate(DatabaseHelper::instance());
        std::fprintf(stderr, "large data set generated in %.1f s\n", timer.elapsed() / 1000.0);
        return true;
    }();
    (void)ready;
    return DatabaseHelper::instance();
}

void BM_ProductListLoad(benchmark::State& state)
{
    DatabaseHelper& db = bigDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.getProducts());
    // Turns the time into products per second: 5 iterations count as 500,000 items. The figure is
    // fixed here, so it must follow the generator's default product count.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ProductListLoad)->Unit(benchmark::kMillisecond);

void BM_MovementJournal200(benchmark::State& state)
{
    DatabaseHelper& db = bigDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.getMovements(200));
}
BENCHMARK(BM_MovementJournal200)->Unit(benchmark::kMicrosecond);

void BM_MovementExport5000(benchmark::State& state)
{
    DatabaseHelper& db = bigDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.getMovements(5000));
}
BENCHMARK(BM_MovementExport5000)->Unit(benchmark::kMillisecond);

void BM_EnterpriseKpis(benchmark::State& state)
{
    DatabaseHelper& db = bigDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.getEnterpriseKpis());
}
BENCHMARK(BM_EnterpriseKpis)->Unit(benchmark::kMillisecond);

void BM_LowStockProducts(benchmark::State& state)
{
    DatabaseHelper& db = bigDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.getLowStockProducts());
}
BENCHMARK(BM_LowStockProducts)->Unit(benchmark::kMillisecond);

void BM_StockByWarehouse(benchmark::State& state)
{
    DatabaseHelper& db = bigDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.getStockByWarehouse());
}
BENCHMARK(BM_StockByWarehouse)->Unit(benchmark::kMillisecond);

void BM_ExpiringLots(benchmark::State& state)
{
    DatabaseHelper& db = bigDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(db.getBatches(true));
}
BENCHMARK(BM_ExpiringLots)->Unit(benchmark::kMillisecond);

// One stock exit as the stock service does it: read the product and the
// warehouse quantity, write both and the journal line, in one transaction.
void BM_StockExitWrites(benchmark::State& state)
{
    DatabaseHelper& db = bigDatabase();
    const qint64 warehouse = db.getDefaultWarehouse()->id.value();
    qint64 n = 0;
    for (auto _ : state) {
        // Cycles through P000001 to P001000: n = 999 gives P001000 and n = 1000 starts again at
        // P000001. The data set must contain these codes, since the lookup result is unwrapped
        // without a check.
        const QString code = QStringLiteral("P%1").arg(1 + (n++ % 1000), 6, 10, QLatin1Char('0'));
        db.transaction([&] {
            const Product p = db.getProductByCode(code).value();
            const qint64 inWarehouse = db.getWarehouseStock(warehouse, *p.id);
            // Writes back the quantity just read, and the journal line moves 0, so stock does not
            // drift however many iterations run. The journal still grows by one line each time.
            db.setWarehouseStock(warehouse, *p.id, inWarehouse);
            db.insertMovement(StockMovement { .productId = *p.id,
                .type = MovementType::adjustment,
                .quantity = 0,
                .quantityBefore = p.quantity,
                .quantityAfter = p.quantity,
                .warehouseId = warehouse });
            db.updateProduct(p.copyWith(p.quantity, QDateTime::currentDateTime()));
        });
    }
}
BENCHMARK(BM_StockExitWrites)->Unit(benchmark::kMicrosecond);

void BM_OpenExistingFile(benchmark::State& state)
{
    DatabaseHelper& db = bigDatabase();
    for (auto _ : state) {
        db.closeDatabase();
        // Asking for the connection right after closing makes the helper open the file again, so
        // the figure covers both the close and the open. Only the address is passed on, which
        // avoids copying the connection.
        benchmark::DoNotOptimize(&db.database());
    }
}
BENCHMARK(BM_OpenExistingFile)->Unit(benchmark::kMicrosecond);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left over ends the program here, before the
    // long data generation starts.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The temporary folder is a static deleted after main returns, so the base is closed before
    // its files go.
    DatabaseHelper::instance().closeDatabase();
    return 0;
}
