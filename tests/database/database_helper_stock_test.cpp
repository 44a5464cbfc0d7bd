/*
 * Checks the stock side of the database helper: quantities per warehouse, lots by expiry,
 * movements, transfers, purchase and sales orders, and the summary figures. Each test builds a
 * DbFixture, writes through the helper or through raw SQL where it needs a state such as a deleted
 * product, then reads back and compares whole ordered lists, so a wrong order fails as surely as a
 * wrong row. The paged readers, StockLines with ProductSearch and LotList, are held against the
 * helper's full reads. Dates rest on the fixed clock of DatabaseTest, which a test moves when it
 * needs rows apart in time or another day.
 */
#include <limits>
#include "support/db_fixture.h"
#include "db_test_util.h"
#include "database/lot_list.h"
#include "database/product_catalogue.h"
#include "database/stock_lines.h"
#include "models/date_time.h"

namespace {

// Adds shorthand for lots to the common database fixture. The clock member it inherits starts at
// 2026-03-01 14:05:09.123, and the expiry dates in these tests are chosen around that day.
class StockDataTest : public DatabaseTest {
protected:
    // Midnight at the start of the day, so a lot dated this way sits at the earliest instant of
    // its expiry date.
    QDateTime day(int y, int m, int d) const { return QDateTime(QDate(y, m, d), QTime(0, 0)); }
    // Returns the id of the new lot, which a test needs to alter that row later. An empty expiry
    // means a lot without a date, and the default quantity of 5 keeps the lot in stock, since lots
    // at 0 are not listed.
    qint64 addLot(qint64 productId, const QString& lot, std::optional<QDateTime> expiry, qint64 quantity = 5)
    {
        return helper().insertBatch(
            ProductBatch { .productId = productId, .lotNumber = lot, .expiryDate = expiry, .quantity = quantity });
    }
    // Reduces lots to their numbers in the order received, so one list comparison checks content
    // and order together.
    static QStringList lots(const QList<ProductBatch>& batches)
    {
        QStringList out;
        for (const ProductBatch& b : batches)
            out << b.lotNumber;
        return out;
    }
};

TEST_F(StockDataTest, PerWarehouseStock)
{
    DbFixture fx;
    const qint64 cahier = fx.productIds["P001"];
    const qint64 stylo = fx.productIds["P002"];
    // A pair that was never written reads as 0 rather than failing.
    EXPECT_EQ(helper().getWarehouseStock(fx.secondWarehouseId, cahier), 0);
    helper().setWarehouseStock(fx.secondWarehouseId, cahier, 3);
    helper().setWarehouseStock(fx.secondWarehouseId, cahier, 8);
    EXPECT_EQ(helper().getWarehouseStock(fx.secondWarehouseId, cahier), 8);
    // Writing 3 and then 8 to the same pair must replace the row, not add one: the annex holds one
    // row and the main warehouse the other two, P001 and P002.
    EXPECT_EQ(countOf(helper().database(), "warehouse_stock"), 3);

    // Listed by warehouse name then product name; empty rows and rows of a
    // deleted product left out, inactive warehouses kept.
    helper().setWarehouseStock(fx.secondWarehouseId, stylo, 0);
    // This name sorts ahead of CAHIER, so if the deleted product were still listed it would stand
    // out at the head of its warehouse's lines.
    const qint64 gone = fx.addProduct("P099", "AAA SUPPRIME", 4);
    removeProductRow(gone);
    // The code FERME and the name B FERME sort differently: by code ANNEXE would come first, by
    // name this warehouse does. The expected rows therefore tell the two orders apart.
    const qint64 closed = fx.addWarehouse("FERME", "B FERME", false, false);
    helper().setWarehouseStock(closed, stylo, 2);
    QStringList rows;
    for (const WarehouseStock& s : helper().getStockByWarehouse())
        rows << QStringLiteral("%1/%2=%3").arg(*s.warehouseCode, *s.productCode).arg(s.quantity);
    EXPECT_EQ(rows, QStringList({ "FERME/P002=2", "ANNEXE/P001=8", "PRINCIPAL/P001=50", "PRINCIPAL/P002=5" }));

    // The stock view's reading gives the same lines: warehouses by name, then
    // the products each one holds found in passes of any size.
    StockLines lines(helper().database());
    // Each pair gives the rows read per step and the value for setNameOrderRows. Neither may
    // change the result, so the same rows are expected from passes of one row and from a single
    // pass larger than the table.
    for (const auto& [slice, nameOrderRows] :
        { std::pair(1, 0), std::pair(2, 1), std::pair(5000, 0), std::pair(1, 5000), std::pair(5000, 5000) }) {
        QStringList walked;
        // The outer loop supplies the warehouse order and the search supplies the product order
        // inside each one. A new search is made per warehouse, so no ids carry over from the
        // previous one.
        for (const qint64 warehouse : lines.warehousesByName()) {
            ProductSearch search(helper().database());
            search.setNameOrderRows(nameOrderRows);
            search.startInWarehouse(warehouse);
            // A step returns true once the search is finished, and only then does ids() hold the
            // full list for this warehouse.
            while (!search.step(slice)) { }
            for (const StockLine& l : lines.of(warehouse, search.ids()))
                walked
                    << QStringLiteral("%1/%2=%3").arg(*l.line.warehouseCode, *l.line.productCode).arg(l.line.quantity);
        }
        EXPECT_EQ(walked, rows) << slice << " " << nameOrderRows;
    }
}

TEST_F(StockDataTest, LotsOrderedByExpiryAndFilteredOnTheClocksDate)
{
    DbFixture fx;
    const qint64 p = fx.productIds["P001"];
    // The clock says 2026-03-01 14:05 local time.
    addLot(p, "SANS DATE", std::nullopt);
    addLot(p, "L2027", day(2027, 1, 15));
    addLot(p, "L2026-B", day(2026, 3, 20));
    // Inserted after L2026-B with the same expiry, yet expected before it: ties are broken by lot
    // number, not by order of insertion.
    addLot(p, "L2026-A", day(2026, 3, 20));
    // The alert window ends with the 30th day after the clock's date, 2026-03-31, and takes in
    // that whole day. This lot, one minute before midnight, is inside; the next one, at midnight
    // on 1 April, is outside.
    addLot(p, "LIMITE", QDateTime(QDate(2026, 3, 31), QTime(23, 59)));
    addLot(p, "TROP TARD", day(2026, 4, 1));
    addLot(p, "PERIME", day(2025, 6, 1));
    // Expires within the window but has no quantity left, so it must be missing from both the full
    // and the filtered list.
    addLot(p, "VIDE", day(2026, 3, 10), 0);

    const auto all = helper().getBatches(false);
    EXPECT_EQ(lots(all), QStringList({ "PERIME", "L2026-A", "L2026-B", "LIMITE", "TROP TARD", "L2027", "SANS DATE" }));
    EXPECT_EQ(all.first().productCode, "P001");
    EXPECT_EQ(all.first().productName, "CAHIER");
    // The window has no lower bound, so a lot already expired stays in the alerts, while a lot
    // without a date never enters them.
    EXPECT_EQ(lots(helper().getBatches(true)), QStringList({ "PERIME", "L2026-A", "L2026-B", "LIMITE" }));
    // The indicator counts by the same rule as the filtered list, hence 4.
    EXPECT_EQ(helper().getEnterpriseKpis().value("expiring_lots"), QVariant(qlonglong(4)));

    // The window moves with the clock, not with the machine's date.
    clock.set(QDateTime(QDate(2026, 3, 2), QTime(0, 0, 1)));
    EXPECT_EQ(lots(helper().getBatches(true)), QStringList({ "PERIME", "L2026-A", "L2026-B", "LIMITE", "TROP TARD" }));
}

// The lots screen reads ids in list order, then the records of the rows it
// shows: same lots, same order as the whole read, through the index.
TEST_F(StockDataTest, LotListGivesTheWholeReadsOrderThroughItsIndex)
{
    DbFixture fx;
    const qint64 p = fx.productIds["P001"];
    addLot(p, "SANS DATE", std::nullopt);
    addLot(p, "L2027", day(2027, 1, 15));
    addLot(p, "L2026-B", day(2026, 3, 20));
    addLot(p, "L2026-A", day(2026, 3, 20));
    // Stored with stock and emptied below by a direct update, so the list has to go by the current
    // quantity.
    const qint64 emptied = addLot(p, "VIDE BIENTOT", day(2026, 3, 21));
    addLot(p, "PERIME", day(2025, 6, 1));
    const qint64 gone = fx.addProduct("P099", "SUPPRIME", 0);
    addLot(gone, "ORPHELIN", day(2026, 3, 5));
    helper().database().exec(QStringLiteral("DELETE FROM products WHERE id = %1").arg(gone));
    helper().database().exec(QStringLiteral("UPDATE product_batches SET quantity = 0 WHERE id = %1").arg(emptied));

    LotList list(helper().database());
    for (const bool alerts : { false, true }) {
        const QList<qint64> ids = list.ids(alerts);
        // Both readings must agree with and without the alert filter. The literal list that
        // follows guards against the two being wrong in the same way.
        EXPECT_EQ(lots(list.byIds(ids)), lots(helper().getBatches(alerts))) << alerts;
    }
    EXPECT_EQ(lots(list.byIds(list.ids(false))), QStringList({ "PERIME", "L2026-A", "L2026-B", "L2027", "SANS DATE" }));
    // Records come in the order asked, missing ids left out.
    const QList<qint64> ids = list.ids(false);
    // Position 2 is L2026-B and position 0 is PERIME, so asking for them in reverse shows that
    // byIds keeps the caller's order instead of sorting again.
    EXPECT_EQ(lots(list.byIds({ ids[2], 999999, ids[0] })), QStringList({ "L2026-B", "PERIME" }));

    // The file's query planner; the server plans its own way.
    if (TestStore::onServer())
        return;
    QString plan;
    // The IS NULL term is 0 for dated lots and 1 for the others, which puts undated lots last,
    // where SQLite would otherwise sort nulls first. The index has to match this whole ordering
    // for the rows to come out already sorted.
    for (const Row& row : helper().database().query(
             QStringLiteral("EXPLAIN QUERY PLAN SELECT b.id FROM product_batches b WHERE b.quantity > 0 "
                            "ORDER BY b.expiry_date IS NULL, b.expiry_date, b.lot_number, b.id")))
        plan += row.value(QStringLiteral("detail")).toString() + QLatin1Char('\n');
    EXPECT_TRUE(plan.contains(QLatin1String("idx_product_batches_expiry"))) << qPrintable(plan);
    // SQLite reports a separate sorting pass as a temporary B-tree, so its absence shows that the
    // index alone supplies the order.
    EXPECT_FALSE(plan.contains(QLatin1String("TEMP B-TREE"))) << qPrintable(plan);
}

TEST_F(StockDataTest, JournalKeepsTheNewestMovements)
{
    DbFixture fx;
    const qint64 p = fx.productIds["P001"];
    // One transaction around the loop avoids a commit for each of the 250 inserts.
    helper().transaction([&] {
        for (int i = 1; i <= 250; ++i) {
            // Gives each movement its own second, so newest first is decided by the date here; the
            // tie is tested apart, at the end.
            clock.advanceSecs(1);
            helper().insertMovement(StockMovement { .productId = p,
                .type = MovementType::entry,
                .quantity = i,
                .quantityBefore = 0,
                .quantityAfter = i,
                .agentId = fx.agentId,
                .agentName = "AGENT UN",
                .warehouseId = fx.mainWarehouseId,
                .createdAt = clock.now() });
        }
    });
    const auto moves = helper().getMovements(200);
    ASSERT_EQ(moves.size(), 200);
    EXPECT_EQ(moves.first().quantity, 250);
    // Of quantities 1 to 250, the newest 200 run from 250 down to 51.
    EXPECT_EQ(moves.last().quantity, 51);
    EXPECT_EQ(moves.first().warehouseId, fx.mainWarehouseId);
    EXPECT_EQ(moves.first().createdAt, clock.now());

    // Movements stamped in the same instant still come newest first.
    helper().insertMovement(StockMovement { .productId = p, .quantity = 1000, .createdAt = clock.now() });
    EXPECT_EQ(helper().getMovements(1).first().quantity, 1000);
}

TEST_F(StockDataTest, TransfersComeWithCodesNewestFirstAtMostAHundred)
{
    DbFixture fx;
    helper().transaction([&] {
        for (int i = 1; i <= 105; ++i) {
            clock.advanceSecs(1);
            // Only ids are stored for the product and the warehouses; the codes and the product
            // name checked below are looked up when the transfers are read.
            helper().insertTransfer(Row { { "number", QStringLiteral("TR-%1").arg(i) },
                { "product_id", fx.productIds["P001"] }, { "from_warehouse_id", fx.mainWarehouseId },
                { "to_warehouse_id", fx.secondWarehouseId }, { "quantity", i }, { "notes", QVariant() },
                { "agent_id", fx.agentId }, { "agent_name", "AGENT UN" }, { "created_at", clock.now() } });
        }
    });
    const auto transfers = helper().getTransfers();
    ASSERT_EQ(transfers.size(), 100);
    const Row& newest = transfers.first();
    EXPECT_EQ(newest.value("number"), QVariant("TR-105"));
    EXPECT_EQ(newest.value("product_code"), QVariant("P001"));
    EXPECT_EQ(newest.value("product_name"), QVariant("CAHIER"));
    EXPECT_EQ(newest.value("from_code"), QVariant("PRINCIPAL"));
    EXPECT_EQ(newest.value("to_code"), QVariant("ANNEXE"));
    EXPECT_EQ(newest.value("agent_name"), QVariant("AGENT UN"));
    // 105 transfers cut to the newest 100 leave out TR-1 to TR-5.
    EXPECT_EQ(transfers.last().value("number"), QVariant("TR-6"));
}

TEST_F(StockDataTest, OrderNumbersCountEveryOrderOfTheirKind)
{
    DbFixture fx;
    EXPECT_EQ(helper().nextOrderNumber("PO"), "PO-202603-0001");
    // These numbers do not follow the PO-202603-0001 pattern, so the next number can only come
    // from counting the orders: 41 rows give 0042.
    for (int i = 1; i <= 41; ++i)
        helper().insertSalesOrder(SalesOrder { .number = QStringLiteral("SO-X-%1").arg(i), .agentName = "A" });
    EXPECT_EQ(helper().nextOrderNumber("SO"), "SO-202603-0042");
    // Sales orders do not advance the purchase sequence, and asking for a number reserves nothing:
    // the first call above returned this same one.
    EXPECT_EQ(helper().nextOrderNumber("PO"), "PO-202603-0001");
    clock.set(QDateTime(QDate(2027, 11, 5), QTime(8, 0)));
    EXPECT_EQ(helper().nextOrderNumber("SO"), "SO-202711-0042") << "the sequence does not restart each month";
}

TEST_F(StockDataTest, PurchaseOrdersWithLines)
{
    DbFixture fx;
    const qint64 first = helper().insertPurchaseOrder(PurchaseOrder { .number = "PO-202603-0001",
        .supplierId = fx.supplierId,
        .agentId = fx.adminId,
        .agentName = "ADMIN PRINCIPAL",
        .expectedDate = day(2026, 3, 15) });
    clock.advanceSecs(60);
    // Has no supplier, which must leave the name empty without dropping the order from the list.
    const qint64 second = helper().insertPurchaseOrder(PurchaseOrder { .number = "PO-202603-0002", .agentName = "X" });
    const qint64 gone = fx.addProduct("P050", "RETIRE");
    const qint64 l1 = helper().insertPurchaseOrderLine(PurchaseOrderLine {
        .orderId = first, .productId = fx.productIds["P002"], .quantityOrdered = 10, .unitPrice = 0.5 });
    // Placed between the two lines that stay, so the check below also shows that they keep their
    // order of entry, P002 before P001, and are not sorted by code.
    helper().insertPurchaseOrderLine(PurchaseOrderLine { .orderId = first, .productId = gone, .quantityOrdered = 1 });
    helper().insertPurchaseOrderLine(
        PurchaseOrderLine { .orderId = first, .productId = fx.productIds["P001"], .quantityOrdered = 3 });
    removeProductRow(gone);

    const auto orders = helper().getPurchaseOrders();
    ASSERT_EQ(orders.size(), 2);
    EXPECT_EQ(orders[0].id, second);
    EXPECT_FALSE(orders[0].supplierName.has_value());
    EXPECT_EQ(orders[1].supplierName, "FOURNISSEUR DEMO");
    EXPECT_EQ(orders[1].expectedDate, day(2026, 3, 15));
    EXPECT_EQ(orders[1].status, OrderStatus::draft);

    auto lines = helper().getPurchaseOrderLines(first);
    ASSERT_EQ(lines.size(), 2) << "the line of the deleted product is left out";
    EXPECT_EQ(lines[0].productCode, "P002");
    EXPECT_EQ(lines[1].productCode, "P001");

    helper().updatePurchaseOrderLineReceived(l1, 4);
    EXPECT_EQ(helper().getPurchaseOrderLines(first)[0].quantityReceived, 4);
    // The order ends up completed although only 4 of 10 are received on one line and none on the
    // other: this call does not weigh the quantities. The other order must stay a draft.
    helper().updatePurchaseOrderStatus(first);
    EXPECT_EQ(helper().getPurchaseOrders()[1].status, OrderStatus::completed);
    EXPECT_EQ(helper().getPurchaseOrders()[0].status, OrderStatus::draft);

    // A supplier gone (from a file written before deletions were checked)
    // leaves the order without a name.
    helper().database().execute("DELETE FROM suppliers WHERE id = ?", { qlonglong(fx.supplierId) });
    EXPECT_FALSE(helper().getPurchaseOrders()[1].supplierName.has_value());
}

TEST_F(StockDataTest, SalesOrdersWithLines)
{
    DbFixture fx;
    const qint64 customer = helper().insertCustomer(Customer { .code = "CLI-0001", .name = "ALPHA" });
    const qint64 order = helper().insertSalesOrder(SalesOrder { .number = "SO-202603-0001",
        .customerId = customer,
        .status = OrderStatus::confirmed,
        .agentName = "AGENT UN" });
    const qint64 line = helper().insertSalesOrderLine(SalesOrderLine {
        .orderId = order, .productId = fx.productIds["P001"], .quantityOrdered = 5, .unitPrice = 4.0 });
    const auto orders = helper().getSalesOrders();
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].customerName, "ALPHA");
    EXPECT_EQ(orders[0].status, OrderStatus::confirmed);
    helper().updateSalesOrderLineShipped(line, 5);
    const auto lines = helper().getSalesOrderLines(order);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].quantityShipped, 5);
    EXPECT_EQ(lines[0].productName, "CAHIER");
    // An order id that does not exist gives an empty list, not an error.
    EXPECT_TRUE(helper().getSalesOrderLines(order + 1).isEmpty());
    helper().updateSalesOrderStatus(order);
    EXPECT_EQ(helper().getSalesOrders()[0].status, OrderStatus::completed);
}

