/*
 * Converts warehouses to and from rows, and reads the per-warehouse stock rows. Flags are the one
 * place where the stored and the in-memory types differ: integers in the row, bool in the struct.
 */
#include "models/warehouse.h"

#include "models/date_time.h"

using namespace RowRead;

Warehouse Warehouse::fromMap(const Row& row)
{
    // The last argument of flag() decides what NULL means: a row with both flags NULL reads as
    // active but not default.
    return Warehouse {
        .id = optionalInt(row, QStringLiteral("id")),
        .code = requiredText(row, QStringLiteral("code")),
        .name = requiredText(row, QStringLiteral("name")),
        .address = optionalText(row, QStringLiteral("address")),
        .isDefault = flag(row, QStringLiteral("is_default"), false),
        .active = flag(row, QStringLiteral("active"), true),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
    };
}

Row Warehouse::toMap() const
{
    // The Row constructor normalises the two bools to 1 or 0, the form that flag() expects when
    // reading.
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("code"), code },
        { QStringLiteral("name"), name },
        { QStringLiteral("address"), toStored(address) },
        { QStringLiteral("is_default"), isDefault },
        { QStringLiteral("active"), active },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
    };
}

WarehouseStock WarehouseStock::fromMap(const Row& row)
{
    // A NULL or missing quantity counts as 0. The joined names are optional, so a row without them
    // still loads.
    return WarehouseStock {
        .warehouseId = requiredInt(row, QStringLiteral("warehouse_id")),
        .productId = requiredInt(row, QStringLiteral("product_id")),
        .quantity = intOr(row, QStringLiteral("quantity"), 0),
        .warehouseCode = optionalText(row, QStringLiteral("warehouse_code")),
        .warehouseName = optionalText(row, QStringLiteral("warehouse_name")),
        .productCode = optionalText(row, QStringLiteral("product_code")),
        .productName = optionalText(row, QStringLiteral("product_name")),
    };
}
