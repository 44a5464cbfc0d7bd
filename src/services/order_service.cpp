#include "services/order_service.h"

#include <QSet>

#include "database/database_helper.h"
#include "database/order_lists.h"
#include "platform/errors.h"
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

// The texts that differ between receiving and shipping.
struct SettleTexts {
    QString alreadyDone;
    QString cancelled;
    QString nothing;
    QString event;
};

SettleTexts settleTexts(OrderKind kind)
{
    if (kind == OrderKind::Purchase)
        return { QStringLiteral("Commande déjà réceptionnée."),
            QStringLiteral("Commande annulée : réception impossible."),
            QStringLiteral("Aucune quantité à réceptionner."), QStringLiteral("received") };
    return { QStringLiteral("Commande déjà livrée."), QStringLiteral("Commande annulée : livraison impossible."),
        QStringLiteral("Aucune quantité à livrer."), QStringLiteral("shipped") };
}

QString productLabel(const OrderLineView& line)
{
    return line.productCode.value_or(QString()) + QLatin1Char(' ') + line.productName.value_or(QString());
}

// Purchase and sales orders are written the same way: numbered header with
// the current agent and date, then its lines, in one transaction. The caller
// has filled the partner id and notes of the order; each line gets its
// order id and its product, quantity and price from `inputs`.
template<typename Order, typename Line>
Order createOrder(const QString& prefix, Order order, const QList<OrderService::LineInput>& inputs,
    qint64 (DatabaseHelper::*insertOrder)(const Order&), qint64 (DatabaseHelper::*insertLine)(const Line&))
{
    if (inputs.isEmpty())
        throw UserError(QStringLiteral("Commande vide."));
    for (const OrderService::LineInput& input : inputs) {
        checkQuantity(input.quantity);
        RecordRules::checkPrice(input.unitPrice);
    }
    DatabaseHelper& db = DatabaseHelper::instance();
    const AuthService& auth = AuthService::instance();
    return db.transaction([&] {
        AuthService::instance().requireActiveSession();
        // The number counts the orders: counted under a lock of the
        // numbering, two seats get two numbers. Then the products, which
        // must still be there when the order is written.
        db.lockSerial(prefix == QStringLiteral("PO") ? DatabaseHelper::SerialLock::PurchaseOrderNumbers
                                                     : DatabaseHelper::SerialLock::SalesOrderNumbers);
        QList<qint64> productIds;
        for (const OrderService::LineInput& input : inputs)
            productIds << input.productId;
        db.lockProducts(productIds);
        QSet<qint64> seen;
        for (const OrderService::LineInput& input : inputs) {
            const std::optional<Product> product = db.getProductById(input.productId);
            if (!product)
                throw UserError(QStringLiteral("Produit introuvable"));
            // One line per product: two lines of one product could not be
            // told apart on the receipt.
            if (seen.contains(input.productId))
                throw UserError(QStringLiteral("Produit en double dans la commande : %1.").arg(product->code));
            seen.insert(input.productId);
        }
        order.number = db.nextOrderNumber(prefix);
        const QDateTime now = Clock::instance().now();
        order.status = OrderStatus::confirmed;
        order.agentId = auth.agentId();
        order.agentName = auth.agentName();
        order.orderDate = now;
        order.createdAt = now;
        const qint64 orderId = (db.*insertOrder)(order);
        for (const OrderService::LineInput& input : inputs) {
            Line line;
            line.orderId = orderId;
            line.productId = input.productId;
            line.quantityOrdered = input.quantity;
            line.unitPrice = input.unitPrice;
            (db.*insertLine)(line);
        }
        return order.copyWith(orderId);
    });
}