TEST_F(StockDataTest, SummaryOfAnEmptyBase)
{
    DbFixture fx(false);
    const Row summary = helper().getStockSummary();
    // The list of keys also fixes the order of the columns, not just their presence.
    EXPECT_EQ(summary.keys(),
        QStringList({ "total_products", "total_quantity", "total_value", "total_sale_value", "low_stock_count",
            "out_of_stock_count" }));
    EXPECT_EQ(summary.value("total_products"), QVariant(qlonglong(0)));
    EXPECT_EQ(summary.value("total_quantity"), QVariant(qlonglong(0)));
    EXPECT_EQ(summary.value("total_value"), QVariant(qlonglong(0)));
    EXPECT_EQ(summary.value("total_sale_value"), QVariant(qlonglong(0)));
    // With no product to add up, these two counts come back null while the totals come back as 0,
    // so a reader has to expect both. The presence test keeps a missing column from passing for a
    // null one.
    EXPECT_TRUE(summary.contains("low_stock_count") && summary.isNull("low_stock_count"));
    EXPECT_TRUE(summary.contains("out_of_stock_count") && summary.isNull("out_of_stock_count"));
}

TEST_F(StockDataTest, SummaryOfHugeStocksDoesNotFail)
{
    DbFixture fx;
    // Stocks written by an older version or another program: their sum is
    // beyond what an integer holds.
    fx.addProduct("BIG1", "ENORME 1", std::numeric_limits<qint64>::max() - 5, 0, 2.0, 3.0);
    fx.addProduct("BIG2", "ENORME 2", std::numeric_limits<qint64>::max() - 5);
    Row summary;
    ASSERT_NO_THROW(summary = helper().getStockSummary());
    // Two stocks near 9.22e18 add up to about 1.84e19, past the signed 64-bit limit, where
    // SQLite's SUM over integers raises an error. The total has to come back as a floating-point
    // number.
    EXPECT_GT(summary.value("total_quantity").toDouble(), 1.8e19);
    EXPECT_GT(summary.value("total_value").toDouble(), 1.8e19);
    ASSERT_NO_THROW(helper().getEnterpriseKpis());
}

