// Several seats writing one store at the same moment: each seat is a thread
// with a connection of its own (WorkerConnection), as each workstation has
// its own connection to the shop's server. On the file the threads take the
// write lock in turn; on the server the operations' row locks must keep
// them from losing or doubling anything.

#include <QMutex>
#include <QSet>
#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <thread>

#include "database/database_helper.h"
#include "platform/errors.h"
#include "services/auth_service.h"
#include "services/catalogue_service.h"
#include "services/order_service.h"
#include "services/stock_service.h"
#include "support/db_fixture.h"
#include "support/pg_cluster.h"
#include "support/refusal.h"
#include "support/service_fixture.h"

namespace {

// What one seat's operation ended with: nothing (it went through), the
// French refusal, or another failure's text.
struct Outcome {
    // True only when the operation returned normally. outcomeOf fills one of the three fields per
    // call, so a test can tell success, refusal and breakdown apart.
    bool done = false;
    QString refusal;
    // Holds errors that are not meant for the user, such as a database error caused by a deadlock;
    // the tests expect it to stay empty.
    QString failure;
};

Outcome outcomeOf(const std::function<void()>& operation)
{
    Outcome outcome;
    // Both handlers are needed because an exception leaving a thread's function ends the whole
    // program. UserError comes first, so a refusal is not filed as a failure.
    try {
        operation();
        outcome.done = true;
    } catch (const UserError& e) {
        outcome.refusal = e.message();
    } catch (const std::exception& e) {
        outcome.failure = QString::fromUtf8(e.what());
    }
    return outcome;
}

// Runs body(seat) on `seats` threads, each with its own connection, all
// released at once by a barrier.
void onSeats(int seats, const std::function<void(int)>& body)
{
    // Counts one arrival per seat. With fewer arrivals than seats the waiting threads would never
    // be released.
    std::barrier start(seats);
    std::vector<std::thread> threads;
    // The lambda copies seat, since the loop variable changes while threads start, and takes the
    // rest by reference, which holds because the threads are joined before this function returns.
    for (int seat = 0; seat < seats; ++seat)
        threads.emplace_back([&, seat] {
            // Built before the barrier, so the time spent connecting does not spread the seats
            // apart, and kept alive until body returns.
            DatabaseHelper::WorkerConnection own;
            start.arrive_and_wait();
            body(seat);
        });
    for (std::thread& t : threads)
        t.join();
}

class ConcurrentWritesTest : public ::testing::Test {
protected:
    // Signed in once, before any thread starts: the threads only read it.
    ConcurrentWritesTest() { signInAs("agent"); }
    // The session lives in a singleton and would otherwise carry over to the next test. The
    // destructor body runs before the members are destroyed, so the database fixture still exists
    // at this point.
    ~ConcurrentWritesTest() override { AuthService::instance().logout(); }

    qint64 count(const QString& sql, const QVariantList& params = {})
    {
        // Runs on the main thread's connection, and so sees what the seats have committed once
        // they are joined.
        return fx.db.database().scalar(sql, params).toLongLong();
    }

    // Two seats run the same operation at the same instant.
    std::pair<Outcome, Outcome> twoSeats(const std::function<void()>& operation)
    {
        // Each seat writes only its own element, so no lock is needed, and the array is read after
        // both threads have ended.
        Outcome outcomes[2];
        onSeats(2, [&](int seat) { outcomes[seat] = outcomeOf(operation); });
        return { outcomes[0], outcomes[1] };
    }

