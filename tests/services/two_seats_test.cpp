#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "database/pg_db.h"
#include "services/auth_service.h"
#include "services/order_service.h"
#include "support/db_fixture.h"
#include "support/pg_cluster.h"
#include "support/service_fixture.h"
#include "support/test_support.h"

namespace {

constexpr int kOperations = 1500; // each program's: a few seconds on the test server
constexpr qint64 kStartQuantity = 20;

// The counts a worker printed ("name=N ..."), by name.
QMap<QString, int> countsOf(const QString& output)
{
    QMap<QString, int> counts;
    static const QRegularExpression pair(QStringLiteral("(\\w+)=(\\d+)"));
    for (auto it = pair.globalMatch(output); it.hasNext();) {
        const auto m = it.next();
        counts[m.captured(1)] += m.captured(2).toInt();
    }
    return counts;
}

// Every row of a query, each as its values joined by " ", one row a line.
std::string lines(Connection& db, const QString& sql)
{
    QStringList out;
    for (const Row& row : db.query(sql)) {
        QStringList cells;
        for (const auto& [key, value] : row)
            cells << value.toString();
        out << cells.join(' ');
    }
    return out.join('\n').toStdString();
}

} // namespace

// Two copies of the program on one server database, each signed in on its
// own account, run stock operations and order receipts over the same few
// products at the same time. Whatever the order they met in, the stock and
// the orders must read as if the operations had run one after the other.
TEST(TwoSeatsTest, TwoProgramsOnOneServerKeepTheStockAndTheOrdersSound)
{
    SKIP_ON_FILE();
    TempDataDir dir;
    DbFixture fx;
    fx.addUser(QStringLiteral("caisse"), UserRole::agent, QStringLiteral("CAISSE DEUX"));
    QList<qint64> products;
    for (int i = 1; i <= 3; ++i)
        products << fx.addProduct(QStringLiteral("SEAT-%1").arg(i), QStringLiteral("SIEGE %1").arg(i), kStartQuantity);
    signInAs(QStringLiteral("caisse")); // both accounts get the password "secret"
    signInAs(QStringLiteral("agent"));
    for (int i = 0; i < 6; ++i)
        OrderService::instance().createPurchaseOrder(
            std::nullopt, { { products[i % 3], 4, 1.0 }, { products[(i + 1) % 3], 3, 1.0 } });
    AuthService::instance().logout();

    QList<QProcess*> workers;
    const QStringList users { QStringLiteral("agent"), QStringLiteral("caisse") };
    for (int i = 0; i < users.size(); ++i) {
        auto* worker = new QProcess;
        worker->start(QStringLiteral(TAVLO_SEAT_WORKER),
            { TestStore::serverConnection(), users[i], QStringLiteral("secret"), QString::number(1000 + i),
                QString::number(kOperations) });
        workers << worker;
    }
    QMap<QString, int> counts;
    for (QProcess* worker : workers) {
        ASSERT_TRUE(worker->waitForFinished(60000));
        const QString err = QString::fromUtf8(worker->readAllStandardError());
        const QString out = QString::fromUtf8(worker->readAllStandardOutput());
        EXPECT_EQ(worker->exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        std::cout << "seat worker: " << out.toStdString();
        for (auto [name, n] : countsOf(out).asKeyValueRange())
            counts[name] += n;
        delete worker;
    }
    EXPECT_EQ(counts.value("operations"), 2 * kOperations);
    EXPECT_EQ(counts.value("failures"), 0);
    // The run met the other program: stock taken first, orders received
    // first, locks waited for.
    EXPECT_GT(counts.value("stock_refusals"), 0);
    EXPECT_GT(counts.value("receipt_refusals"), 0);
    EXPECT_GT(counts.value("lock_waits"), 0);

    Connection& db = DatabaseHelper::instance().database();
    // Each product's total is the sum of its warehouse lines, neither
    // negative.
    EXPECT_EQ(lines(db,
                  "SELECT p.code, p.quantity, COALESCE(SUM(w.quantity), 0) FROM products p "
                  "LEFT JOIN warehouse_stock w ON w.product_id = p.id GROUP BY p.id, p.code, p.quantity "
                  "HAVING p.quantity <> COALESCE(SUM(w.quantity), 0) OR p.quantity < 0"),
        "");
    EXPECT_EQ(lines(db, "SELECT warehouse_id, product_id, quantity FROM warehouse_stock WHERE quantity < 0"), "");
    // The journal tells each product's story without a gap: every movement
    // starts where the one before it ended, from the starting stock to the
    // stock now, and moves its quantity.
    for (const qint64 id : products) {
        SCOPED_TRACE(id);
        qint64 expected = kStartQuantity;
        int count = 0;
        for (const Row& m : db.query("SELECT id, type, quantity, quantity_before, quantity_after FROM stock_movements "
                                     "WHERE product_id = ? ORDER BY id",
                 { id })) {
            const qint64 before = m.value("quantity_before").toLongLong();
            const qint64 after = m.value("quantity_after").toLongLong();
            const QString type = m.value("type").toString();
            const qint64 moved = m.value("quantity").toLongLong();
            ASSERT_EQ(before, expected) << "movement " << m.value("id").toLongLong();
            const qint64 change = type == "entry" || type == "returnIn" ? moved
                : type == "exit" || type == "returnOut"                 ? -moved
                                                                        : 0;
            EXPECT_EQ(after - before, change) << type.toStdString();
            EXPECT_GE(after, 0);
            expected = after;
            ++count;
        }
        EXPECT_GT(count, 0);
        EXPECT_EQ(db.scalar("SELECT quantity FROM products WHERE id = ?", { id }).toLongLong(), expected);
    }
    // Each order's stock came in once: what its lines say was received is
    // what the journal holds under its reference, and a completed order
    // received everything.
    EXPECT_EQ(lines(db,
                  "SELECT o.number, l.product_id, l.quantity_ordered, l.quantity_received, "
                  "COALESCE((SELECT SUM(m.quantity) FROM stock_movements m WHERE m.reference = 'PO#' || o.id "
                  "AND m.product_id = l.product_id), 0) AS journal FROM purchase_orders o "
                  "JOIN purchase_order_lines l ON l.order_id = o.id WHERE l.quantity_received > l.quantity_ordered "
                  "OR l.quantity_received <> COALESCE((SELECT SUM(m.quantity) FROM stock_movements m "
                  "WHERE m.reference = 'PO#' || o.id AND m.product_id = l.product_id), 0) "
                  "OR (o.status = 'completed' AND l.quantity_received <> l.quantity_ordered)"),
        "");
    EXPECT_GT(db.scalar("SELECT COUNT(*) FROM purchase_orders WHERE status = 'completed'").toLongLong(), 0);
    // No number given twice.
    for (const char* table : { "purchase_orders", "stock_transfers" })
        EXPECT_EQ(lines(db, QStringLiteral("SELECT number FROM %1 GROUP BY number HAVING COUNT(*) > 1").arg(table)), "")
            << table;
    EXPECT_EQ(lines(db, "SELECT code FROM products GROUP BY code HAVING COUNT(*) > 1"), "");
}
