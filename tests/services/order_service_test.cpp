/*
 * Exercises the creation, receipt, shipment and cancellation of orders against a fixture database,
 * with a pinned clock and an agent signed in before the test body runs. Most refusal and failure
 * checks take a database snapshot, attempt the operation and compare a second snapshot, so a
 * partial write shows up wherever it lands. Injected failures come from a hook run after a
 * database write, which must be cleared before the test goes on. The expected totals rest on the
 * fixture's opening stock: 50 of P001, 5 of P002 and none of P003. The session and the order
 * service are reached through singletons, so the fixture signs out at the end.
 */
#include <functional>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/db_fixture.h"
#include "support/refusal.h"
#include "support/service_fixture.h"
#include "support/test_support.h"
#include "database/database_helper.h"
#include "platform/errors.h"
#include "models/record_rules.h"
#include "services/auth_service.h"
#include "services/order_service.h"
#include "services/stock_service.h"

namespace {

// Shared setup and helpers. Members are built in declaration order, before the constructor body,
// and destroyed in reverse after the destructor body, so signing in and out both happen while the
// database member exists.
class OrderServiceTest : public ::testing::Test {
protected:
    OrderServiceTest() { signInAs("agent"); }
    // The session is held by a singleton that outlives the fixture; without this the next test in
    // the process could start with it.
    ~OrderServiceTest() override { AuthService::instance().logout(); }

    qint64 id(const char* code) { return fx.productIds.value(code); }
    // Reads the quantity on the product record, which covers lotted and unlotted stock together.
    qint64 total(const char* code) { return fx.product(code).quantity; }
    qint64 count(const QString& sql, const QVariantList& params = {})
    {
        return fx.db.database().scalar(sql, params).toLongLong();
    }
    // Movements written by a receipt carry "PO#" plus the order's row id, those of a shipment
    // "SO#" plus the id. Sorting by id gives a stable order, so tests can index the result.
    QList<StockMovement> movementsWith(const QString& reference)
    {
        QList<StockMovement> out;
        for (const Row& r :
            fx.db.database().query("SELECT * FROM stock_movements WHERE reference = ? ORDER BY id", { reference }))
            out << StockMovement::fromMap(r);
        return out;
    }
    // A purchase order with one line per (product, quantity ordered).
    qint64 purchaseOrder(const QList<QPair<qint64, qint64>>& lines)
    {
        // The first pair goes through the service, which creates the order and its first line, so
        // the list must not be empty and that pair must be valid.
        const qint64 orderId
            = orders.createPurchaseOrder(fx.supplierId, lines[0].first, lines[0].second, 1.0).id.value();
        // Further lines are inserted directly, bypassing the service's checks. This lets a test
        // store quantities the service would refuse, such as 0 or -2.
        for (qsizetype i = 1; i < lines.size(); ++i)
            fx.db.insertPurchaseOrderLine(
                { .orderId = orderId, .productId = lines[i].first, .quantityOrdered = lines[i].second });
        return orderId;
    }
    // Same split as for purchases: the first line goes through the service, the rest straight into
    // the table. Stock does not limit the quantity, since an order above the stock is accepted and
    // only its shipment refused.
    qint64 salesOrder(const QList<QPair<qint64, qint64>>& lines)
    {
        const qint64 orderId = orders.createSalesOrder(customerId, lines[0].first, lines[0].second, 1.0).id.value();
        for (qsizetype i = 1; i < lines.size(); ++i)
            fx.db.insertSalesOrderLine(
                { .orderId = orderId, .productId = lines[i].first, .quantityOrdered = lines[i].second });
        return orderId;
    }
    // Reads the order back from the database, so tests check what was stored and not the object
    // returned at creation. A missing order throws, which fails the test instead of comparing
    // against a default record.
    PurchaseOrder storedPurchase(qint64 orderId)
    {
        for (const PurchaseOrder& o : fx.db.getPurchaseOrders())
            if (o.id == orderId)
                return o;
        throw std::runtime_error("no such order");
    }
    SalesOrder storedSale(qint64 orderId)
    {
        for (const SalesOrder& o : fx.db.getSalesOrders())
            if (o.id == orderId)
                return o;
        throw std::runtime_error("no such order");
    }

    TempDataDir dir;
    // Order numbers contain the year and month, so the expected "PO-202603-0001" depends on this
    // date.
    FakeClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)) };
    DbFixture fx;
    OrderService& orders = OrderService::instance();
    // Uses fx in its initializer, so it must stay declared after it.
    qint64 customerId = fx.db.insertCustomer({ .code = "CLI-0001", .name = "DUPONT" });
};

