/*
 * Reads and writes orders of both kinds through one set of calls. tablesOf() turns the kind into
 * table and column names, which are put into the SQL text, while ids and values are bound. A list
 * is read in two parts: ids() gives the whole order of the list, and byIds() the summaries of the
 * rows wanted. detail() gathers one order, its lines and its events. The setters and addEvent()
 * are separate writes, so a caller that needs them to succeed or fail together has to group them
 * itself.
 */
#include "database/order_lists.h"

#include "database/by_ids.h"
#include "models/date_time.h"

namespace {
// The names go into SQL through arg(), since identifiers cannot be bound; they come only from the
// literals in tablesOf().
struct Tables {
    // Stored in order_events.order_kind and compared on reading, so changing it would cut orders
    // off from the history already written.
    QString kindName;
    QString orders;
    QString lines;
    QString done;
    QString parties;
    QString partyColumn;
};

// The two tables are static, so the returned reference can be kept. A kind other than Purchase is
// read as sales.
const Tables& tablesOf(OrderKind kind)
{
    static const Tables purchase { QStringLiteral("purchase"), QStringLiteral("purchase_orders"),
        QStringLiteral("purchase_order_lines"), QStringLiteral("quantity_received"), QStringLiteral("suppliers"),
        QStringLiteral("supplier_id") };
    static const Tables sales { QStringLiteral("sales"), QStringLiteral("sales_orders"),
        QStringLiteral("sales_order_lines"), QStringLiteral("quantity_shipped"), QStringLiteral("customers"),
        QStringLiteral("customer_id") };
    return kind == OrderKind::Purchase ? purchase : sales;
}

// The summary columns of an order `o` (party joined as `party`).
QString summarySelect(const Connection& db, const Tables& t)
{
    // TOTAL is the file's sum that is always a real, 0.0 over no line.
    const QString amount = db.pick(QStringLiteral("TOTAL(l.quantity_ordered * l.unit_price)"),
        QStringLiteral("COALESCE(SUM(l.quantity_ordered * l.unit_price), 0.0)"));
    // Each line figure is its own subquery, so an order keeps one row whatever its number of
    // lines. Lines of 3 at 2.50 and 1 at 4.00 give line_count 2, quantity 4 and amount 11.50; an
    // order without lines gives 0, 0 and 0.0 with no first_product. The text ends before WHERE for
    // the caller to add it.
    return QStringLiteral(
        "SELECT o.id, o.number, o.status, o.agent_name, o.order_date, party.name AS party_name, "
        "(SELECT p.name FROM %1 l LEFT JOIN products p ON p.id = l.product_id WHERE l.order_id = o.id "
        "ORDER BY l.id LIMIT 1) AS first_product, "
        "(SELECT COUNT(*) FROM %1 l WHERE l.order_id = o.id) AS line_count, "
        "(SELECT COALESCE(SUM(l.quantity_ordered), 0) FROM %1 l WHERE l.order_id = o.id) AS quantity, "
        "(SELECT %5 FROM %1 l WHERE l.order_id = o.id) AS amount "
        "FROM %2 o LEFT JOIN %3 party ON party.id = o.%4 ")
        .arg(t.lines, t.orders, t.parties, t.partyColumn, amount);
}
}

void OrderLists::prepare(Connection& db)
{
    // A file from a newer program without the order tables is left as it is.
    if (!db.hasTable(QStringLiteral("purchase_orders")) || !db.hasTable(QStringLiteral("sales_orders")))
        return;
    static const char* const statements[] = {
        "CREATE TABLE IF NOT EXISTS order_events ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, order_kind TEXT NOT NULL, order_id INTEGER NOT NULL, "
        "event TEXT NOT NULL, product_id INTEGER, quantity INTEGER, note TEXT, agent_id INTEGER, "
        "agent_name TEXT NOT NULL, created_at TEXT NOT NULL)",
        "CREATE INDEX IF NOT EXISTS idx_order_events_order ON order_events(order_kind, order_id)",
        "CREATE INDEX IF NOT EXISTS idx_purchase_order_lines_order ON purchase_order_lines(order_id)",
        "CREATE INDEX IF NOT EXISTS idx_sales_order_lines_order ON sales_order_lines(order_id)",
        "CREATE INDEX IF NOT EXISTS idx_purchase_orders_created ON purchase_orders(created_at)",
        "CREATE INDEX IF NOT EXISTS idx_sales_orders_created ON sales_orders(created_at)",
    };
    // Each statement has its own try, so one that fails does not keep the next from running. IF
    // NOT EXISTS makes a repeat at the next opening do nothing.
    for (const char* sql : statements) {
        try {
            db.exec(db.schemaText(QString::fromLatin1(sql)));
        } catch (const DatabaseError&) {
            // A file without the order tables (a newer program's): the
            // lists are only slower, the history starts when it can; the
            // next opening tries again.
        }
    }
}

QList<qint64> OrderLists::ids(OrderKind kind)
{
    QList<qint64> out;
    db_.forEach(QStringLiteral("SELECT id FROM %1 ORDER BY created_at DESC, id DESC").arg(tablesOf(kind).orders), {},
        [&out](const Row& row) { out.append(row.value(QStringLiteral("id")).toLongLong()); });
    return out;
}

QList<OrderSummary> OrderLists::byIds(OrderKind kind, const QList<qint64>& ids)
{
    return readByIds<OrderSummary>(db_, summarySelect(db_, tablesOf(kind)) + QStringLiteral("WHERE o.id IN ("), ids);
}

