#pragma once

#include <QDateTime>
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
