// A second program on the shop's server, for the test of several programs
// at once: it signs in, then runs a bounded number of random stock
// operations and order receipts over the products the test prepared (codes
// "SEAT-..."), with the program's own services. It prints what it met on
// stdout, one line of counts:
//   operations=N stock_refusals=N receipt_refusals=N other_refusals=N lock_waits=N failures=N
// A refusal is a UserError (someone else took the stock or the order
// first); a failure is anything else (a DatabaseError), each also written on
// stderr. Lock waits are counted by a second connection that watches this
// program's server process waiting for a lock.
//
//   tavlo_seat_worker <connection text> <user> <password> <seed> <operations>

#include <QCoreApplication>
#include <QTextStream>
#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "database/database_helper.h"
#include "database/pg_db.h"
#include "platform/errors.h"
#include "services/auth_service.h"
#include "services/order_service.h"
#include "services/stock_service.h"

namespace {

struct Counts {
    int operations = 0;
    int stockRefusals = 0;
    int receiptRefusals = 0;
    int otherRefusals = 0;
    int failures = 0;
};

// Counts the times the watched server process starts waiting for a lock.
class LockWatch {
public:
    explicit LockWatch(const QString& conninfo)
        : thread_([this, conninfo] { run(conninfo); })
    {
    }
    ~LockWatch()
    {
        stop_ = true;
        thread_.join();
    }
    void watch(int pid) { pid_ = pid; }
    int waits() const { return waits_; }

private:
    void run(const QString& conninfo)
    {
        try {
            PgDb look(conninfo, true);
            bool waiting = false;
            while (!stop_) {
                const int pid = pid_;
                const bool now = pid > 0
                    && look.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_stat_activity "
                                                  "WHERE pid = ? AND wait_event_type = 'Lock'"),
                               { qlonglong(pid) })
                            .toLongLong()
                        > 0;
                if (now && !waiting)
                    ++waits_;
                waiting = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        } catch (const DatabaseError& e) {
            std::cerr << "lock watch: " << e.message().toStdString() << '\n';
        }
    }

    std::atomic<bool> stop_ { false };
    std::atomic<int> pid_ { 0 };
    std::atomic<int> waits_ { 0 };
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::cerr << "usage: tavlo_seat_worker <connection> <user> <password> <seed> <operations>\n";
        return 2;
    }
    const QString conninfo = args[1];
    const int total = args[5].toInt();
    std::mt19937_64 random(args[4].toULongLong());
    const auto pick
        = [&random](qint64 low, qint64 high) { return std::uniform_int_distribution<qint64>(low, high)(random); };

    DatabaseHelper& db = DatabaseHelper::instance();
    Counts counts;
    int lockWaits = 0;
    try {
        db.useServer(conninfo);
        AuthService::instance().login(args[2], args[3]);
        QList<qint64> products;
        for (const Row& row :
            db.database().query(QStringLiteral("SELECT id FROM products WHERE code LIKE 'SEAT-%' ORDER BY id")))
            products << row.value(QStringLiteral("id")).toLongLong();
        QList<qint64> warehouses;
        for (const Warehouse& w : db.getWarehouses())
            warehouses << w.id.value_or(0);
        if (products.isEmpty() || warehouses.size() < 2) {
            std::cerr << "nothing prepared\n";
            return 2;
        }
        const auto anyProduct = [&] { return products[pick(0, products.size() - 1)]; };

        StockService& stock = StockService::instance();
        OrderService& orders = OrderService::instance();
        LockWatch watch(conninfo);
        for (int i = 0; i < total; ++i) {
            watch.watch(static_cast<PgDb&>(db.database()).backendPid());
            const qint64 kind = pick(0, 99);
            try {
                if (kind < 22) {
                    stock.addEntry(anyProduct(), pick(1, 5), QStringLiteral("SEAT"));
                } else if (kind < 47) {
                    stock.addExit(anyProduct(), pick(1, 8), QStringLiteral("SEAT"));
                } else if (kind < 62) {
                    const int from = int(pick(0, warehouses.size() - 1));
                    const int to = (from + 1) % int(warehouses.size());
                    stock.transferStock(warehouses[from], warehouses[to], anyProduct(), pick(1, 8));
                } else if (kind < 70) {
                    stock.addReturnIn(anyProduct(), pick(1, 3));
                } else if (kind < 80) {
                    stock.addReturnOut(anyProduct(), pick(1, 8));
                } else if (kind < 84) {
                    orders.createPurchaseOrder(std::nullopt, anyProduct(), pick(1, 6), 1.0);
                } else {
                    // The oldest open order: the other programs go for the
                    // same one.
                    const QVariant open = db.database().scalar(
                        QStringLiteral("SELECT MIN(id) FROM purchase_orders WHERE status IN ('confirmed', 'partial')"));
                    if (open.isNull())
                        orders.createPurchaseOrder(std::nullopt, anyProduct(), pick(1, 6), 1.0);
                    else
                        orders.receivePurchaseOrder(open.toLongLong());
                }
                ++counts.operations;
            } catch (const UserError& e) {
                ++counts.operations;
                if (e.message().startsWith(QStringLiteral("Stock insuffisant")))
                    ++counts.stockRefusals;
                else if (e.message().contains(QStringLiteral("déjà réceptionnée")))
                    ++counts.receiptRefusals;
                else
                    ++counts.otherRefusals;
            } catch (const DatabaseError& e) {
                ++counts.operations;
                ++counts.failures;
                std::cerr << "failure: " << e.message().toStdString() << '\n';
            }
        }
        lockWaits = watch.waits();
    } catch (const std::exception& e) {
        std::cerr << "worker stopped: " << e.what() << '\n';
        return 1;
    }
    QTextStream(stdout) << QStringLiteral(
        "operations=%1 stock_refusals=%2 receipt_refusals=%3 other_refusals=%4 lock_waits=%5 failures=%6\n")
                               .arg(counts.operations)
                               .arg(counts.stockRefusals)
                               .arg(counts.receiptRefusals)
                               .arg(counts.otherRefusals)
                               .arg(lockWaits)
                               .arg(counts.failures);
    return 0;
}
