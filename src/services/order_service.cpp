#include "services/order_service.h"

#include "database/database_helper.h"
#include "models/errors.h"
#include "platform/clock.h"
#include "services/auth_service.h"
#include "services/stock_service.h"

namespace {
void checkQuantity(qint64 quantity)
{
    if (quantity < 1)
        throw UserError(QStringLiteral("Quantité invalide."));
}
}

OrderService& OrderService::instance()
{
    static OrderService service;
    return service;
}

PurchaseOrder OrderService::createPurchaseOrder(std::optional<qint64> supplierId, qint64 productId,
    qint64 quantity, double unitPrice, const std::optional<QString>& notes)
{
    checkQuantity(quantity);
    DatabaseHelper& db = DatabaseHelper::instance();
    const AuthService& auth = AuthService::instance();
    return db.transaction([&] {
        PurchaseOrder order;
        order.number = db.nextOrderNumber(QStringLiteral("PO"));
        const QDateTime now = Clock::instance().now();
        order.supplierId = supplierId;
        order.status = OrderStatus::confirmed;
        order.notes = notes;
        order.agentId = auth.agentId();
        order.agentName = auth.agentName();
        order.orderDate = now;
        order.createdAt = now;
        const qint64 orderId = db.insertPurchaseOrder(order);

        PurchaseOrderLine line;
        line.orderId = orderId;
        line.productId = productId;
        line.quantityOrdered = quantity;
        line.quantityReceived = 0;
        line.unitPrice = unitPrice;
        db.insertPurchaseOrderLine(line);
        return order.copyWith(orderId);
    });
}

SalesOrder OrderService::createSalesOrder(std::optional<qint64> customerId, qint64 productId,
    qint64 quantity, double unitPrice, const std::optional<QString>& notes)
{
    checkQuantity(quantity);
    DatabaseHelper& db = DatabaseHelper::instance();
    const AuthService& auth = AuthService::instance();
    return db.transaction([&] {
        SalesOrder order;
        order.number = db.nextOrderNumber(QStringLiteral("SO"));
        const QDateTime now = Clock::instance().now();
        order.customerId = customerId;
        order.status = OrderStatus::confirmed;
        order.notes = notes;
        order.agentId = auth.agentId();
        order.agentName = auth.agentName();
        order.orderDate = now;
        order.createdAt = now;
        const qint64 orderId = db.insertSalesOrder(order);

        SalesOrderLine line;
        line.orderId = orderId;
        line.productId = productId;
        line.quantityOrdered = quantity;
        line.quantityShipped = 0;
        line.unitPrice = unitPrice;
        db.insertSalesOrderLine(line);
        return order.copyWith(orderId);
    });
}

void OrderService::receivePurchaseOrder(qint64 orderId)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    const QString reference = QStringLiteral("PO#%1").arg(orderId);
    for (const PurchaseOrderLine& line : db.getPurchaseOrderLines(orderId)) {
        const qint64 outstanding = line.remaining();
        if (outstanding < 1 || !line.id)
            continue;
        // The movement and the line's new received quantity stand or fall
        // together, so a retry never enters the same line twice.
        db.transaction([&] {
            StockService::instance().addEntry(line.productId, outstanding,
                QStringLiteral("Réception commande achat"), reference);
            db.updatePurchaseOrderLineReceived(*line.id, line.quantityOrdered);
        });
    }
    db.updatePurchaseOrderStatus(orderId);
}

void OrderService::shipSalesOrder(qint64 orderId)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    const QString reference = QStringLiteral("SO#%1").arg(orderId);
    for (const SalesOrderLine& line : db.getSalesOrderLines(orderId)) {
        const qint64 outstanding = line.remaining();
        if (outstanding < 1 || !line.id)
            continue;
        db.transaction([&] {
            StockService::instance().addExit(line.productId, outstanding,
                QStringLiteral("Livraison commande vente"), reference);
            db.updateSalesOrderLineShipped(*line.id, line.quantityOrdered);
        });
    }
    db.updateSalesOrderStatus(orderId);
}