// Moves the chosen quantities of the order's lines (every outstanding
// quantity when `chosen` is absent) through moveStock, records each in the
// order's history, then marks the order completed when every line is and
// partial otherwise — all in one transaction that starts by taking the write
// lock (the whole file, or on the server the order's row): the status and
// the lines are read under it, so two seats settling the same order cannot
// both move its stock, and a failure on any line leaves the order as it
// was. The products of the lines are then locked together, in ascending
// order, before any line moves: two orders sharing products never wait for
// each other. Lines whose product was deleted are left aside.
template<typename MoveStock>
void settleOrder(
    OrderKind kind, qint64 orderId, const std::optional<QHash<qint64, qint64>>& chosen, MoveStock moveStock)
{
    const SettleTexts texts = settleTexts(kind);
    DatabaseHelper& db = DatabaseHelper::instance();
    const AuthService& auth = AuthService::instance();
    db.transaction([&] {
        AuthService::instance().requireActiveSession();
        db.lockOrder(kind, orderId);
        OrderLists orders(db.database());
        const std::optional<OrderStatus> status = orders.status(kind, orderId);
        if (!status)
            throw UserError(QStringLiteral("Commande introuvable."));
        if (*status == OrderStatus::completed)
            throw UserError(texts.alreadyDone);
        if (*status == OrderStatus::cancelled)
            throw UserError(texts.cancelled);

        QList<OrderLineView> lines = orders.lines(kind, orderId);
        QList<qint64> productIds;
        for (const OrderLineView& line : std::as_const(lines))
            productIds << line.productId;
        db.lockProducts(productIds);
        QList<QPair<qsizetype, qint64>> plan; // line index, quantity now
        QSet<qint64> known;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const OrderLineView& line = lines[i];
            known.insert(line.lineId);
            if (!line.productCode)
                continue;
            const qint64 outstanding = std::max<qint64>(0, line.remaining());
            const qint64 now = chosen ? chosen->value(line.lineId, 0) : outstanding;
            if (now < 0)
                throw UserError(QStringLiteral("Quantité invalide."));
            if (now > outstanding)
                throw UserError(
                    QStringLiteral("Quantité supérieure au reste (%1 : %2).").arg(*line.productCode).arg(outstanding));
            if (now > 0)
                plan.append({ i, now });
        }
        if (chosen) {
            for (auto it = chosen->cbegin(); it != chosen->cend(); ++it)
                if (!known.contains(it.key()))
                    throw UserError(QStringLiteral("Ligne de commande introuvable."));
            if (plan.isEmpty())
                throw UserError(texts.nothing);
        }
        if (kind == OrderKind::Sales) {
            // Every short product named before anything moves.
            QStringList shortages;
            for (const auto& [index, quantity] : std::as_const(plan)) {
                const std::optional<Product> product = db.getProductById(lines[index].productId);
                const qint64 onHand = product ? product->quantity : 0;
                if (onHand < quantity)
                    shortages << QStringLiteral("Stock insuffisant pour %1 : il manque %2.")
                                     .arg(productLabel(lines[index]))
                                     .arg(quantity - onHand);
            }
            if (!shortages.isEmpty())
                throw UserError(shortages.join(QLatin1Char('\n')));
        }

        for (const auto& [index, quantity] : std::as_const(plan)) {
            OrderLineView& line = lines[index];
            moveStock(line.productId, quantity);
            line.done += quantity;
            orders.setDone(kind, line.lineId, line.done);
            OrderEvent event;
            event.event = texts.event;
            event.productId = line.productId;
            event.quantity = quantity;
            event.agentId = auth.agentId();
            event.agentName = auth.agentName();
            event.createdAt = Clock::instance().now();
            orders.addEvent(kind, orderId, event);
        }
        const bool complete = std::all_of(
            lines.cbegin(), lines.cend(), [](const OrderLineView& l) { return !l.productCode || l.remaining() < 1; });
        orders.setStatus(kind, orderId, complete ? OrderStatus::completed : OrderStatus::partial);
    });
}

void receive(qint64 orderId, const std::optional<QHash<qint64, qint64>>& chosen)
{
    const QString reference = QStringLiteral("PO#%1").arg(orderId);
    settleOrder(OrderKind::Purchase, orderId, chosen, [&](qint64 productId, qint64 quantity) {
        StockService::instance().addEntry(productId, quantity, QStringLiteral("Réception commande achat"), reference);
    });
}

void ship(qint64 orderId, const std::optional<QHash<qint64, qint64>>& chosen)
{
    const QString reference = QStringLiteral("SO#%1").arg(orderId);
    settleOrder(OrderKind::Sales, orderId, chosen, [&](qint64 productId, qint64 quantity) {
        StockService::instance().addExit(productId, quantity, QStringLiteral("Livraison commande vente"), reference);
    });
}
}

OrderService& OrderService::instance()
{
    static OrderService service;
    return service;
}

PurchaseOrder OrderService::createPurchaseOrder(
    std::optional<qint64> supplierId, const QList<LineInput>& lines, const std::optional<QString>& notes)
{
    PurchaseOrder order;
    order.supplierId = supplierId;
    order.notes = notes;
    return createOrder<PurchaseOrder, PurchaseOrderLine>(QStringLiteral("PO"), order, lines,
        &DatabaseHelper::insertPurchaseOrder, &DatabaseHelper::insertPurchaseOrderLine);
}

