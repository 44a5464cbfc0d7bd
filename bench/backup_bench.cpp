// A backup of a large base (100,000 products and a million movements by
// default; TAVLO_BENCH_PRODUCTS sets another product count) into a folder,
// against its floor: `cp` of the same file followed by `sync`. Times are
// wall-clock; the base is folded (checkpointed) first so both copy the same
// bytes.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "large_data.h"
#include "platform/app_paths.h"
#include "services/backup_service.h"

namespace {

// The directory is created on the first call and deleted at normal exit. The base, the backups and
// the copies all go under it, so both benchmarks work on the same file system.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void ensureData()
{
    static bool ready = [] {
        AppPaths::setSupportDirOverride(folder().filePath(QStringLiteral("data")));
        QElapsedTimer timer;
        timer.start();
        LargeData::Size size;
        // An unset or non-numeric variable reads as 0, so these cases and negative counts keep the
        // default size.
        const int products = qEnvironmentVariableIntValue("TAVLO_BENCH_PRODUCTS");
        if (products > 0)
            size.products = products;
        LargeData::populate(DatabaseHelper::instance(), size);
        // TRUNCATE writes the pages still in the write-ahead log into the main file and empties
        // the log. cp reads only the main file, so rows left in the log would be missing from its
        // copy.
        DatabaseHelper::instance().database().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        std::fprintf(stderr, "%d products generated in %.1f s\n", size.products, timer.elapsed() / 1000.0);
        return true;
    }();
    (void)ready;
}

void BM_BackupToFolder(benchmark::State& state)
{
    ensureData();
    const QString target = folder().filePath(QStringLiteral("sauvegardes"));
    QDir().mkpath(target);
    for (auto _ : state) {
        const QString written = BackupService::instance().backupToDirectory(target);
        state.PauseTiming();
        QFile::remove(written);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BackupToFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CopyAndSync(benchmark::State& state)
{
    ensureData();
    const QString source = DatabaseHelper::instance().getDatabasePath();
    const QString copy = folder().filePath(QStringLiteral("copie.db"));
    for (auto _ : state) {
        QProcess cp;
        // The argument after the script becomes $0, so the source is $1 and the copy $2. sync runs
        // only if cp succeeded, and its status is then the shell's.
        cp.start(QStringLiteral("sh"),
            { QStringLiteral("-c"), QStringLiteral("cp \"$1\" \"$2\" && sync \"$2\""), QStringLiteral("sh"), source,
                copy });
        // The wait is false after 600,000 ms (ten minutes) or if the shell did not start.
        if (!cp.waitForFinished(600000) || cp.exitCode() != 0) {
            state.SkipWithError("cp failed");
            break;
        }
        state.PauseTiming();
        QFile::remove(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyAndSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
