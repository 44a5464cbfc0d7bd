#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "models/order.h"

// Purchase orders (goods from a supplier) and sales orders (goods to a
// customer). Receiving and shipping go through StockService. Every
// operation runs in one transaction that takes the write lock first and
// reads the order under it: a refusal or a failure on any line leaves the
// order, its history and the stock as they were, and an order settled or
// cancelled meanwhile (by this program or another one on the same file) is
// refused.
//
// Refusals throw UserError with the French message; database errors pass
// through.
class OrderService {
public:
    static OrderService& instance();

    // One line of a new order.
    struct LineInput {
        qint64 productId = 0;
        qint64 quantity = 0;
        double unitPrice = 0.0;
    };

    // A new confirmed order numbered PO-YYYYMM-NNNN with these lines, one
    // per product. Refuses an order without lines ("Commande vide."), a
    // product twice ("Produit en double dans la commande : CODE."), an
    // unknown product ("Produit introuvable"), a quantity below 1 or above
    // StockService::maxQuantity, and a negative, infinite or not-a-number
    // price ("Prix invalide.") or one above RecordRules::maxPrice ("Prix
    // trop grand.").
    PurchaseOrder createPurchaseOrder(std::optional<qint64> supplierId, const QList<LineInput>& lines,
        const std::optional<QString>& notes = std::nullopt);
    PurchaseOrder createPurchaseOrder(std::optional<qint64> supplierId, qint64 productId, qint64 quantity,
        double unitPrice, const std::optional<QString>& notes = std::nullopt);
    // The same for a customer, numbered SO-YYYYMM-NNNN. An order for more
    // than the stock on hand is recorded all the same (see stockWarning).
    SalesOrder createSalesOrder(std::optional<qint64> customerId, const QList<LineInput>& lines,
        const std::optional<QString>& notes = std::nullopt);
    SalesOrder createSalesOrder(std::optional<qint64> customerId, qint64 productId, qint64 quantity, double unitPrice,
        const std::optional<QString>& notes = std::nullopt);

    // For a sales order whose outstanding quantities exceed the stock on
    // hand: "Stock disponible : N — commande enregistrée en attente." for
    // each such line (preceded by the product code when the order has
    // several lines), one per text line; empty when the stock covers it.
    QString stockWarning(qint64 salesOrderId);

    // Enters every outstanding quantity into stock (reference "PO#" + id),
    // then marks the order completed. Refuses an unknown order ("Commande
    // introuvable."), a completed one ("Commande déjà réceptionnée.") and a
    // cancelled one ("Commande annulée : réception impossible.").
    void receivePurchaseOrder(qint64 orderId);
    // Receives part of the order: line id -> quantity now (0 or absent:
    // nothing for that line). The order becomes completed when every line
    // is, partial otherwise. Refuses a quantity above what the line still
    // awaits and a receipt of nothing.
    void receivePurchaseOrder(qint64 orderId, const QHash<qint64, qint64>& quantities);
    // Takes every outstanding quantity out of stock (reference "SO#" + id),
    // then marks the order completed; "Commande déjà livrée." when done,
    // "Commande annulée : livraison impossible." when cancelled. A product
    // short of stock is refused before anything moves, by name and missing
    // quantity ("Stock insuffisant pour P002 STYLO : il manque 1.").
    void shipSalesOrder(qint64 orderId);
    void shipSalesOrder(qint64 orderId, const QHash<qint64, qint64>& quantities);

    // Cancels an open order (draft, confirmed or partial): status cancelled,
    // the reason and the administrator kept in its history; what was
    // already received or shipped stays. Administrators only ("Seul un
    // administrateur peut annuler une commande."); a reason is required
    // ("Motif d'annulation obligatoire.").
    void cancelPurchaseOrder(qint64 orderId, const QString& reason);
    void cancelSalesOrder(qint64 orderId, const QString& reason);
    void cancelOrder(OrderKind kind, qint64 orderId, const QString& reason);

    // The order's detail, or nothing when there is no such order.
    std::optional<OrderDetail> detail(OrderKind kind, qint64 orderId);

private:
    OrderService() = default;
};
