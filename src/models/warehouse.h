#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "models/row.h"
#include "platform/clock.h"

// A warehouse (table warehouses). fromMap throws FormatError (a
// DatabaseError) for a missing or mistyped required column or an unreadable
// created_at.
struct Warehouse {
    std::optional<qint64> id {};
    QString code {};
    QString name {};
    std::optional<QString> address {};
    bool isDefault = false;
    bool active = true;
    QDateTime createdAt = Clock::currentDateTime();

    // is_default: NULL counts as 0; active: NULL counts as 1; each true only
    // when the stored value is 1.
    static Warehouse fromMap(const Row& row);
    // id, code, name, address, is_default, active, created_at.
    Row toMap() const;

    bool operator==(const Warehouse&) const = default;
};

// The quantity of one product in one warehouse, with display columns joined
// in; built only by DatabaseHelper::getStockByWarehouse(). Writes go through
// DatabaseHelper::setWarehouseStock, so there is no toMap. fromMap requires
// integer warehouse_id and product_id (FormatError otherwise).
struct WarehouseStock {
    qint64 warehouseId = 0;
    qint64 productId = 0;
    qint64 quantity = 0;
    std::optional<QString> warehouseCode {};
    std::optional<QString> warehouseName {};
    std::optional<QString> productCode {};
    std::optional<QString> productName {};

    static WarehouseStock fromMap(const Row& row);

    bool operator==(const WarehouseStock&) const = default;
};