PurchaseOrder OrderService::createPurchaseOrder(std::optional<qint64> supplierId, qint64 productId, qint64 quantity,
    double unitPrice, const std::optional<QString>& notes)
{
    return createPurchaseOrder(supplierId, QList<LineInput> { { productId, quantity, unitPrice } }, notes);
}

SalesOrder OrderService::createSalesOrder(
    std::optional<qint64> customerId, const QList<LineInput>& lines, const std::optional<QString>& notes)
{
    SalesOrder order;
    order.customerId = customerId;
    order.notes = notes;
    return createOrder<SalesOrder, SalesOrderLine>(
        QStringLiteral("SO"), order, lines, &DatabaseHelper::insertSalesOrder, &DatabaseHelper::insertSalesOrderLine);
}

SalesOrder OrderService::createSalesOrder(std::optional<qint64> customerId, qint64 productId, qint64 quantity,
    double unitPrice, const std::optional<QString>& notes)
{
    return createSalesOrder(customerId, QList<LineInput> { { productId, quantity, unitPrice } }, notes);
}

QString OrderService::stockWarning(qint64 salesOrderId)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    const QList<OrderLineView> lines = OrderLists(db.database()).lines(OrderKind::Sales, salesOrderId);
    QStringList out;
    for (const OrderLineView& line : lines) {
        if (!line.productCode || line.remaining() < 1)
            continue;
        const std::optional<Product> product = db.getProductById(line.productId);
        const qint64 onHand = product ? product->quantity : 0;
        if (onHand >= line.remaining())
            continue;
        const QString text = QStringLiteral("Stock disponible : %1 — commande enregistrée en attente.").arg(onHand);
        out << (lines.size() > 1 ? *line.productCode + QStringLiteral(" : ") + text : text);
    }
    return out.join(QLatin1Char('\n'));
}

void OrderService::receivePurchaseOrder(qint64 orderId)
{
    receive(orderId, std::nullopt);
}

void OrderService::receivePurchaseOrder(qint64 orderId, const QHash<qint64, qint64>& quantities)
{
    receive(orderId, quantities);
}

void OrderService::shipSalesOrder(qint64 orderId)
{
    ship(orderId, std::nullopt);
}

void OrderService::shipSalesOrder(qint64 orderId, const QHash<qint64, qint64>& quantities)
{
    ship(orderId, quantities);
}

void OrderService::cancelPurchaseOrder(qint64 orderId, const QString& reason)
{
    cancelOrder(OrderKind::Purchase, orderId, reason);
}

void OrderService::cancelSalesOrder(qint64 orderId, const QString& reason)
{
    cancelOrder(OrderKind::Sales, orderId, reason);
}

void OrderService::cancelOrder(OrderKind kind, qint64 orderId, const QString& reason)
{
    const AuthService& auth = AuthService::instance();
    if (!auth.isAdmin())
        throw UserError(QStringLiteral("Seul un administrateur peut annuler une commande."));
    const QString why = reason.trimmed();
    if (why.isEmpty())
        throw UserError(QStringLiteral("Motif d'annulation obligatoire."));
    DatabaseHelper& db = DatabaseHelper::instance();
    db.transaction([&] {
        AuthService::instance().requireActiveSession();
        // The status is read under the order's lock: a receipt or a
        // shipment on another seat is either before it or after it.
        db.lockOrder(kind, orderId);
        OrderLists orders(db.database());
        const std::optional<OrderStatus> status = orders.status(kind, orderId);
        if (!status)
            throw UserError(QStringLiteral("Commande introuvable."));
        if (*status == OrderStatus::completed)
            throw UserError(settleTexts(kind).alreadyDone);
        if (*status == OrderStatus::cancelled)
            throw UserError(QStringLiteral("Commande déjà annulée."));
        orders.setStatus(kind, orderId, OrderStatus::cancelled);
        OrderEvent event;
        event.event = QStringLiteral("cancelled");
        event.note = why;
        event.agentId = auth.agentId();
        event.agentName = auth.agentName();
        event.createdAt = Clock::instance().now();
        orders.addEvent(kind, orderId, event);
    });
}

std::optional<OrderDetail> OrderService::detail(OrderKind kind, qint64 orderId)
{
    return OrderLists(DatabaseHelper::instance().database()).detail(kind, orderId);
}