TEST_F(StockDataTest, EnterpriseIndicators)
{
    DbFixture fx;
    helper().insertCustomer(Customer { .code = "CLI-0001", .name = "ALPHA" });
    fx.addWarehouse("FERME", "FERME", false, false);
    int n = 0;
    // One purchase order per status, but no confirmed sales order, so the two open counts differ,
    // 3 against 2, and a mix-up between the two tables would show.
    for (OrderStatus status : orderStatusValues) {
        const QString number = QString::number(++n);
        helper().insertPurchaseOrder(PurchaseOrder { .number = number, .status = status, .agentName = "A" });
        if (status != OrderStatus::confirmed)
            helper().insertSalesOrder(SalesOrder { .number = number, .status = status, .agentName = "A" });
    }
    addLot(fx.productIds["P001"], "BIENTOT", day(2026, 3, 10));

    const Row kpis = helper().getEnterpriseKpis();
    EXPECT_EQ(kpis.keys(),
        QStringList({ "total_products", "total_quantity", "total_value", "total_sale_value", "low_stock_count",
            "out_of_stock_count", "customers_count", "open_po", "open_so", "expiring_lots", "warehouses_count" }));
    EXPECT_EQ(kpis.value("total_products").toLongLong(), 3);
    // 50 and 5 from the fixture, the third product holding nothing. The lot of 5 added above does
    // not count, as lots are not summed into the product stock.
    EXPECT_EQ(kpis.value("total_quantity").toLongLong(), 55);
    EXPECT_DOUBLE_EQ(kpis.value("total_value").toDouble(), 50 * 2.5 + 5 * 0.5);
    EXPECT_DOUBLE_EQ(kpis.value("total_sale_value").toDouble(), 50 * 4.0 + 5 * 1.2);
    EXPECT_EQ(kpis.value("low_stock_count").toLongLong(), 2);
    EXPECT_EQ(kpis.value("out_of_stock_count").toLongLong(), 1);
    EXPECT_EQ(kpis.value("customers_count").toLongLong(), 1);
    EXPECT_EQ(kpis.value("open_po").toLongLong(), 3) << "draft, confirmed, partial";
    EXPECT_EQ(kpis.value("open_so").toLongLong(), 2) << "draft, partial";
    EXPECT_EQ(kpis.value("expiring_lots").toLongLong(), 1);
    EXPECT_EQ(kpis.value("warehouses_count").toLongLong(), 2) << "active ones";
}

}
