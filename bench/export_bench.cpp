// The products export (100,000 products by default; TAVLO_BENCH_PRODUCTS sets
// another count, 1000000 for the large case) against the sqlite3 shell
// writing the same columns of the same file as CSV (`sqlite3 -csv`); the
// movements export (the newest 5,000) against the shell on the same lines;
// and the reading of the products export by the product import. Times are
// wall-clock (the shell runs in a child process), measured after a warm-up so
// the file is in the page cache for both. "peak_MiB" is the resident memory
// peak during the export (reset before it, on Linux) and "rss_before_MiB"
// what the process held when it began: their difference is the export's own.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

#include "large_data.h"
#include "process_memory.h"
#include "platform/app_paths.h"
#include "platform/native_file_dialogs.h"
#include "services/export_service.h"
#include "services/product_import_service.h"

namespace {

// The save dialog answers a fixed path; the window step does nothing.
class FixedSaveDialog : public NativeFileDialogs {
public:
    QString path;
    std::optional<QString> pickImagePath() override { return std::nullopt; }
    std::optional<QString> pickImagePathWithToolkit() override { return std::nullopt; }
    std::optional<QString> pickSavePath(const QString&, const QString&) override { return path; }
    std::optional<QString> pickFolder() override { return std::nullopt; }
    std::optional<QString> pickBackupFile() override { return std::nullopt; }
    void restoreWindow() override { }
};

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

int productCount()
{
    const int fromEnvironment = qEnvironmentVariableIntValue("TAVLO_BENCH_PRODUCTS");
    return fromEnvironment > 0 ? fromEnvironment : 100000;
}

void ensureData()
{
    static bool ready = [] {
        AppPaths::setSupportDirOverride(folder().path());
        ExportService::instance().setDocumentsDir(folder().path());
        QElapsedTimer timer;
        timer.start();
        LargeData::Size size;
        size.products = productCount();
        size.movements = 10000;
        LargeData::populate(DatabaseHelper::instance(), size);
        DatabaseHelper::instance().database();
        std::fprintf(stderr, "%d products generated in %.1f s\n", size.products, timer.elapsed() / 1000.0);
        return true;
    }();
    (void)ready;
}

// Runs the sqlite3 shell's CSV output of `sql` into `out`.
bool shellCsv(const QString& sql, const QString& out)
{
    QProcess shell;
    shell.setStandardOutputFile(out);
    shell.start(QStringLiteral("sqlite3"),
        { QStringLiteral("-csv"), QStringLiteral("-header"), DatabaseHelper::instance().getDatabasePath(), sql });
    return shell.waitForFinished(600000) && shell.exitCode() == 0;
}

void BM_ExportProductsFile(benchmark::State& state)
{
    ensureData();
    FixedSaveDialog dialog;
    dialog.path = folder().filePath(QStringLiteral("produits.csv"));
    NativeFileDialogs::setInstance(&dialog);
    qint64 bytes = 0;
    double peak = 0;
    double before = 0;
    for (auto _ : state) {
        ProcessMemory::resetPeak();
        before = ProcessMemory::statusKiB("VmRSS:") / 1024.0;
        const auto path = ExportService::instance().exportProductsCsv();
        peak = std::max(peak, ProcessMemory::statusKiB("VmHWM:") / 1024.0);
        bytes = QFile(*path).size();
    }
    NativeFileDialogs::setInstance(nullptr);
    state.counters["bytes"] = double(bytes);
    state.counters["peak_MiB"] = peak;
    state.counters["rss_before_MiB"] = before; // what the process held already
}
BENCHMARK(BM_ExportProductsFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportMovementsFile(benchmark::State& state)
{
    ensureData();
    FixedSaveDialog dialog;
    dialog.path = folder().filePath(QStringLiteral("mouvements.csv"));
    NativeFileDialogs::setInstance(&dialog);
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportService::instance().exportMovementsCsv());
    NativeFileDialogs::setInstance(nullptr);
}
BENCHMARK(BM_ExportMovementsFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3ShellMovementsCsv(benchmark::State& state)
{
    ensureData();
    const QString sql
        = QStringLiteral("SELECT m.created_at, m.type, m.agent_name, p.code, p.name, m.quantity, m.quantity_before, "
                         "m.quantity_after, m.reference, m.lot_number "
                         "FROM (SELECT * FROM stock_movements ORDER BY created_at DESC, id DESC LIMIT 5000) m "
                         "LEFT JOIN products p ON p.id = m.product_id ORDER BY m.created_at DESC, m.id DESC;");
    for (auto _ : state) {
        if (!shellCsv(sql, folder().filePath(QStringLiteral("shell_movements.csv")))) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
    }
}
BENCHMARK(BM_Sqlite3ShellMovementsCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportProductsContentOnly(benchmark::State& state)
{
    ensureData();
    for (auto _ : state)
        benchmark::DoNotOptimize(ExportService::productsContent());
}
BENCHMARK(BM_ExportProductsContentOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sqlite3ShellCsv(benchmark::State& state)
{
    ensureData();
    const QString sql
        = QStringLiteral("SELECT code, name, quantity, min_stock, unit, purchase_price, sale_price, location "
                         "FROM products ORDER BY name ASC;");
    for (auto _ : state) {
        if (!shellCsv(sql, folder().filePath(QStringLiteral("shell.csv")))) {
            state.SkipWithError("sqlite3 failed");
            break;
        }
    }
}
BENCHMARK(BM_Sqlite3ShellCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportReadProducts(benchmark::State& state)
{
    ensureData();
    const QByteArray file = ExportService::productsContent();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProductImportService::instance().readBytes(file));
}
BENCHMARK(BM_ImportReadProducts)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
