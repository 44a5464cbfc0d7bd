// The products export over 100,000 products, against the sqlite3 shell
// writing the same columns of the same file as CSV (`sqlite3 -csv`), and the
// reading of that export by the product import. Times are wall-clock (the
// shell runs in a child process), measured after a warm-up so the file is
// in the page cache for both.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "large_data.h"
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

void ensureData()
{
    static bool ready = [] {
        AppPaths::setSupportDirOverride(folder().path());
        ExportService::instance().setDocumentsDir(folder().path());
        QElapsedTimer timer;
        timer.start();
        LargeData::Size size;
        size.movements = 10000;
        LargeData::populate(DatabaseHelper::instance(), size);
        DatabaseHelper::instance().database();
        std::fprintf(stderr, "100,000 products generated in %.1f s\n", timer.elapsed() / 1000.0);
        return true;
    }();
    (void)ready;
}

void BM_ExportProductsFile(benchmark::State& state)
{
    ensureData();
    FixedSaveDialog dialog;
    dialog.path = folder().filePath(QStringLiteral("produits.csv"));
    NativeFileDialogs::setInstance(&dialog);
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto path = ExportService::instance().exportProductsCsv();
        bytes = QFile(*path).size();
    }
    NativeFileDialogs::setInstance(nullptr);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ExportProductsFile)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    const QString db = DatabaseHelper::instance().getDatabasePath();
    const QString out = folder().filePath(QStringLiteral("shell.csv"));
    const QString sql = QStringLiteral(
        "SELECT code, name, quantity, min_stock, unit, purchase_price, sale_price, location "
        "FROM products ORDER BY name ASC;");
    for (auto _ : state) {
        QProcess shell;
        shell.setStandardOutputFile(out);
        shell.start(QStringLiteral("sqlite3"), { QStringLiteral("-csv"), QStringLiteral("-header"), db, sql });
        if (!shell.waitForFinished(60000) || shell.exitCode() != 0) {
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
