// Several seats entering stock at once on one store: 1, 2, 4 and 8 seats,
// each a thread with its own connection (DatabaseHelper::WorkerConnection)
// running StockService::addEntry on products of its own, so that the figure
// is the store's, not the seats waiting for each other's locks. For each
// count: the operations per second of all seats together and the 99th
// percentile of one operation's time. Goals: 8 seats at least 4 times one
// seat's operations per second, one operation's p99 under 50 ms.
//
// Without TAVLO_TEST_STORE it runs on the local SQLite file, one seat only
// (the figure to compare with: a file has one program at a time). With TAVLO_TEST_STORE=postgres it runs on a throw-away server
// cluster started by the program, as the tests do. That cluster does not
// wait for the disk at commit; TAVLO_TEST_PG_DURABLE=1 starts it with a
// shop server's durable defaults instead (fsync, synchronous commit):
//   build/bench/concurrent_seats_bench
//   TAVLO_TEST_STORE=postgres build/bench/concurrent_seats_bench
//   TAVLO_TEST_STORE=postgres TAVLO_TEST_PG_DURABLE=1 build/bench/concurrent_seats_bench
// The server and the seats share this machine's cores: once they are busy
// (two cores: about two seats), more seats add waiting, not throughput. The
// scaling goal is a shop's, whose server has cores of its own.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <barrier>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "database/database_helper.h"
#include "platform/app_paths.h"
#include "services/auth_service.h"
#include "services/stock_service.h"
#include "support/pg_cluster.h"

namespace {

constexpr int kMaxSeats = 8;
constexpr int kProductsPerSeat = 4;
constexpr int kEntriesPerSeat = 300;

// A fresh store with one agent signed in and kProductsPerSeat products for
// each possible seat; returns the products' ids.
QList<qint64> prepareStore()
{
    static QTemporaryDir folder;
    DatabaseHelper& helper = DatabaseHelper::instance();
    AuthService::instance().logout();
    helper.closeDatabase();
    AppPaths::setSupportDirOverride(folder.path());
    if (TestStore::onServer()) {
        helper.useServer(TestStore::freshServerDatabase());
    } else {
        helper.useLocalFile();
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(helper.getDatabasePath() + QLatin1String(suffix));
    }
    const QString salt = QStringLiteral("bench");
    AppUser agent;
    agent.username = QStringLiteral("agent");
    agent.fullName = QStringLiteral("AGENT BANC");
    agent.salt = salt;
    agent.passwordHash = QString::fromLatin1(
        QCryptographicHash::hash((salt + QStringLiteral("secret")).toUtf8(), QCryptographicHash::Sha256).toHex());
    agent.role = UserRole::agent;
    agent.createdAt = QDateTime::currentDateTime();
    helper.insertUser(agent);
    QList<qint64> products;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < kMaxSeats * kProductsPerSeat; ++i) {
        Product p;
        p.code = QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0'));
        p.name = QStringLiteral("BANC %1").arg(i);
        p.createdAt = now;
        p.updatedAt = now;
        products << helper.insertProduct(p);
    }
    AuthService::instance().login(QStringLiteral("agent"), QStringLiteral("secret"));
    return products;
}

void BM_StockEntries(benchmark::State& state)
{
    const int seats = int(state.range(0));
    if (seats > 1 && !TestStore::onServer()) {
        // One program per file: several seats there only queue for its
        // write lock.
        state.SkipWithError("the file has one seat");
        return;
    }
    static const QList<qint64> products = prepareStore();
    std::vector<double> latencies;
    double seconds = 0;
    std::atomic<int> failed { 0 };
    for (auto _ : state) {
        std::vector<std::vector<double>> perSeat(seats);
        std::barrier start(seats + 1);
        std::vector<std::thread> threads;
        for (int s = 0; s < seats; ++s) {
            threads.emplace_back([&, s] {
                DatabaseHelper::WorkerConnection own;
                StockService& stock = StockService::instance();
                // The connection is ready before the clock starts.
                DatabaseHelper::instance().database().scalar(QStringLiteral("SELECT 1"));
                start.arrive_and_wait();
                perSeat[s].reserve(kEntriesPerSeat);
                try {
                    for (int i = 0; i < kEntriesPerSeat; ++i) {
                        const auto t0 = std::chrono::steady_clock::now();
                        stock.addEntry(
                            products[s * kProductsPerSeat + i % kProductsPerSeat], 1, QStringLiteral("BANC"));
                        perSeat[s].push_back(
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                    }
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "seat %d stopped: %s\n", s, e.what());
                    ++failed;
                }
            });
        }
        start.arrive_and_wait();
        const auto t0 = std::chrono::steady_clock::now();
        for (std::thread& t : threads)
            t.join();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        for (const auto& one : perSeat)
            latencies.insert(latencies.end(), one.begin(), one.end());
    }
    if (failed > 0)
        state.SkipWithError("a seat stopped");
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(p * latencies.size()))];
    };
    state.counters["ops_per_s"] = seconds > 0 ? double(latencies.size()) / seconds : 0.0;
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.SetLabel(TestStore::onServer()
            ? (qEnvironmentVariable("TAVLO_TEST_PG_DURABLE") == QLatin1String("1") ? "server, durable"
                                                                                   : "server, fsync off")
            : "file");
}

BENCHMARK(BM_StockEntries)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    AuthService::instance().logout();
    DatabaseHelper::instance().closeDatabase();
    return 0;
}
