#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/enums.h"
#include "models/row.h"
#include "platform/clock.h"

// Purchase and sales orders and their lines. fromMap throws FormatError (a
// DatabaseError) for a missing or mistyped required column, an unreadable
// order_date / created_at, or a status that is not an OrderStatus name; an
// unreadable expected_date is read as absent, a NULL agent_name as
// "INCONNU".

// Table purchase_orders.
struct PurchaseOrder {
    std::optional<qint64> id {};
    QString number {};
    std::optional<qint64> supplierId {};
    OrderStatus status = OrderStatus::draft;
    std::optional<QString> notes {};
    std::optional<qint64> agentId {};
    QString agentName = QStringLiteral("INCONNU");
    QDateTime orderDate = Clock::currentDateTime();
    std::optional<QDateTime> expectedDate {};
    QDateTime createdAt = orderDate;
    // Joined from suppliers by getPurchaseOrders(); never written.
    std::optional<QString> supplierName {};

    static PurchaseOrder fromMap(const Row& row);
    // id, number, supplier_id, status, notes, agent_id, agent_name,
    // order_date, expected_date, created_at.
    Row toMap() const;

    PurchaseOrder copyWith(qint64 newId) const;
    // The status as shown ("PARTIELLE").
    QString statusLabel() const { return toLabel(status); }

    bool operator==(const PurchaseOrder&) const = default;
};

// Table purchase_order_lines.
struct PurchaseOrderLine {
    std::optional<qint64> id {};
    qint64 orderId = 0;
    qint64 productId = 0;
    qint64 quantityOrdered = 0;
    qint64 quantityReceived = 0;
    double unitPrice = 0.0;
    // Joined from products by getPurchaseOrderLines(); never written.
    std::optional<QString> productCode {};
    std::optional<QString> productName {};

    // quantity_received NULL gives 0, unit_price NULL gives 0.0; the join
    // columns must be text or NULL.
    static PurchaseOrderLine fromMap(const Row& row);
    // id, order_id, product_id, quantity_ordered, quantity_received,
    // unit_price.
    Row toMap() const;

    qint64 remaining() const { return quantityOrdered - quantityReceived; }

    bool operator==(const PurchaseOrderLine&) const = default;
};

// Table sales_orders (no expected date).
struct SalesOrder {
    std::optional<qint64> id {};
    QString number {};
    std::optional<qint64> customerId {};
    OrderStatus status = OrderStatus::draft;
    std::optional<QString> notes {};
    std::optional<qint64> agentId {};
    QString agentName = QStringLiteral("INCONNU");
    QDateTime orderDate = Clock::currentDateTime();
    QDateTime createdAt = orderDate;
    // Joined from customers by getSalesOrders(); never written.
    std::optional<QString> customerName {};

    static SalesOrder fromMap(const Row& row);
    // id, number, customer_id, status, notes, agent_id, agent_name,
    // order_date, created_at.
    Row toMap() const;

    SalesOrder copyWith(qint64 newId) const;
    QString statusLabel() const { return toLabel(status); }

    bool operator==(const SalesOrder&) const = default;
};

// Table sales_order_lines.
struct SalesOrderLine {
    std::optional<qint64> id {};
    qint64 orderId = 0;
    qint64 productId = 0;
    qint64 quantityOrdered = 0;
    qint64 quantityShipped = 0;
    double unitPrice = 0.0;
    // Joined from products by getSalesOrderLines(); never written.
    std::optional<QString> productCode {};
    std::optional<QString> productName {};

    static SalesOrderLine fromMap(const Row& row);
    // id, order_id, product_id, quantity_ordered, quantity_shipped,
    // unit_price.
    Row toMap() const;

    qint64 remaining() const { return quantityOrdered - quantityShipped; }

    bool operator==(const SalesOrderLine&) const = default;
};

// Purchase and sales orders are stored in twin tables and handled the same
// way; the kind says which.
enum class OrderKind { Purchase, Sales };

// One order as the lists show it: its first product (by line) and how many
// lines it has, its total quantity and amount.
struct OrderSummary {
    std::optional<qint64> id {};
    QString number {};
    std::optional<QString> partyName {};
    OrderStatus status = OrderStatus::draft;
    QString agentName {};
    QDateTime orderDate {};
    std::optional<QString> firstProduct {};
    qint64 lineCount = 0;
    qint64 quantity = 0;
    double amount = 0.0;

    static OrderSummary fromMap(const Row& row);
};

// A line as the order's detail shows it; the product's code and name are
// absent when the product was deleted.
struct OrderLineView {
    qint64 lineId = 0;
    qint64 productId = 0;
    std::optional<QString> productCode {};
    std::optional<QString> productName {};
    qint64 ordered = 0;
    qint64 done = 0; // received or shipped
    double unitPrice = 0.0;

    qint64 remaining() const { return ordered - done; }
    double amount() const { return double(ordered) * unitPrice; }
};

// One step of an order's life after its creation (table order_events):
// "received", "shipped" (a product and a quantity) or "cancelled" (the
// reason in note).
struct OrderEvent {
    QString event {};
    std::optional<qint64> productId {};
    std::optional<QString> productCode {};
    std::optional<qint64> quantity {};
    std::optional<QString> note {};
    std::optional<qint64> agentId {};
    QString agentName = QStringLiteral("INCONNU");
    QDateTime createdAt {};

    static OrderEvent fromMap(const Row& row);
};

// Everything the detail screen shows of one order.
struct OrderDetail {
    OrderKind kind = OrderKind::Purchase;
    qint64 id = 0;
    QString number {};
    std::optional<QString> partyName {};
    OrderStatus status = OrderStatus::draft;
    std::optional<QString> notes {};
    QString agentName {};
    QDateTime createdAt {};
    QList<OrderLineView> lines {};
    QList<OrderEvent> events {}; // oldest first

    double total() const;
    // Draft, confirmed or partial: what can still be received (shipped) or
    // cancelled.
    bool isOpen() const;
};
