#pragma once

#include <QString>
#include <optional>

#include "models/order.h"

// Purchase orders (goods from a supplier) and sales orders (goods to a
// customer). Receiving and shipping go through StockService, one line at a
// time: each line's movement and its line update form one transaction, so a
// failure stops the operation with the lines already handled kept, and a
// later call handles only what is still outstanding.
//
// Refusals throw UserError with the French message; database errors pass
// through.
class OrderService {
public:
    static OrderService& instance();

    // A new confirmed order numbered PO-YYYYMM-NNNN with one line; the order
    // and its line are written together. Refuses a quantity below 1.
    PurchaseOrder createPurchaseOrder(std::optional<qint64> supplierId, qint64 productId,
        qint64 quantity, double unitPrice, const std::optional<QString>& notes = std::nullopt);
    // The same for a customer, numbered SO-YYYYMM-NNNN.
    SalesOrder createSalesOrder(std::optional<qint64> customerId, qint64 productId,
        qint64 quantity, double unitPrice, const std::optional<QString>& notes = std::nullopt);

    // Enters every outstanding quantity into stock (reference "PO#" + id),
    // then marks the order completed.
    void receivePurchaseOrder(qint64 orderId);
    // Takes every outstanding quantity out of stock (reference "SO#" + id),
    // then marks the order completed.
    void shipSalesOrder(qint64 orderId);

private:
    OrderService() = default;
};