    DbFixture fx;
    StockService& stock = StockService::instance();
    OrderService& orders = OrderService::instance();
};

// The race is repeated: one lucky interleaving proves nothing.
constexpr int kRounds = 12;

TEST_F(ConcurrentWritesTest, TheLastUnitsTakenByTwoSeatsGoToOneOfThem)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // A new product per round, with exactly as many units as each seat asks for, so both
        // requests cannot be met.
        const qint64 id = fx.addProduct(QStringLiteral("LAST%1").arg(round), QStringLiteral("Dernier"), 5);
        const auto [a, b] = twoSeats([&] { stock.addExit(id, 5, std::nullopt); });
        // A deadlock or a lock that timed out would land in failure, so the loser must have been
        // refused in the ordinary way.
        EXPECT_TRUE(a.failure.isEmpty()) << a.failure.toStdString();
        EXPECT_TRUE(b.failure.isEmpty()) << b.failure.toStdString();
        // Stops the test here if both or neither succeeded, because the next lines need one winner
        // and one loser.
        ASSERT_NE(a.done, b.done) << "exactly one seat takes them";
        const QString refusal = (a.done ? b : a).refusal;
        // The figure 0 proves that the loser read the stock after the winner's change: 5 - 5 = 0.
        // Had it worked from the old value, 5 would have looked sufficient.
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("Stock insuffisant dans l'entrepôt "))
            && refusal.endsWith(QStringLiteral(" (0 disponible)")))
            << refusal.toStdString();
        EXPECT_EQ(fx.db.getProductById(id)->quantity, 0);
        EXPECT_EQ(fx.db.getWarehouseStock(fx.mainWarehouseId, id), 0);
        // The winning exit is the only movement; the product's initial quantity adds none to the
        // count.
        EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE product_id = ?", { id }), 1);
    }
}

TEST_F(ConcurrentWritesTest, AnOrderSettledByTwoSeatsAtOnceIsSettledOnce)
{
    // One row describes a kind of order: how to create it, how to settle it, the refusal for the
    // second seat, and what must be found afterwards.
    struct Case {
        const char* name;
        std::function<qint64(qint64 productId)> create;
        std::function<void(qint64 orderId)> settle;
        QString refusal;
        qint64 change; // of the product's stock
        // The %1 is filled with the order's id, so order 12 gives "PO#12" or "SO#12" as the
        // movement's reference.
        QString reference;
    };
    const qint64 customer = fx.db.insertCustomer({ .code = "C1", .name = "CLIENT" });
    // From a stock of 10, a receipt of 7 must end at 17 and a shipment of 7 at 3. A second receipt
    // would give 24. A second shipment would find only 3 units, yet its refusal must speak of the
    // order already delivered, not of missing stock.
    const QList<Case> cases {
        { "receipt",
            [&](qint64 productId) { return orders.createPurchaseOrder(fx.supplierId, productId, 7, 1.0).id.value(); },
            [&](qint64 orderId) { orders.receivePurchaseOrder(orderId); },
            QStringLiteral("Commande déjà réceptionnée."), 7, QStringLiteral("PO#%1") },
        { "shipment", [&](qint64 productId) { return orders.createSalesOrder(customer, productId, 7, 1.0).id.value(); },
            [&](qint64 orderId) { orders.shipSalesOrder(orderId); }, QStringLiteral("Commande déjà livrée."), -7,
            QStringLiteral("SO#%1") },
    };
    for (const Case& c : cases) {
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << c.name << " " << round);
            // The case name and the round form the product code, for example "receipt0", so codes
            // do not collide between cases.
            const qint64 productId
                = fx.addProduct(QStringLiteral("%1%2").arg(QLatin1String(c.name)).arg(round), QStringLiteral("P"), 10);
            // The order is created before the race, so that only its settlement is contested.
            const qint64 orderId = c.create(productId);
            const auto [a, b] = twoSeats([&] { c.settle(orderId); });
            EXPECT_TRUE(a.failure.isEmpty()) << a.failure.toStdString();
            EXPECT_TRUE(b.failure.isEmpty()) << b.failure.toStdString();
            ASSERT_NE(a.done, b.done) << "exactly one seat settles it";
            EXPECT_EQ((a.done ? b : a).refusal, c.refusal);
            EXPECT_EQ(fx.db.getProductById(productId)->quantity, 10 + c.change);
            EXPECT_EQ(
                count("SELECT COUNT(*) FROM stock_movements WHERE reference = ?", { c.reference.arg(orderId) }), 1);
        }
    }
}

