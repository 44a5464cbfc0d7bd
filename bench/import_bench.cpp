// The product import writing a file of new products into a catalogue of
// 100,000, against its floor: the same rows (product, stock line, journal
// line) loaded by plain prepared statements in one transaction on the same
// base; and the movements export over that catalogue. Times are wall-clock.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "database/sqlite_db.h"
#include "large_data.h"
#include "models/app_user.h"
#include "platform/app_paths.h"
#include "services/auth_service.h"
#include "services/export_service.h"
#include "services/product_import_service.h"

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void ensureData()
{
    // Runs once for all the benchmarks here, so they share one base, and products written by one
    // remain for the next.
    static bool ready = [] {
        AppPaths::setSupportDirOverride(folder().path());
        LargeData::Size size;
        size.movements = 100000;
        LargeData::populate(DatabaseHelper::instance(), size);
        DatabaseHelper& db = DatabaseHelper::instance();
        AppUser admin;
        admin.username = QStringLiteral("bench");
        admin.fullName = QStringLiteral("BENCH");
        admin.role = UserRole::admin;
        admin.salt = QStringLiteral("salt");
        db.insertUser(admin);
        // The hash the sign-in checks (salted SHA-256), set as the tests do.
        db.database().execute(QStringLiteral("UPDATE users SET password_hash = ? WHERE username = ?"),
            { QString::fromLatin1(QCryptographicHash::hash("saltsecret", QCryptographicHash::Sha256).toHex()),
                admin.username });
        // Sign-in comes after both the insert and the hash update, because it checks the password
        // against the stored hash. The hashed text is the salt followed by the password, so
        // changing either one means changing the hash input too.
        AuthService::instance().login(admin.username, QStringLiteral("secret"));
        return true;
    }();
    (void)ready;
}

// state.range(0) new products, every column filled, a stock for each.
void BM_ImportNewProducts(benchmark::State& state)
{
    ensureData();
    // Static, so the number goes on rising from one size to the next. With two iterations each,
    // the 10,000 size uses codes N1- and N2-, and the 100,000 size N3- and N4-. Restarting at 1
    // would repeat codes already in the catalogue.
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        QByteArray file = "CODE;NOM;QUANTITE;MIN;UNITE;PRIX_ACHAT;PRIX_VENTE;EMPLACEMENT\n";
        // For round 1 and i = 150 the line is N1-150;NOUVEAU 150;51;5;UN;1,50;2,25;R0. One arg(i)
        // fills both places marked %2.
        for (int i = 0; i < state.range(0); ++i)
            file += QStringLiteral("N%1-%2;NOUVEAU %2;%3;5;UN;1,50;2,25;R%4\n")
                        .arg(round)
                        .arg(i)
                        .arg(i % 100 + 1)
                        .arg(i % 50)
                        .toUtf8();
        // Reading the file stays outside the clock with its generation, so only apply() is
        // measured.
        const ProductImportService::Plan plan = ProductImportService::instance().readBytes(file);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ProductImportService::instance().apply(plan));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The iteration count is fixed because each pass enlarges the catalogue: both sizes together are 2
// x 10,000 + 2 x 100,000 = 220,000 new products.
BENCHMARK(BM_ImportNewProducts)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The floor: the same rows as BM_ImportNewProducts writes, through the same
// connection, without the program's checks.
void BM_RawSqliteLoad(benchmark::State& state)
{
    ensureData();
    DatabaseHelper& helper = DatabaseHelper::instance();
    Connection& db = helper.database();
    const qint64 warehouse = helper.getDefaultWarehouse().value().id.value();
    static int round = 0;
    for (auto _ : state) {
        ++round;
        // One transaction around all the rows means one commit per iteration rather than one per
        // statement.
        db.transaction([&] {
            for (int i = 0; i < state.range(0); ++i) {
                // Runs from 1 to 100 and starts over: i = 99 gives 100, i = 100 gives 1. It is
                // never zero, and it matches the quantities in the import's file.
                const qint64 quantity = i % 100 + 1;
                const QString stamp = QStringLiteral("2026-12-01T00:00:00.000");
                // The product goes in first because the stock and journal lines need its id. The R
                // prefix keeps these codes apart from the import benchmark's N codes.
                const qint64 id = db.insert(QStringLiteral("products"),
                    { { "code", QStringLiteral("R%1-%2").arg(round).arg(i) },
                        { "name", QStringLiteral("BRUT %1").arg(i) }, { "unit", QStringLiteral("UN") },
                        { "purchase_price", 1.5 }, { "sale_price", 2.25 }, { "quantity", quantity }, { "min_stock", 5 },
                        { "location", QStringLiteral("R%1").arg(i % 50) }, { "created_at", stamp },
                        { "updated_at", stamp } });
                db.execute(
                    QStringLiteral("INSERT INTO warehouse_stock (warehouse_id, product_id, quantity) VALUES (?, ?, ?)"),
                    { warehouse, id, quantity });
                // A new product starts from nothing, so the quantity before is 0, and the quantity
                // moved equals the quantity after.
                db.execute(QStringLiteral("INSERT INTO stock_movements (product_id, type, quantity, quantity_before, "
                                          "quantity_after, notes, agent_name, warehouse_id, created_at) "
                                          "VALUES (?, 'AJUSTEMENT', ?, 0, ?, 'Import CSV', 'BENCH', ?, ?)"),
                    { id, quantity, quantity, warehouse, stamp });
            }
        });
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawSqliteLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Registered last, so in a full run it exports from a journal that already holds the lines added
// by the load benchmarks above. Run alone through a filter, it sees only the generated data.
void BM_ExportMovementsContent(benchmark::State& state)
{
    ensureData();
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportService::movementsContent());
}
BENCHMARK(BM_ExportMovementsContent)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
