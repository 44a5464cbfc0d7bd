#pragma once

#include <QString>
#include <optional>

#include "models/order.h"

// Purchase orders (goods from a supplier) and sales orders (goods to a
// customer). Receiving and shipping go through StockService; the whole
// order is settled in one transaction, so a failure on any line leaves the
// order and the stock as they were, and an order already completed (by this
// program or another one on the same file) is refused.
//
// Refusals throw UserError with the French message; database errors pass
// through.
class OrderService {
public:
    static OrderService& instance();

    // A new confirmed order numbered PO-YYYYMM-NNNN with one line; the order
    // and its line are written together. Refuses a quantity below 1 or above
    // StockService::maxQuantity, and a negative, infinite or not-a-number
    // price ("Prix invalide.") or one above RecordRules::maxPrice ("Prix
    // trop grand.").
    PurchaseOrder createPurchaseOrder(std::optional<qint64> supplierId, qint64 productId,
        qint64 quantity, double unitPrice, const std::optional<QString>& notes = std::nullopt);
    // The same for a customer, numbered SO-YYYYMM-NNNN.
    SalesOrder createSalesOrder(std::optional<qint64> customerId, qint64 productId,
        qint64 quantity, double unitPrice, const std::optional<QString>& notes = std::nullopt);

    // Enters every outstanding quantity into stock (reference "PO#" + id),
    // then marks the order completed. Refuses an unknown order ("Commande
    // introuvable.") and a completed one ("Commande déjà réceptionnée.").
    void receivePurchaseOrder(qint64 orderId);
    // Takes every outstanding quantity out of stock (reference "SO#" + id),
    // then marks the order completed; "Commande déjà livrée." when done.
    void shipSalesOrder(qint64 orderId);

private:
    OrderService() = default;
};
