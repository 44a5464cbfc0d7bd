/*
 * Checks the order list queries against purchase orders written straight into the fixture's
 * database: the ids by date, the summary rows for given ids, and the detail of one order. The
 * three orders cover several lines, no line at all, and a line whose product is deleted
 * afterwards. Everything is inserted first, the product row is removed next, and only then are the
 * lists read.
 */
#include <gtest/gtest.h>

#include "database/order_lists.h"
#include "models/date_time.h"
#include "db_test_util.h"
#include "support/db_fixture.h"

namespace {

class OrderListsTest : public DatabaseTest {
protected:
    qint64 purchaseOrder(const QString& number, const QString& createdAt, const QList<PurchaseOrderLine>& lines)
    {
        PurchaseOrder o;
        o.number = number;
        o.supplierId = fx.supplierId;
        o.status = OrderStatus::confirmed;
        o.agentName = "AGENT UN";
        // value() throws on text that does not parse, so a mistyped date stops the test here.
        o.orderDate = DateTimeText::parse(createdAt).value();
        o.createdAt = o.orderDate;
        const qint64 id = fx.db.insertPurchaseOrder(o);
        for (PurchaseOrderLine l : lines) {
            // The order's id exists only once it is inserted, so each line is copied and given the
            // id here; callers leave orderId out.
            l.orderId = id;
            fx.db.insertPurchaseOrderLine(l);
        }
        return id;
    }
    qint64 id(const char* code) { return fx.productIds.value(code); }

    DbFixture fx;
    // Must stay below fx: members are built in declaration order and this one takes its open
    // database.
    OrderLists lists { fx.db.database() };
};

TEST_F(OrderListsTest, SummariesShowTheFirstProductTheOtherLinesAndTheTotals)
{
    const qint64 older = purchaseOrder("PO-1", "2026-02-01T10:00:00.000",
        { { .productId = id("P002"), .quantityOrdered = 4, .unitPrice = 0.5 },
            { .productId = id("P001"), .quantityOrdered = 10, .unitPrice = 2.5 },
            { .productId = id("P003"), .quantityOrdered = 1, .unitPrice = 0.2 } });
    // Inserted before PO-3 but dated a day after it, so the expected order cannot come from the
    // ids.
    const qint64 empty = purchaseOrder("PO-2", "2026-02-03T10:00:00.000", {});
    const qint64 gone = fx.addProduct("P099", "SUPPRIME", 0);
    const qint64 deletedFirst = purchaseOrder(
        "PO-3", "2026-02-02T10:00:00.000", { { .productId = gone, .quantityOrdered = 2, .unitPrice = 1.0 } });
    removeProductRow(gone);

    // Newest first; sales orders are a list of their own.
    EXPECT_EQ(lists.ids(OrderKind::Purchase), QList<qint64>({ empty, deletedFirst, older }));
    EXPECT_TRUE(lists.ids(OrderKind::Sales).isEmpty());

    // Rows come back in the order asked, and the unknown id 9999 is dropped without leaving a gap.
    const QList<OrderSummary> rows = lists.byIds(OrderKind::Purchase, { older, 9999, empty, deletedFirst });
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].number, "PO-1");
    EXPECT_EQ(rows[0].partyName, "FOURNISSEUR DEMO");
    EXPECT_EQ(rows[0].firstProduct, "STYLO");
    EXPECT_EQ(rows[0].lineCount, 3);
    EXPECT_EQ(rows[0].quantity, 15);
    // Quantity times unit price, line by line: 4 x 0.5, 10 x 2.5 and 1 x 0.2.
    EXPECT_DOUBLE_EQ(rows[0].amount, 2.0 + 25.0 + 0.2);
    EXPECT_EQ(rows[1].firstProduct, std::nullopt);
    EXPECT_EQ(rows[1].lineCount, 0);
    EXPECT_DOUBLE_EQ(rows[1].amount, 0.0);
    EXPECT_EQ(rows[2].firstProduct, std::nullopt);
    // The line still counts, which tells this order from the empty one: neither has a first
    // product.
    EXPECT_EQ(rows[2].lineCount, 1);

    // The detail keeps the line of a deleted product, without its code.
    const OrderDetail d = lists.detail(OrderKind::Purchase, deletedFirst).value();
    ASSERT_EQ(d.lines.size(), 1);
    EXPECT_EQ(d.lines[0].productCode, std::nullopt);
    EXPECT_EQ(d.lines[0].ordered, 2);
    EXPECT_FALSE(lists.detail(OrderKind::Sales, deletedFirst).has_value());
}

} // namespace