// Purchase and sales orders are numbered separately: the second purchase order gets 0002, although
// a sales order was created in between.
TEST_F(OrderServiceTest, CreationWritesAConfirmedOrderWithOneLine)
{
    const PurchaseOrder po = orders.createPurchaseOrder(fx.supplierId, id("P001"), 12, 2.5, "urgent");
    const SalesOrder so = orders.createSalesOrder(customerId, id("P002"), 3, 1.2, std::nullopt);
    const PurchaseOrder po2 = orders.createPurchaseOrder(fx.supplierId, id("P002"), 1, 0.5);
    EXPECT_EQ(po.number, "PO-202603-0001");
    EXPECT_EQ(so.number, "SO-202603-0001");
    EXPECT_EQ(po2.number, "PO-202603-0002");

    PurchaseOrder storedPo = storedPurchase(*po.id);
    EXPECT_EQ(storedPo.supplierName, "FOURNISSEUR DEMO");
    // The supplier name is present on the order read back but not on the one returned by creation,
    // so it is cleared before the two records are compared whole.
    storedPo.supplierName.reset();
    EXPECT_EQ(storedPo, po);
    EXPECT_EQ(po.status, OrderStatus::confirmed);
    EXPECT_EQ(po.supplierId, fx.supplierId);
    EXPECT_EQ(po.notes, "urgent");
    EXPECT_EQ(po.agentId, fx.agentId);
    EXPECT_EQ(po.agentName, "AGENT UN");
    EXPECT_EQ(po.orderDate, clock.now());
    EXPECT_EQ(po.createdAt, clock.now());
    EXPECT_EQ(po.expectedDate, std::nullopt);

    SalesOrder storedSo = storedSale(*so.id);
    // Cleared for the same reason as the supplier name above.
    storedSo.customerName.reset();
    EXPECT_EQ(storedSo, so);
    EXPECT_EQ(so.status, OrderStatus::confirmed);
    EXPECT_EQ(so.customerId, customerId);

    const QList<PurchaseOrderLine> poLines = fx.db.getPurchaseOrderLines(*po.id);
    ASSERT_EQ(poLines.size(), 1);
    EXPECT_EQ(poLines[0].productId, id("P001"));
    EXPECT_EQ(poLines[0].quantityOrdered, 12);
    EXPECT_EQ(poLines[0].quantityReceived, 0);
    EXPECT_DOUBLE_EQ(poLines[0].unitPrice, 2.5);
    const QList<SalesOrderLine> soLines = fx.db.getSalesOrderLines(*so.id);
    ASSERT_EQ(soLines.size(), 1);
    EXPECT_EQ(soLines[0].quantityOrdered, 3);
    EXPECT_EQ(soLines[0].quantityShipped, 0);

    // Creating an order moves no stock.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 0);
}

// Covers two ways to fail: input refused by the service, and an exception raised once rows have
// already been written. Both must leave the database as it was.
TEST_F(OrderServiceTest, CreationIsAllOrNothing)
{
    const QString before = databaseSnapshot();
    for (qint64 q : { 0, -4 }) {
        EXPECT_THROW(orders.createPurchaseOrder(fx.supplierId, id("P001"), q, 1.0), UserError);
        EXPECT_THROW(orders.createSalesOrder(customerId, id("P001"), q, 1.0), UserError);
    }
    EXPECT_EQ(refusal([&] { orders.createSalesOrder(customerId, id("P001"), 0, 1.0); }), "Quantité invalide.");
    EXPECT_EQ(databaseSnapshot(), before);

    // A failure writing the line takes the order row back with it.
    struct Injected { };
    // "order_lines" matches the line tables of both purchases and sales. The hook runs after the
    // write, so both the order row and its line exist when it throws, and both must be undone.
    fx.db.setAfterWriteHook([](const QString& sql) {
        if (sql.contains("order_lines"))
            throw Injected {};
    });
    // Expecting the Injected type also checks that the failure reaches the caller as it is, not
    // turned into a UserError.
    EXPECT_THROW(orders.createPurchaseOrder(fx.supplierId, id("P001"), 5, 1.0), Injected);
    EXPECT_THROW(orders.createSalesOrder(customerId, id("P001"), 5, 1.0), Injected);
    fx.db.setAfterWriteHook({});
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST_F(OrderServiceTest, ReceivingEntersTheOutstandingQuantities)
{
    // Starting from 2 instead of 0 shows that the receipt adds to the stock and does not overwrite
    // it: 2 + 5 = 7.
    const qint64 twoHeld = fx.addProduct("P010", "AGRAFES", 2);
    const qint64 orderId = purchaseOrder({ { twoHeld, 5 } });
    orders.receivePurchaseOrder(orderId);

    EXPECT_EQ(fx.product("P010").quantity, 7);
    const QList<StockMovement> moves = movementsWith(QString("PO#%1").arg(orderId));
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].type, MovementType::entry);
    EXPECT_EQ(moves[0].quantity, 5);
    EXPECT_EQ(moves[0].notes, "Réception commande achat");
    EXPECT_EQ(moves[0].agentName, "AGENT UN");
    EXPECT_EQ(fx.db.getPurchaseOrderLines(orderId)[0].quantityReceived, 5);
    EXPECT_EQ(storedPurchase(orderId).status, OrderStatus::completed);

    // Again: refused, nothing moves.
    EXPECT_EQ(refusal([&] { orders.receivePurchaseOrder(orderId); }), "Commande déjà réceptionnée.");
    EXPECT_EQ(fx.product("P010").quantity, 7);
    EXPECT_EQ(movementsWith(QString("PO#%1").arg(orderId)).size(), 1);
}