TEST_F(ConcurrentWritesTest, TwoSeatsCreatingOneCodeOrNameGetOneRecordAndTheUsualRefusal)
{
    // Replaces the agent session opened by the fixture, again before any thread starts, since the
    // seats share it.
    signInAs("admin"); // agents are created by an administrator
    CatalogueService& catalogue = CatalogueService::instance();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString code = QStringLiteral("MEME%1").arg(round);
        Product p;
        p.code = code;
        p.name = QStringLiteral("PRODUIT");
        p.quantity = 3;
        // Both seats submit the same product. Each may find the code free when it looks, so the
        // loser's clash can surface only at the insert, and must still become the usual message.
        const auto [a, b] = twoSeats([&] { catalogue.createProduct(p); });
        EXPECT_TRUE(a.failure.isEmpty() && b.failure.isEmpty()) << a.failure.toStdString() << b.failure.toStdString();
        ASSERT_NE(a.done, b.done);
        EXPECT_EQ((a.done ? b : a).refusal, QStringLiteral("Le code \"%1\" existe déjà.").arg(code));
        EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE code = ?", { code }), 1);

        // A new user name per round, since the account created in the previous round remains.
        const QString name = QStringLiteral("agent%1").arg(round);
        const auto [c, d] = twoSeats([&] { AuthService::instance().createAgent(QStringLiteral("X"), "abcd", name); });
        EXPECT_TRUE(c.failure.isEmpty() && d.failure.isEmpty()) << c.failure.toStdString() << d.failure.toStdString();
        ASSERT_NE(c.done, d.done);
        EXPECT_EQ((c.done ? d : c).refusal, QStringLiteral("Nom d'utilisateur déjà utilisé."));
    }

    // Customers added at once on several seats each get a code of their own.
    constexpr int kSeats = 4;
    // One slot per seat, again written without a lock because no two threads touch the same
    // element.
    QString codes[kSeats];
    Outcome outcomes[kSeats];
    onSeats(kSeats, [&](int seat) {
        outcomes[seat] = outcomeOf([&] {
            // No code is given, so the service has to choose one while other seats are choosing
            // too.
            Customer c;
            c.name = QStringLiteral("CLIENT %1").arg(seat);
            codes[seat] = catalogue.createCustomer(c).code;
        });
    });
    QSet<QString> distinct;
    for (int seat = 0; seat < kSeats; ++seat) {
        // Nobody typed a code here, so a clash is not the user's mistake: all the seats must
        // succeed, and none may be refused.
        EXPECT_TRUE(outcomes[seat].done) << outcomes[seat].refusal.toStdString()
                                         << outcomes[seat].failure.toStdString();
        distinct.insert(codes[seat]);
    }
    // The set drops duplicates, so two customers sharing a code would leave 3 entries instead of
    // 4.
    EXPECT_EQ(distinct.size(), kSeats);
}

TEST_F(ConcurrentWritesTest, AnAgentDeactivatedOnAnotherSeatIsSignedOutAtItsNextWrite)
{
    const qint64 product = fx.productIds.value(QStringLiteral("P001"));
    // Created while the agent is still active, because the receipt below needs an existing order
    // to try.
    const qint64 order = orders.createPurchaseOrder(fx.supplierId, product, 2, 1.0).id.value();
    // The session has to be checked by each kind of write separately, so one operation that
    // forgets to do so fails under its own name.
    const QList<std::pair<const char*, std::function<void()>>> writes {
        { "entry", [&] { stock.addEntry(product, 1, std::nullopt); } },
        { "exit", [&] { stock.addExit(product, 1, std::nullopt); } },
        { "transfer",
            [&] { stock.transferStock(fx.mainWarehouseId, fx.secondWarehouseId, product, 1, std::nullopt); } },
        { "adjustment", [&] { stock.adjustStock(product, 3); } },
        { "order", [&] { orders.createPurchaseOrder(fx.supplierId, product, 1, 1.0); } },
        { "receipt", [&] { orders.receivePurchaseOrder(order); } },
        { "product",
            [&] {
                Product p;
                p.code = QStringLiteral("NEUF");
                p.name = QStringLiteral("NEUF");
                CatalogueService::instance().createProduct(p);
            } },
        { "customer", [&] { CatalogueService::instance().createCustomer(Customer { .name = QStringLiteral("C") }); } },
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        // The refused write of the previous turn ended the session, so each turn signs in afresh.
        signInAs("agent");
        // Changes the account directly in the database; the open session is not told and can learn
        // of it only by looking again.
        fx.db.setUserActive(fx.agentId, false); // by an administrator elsewhere
        // Taken after the deactivation, so the changed flag is not itself counted as a difference.
        const QString before = databaseSnapshot();
        EXPECT_EQ(refusal(write), QStringLiteral("Session expirée. Reconnectez-vous."));
        EXPECT_FALSE(AuthService::instance().currentUser().has_value());
        EXPECT_EQ(databaseSnapshot(), before);
        // Puts the account back in order, so that the next turn can sign in.
        fx.db.setUserActive(fx.agentId, true);
    }
}

