#include "services/order_service.h"

#include "database/database_helper.h"
#include "models/errors.h"
#include "models/record_rules.h"
#include "platform/clock.h"
#include "services/auth_service.h"
#include "services/stock_service.h"

namespace {
void checkQuantity(qint64 quantity)
{
    if (quantity < 1)
        throw UserError(QStringLiteral("Quantité invalide."));
    if (quantity > StockService::maxQuantity)
        throw UserError(QStringLiteral("Quantité trop grande."));
}

// Purchase and sales orders are written the same way: numbered header with
// the current agent and date, then its single line, in one transaction.
// The caller has filled the partner id and notes of the order and the
// product, quantity and price of the line.
template <typename Order, typename Line>
Order createOrder(const QString& prefix, Order order, Line line,
    qint64 (DatabaseHelper::*insertOrder)(const Order&),
    qint64 (DatabaseHelper::*insertLine)(const Line&))
{
    checkQuantity(line.quantityOrdered);
    RecordRules::checkPrice(line.unitPrice);
    DatabaseHelper& db = DatabaseHelper::instance();
    const AuthService& auth = AuthService::instance();
    return db.transaction([&] {
        order.number = db.nextOrderNumber(prefix);
        const QDateTime now = Clock::instance().now();
        order.status = OrderStatus::confirmed;
        order.agentId = auth.agentId();
        order.agentName = auth.agentName();
        order.orderDate = now;
        order.createdAt = now;
        const qint64 orderId = (db.*insertOrder)(order);

        line.orderId = orderId;
        (db.*insertLine)(line);
        return order.copyWith(orderId);
    });
}

// Moves every outstanding quantity of the order's lines through moveStock,
// then marks the order completed, all in one transaction that starts by
// taking the write lock: the status and the lines are read under it, so
// two programs settling the same order cannot both move its stock, and a
// failure on any line leaves the order as it was.
template <typename Line, typename MoveStock>
void settleOrder(qint64 orderId, const QString& alreadyDone, MoveStock moveStock,
    std::optional<OrderStatus> (DatabaseHelper::*statusOf)(qint64),
    QList<Line> (DatabaseHelper::*linesOf)(qint64),
    qint64 (DatabaseHelper::*updateLine)(qint64, qint64),
    qint64 (DatabaseHelper::*updateStatus)(qint64))
{
    DatabaseHelper& db = DatabaseHelper::instance();
    db.transaction([&] {
        const std::optional<OrderStatus> status = (db.*statusOf)(orderId);
        if (!status)
            throw UserError(QStringLiteral("Commande introuvable."));
        if (*status == OrderStatus::completed)
            throw UserError(alreadyDone);
        for (const Line& line : (db.*linesOf)(orderId)) {
            const qint64 outstanding = line.remaining();
            if (outstanding < 1 || !line.id)
                continue;
            moveStock(line.productId, outstanding);
            (db.*updateLine)(*line.id, line.quantityOrdered);
        }
        (db.*updateStatus)(orderId);
    });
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
    PurchaseOrder order;
    order.supplierId = supplierId;
    order.notes = notes;
    PurchaseOrderLine line;
    line.productId = productId;
    line.quantityOrdered = quantity;
    line.quantityReceived = 0;
    line.unitPrice = unitPrice;
    return createOrder(QStringLiteral("PO"), order, line, &DatabaseHelper::insertPurchaseOrder,
        &DatabaseHelper::insertPurchaseOrderLine);
}

SalesOrder OrderService::createSalesOrder(std::optional<qint64> customerId, qint64 productId,
    qint64 quantity, double unitPrice, const std::optional<QString>& notes)
{
    SalesOrder order;
    order.customerId = customerId;
    order.notes = notes;
    SalesOrderLine line;
    line.productId = productId;
    line.quantityOrdered = quantity;
    line.quantityShipped = 0;
    line.unitPrice = unitPrice;
    return createOrder(QStringLiteral("SO"), order, line, &DatabaseHelper::insertSalesOrder,
        &DatabaseHelper::insertSalesOrderLine);
}

void OrderService::receivePurchaseOrder(qint64 orderId)
{
    const QString reference = QStringLiteral("PO#%1").arg(orderId);
    settleOrder<PurchaseOrderLine>(orderId, QStringLiteral("Commande déjà réceptionnée."),
        [&](qint64 productId, qint64 quantity) {
            StockService::instance().addEntry(productId, quantity,
                QStringLiteral("Réception commande achat"), reference);
        },
        &DatabaseHelper::getPurchaseOrderStatus, &DatabaseHelper::getPurchaseOrderLines,
        &DatabaseHelper::updatePurchaseOrderLineReceived,
        &DatabaseHelper::updatePurchaseOrderStatus);
}

void OrderService::shipSalesOrder(qint64 orderId)
{
    const QString reference = QStringLiteral("SO#%1").arg(orderId);
    settleOrder<SalesOrderLine>(orderId, QStringLiteral("Commande déjà livrée."),
        [&](qint64 productId, qint64 quantity) {
            StockService::instance().addExit(productId, quantity,
                QStringLiteral("Livraison commande vente"), reference);
        },
        &DatabaseHelper::getSalesOrderStatus, &DatabaseHelper::getSalesOrderLines,
        &DatabaseHelper::updateSalesOrderLineShipped,
        &DatabaseHelper::updateSalesOrderStatus);
}
