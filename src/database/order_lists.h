#pragma once

#include <QList>
#include <optional>

#include "database/sqlite_db.h"
#include "models/order.h"

// The reads and writes of the order screens and of OrderService beyond the
// DatabaseHelper basics: the lists (ids in list order, then the summaries of
// the rows on screen), one order's detail with its history, and the status,
// line and history updates of receipts, shipments and cancellations.
// Purchase and sales orders go through the same calls, the kind picking the
// tables.
class OrderLists {
public:
    explicit OrderLists(Connection& db)
        : db_(db)
    {
    }

    // Run when the database opens: the history table (kept beside the order
    // tables, so that files and backups made before it stay sound) and the
    // indexes the lists and details read through. Built once; the schema
    // version is not touched.
    static void prepare(Connection& db);

    // Order ids, newest first (ties by id).
    QList<qint64> ids(OrderKind kind);
    // Those orders in the order given; orders gone are left out.
    QList<OrderSummary> byIds(OrderKind kind, const QList<qint64>& ids);

    // The order with its lines (by id) and its history, or nothing.
    std::optional<OrderDetail> detail(OrderKind kind, qint64 orderId);
    std::optional<OrderStatus> status(OrderKind kind, qint64 orderId);
    // The order's lines by id, those of deleted products included.
    QList<OrderLineView> lines(OrderKind kind, qint64 orderId);

    void setStatus(OrderKind kind, qint64 orderId, OrderStatus status);
    // The quantity received (shipped) of a line.
    void setDone(OrderKind kind, qint64 lineId, qint64 done);
    void addEvent(OrderKind kind, qint64 orderId, const OrderEvent& event);

private:
    Connection& db_;
};