TEST_F(OrderServiceTest, ShippingTakesTheOutstandingQuantitiesOut)
{
    // The 5 of P002 are its whole stock, so this also checks that shipping down to exactly zero is
    // allowed, while P001 goes from 50 to 30.
    const qint64 orderId = salesOrder({ { id("P001"), 20 }, { id("P002"), 5 } });
    orders.shipSalesOrder(orderId);
    EXPECT_EQ(total("P001"), 30);
    EXPECT_EQ(total("P002"), 0);
    const QList<StockMovement> moves = movementsWith(QString("SO#%1").arg(orderId));
    // An ASSERT, because the lines below index the list and would read past its end if it were
    // empty.
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[0].type, MovementType::exit);
    EXPECT_EQ(moves[0].notes, "Livraison commande vente");
    for (const SalesOrderLine& l : fx.db.getSalesOrderLines(orderId))
        EXPECT_EQ(l.quantityShipped, l.quantityOrdered);
    EXPECT_EQ(storedSale(orderId).status, OrderStatus::completed);
}

// A shipment is an exit: it draws on the lots earliest expiry first; a
// receipt brings stock in without a lot.
TEST_F(OrderServiceTest, AShipmentDrawsOnTheLotsAndAReceiptAddsUnlottedStock)
{
    const qint64 stylo = id("P002"); // 5 in stock, unlotted
    // The lot that expires later is entered first, so drawing in order of entry would give a
    // different result from drawing by expiry.
    StockService::instance().addEntry(stylo, 2, {}, {}, QString("B-LATE"), QDateTime(QDate(2026, 9, 1), QTime(0, 0)));
    StockService::instance().addEntry(stylo, 3, {}, {}, QString("A-SOON"), QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
    const qint64 shipped = salesOrder({ { stylo, 4 } });
    orders.shipSalesOrder(shipped);
    // Four are needed: all 3 of A-SOON (April), then 1 of the 2 in B-LATE (September). The 5
    // unlotted pieces stay untouched. value(0) gives a default movement if the list is empty, so a
    // missing one fails the comparison without a bad index.
    EXPECT_EQ(movementsWith(QString("SO#%1").arg(shipped)).value(0).lotNumber, "A-SOON (3), B-LATE (1)");

    orders.receivePurchaseOrder(purchaseOrder({ { stylo, 10 } }));
    // 5 unlotted + 2 + 3 entered - 4 shipped + 10 received = 16.
    EXPECT_EQ(total("P002"), 16);
    EXPECT_EQ(fx.db.getLotTotal(stylo, fx.mainWarehouseId), 1) << "B-LATE alone; the rest is unlotted";
}

TEST_F(OrderServiceTest, ShippingMoreThanTheStockIsRefusedAndChangesNothing)
{
    // One more than the 5 in stock. The order itself is accepted, and the snapshot is taken after
    // it so that only the shipment attempt is compared.
    const qint64 orderId = salesOrder({ { id("P002"), 6 } });
    const QString before = databaseSnapshot();
    EXPECT_EQ(refusal([&] { orders.shipSalesOrder(orderId); }), "Stock insuffisant pour P002 STYLO : il manque 1.");
    EXPECT_EQ(databaseSnapshot(), before);
    EXPECT_EQ(fx.db.getSalesOrderLines(orderId)[0].quantityShipped, 0);
    EXPECT_EQ(storedSale(orderId).status, OrderStatus::confirmed);
}

TEST_F(OrderServiceTest, AReceiptThatFailsOnItsSecondLineWritesNothingAndCanBeRetried)
{
    // Each place the second line can fail: its movement, its stock row, or
    // the update of the line after its movement was written.
    for (const char* failingWrite : { "stock_movements", "warehouse_stock", "purchase_order_lines" }) {
        SCOPED_TRACE(failingWrite);
        // Each pass creates a new order, and the stock keeps what earlier passes received, so the
        // starting totals are read again instead of being written as constants.
        const qint64 orderId = purchaseOrder({ { id("P001"), 4 }, { id("P002"), 6 }, { id("P003"), 9 } });
        const qint64 p1 = total("P001"), p2 = total("P002"), p3 = total("P003");
        const QString before = databaseSnapshot();
        struct Injected { };
        int seen = 0;
        fx.db.setAfterWriteHook([&](const QString& sql) {
            // The counter moves only on writes that match, because && stops at the first false
            // operand. The first match goes through and the second throws.
            if (sql.contains(failingWrite) && ++seen == 2)
                throw Injected {};
        });
        EXPECT_THROW(orders.receivePurchaseOrder(orderId), Injected);
        // The hook holds references to locals of this pass and would also break the retry, so it
        // is removed before the order is received again.
        fx.db.setAfterWriteHook({});
        EXPECT_EQ(databaseSnapshot(), before);

        orders.receivePurchaseOrder(orderId);
        EXPECT_EQ(total("P001"), p1 + 4);
        EXPECT_EQ(total("P002"), p2 + 6);
        EXPECT_EQ(total("P003"), p3 + 9);
        // Three movements, one per line: those of the failed attempt were undone and the retry did
        // not double them.
        EXPECT_EQ(movementsWith(QString("PO#%1").arg(orderId)).size(), 3);
        EXPECT_EQ(storedPurchase(orderId).status, OrderStatus::completed);
    }
}

TEST_F(OrderServiceTest, AShipmentStoppedByMissingStockShipsNothingUntilStockArrives)
{
    // The missing product sits between two that are in stock, so a shipment that handled lines one
    // by one without undoing them would leave P001 reduced.
    const qint64 orderId = salesOrder({ { id("P001"), 10 }, { id("P003"), 2 }, { id("P002"), 1 } });
    const QString before = databaseSnapshot();
    EXPECT_THROW(orders.shipSalesOrder(orderId), UserError);
    EXPECT_EQ(databaseSnapshot(), before);

    // Stock is kept both on the product and per warehouse. Setting one without the other would
    // leave the two figures in disagreement, so both become 2.
    fx.db.updateProduct(fx.product("P003").copyWith(2, clock.now()));
    fx.db.setWarehouseStock(fx.mainWarehouseId, id("P003"), 2);
    orders.shipSalesOrder(orderId);
    EXPECT_EQ(total("P001"), 40);
    EXPECT_EQ(total("P003"), 0);
    EXPECT_EQ(total("P002"), 4);
    EXPECT_EQ(storedSale(orderId).status, OrderStatus::completed);
}

// Checks the bounds on price and quantity for both kinds of order. The refused values lie above
// the limits, and the last call shows that the limits themselves are accepted.
TEST_F(OrderServiceTest, UnknownOrdersAndBadPricesOrQuantitiesAreRefused)
{
    EXPECT_THROW(orders.receivePurchaseOrder(9999), UserError);
    EXPECT_THROW(orders.shipSalesOrder(9999), UserError);
    const QString before = databaseSnapshot();
    struct Case {
        double price;
        qint64 quantity;
        const char* message;
    };
    const Case cases[] = {
        { std::nan(""), 1, "Prix invalide." },
        { std::numeric_limits<double>::infinity(), 1, "Prix invalide." },
        { -5.0, 1, "Prix invalide." },
        // Totals of such prices would show as "inf EUR".
        { 1e300, 1, "Prix trop grand." },
        { 1000000000000.0, 1, "Prix trop grand." },
        { 1.0, 1000000000, "Quantité trop grande." },
        { 1.0, std::numeric_limits<qint64>::max(), "Quantité trop grande." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Kind 0 creates a purchase order and kind 1 a sales order; both must refuse the same
        // input with the same message.
        for (int kind = 0; kind < 2; ++kind) {
            try {
                if (kind == 0)
                    orders.createPurchaseOrder(fx.supplierId, id("P001"), c.quantity, c.price);
                else
                    orders.createSalesOrder(customerId, id("P001"), c.quantity, c.price);
                // Reached only if creation did not throw. It records a failure without leaving the
                // test, so the remaining cases still run.
                ADD_FAILURE() << "created";
            } catch (const UserError& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
    }
    EXPECT_EQ(databaseSnapshot(), before);

    // The largest price a form accepts is accepted here too.
    EXPECT_NO_THROW(
        orders.createPurchaseOrder(fx.supplierId, id("P001"), StockService::maxQuantity, RecordRules::maxPrice));
}

#ifdef Q_OS_UNIX
// Two programs on one file settle the same order at the same moment: one
// receives it, the other is told it is done, and the stock moves once.
TEST_F(OrderServiceTest, TwoProgramsSettlingOneOrderMoveTheStockOnce)
{
    const qint64 orderId = purchaseOrder({ { id("P001"), 4 }, { id("P002"), 6 } });
    const qint64 p1 = total("P001"), p2 = total("P002");
    // An open database connection must not be shared across fork. It is closed first, and each
    // process then works through a connection of its own.
    fx.db.closeDatabase();
    // The child writes one byte to started[1] once it has begun writing to the database, and the
    // parent waits for it on started[0].
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: it holds its transaction open a while after
        // its first write.
        bool told = false;
        // Installed after the fork, so it affects the child alone. The flag makes only the first
        // write signal and pause; later writes pass straight through.
        fx.db.setAfterWriteHook([&](const QString&) {
            if (!told) {
                told = true;
                (void)!write(started[1], "x", 1);
                // Keeps the transaction open long enough for the parent's attempt to overlap it.
                QThread::msleep(400);
            }
        });
        try {
            orders.receivePurchaseOrder(orderId);
        } catch (...) {
            // _exit ends the child at once, without running destructors or exit handlers.
            // Otherwise it would go on into the rest of the test run and clean up the fixture that
            // the parent is still using.
            _exit(1);
        }
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child has made its first write, so the child is the one that settles the
    // order and the parent comes second.
    ASSERT_EQ(read(started[0], &byte, 1), 1);
    // The parent must see the order's state as the child's finished transaction left it. Deciding
    // on a state read earlier would receive the goods a second time.
    EXPECT_EQ(refusal([&] { orders.receivePurchaseOrder(orderId); }), "Commande déjà réceptionnée.");
    int status = 0;
    // The status is meaningful only once waitpid has returned the child. It is 0 only if the
    // child's receipt ended without an exception.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program failed";
    close(started[0]);
    close(started[1]);
    EXPECT_EQ(total("P001"), p1 + 4);
    EXPECT_EQ(total("P002"), p2 + 6);
    // One movement for each of the two lines; a double receipt would give four.
    EXPECT_EQ(movementsWith(QString("PO#%1").arg(orderId)).size(), 2);
}
#endif

// Lines with a zero or negative quantity, or whose product no longer exists, must neither block
// the order nor move stock, and must not keep it from reaching completed.
TEST_F(OrderServiceTest, LinesWithNothingToDoAreSkippedAndTheOrderCompletes)
{
    const qint64 gone = fx.addProduct("P099", "SUPPRIME", 3);
    // Lines of 0, of -2 and for a deleted product (inserted directly: the
    // service refuses such quantities at creation).
    const qint64 po = purchaseOrder({ { id("P001"), 1 }, { id("P002"), 0 }, { id("P003"), -2 }, { gone, 5 } });
    const qint64 so = salesOrder({ { id("P001"), 1 }, { id("P002"), 0 }, { id("P003"), -2 }, { gone, 5 } });
    // Done after both orders exist, so their lines refer to a product that has since disappeared.
    removeProductRow(gone);

    // P001 goes from 50 to 51 here and back to 50 with the shipment, while P002 and P003 keep
    // their opening stock.
    orders.receivePurchaseOrder(po);
    orders.shipSalesOrder(so);
    EXPECT_EQ(total("P001"), 50);
    EXPECT_EQ(total("P002"), 5);
    EXPECT_EQ(total("P003"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE product_id = ?", { gone }), 0);
    EXPECT_EQ(storedPurchase(po).status, OrderStatus::completed);
    EXPECT_EQ(storedSale(so).status, OrderStatus::completed);
}

TEST_F(OrderServiceTest, NobodySignedInReceivesNothing)
{
    // Created while the agent is still signed in, so that only the receipt runs without a session.
    // Creating an order needs none, as the end of this test shows; settling one does.
    const qint64 orderId = purchaseOrder({ { id("P001"), 4 } });
    AuthService::instance().logout();
    const QString before = databaseSnapshot();
    EXPECT_EQ(refusal([&] { orders.receivePurchaseOrder(orderId); }), "Session expirée. Reconnectez-vous.");
    EXPECT_EQ(databaseSnapshot(), before);

    // An order created without a session is stamped "INCONNU".
    const SalesOrder so = orders.createSalesOrder(customerId, id("P001"), 1, 1.0);
    EXPECT_EQ(so.agentName, "INCONNU");
    EXPECT_EQ(so.agentId, std::nullopt);
}

// Line ids of an order, in line order.
QList<qint64> lineIds(OrderKind kind, qint64 orderId)
{
    QList<qint64> out;
    // value() throws if the order is not found, so a wrong id stops the test here instead of
    // giving an empty list.
    const OrderDetail detail = OrderService::instance().detail(kind, orderId).value();
    for (const OrderLineView& l : detail.lines)
        out << l.lineId;
    return out;
}

TEST_F(OrderServiceTest, AnOrderOfSeveralLinesTakesEachProductOnce)
{
    const PurchaseOrder po = orders.createPurchaseOrder(
        fx.supplierId, { { id("P001"), 10, 2.5 }, { id("P002"), 4, 0.5 }, { id("P003"), 1, 0.2 } }, "trois lignes");
    const OrderDetail d = orders.detail(OrderKind::Purchase, *po.id).value();
    ASSERT_EQ(d.lines.size(), 3);
    EXPECT_EQ(d.lines[1].productCode, "P002");
    EXPECT_EQ(d.lines[1].ordered, 4);
    EXPECT_DOUBLE_EQ(d.lines[1].unitPrice, 0.5);
    // 10 x 2.5, 4 x 0.5 and 1 x 0.2, that is 27.2.
    EXPECT_DOUBLE_EQ(d.total(), 25.0 + 2.0 + 0.2);
    EXPECT_EQ(d.partyName, "FOURNISSEUR DEMO");
    EXPECT_EQ(d.agentName, "AGENT UN");
    EXPECT_EQ(d.notes, "trois lignes");

    const QString before = databaseSnapshot();
    // Except for the empty order, each case puts a valid line before the bad one, so the refusal
    // must cover the whole order and not keep its valid part.
    const struct {
        QList<OrderService::LineInput> lines;
        const char* message;
    } refusals[] = {
        { {}, "Commande vide." },
        { { { id("P001"), 1, 1.0 }, { id("P001"), 2, 1.0 } }, "Produit en double dans la commande : P001." },
        { { { id("P001"), 1, 1.0 }, { 9999, 2, 1.0 } }, "Produit introuvable" },
        { { { id("P001"), 1, 1.0 }, { id("P002"), 0, 1.0 } }, "Quantité invalide." },
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(refusal([&] { orders.createSalesOrder(customerId, r.lines); }), r.message);
    }
    EXPECT_EQ(databaseSnapshot(), before);
}

// Follows one order from confirmed through partial to completed, with P001 received in two steps
// and P002 in one.
TEST_F(OrderServiceTest, APartialReceiptLeavesTheRestOpenUntilEveryLineIsIn)
{
    const qint64 orderId
        = orders.createPurchaseOrder(fx.supplierId, { { id("P001"), 10, 2.5 }, { id("P002"), 4, 0.5 } }).id.value();
    const QList<qint64> lines = lineIds(OrderKind::Purchase, orderId);
    // Moved to the next day so that the event's date can be told apart from the order's creation
    // date.
    clock.set(QDateTime(QDate(2026, 3, 6), QTime(9, 0)));
    // The map goes from line id to the quantity received now. A line left out of it, here P002, is
    // not touched.
    orders.receivePurchaseOrder(orderId, { { lines[0], 3 } });
    EXPECT_EQ(total("P001"), 53);
    EXPECT_EQ(total("P002"), 5);
    OrderDetail d = orders.detail(OrderKind::Purchase, orderId).value();
    EXPECT_EQ(d.status, OrderStatus::partial);
    EXPECT_TRUE(d.isOpen());
    EXPECT_EQ(d.lines[0].done, 3);
    EXPECT_EQ(d.lines[1].done, 0);
    // One event per line received, so P002 has none yet.
    ASSERT_EQ(d.events.size(), 1);
    EXPECT_EQ(d.events[0].event, "received");
    EXPECT_EQ(d.events[0].productCode, "P001");
    EXPECT_EQ(d.events[0].quantity, 3);
    EXPECT_EQ(d.events[0].agentName, "AGENT UN");
    EXPECT_EQ(d.events[0].createdAt, clock.now());
    // A partial order still counts as open.
    EXPECT_EQ(fx.db.getEnterpriseKpis().value("open_po").toLongLong(), 1);

    // More than the rest, a line of another order, or nothing at all: refused, nothing written.
    const qint64 other = purchaseOrder({ { id("P003"), 1 } });
    const QString before = databaseSnapshot();
    // With 3 of 10 received, 7 remain, so 8 is too many. In the second case the valid quantity for
    // P001 must not be kept when the one for P002 is refused. A map holding only zeros counts as
    // nothing to receive.
    const struct {
        QHash<qint64, qint64> quantities;
        const char* message;
    } refusals[] = {
        { { { lines[0], 8 } }, "Quantité supérieure au reste (P001 : 7)." },
        { { { lines[0], 1 }, { lines[1], -1 } }, "Quantité invalide." },
        { { { lineIds(OrderKind::Purchase, other)[0], 1 } }, "Ligne de commande introuvable." },
        { { { lines[0], 0 } }, "Aucune quantité à réceptionner." },
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(refusal([&] { orders.receivePurchaseOrder(orderId, r.quantities); }), r.message);
    }
    EXPECT_EQ(databaseSnapshot(), before);

    // The rest: every line is in, the order is completed.
    orders.receivePurchaseOrder(orderId);
    // Called without quantities, the receipt takes what is still outstanding: 53 + 7 = 60 and 5 +
    // 4 = 9.
    EXPECT_EQ(total("P001"), 60);
    EXPECT_EQ(total("P002"), 9);
    d = orders.detail(OrderKind::Purchase, orderId).value();
    EXPECT_EQ(d.status, OrderStatus::completed);
    // One event from the partial receipt and two from this one, P001 having been received twice.
    // The movements count the same way.
    EXPECT_EQ(d.events.size(), 3);
    EXPECT_EQ(movementsWith(QString("PO#%1").arg(orderId)).size(), 3);
}

TEST_F(OrderServiceTest, APartialShipmentThatFailsMidwayWritesNothing)
{
    const qint64 orderId
        = orders.createSalesOrder(customerId, { { id("P001"), 10, 4.0 }, { id("P002"), 3, 1.2 } }).id.value();
    const QList<qint64> lines = lineIds(OrderKind::Sales, orderId);
    const QString before = databaseSnapshot();
    struct Injected { };
    // Fails on the event record, to check that it shares its fate with the stock and line updates:
    // if it cannot be written, none of them stay.
    fx.db.setAfterWriteHook([](const QString& sql) {
        if (sql.contains("order_events"))
            throw Injected {};
    });
    EXPECT_THROW(orders.shipSalesOrder(orderId, { { lines[0], 2 }, { lines[1], 1 } }), Injected);
    fx.db.setAfterWriteHook({});
    EXPECT_EQ(databaseSnapshot(), before);

    orders.shipSalesOrder(orderId, { { lines[0], 2 }, { lines[1], 1 } });
    // 50 - 2 and 5 - 1. With 8 and 2 still to ship, the order is partial.
    EXPECT_EQ(total("P001"), 48);
    EXPECT_EQ(total("P002"), 4);
    EXPECT_EQ(storedSale(orderId).status, OrderStatus::partial);
}

TEST_F(OrderServiceTest, ASalesOrderAboveTheStockIsKeptWithAWarningAndItsShipmentNamesWhatIsMissing)
{
    // With a single line the warning leaves out the product code; with several, each short product
    // gets its own line starting with its code.
    const qint64 single = orders.createSalesOrder(customerId, id("P003"), 2, 0.6).id.value();
    EXPECT_EQ(orders.stockWarning(single), "Stock disponible : 0 — commande enregistrée en attente.");
    const qint64 several
        = orders
              .createSalesOrder(customerId, { { id("P001"), 5, 4.0 }, { id("P002"), 7, 1.2 }, { id("P003"), 1, 0.6 } })
              .id.value();
    // P001 is not mentioned because 5 are ordered and 50 are in stock. The warning gives the stock
    // available, while the shipment's refusal below gives the shortfall: 7 - 5 = 2 and 1 - 0 = 1.
    EXPECT_EQ(orders.stockWarning(several),
        "P002 : Stock disponible : 5 — commande enregistrée en attente.\n"
        "P003 : Stock disponible : 0 — commande enregistrée en attente.");
    // Ordering exactly the stock gives no warning, even though the order above still has 5 of P001
    // to ship: open orders do not reserve stock.
    EXPECT_EQ(orders.stockWarning(orders.createSalesOrder(customerId, id("P001"), 50, 4.0).id.value()), "");

    const QString before = databaseSnapshot();
    // All the shortages are named in one message, not just the first one met.
    EXPECT_EQ(refusal([&] { orders.shipSalesOrder(several); }),
        "Stock insuffisant pour P002 STYLO : il manque 2.\n"
        "Stock insuffisant pour P003 GOMME : il manque 1.");
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST_F(OrderServiceTest, OnlyAnAdministratorCancelsAnOpenOrderWhichThenStaysClosed)
{
    const qint64 po = purchaseOrder({ { id("P001"), 4 } });
    const qint64 so = salesOrder({ { id("P001"), 4 } });
    const QString before = databaseSnapshot();
    // The fixture signed in an agent, so the role is what causes this refusal: the order is open
    // and the reason is given.
    EXPECT_EQ(refusal([&] { orders.cancelPurchaseOrder(po, "doublon"); }),
        "Seul un administrateur peut annuler une commande.");
    EXPECT_EQ(databaseSnapshot(), before);

    signInAs("admin");
    // A new snapshot after changing user, so that anything signing in may write is not mistaken
    // for an effect of the refused cancellations.
    const QString signedIn = databaseSnapshot();
    // A reason made only of spaces counts as missing, because the text is trimmed before it is
    // checked.
    EXPECT_EQ(refusal([&] { orders.cancelPurchaseOrder(po, "   "); }), "Motif d'annulation obligatoire.");
    EXPECT_EQ(refusal([&] { orders.cancelSalesOrder(9999, "x"); }), "Commande introuvable.");
    EXPECT_EQ(databaseSnapshot(), signedIn);
    EXPECT_EQ(fx.db.getEnterpriseKpis().value("open_po").toLongLong(), 1);
    EXPECT_EQ(fx.db.getEnterpriseKpis().value("open_so").toLongLong(), 1);

    // The surrounding spaces are dropped before the reason is stored, as the event's note shows
    // below.
    orders.cancelPurchaseOrder(po, "  doublon ");
    orders.cancelSalesOrder(so, "client parti");
    const OrderDetail d = orders.detail(OrderKind::Purchase, po).value();
    EXPECT_EQ(d.status, OrderStatus::cancelled);
    EXPECT_FALSE(d.isOpen());
    ASSERT_EQ(d.events.size(), 1);
    EXPECT_EQ(d.events[0].event, "cancelled");
    EXPECT_EQ(d.events[0].note, "doublon");
    // The event names the user who cancelled, not the agent who created the order.
    EXPECT_EQ(d.events[0].agentName, "ADMIN PRINCIPAL");
    EXPECT_EQ(fx.db.getEnterpriseKpis().value("open_po").toLongLong(), 0);
    EXPECT_EQ(fx.db.getEnterpriseKpis().value("open_so").toLongLong(), 0);

    // Never received nor shipped afterwards, nor cancelled twice.
    const QString cancelled = databaseSnapshot();
    EXPECT_EQ(refusal([&] { orders.receivePurchaseOrder(po); }), "Commande annulée : réception impossible.");
    EXPECT_EQ(refusal([&] { orders.shipSalesOrder(so); }), "Commande annulée : livraison impossible.");
    EXPECT_EQ(refusal([&] { orders.cancelPurchaseOrder(po, "encore"); }), "Commande déjà annulée.");
    EXPECT_EQ(databaseSnapshot(), cancelled);

    // A completed order is not cancelled.
    const qint64 done = purchaseOrder({ { id("P002"), 1 } });
    orders.receivePurchaseOrder(done);
    // Even an administrator cannot cancel once the goods are in. The message is the one given for
    // receiving a completed order again.
    EXPECT_EQ(refusal([&] { orders.cancelPurchaseOrder(done, "trop tard"); }), "Commande déjà réceptionnée.");
}

}
