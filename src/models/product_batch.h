#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/row.h"
#include "platform/clock.h"

// A lot of a product with an optional expiry date (table product_batches).
// fromMap throws FormatError (a DatabaseError) for a missing or mistyped
// required column or an unreadable created_at; an unreadable expiry_date is
// read as no expiry.
struct ProductBatch {
    std::optional<qint64> id {};
    qint64 productId = 0;
    std::optional<qint64> warehouseId {};
    QString lotNumber {};
    std::optional<QDateTime> expiryDate {};
    qint64 quantity = 0;
    QDateTime createdAt = Clock::currentDateTime();
    // Filled by the lots query (joined from products); never written.
    std::optional<QString> productCode {};
    std::optional<QString> productName {};

    static ProductBatch fromMap(const Row& row);
    // id, product_id, warehouse_id, lot_number, expiry_date, quantity,
    // created_at.
    Row toMap() const;

    // Both against Clock::instance().now() at the moment of the call.
    // Expired: the expiry lies strictly before now.
    bool isExpired() const;
    // Expiry minus now, in whole days truncated toward zero, is 0 to 30: a
    // lot expired less than 24 hours ago is both expired and expiring soon.
    bool isExpiringSoon() const;

    bool operator==(const ProductBatch&) const = default;
};