// ---- Random operations of several seats ------------------------------------------

// Refusals a seat may meet when others changed the stock under it.
bool isExpectedRefusal(const QString& message)
{
    // The stock message is matched by its beginning because the warehouse name and the remaining
    // quantity follow it. A refusal that is not listed here is reported as a failure of the test.
    return message.startsWith(QStringLiteral("Stock insuffisant"))
        || message == QStringLiteral("Quantité identique au stock actuel")
        || message == QStringLiteral("Commande déjà réceptionnée.")
        || message == QStringLiteral("Commande déjà livrée.");
}

// The integer parameter is the number of seats.
class RandomSeatsTest : public ConcurrentWritesTest, public ::testing::WithParamInterface<int> { };

// The final figures of a random run cannot be predicted, so the test checks relations that must
// hold whatever the order of events: stock against warehouses, journal against stock, and orders
// against movements.
TEST_P(RandomSeatsTest, StockAndOrdersAddUpAfterward)
{
    const int seats = GetParam();
    const qint64 annexe = fx.secondWarehouseId;
    ASSERT_NE(annexe, 0);
    const qint64 customer = fx.db.insertCustomer({ .code = "C1", .name = "CLIENT" });
    // Few products, so that the seats keep meeting on the same rows.
    QList<qint64> products;
    for (int i = 0; i < 4; ++i) {
        products << fx.addProduct(QStringLiteral("R%1").arg(i), QStringLiteral("Produit %1").arg(i));
        // The first 20 units come in through a recorded entry and not as an initial quantity, so
        // the journal of each product starts from 0, as the chain check below assumes.
        stock.addEntry(products.last(), 20, std::nullopt);
    }

    // Guards the two lists below, which seats extend and read at the same time.
    QMutex ordersMutex;
    QList<qint64> purchaseOrders;
    QList<qint64> salesOrders;
    std::atomic<int> inFlight = 0;
    std::atomic<int> overlapping = 0; // operations started while another ran
    std::atomic<int> refusals = 0;
    std::atomic<int> succeeded = 0;
    QMutex failuresMutex;
    QStringList failures;

    // A seat stops at 2 seconds or 300 operations, whichever comes first. Time is looked at only
    // between operations, so one already started runs to its end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    constexpr int kMaxOperations = 300;
    // The seed is shown when a check fails. Using it again repeats the draws of each seat, though
    // not the way the threads interleave.
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);

    onSeats(seats, [&](int seat) {
        // One generator per seat, because a generator shared between threads would be a data race.
        // Adding the seat number gives each its own sequence.
        std::mt19937 random(seed + unsigned(seat));
        // Both bounds are included, so pick(0, 9) has ten outcomes.
        auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
        auto anyProduct = [&] { return products[pick(0, int(products.size()) - 1)]; };
        auto anyOrder = [&](const QList<qint64>& list) -> std::optional<qint64> {
            // Held while the size is read and the element copied, since another seat may be
            // appending and move the list's storage.
            QMutexLocker lock(&ordersMutex);
            if (list.isEmpty())
                return std::nullopt;
            return list[pick(0, int(list.size()) - 1)];
        };
        for (int n = 0; n < kMaxOperations && std::chrono::steady_clock::now() < deadline; ++n) {
            // Of the ten values, 0 to 6 are one operation each, 7 and 8 receive a purchase order
            // and 9 ships a sales order.
            const int kind = pick(0, 9);
            // fetch_add returns the count before this operation: 0 means it started alone, 1 or
            // more that another was still running.
            if (inFlight.fetch_add(1) > 0)
                ++overlapping;
            const Outcome outcome = outcomeOf([&] {
                const qint64 product = anyProduct();
                switch (kind) {
                case 0:
                    stock.addEntry(product, pick(1, 5), std::nullopt);
                    break;
                case 1:
                    stock.addExit(
                        product, pick(1, 8), std::nullopt, std::nullopt, pick(0, 1) ? fx.mainWarehouseId : annexe);
                    break;
                case 2: {
                    // Transfers go in both directions, so two seats may want the same pair of
                    // stock rows in opposite order, a classic way to deadlock.
                    const bool out = pick(0, 1);
                    stock.transferStock(out ? fx.mainWarehouseId : annexe, out ? annexe : fx.mainWarehouseId, product,
                        pick(1, 6), std::nullopt);
                    break;
                }
                case 3:
                    if (pick(0, 1))
                        stock.addReturnIn(product, pick(1, 4));
                    else
                        stock.addReturnOut(product, pick(1, 4));
                    break;
                case 4:
                    // The target may happen to equal the current stock, which explains why the
                    // "Quantité identique" refusal is expected.
                    stock.adjustStock(product, pick(0, 30));
                    break;
                case 5: {
                    // Two lines of two different products, taken in either order.
                    qint64 other = anyProduct();
                    QList<OrderService::LineInput> lines { { product, pick(1, 6), 1.0 } };
                    // When the second draw gives the same product, the order keeps a single line.
                    if (other != product)
                        lines.append({ other, pick(1, 6), 1.0 });
                    // The order is created before the lock is taken, so database work is not held
                    // up by the mutex and the seats keep overlapping.
                    const qint64 id = orders.createPurchaseOrder(fx.supplierId, lines, std::nullopt).id.value();
                    QMutexLocker lock(&ordersMutex);
                    purchaseOrders << id;
                    break;
                }
                case 6: {
                    const qint64 id = orders.createSalesOrder(customer, product, pick(1, 6), 1.0).id.value();
                    QMutexLocker lock(&ordersMutex);
                    salesOrders << id;
                    break;
                }
                case 7:
                case 8:
                    // A settled order stays in the list and can be drawn again, which gives the
                    // "déjà réceptionnée" refusals. With no order yet, the operation does nothing
                    // and counts as a success.
                    if (const auto id = anyOrder(purchaseOrders))
                        orders.receivePurchaseOrder(*id);
                    break;
                default:
                    if (const auto id = anyOrder(salesOrders))
                        orders.shipSalesOrder(*id);
                    break;
                }
            });
            // Reached after a refusal or a failure too, because outcomeOf has already caught the
            // exception.
            --inFlight;
            if (outcome.done) {
                ++succeeded;
            } else if (isExpectedRefusal(outcome.refusal)) {
                ++refusals;
            } else {
                // Failures are gathered under a lock and reported from the main thread after the
                // seats have been joined.
                QMutexLocker lock(&failuresMutex);
                failures << (outcome.refusal.isEmpty() ? outcome.failure : outcome.refusal);
            }
        }
    });

    EXPECT_TRUE(failures.isEmpty()) << failures.join(QStringLiteral("\n")).toStdString();
    EXPECT_GT(succeeded.load(), 0);
    // The seats did meet: operations ran at the same time, and some were
    // refused because another seat had taken the stock first.
    EXPECT_GT(overlapping.load(), 0);
    EXPECT_GT(refusals.load(), 0);

    Connection& db = fx.db.database();
    for (const qint64 id : std::as_const(products)) {
        SCOPED_TRACE(testing::Message() << "product " << id);
        const qint64 total = fx.db.getProductById(id)->quantity;
        EXPECT_GE(total, 0);
        EXPECT_EQ(total, count("SELECT COALESCE(SUM(quantity), 0) FROM warehouse_stock WHERE product_id = ?", { id }));
        // The sum alone could hide a negative row: 7 in one warehouse and -2 in the other still
        // add up to 5.
        EXPECT_EQ(count("SELECT COUNT(*) FROM warehouse_stock WHERE product_id = ? AND quantity < 0", { id }), 0);
        // The journal is one chain: each movement starts where the one
        // before ended (a lost update shows as two movements starting from
        // the same stock), and the last ends at the stock.
        qint64 before = 0;
        // Read in id order. An entry of 20 and then an exit of 5 must appear as 0 to 20, then 20
        // to 15; an exit recorded from any other start breaks the chain.
        db.forEach(QStringLiteral("SELECT * FROM stock_movements WHERE product_id = ? ORDER BY id"), { id },
            [&](const Row& row) {
                const StockMovement m = StockMovement::fromMap(row);
                EXPECT_EQ(m.quantityBefore, before) << "movement " << m.id.value_or(0);
                switch (m.type) {
                case MovementType::entry:
                case MovementType::returnIn:
                    EXPECT_EQ(m.quantityAfter, m.quantityBefore + m.quantity);
                    break;
                case MovementType::exit:
                case MovementType::returnOut:
                    EXPECT_EQ(m.quantityAfter, m.quantityBefore - m.quantity);
                    break;
                case MovementType::adjustment:
                    // An adjustment stores the size of the change without its sign: going from 20
                    // to 12 records 8, and the direction shows only in the two stock figures.
                    EXPECT_EQ(std::abs(m.quantityAfter - m.quantityBefore), m.quantity);
                    break;
                case MovementType::transfer:
                    // A transfer moves units between warehouses, so the product's total stays as
                    // it was.
                    EXPECT_EQ(m.quantityAfter, m.quantityBefore);
                    break;
                }
                // Hands this movement's end to the next one as its expected start.
                before = m.quantityAfter;
            });
        EXPECT_EQ(before, total);
    }
    // Each order's stock moved once for what its lines say was settled.
    for (const auto& [table, lines, done, reference] :
        { std::tuple { "purchase_orders", "purchase_order_lines", "quantity_received", "PO#" },
            std::tuple { "sales_orders", "sales_order_lines", "quantity_shipped", "SO#" } }) {
        // More settled than ordered would mean that a line was received or shipped twice.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 > quantity_ordered").arg(lines, done)), 0);
        db.forEach(QStringLiteral("SELECT id, status FROM %1").arg(table), {}, [&](const Row& order) {
            const qint64 id = order.value(QStringLiteral("id")).toLongLong();
            // Sums over the order's lines, since a purchase order may have two.
            const qint64 settled = count(
                QStringLiteral("SELECT COALESCE(SUM(%1), 0) FROM %2 WHERE order_id = ?").arg(done, lines), { id });
            const qint64 moved = count(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM stock_movements "
                                                      "WHERE reference = ?"),
                { QString::fromLatin1(reference) + QString::number(id) });
            // For lines of 3 and 5 units both sums are 8 once settled, and both are 0 while the
            // order is open. A repeated settlement would show 16 units moved.
            EXPECT_EQ(moved, settled) << table << " " << id;
        });
        // Order numbers are handed out while seats compete, so a number given twice would appear
        // as a group of more than one.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM (SELECT number FROM %1 GROUP BY number "
                                       "HAVING COUNT(*) > 1) AS twice")
                            .arg(table)),
            0);
    }
    // Transfers carry numbers of their own and are held to the same rule.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT number FROM stock_transfers GROUP BY number "
                    "HAVING COUNT(*) > 1) AS twice"),
        0);
}

// The whole scenario runs once for each number of seats, from a single pair up to twice as many
// seats as there are products.
INSTANTIATE_TEST_SUITE_P(Seats, RandomSeatsTest, ::testing::Values(2, 5, 8));

} // namespace
