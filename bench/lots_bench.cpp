// Lots on a large base: 1,000,000 products, 1,000,000 movements and 20,000
// lots (the large catalogue's base, shared with it).
//  - BM_OpenLots: the lots screen opened as the program opens it, until its
//    table is filled and drawn. Goal: 150 ms.
//  - BM_ExitAcrossLots: an exit of 5 drawing on five lots of 1 each, timed
//    beside the same exit of a product without lots. Goal: at most twice
//    the exit without lots ("ratio" against "goal_ratio").
//
// With TAVLO_TEST_STORE=postgres the same steps run on the server store: a
// throw-away cluster started by the program (as the tests do), filled by the
// server itself.
//
// The file's base is generated on first use into $TAVLO_BENCH_DATA (default:
// the temporary folder, "tavlo-bench/1000000") and reused by later runs; the
// first run takes a few minutes.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

#include "app.h"
#include "bench_window.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "large_data.h"
#include "platform/app_paths.h"
#include "screens/batches/batches_screen.h"
#include "services/auth_service.h"
#include "services/stock_service.h"
#include "support/pg_cluster.h"

namespace {

constexpr int kProducts = 1000000;
constexpr int kLotsDrawn = 5;

using BenchWindow::frame;
using BenchWindow::window;

// Makes the large base the current one, generating it when it is missing,
// with an agent signed in (the stock service journals who acts).
void useData()
{
    static bool ready = false;
    if (ready)
        return;
    LargeData::Size size;
    size.products = kProducts;
    size.movements = 1000000;
    DatabaseHelper& helper = DatabaseHelper::instance();
    if (TestStore::onServer()) {
        helper.closeDatabase();
        const QString dir = LargeData::dataRoot() + QStringLiteral("/server");
        QDir().mkpath(dir);
        AppPaths::setSupportDirOverride(dir);
        helper.useServer(TestStore::freshServerDatabase());
        QElapsedTimer timer;
        timer.start();
        LargeData::populateServer(helper, size);
        std::fprintf(stderr, "server: %d products, %d movements, %d lots generated in %.1f s\n", size.products,
            size.movements, size.lots, timer.elapsed() / 1000.0);
        helper.closeDatabase();
        // The fill's own VACUUM leaves about half of the catalogue's pages
        // not marked all-visible (seen in pg_class.relallvisible), so each
        // lot's product check reads the catalogue's heap at random: a state
        // that autovacuum ends on a base in use. Vacuumed again here, as a
        // shop's base stands.
        helper.database().exec(QStringLiteral("VACUUM products, product_batches"));
    } else {
        LargeData::openGenerated(LargeData::dataRoot() + QLatin1Char('/') + QString::number(kProducts), size);
    }
    const QString name = QStringLiteral("banc-lots");
    if (!helper.getUserByUsername(name)) {
        AppUser agent;
        agent.username = name;
        agent.fullName = QStringLiteral("AGENT BANC");
        agent.salt = QStringLiteral("bench");
        agent.passwordHash = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray("benchsecret"), QCryptographicHash::Sha256).toHex());
        agent.role = UserRole::agent;
        agent.createdAt = QDateTime::currentDateTime();
        helper.insertUser(agent);
    }
    AuthService::instance().login(name, QStringLiteral("secret"));
    ready = true;
}

double elapsedMs(const std::function<void()>& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return timer.nsecsElapsed() / 1e6;
}

void BM_OpenLots(benchmark::State& state)
{
    useData();
    double total = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        BatchesScreen* screen = nullptr;
        const double ms = elapsedMs([&] {
            screen = new BatchesScreen;
            window().navigator()->push(screen);
            frame();
        });
        state.SetIterationTime(ms / 1000);
        total += ms;
        rows = screen->table()->rowCount();
        window().navigator()->pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame();
    }
    const double n = double(qMax<qint64>(1, state.iterations()));
    state.counters["tavlo_ms"] = total / n;
    state.counters["lots_shown"] = double(rows);
    state.counters["goal_ms"] = 150;
    state.counters["met"] = total / n <= 150 ? 1 : 0;
}

// Two products of the base without lots, with stock in the main warehouse.
std::pair<qint64, qint64> twoProductsWithoutLots()
{
    const QList<Row> rows = DatabaseHelper::instance().database().query(
        QStringLiteral("SELECT p.id AS id FROM products p WHERE p.quantity > 100 AND NOT EXISTS "
                       "(SELECT 1 FROM product_batches b WHERE b.product_id = p.id) ORDER BY p.id LIMIT 2"));
    return { rows.value(0).value(QStringLiteral("id")).toLongLong(),
        rows.value(1).value(QStringLiteral("id")).toLongLong() };
}

void BM_ExitAcrossLots(benchmark::State& state)
{
    useData();
    StockService& stock = StockService::instance();
    const auto [plain, lotted] = twoProductsWithoutLots();
    const QDateTime soon = QDateTime::currentDateTime().addDays(30);
    double lottedMs = 0;
    double plainMs = 0;
    QString drawn;
    for (auto _ : state) {
        // Outside the timing: five lots of 1 for one product, as much
        // unlotted stock for the other.
        for (int k = 0; k < kLotsDrawn; ++k)
            stock.addEntry(lotted, 1, std::nullopt, std::nullopt, QStringLiteral("BANC-%1").arg(k), soon.addDays(k));
        stock.addEntry(plain, kLotsDrawn, std::nullopt);

        plainMs += elapsedMs([&] { stock.addExit(plain, kLotsDrawn, std::nullopt); });
        const double ms
            = elapsedMs([&] { drawn = stock.addExit(lotted, kLotsDrawn, std::nullopt).lotNumber.value_or(QString()); });
        state.SetIterationTime(ms / 1000);
        lottedMs += ms;
    }
    const double n = double(qMax<qint64>(1, state.iterations()));
    state.counters["lots_ms"] = lottedMs / n;
    state.counters["no_lot_ms"] = plainMs / n;
    state.counters["ratio"] = plainMs > 0 ? lottedMs / plainMs : 0;
    state.counters["goal_ratio"] = 2;
    state.SetLabel(drawn.toStdString());
}

BENCHMARK(BM_OpenLots)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ExitAcrossLots)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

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
