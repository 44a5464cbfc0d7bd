// The product import writing a file of new products into a catalogue of
// 100,000, and the movements export over that catalogue. Times are
// wall-clock.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
        AuthService::instance().login(admin.username, QStringLiteral("secret"));
        return true;
    }();
    (void)ready;
}

// state.range(0) new products, every column filled, a stock for each.
void BM_ImportNewProducts(benchmark::State& state)
{
    ensureData();
    static int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        QByteArray file = "CODE;NOM;QUANTITE;MIN;UNITE;PRIX_ACHAT;PRIX_VENTE;EMPLACEMENT\n";
        for (int i = 0; i < state.range(0); ++i)
            file += QStringLiteral("N%1-%2;NOUVEAU %2;%3;5;UN;1,50;2,25;R%4\n").arg(round).arg(i).arg(i % 100 + 1).arg(i % 50).toUtf8();
        const ProductImportService::Plan plan = ProductImportService::instance().readBytes(file);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ProductImportService::instance().apply(plan));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportNewProducts)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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
