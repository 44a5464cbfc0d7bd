#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/row.h"
#include "platform/clock.h"

// A catalogue product (table products). quantity is the total stock over all
// warehouses; the product is in alert when quantity <= minStock. fromMap
// throws FormatError (a DatabaseError) for a missing or mistyped required
// column or an unreadable created_at / updated_at.
struct Product {
    std::optional<qint64> id {};
    QString code {};
    QString name {};
    std::optional<qint64> categoryId {};
    std::optional<qint64> supplierId {};
    QString unit = QStringLiteral("UN");
    double purchasePrice = 0.0;
    double salePrice = 0.0;
    qint64 quantity = 0;
    qint64 minStock = 0;
    std::optional<QString> location {};
    std::optional<QString> description {};
    QDateTime createdAt = Clock::currentDateTime();
    QDateTime updatedAt = createdAt;

    // unit NULL gives "UN"; prices NULL give 0.0 (integers read as reals);
    // quantity and min_stock NULL give 0.
    static Product fromMap(const Row& row);
    // The fourteen columns in table order.
    Row toMap() const;

    // The only way stock changes reach a product record.
    Product copyWith(qint64 newQuantity, const QDateTime& newUpdatedAt) const;

    bool isLowStock() const { return quantity <= minStock; }

    bool operator==(const Product&) const = default;
};
