/*
 * Stores and reads purchase and sales orders with their lines, each pair of tables served by a
 * matching set of methods that run one SQL statement apiece. Nothing here moves stock or opens a
 * transaction, so a caller that completes an order must group the steps itself: lock the order,
 * read its status and lines, write the line quantities, then mark it completed. The lock comes
 * first because a status read before it may already be out of date when the updates run.
 */
#include "database/database_helper.h"

#include "database/helper_internal.h"

using namespace HelperInternal;

// ---- Orders --------------------------------------------------------------------

void DatabaseHelper::lockOrder(OrderKind kind, qint64 orderId)
{
    Connection& db = database();
    // FOR UPDATE is PostgreSQL syntax that SQLite does not accept, so on a file base the call does
    // nothing.
    if (!db.isServer())
        return;
    // The row stays locked until the surrounding transaction ends, so this must run inside one.
    // The result is ignored: an unknown id locks nothing and reports nothing, and the status read
    // that follows is what reveals it.
    db.queryOne(kind == OrderKind::Purchase ? QStringLiteral("SELECT id FROM purchase_orders WHERE id = ? FOR UPDATE")
                                            : QStringLiteral("SELECT id FROM sales_orders WHERE id = ? FOR UPDATE"),
        { qlonglong(orderId) });
}

QString DatabaseHelper::nextOrderNumber(const QString& prefix)
{
    // Any prefix other than "PO" counts the sales orders.
    const QString sql = prefix == QStringLiteral("PO") ? QStringLiteral("SELECT COUNT(*) as c FROM purchase_orders")
                                                       : QStringLiteral("SELECT COUNT(*) as c FROM sales_orders");
    // The count covers the whole table, so the sequence does not restart each month. With 41
    // purchase orders stored, a call in March 2025 gives "PO-202503-0042". The number is not
    // reserved: until the order is inserted, another call gets the same one.
    const qint64 count = database().scalar(sql).toLongLong();
    const QDate today = Clock::currentDateTime().toLocalTime().date();
    return QStringLiteral("%1-%2%3-%4")
        .arg(prefix)
        .arg(today.year())
        .arg(today.month(), 2, 10, QLatin1Char('0'))
        .arg(QString::number(count + 1).rightJustified(4, u'0'));
}

qint64 DatabaseHelper::insertPurchaseOrder(const PurchaseOrder& order)
{
    return database().insert(QStringLiteral("purchase_orders"), order.toMap());
}

qint64 DatabaseHelper::insertPurchaseOrderLine(const PurchaseOrderLine& line)
{
    return database().insert(QStringLiteral("purchase_order_lines"), line.toMap());
}

QList<PurchaseOrder> DatabaseHelper::getPurchaseOrders()
{
    // The left join keeps an order whose supplier is missing, with a null supplier_name. The id
    // settles the order between equal creation times.
    return mapRows<PurchaseOrder>(database(),
        QStringLiteral("SELECT po.*, s.name as supplier_name "
                       "FROM purchase_orders po "
                       "LEFT JOIN suppliers s ON s.id = po.supplier_id "
                       "ORDER BY po.created_at DESC, po.id DESC"));
}

QList<PurchaseOrderLine> DatabaseHelper::getPurchaseOrderLines(qint64 orderId)
{
    // The inner join leaves out a line whose product no longer exists, unlike the supplier join
    // above.
    return mapRows<PurchaseOrderLine>(database(),
        QStringLiteral("SELECT l.*, p.code as product_code, p.name as product_name "
                       "FROM purchase_order_lines l "
                       "JOIN products p ON p.id = l.product_id "
                       "WHERE l.order_id = ? "
                       "ORDER BY l.id"),
        { qlonglong(orderId) });
}

std::optional<OrderStatus> DatabaseHelper::getPurchaseOrderStatus(qint64 orderId)
{
    const QVariant status
        = database().scalar(QStringLiteral("SELECT status FROM purchase_orders WHERE id = ?"), { qlonglong(orderId) });
    // An invalid value means no row was found, which lets the caller tell an unknown order from
    // one that has a status.
    if (!status.isValid())
        return std::nullopt;
    return fromName<OrderStatus>(status.toString());
}

qint64 DatabaseHelper::updatePurchaseOrderLineReceived(qint64 lineId, qint64 quantityReceived)
{
    // Writes the new total, not an increment: with 4 already received and 6 arriving, the caller
    // passes 10.
    return database().execute(QStringLiteral("UPDATE purchase_order_lines SET quantity_received = ? WHERE id = ?"),
        { qlonglong(quantityReceived), qlonglong(lineId) });
}

qint64 DatabaseHelper::updatePurchaseOrderStatus(qint64 orderId)
{
    // The target is always completed, whatever the current status, so the caller has to check that
    // beforehand.
    return database().execute(QStringLiteral("UPDATE purchase_orders SET status = ? WHERE id = ?"),
        { toName(OrderStatus::completed), qlonglong(orderId) });
}

qint64 DatabaseHelper::insertSalesOrder(const SalesOrder& order)
{
    return database().insert(QStringLiteral("sales_orders"), order.toMap());
}

qint64 DatabaseHelper::insertSalesOrderLine(const SalesOrderLine& line)
{
    return database().insert(QStringLiteral("sales_order_lines"), line.toMap());
}

QList<SalesOrder> DatabaseHelper::getSalesOrders()
{
    return mapRows<SalesOrder>(database(),
        QStringLiteral("SELECT so.*, c.name as customer_name "
                       "FROM sales_orders so "
                       "LEFT JOIN customers c ON c.id = so.customer_id "
                       "ORDER BY so.created_at DESC, so.id DESC"));
}

QList<SalesOrderLine> DatabaseHelper::getSalesOrderLines(qint64 orderId)
{
    return mapRows<SalesOrderLine>(database(),
        QStringLiteral("SELECT l.*, p.code as product_code, p.name as product_name "
                       "FROM sales_order_lines l "
                       "JOIN products p ON p.id = l.product_id "
                       "WHERE l.order_id = ? "
                       "ORDER BY l.id"),
        { qlonglong(orderId) });
}

std::optional<OrderStatus> DatabaseHelper::getSalesOrderStatus(qint64 orderId)
{
    const QVariant status
        = database().scalar(QStringLiteral("SELECT status FROM sales_orders WHERE id = ?"), { qlonglong(orderId) });
    if (!status.isValid())
        return std::nullopt;
    return fromName<OrderStatus>(status.toString());
}

qint64 DatabaseHelper::updateSalesOrderLineShipped(qint64 lineId, qint64 quantityShipped)
{
    // As with receipts, this is the total shipped so far and replaces the stored value.
    return database().execute(QStringLiteral("UPDATE sales_order_lines SET quantity_shipped = ? WHERE id = ?"),
        { qlonglong(quantityShipped), qlonglong(lineId) });
}

qint64 DatabaseHelper::updateSalesOrderStatus(qint64 orderId)
{
    return database().execute(QStringLiteral("UPDATE sales_orders SET status = ? WHERE id = ?"),
        { toName(OrderStatus::completed), qlonglong(orderId) });
}