// Reads the order first, so an unknown id returns before its lines and events are asked for.
std::optional<OrderDetail> OrderLists::detail(OrderKind kind, qint64 orderId)
{
    const Tables& t = tablesOf(kind);
    const std::optional<Row> row = db_.queryOne(
        QStringLiteral("SELECT o.*, party.name AS party_name FROM %1 o LEFT JOIN %2 party ON party.id = o.%3 "
                       "WHERE o.id = ?")
            .arg(t.orders, t.parties, t.partyColumn),
        { qlonglong(orderId) });
    if (!row)
        return std::nullopt;
    // The order's own reader checks its columns the same way as the list.
    OrderDetail d;
    d.kind = kind;
    d.id = orderId;
    if (kind == OrderKind::Purchase) {
        const PurchaseOrder o = PurchaseOrder::fromMap(*row);
        d.number = o.number;
        d.status = o.status;
        d.notes = o.notes;
        d.agentName = o.agentName;
        d.createdAt = o.createdAt;
    } else {
        const SalesOrder o = SalesOrder::fromMap(*row);
        d.number = o.number;
        d.status = o.status;
        d.notes = o.notes;
        d.agentName = o.agentName;
        d.createdAt = o.createdAt;
    }
    d.partyName = RowRead::optionalText(*row, QStringLiteral("party_name"));
    d.lines = lines(kind, orderId);
    // Both conditions are needed: purchase order 7 and sales order 7 may both exist. Event ids
    // give the order in which they were recorded.
    db_.forEach(QStringLiteral("SELECT e.*, p.code AS product_code FROM order_events e "
                               "LEFT JOIN products p ON p.id = e.product_id "
                               "WHERE e.order_kind = ? AND e.order_id = ? ORDER BY e.id"),
        { t.kindName, qlonglong(orderId) }, [&d](const Row& r) { d.events.append(OrderEvent::fromMap(r)); });
    return d;
}

// A missing order and a null status both give nothing.
std::optional<OrderStatus> OrderLists::status(OrderKind kind, qint64 orderId)
{
    const QVariant status = db_.scalar(
        QStringLiteral("SELECT status FROM %1 WHERE id = ?").arg(tablesOf(kind).orders), { qlonglong(orderId) });
    if (!status.isValid() || status.isNull())
        return std::nullopt;
    return fromName<OrderStatus>(status.toString());
}

// The received or shipped column is read under the alias done, so one reader serves both kinds. A
// null there counts as 0, and a null price as 0.0.
QList<OrderLineView> OrderLists::lines(OrderKind kind, qint64 orderId)
{
    const Tables& t = tablesOf(kind);
    QList<OrderLineView> out;
    db_.forEach(QStringLiteral("SELECT l.id, l.product_id, l.quantity_ordered, l.%1 AS done, l.unit_price, "
                               "p.code AS product_code, p.name AS product_name "
                               "FROM %2 l LEFT JOIN products p ON p.id = l.product_id "
                               "WHERE l.order_id = ? ORDER BY l.id")
                    .arg(t.done, t.lines),
        { qlonglong(orderId) }, [&out](const Row& r) {
            using namespace RowRead;
            out.append(OrderLineView {
                .lineId = requiredInt(r, QStringLiteral("id")),
                .productId = requiredInt(r, QStringLiteral("product_id")),
                .productCode = optionalText(r, QStringLiteral("product_code")),
                .productName = optionalText(r, QStringLiteral("product_name")),
                .ordered = requiredInt(r, QStringLiteral("quantity_ordered")),
                .done = intOr(r, QStringLiteral("done"), 0),
                .unitPrice = realOr(r, QStringLiteral("unit_price"), 0.0),
            });
        });
    return out;
}

// Writes the status as given: it checks no transition and adds no event. An id that matches no row
// changes nothing and is not reported.
void OrderLists::setStatus(OrderKind kind, qint64 orderId, OrderStatus status)
{
    db_.execute(QStringLiteral("UPDATE %1 SET status = ? WHERE id = ?").arg(tablesOf(kind).orders),
        { toName(status), qlonglong(orderId) });
}

// Replaces the total, it does not add to it: with 4 already received and 3 more arriving, the
// caller passes 7.
void OrderLists::setDone(OrderKind kind, qint64 lineId, qint64 done)
{
    const Tables& t = tablesOf(kind);
    db_.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id = ?").arg(t.lines, t.done),
        { qlonglong(done), qlonglong(lineId) });
}

// The id is left out for the store to assign. Optional fields without a value are stored as null,
// and the time is the event's own, not the moment of the write.
void OrderLists::addEvent(OrderKind kind, qint64 orderId, const OrderEvent& event)
{
    db_.insert(QStringLiteral("order_events"),
        Row {
            { QStringLiteral("order_kind"), tablesOf(kind).kindName },
            { QStringLiteral("order_id"), qlonglong(orderId) },
            { QStringLiteral("event"), event.event },
            { QStringLiteral("product_id"), toStored(event.productId) },
            { QStringLiteral("quantity"), toStored(event.quantity) },
            { QStringLiteral("note"), toStored(event.note) },
            { QStringLiteral("agent_id"), toStored(event.agentId) },
            { QStringLiteral("agent_name"), event.agentName },
            { QStringLiteral("created_at"), DateTimeText::format(event.createdAt) },
        });
}
