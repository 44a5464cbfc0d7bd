/*
 * Converts a stock movement to and from a Row. Reading uses the strict RowRead functions, so a
 * malformed row throws before any object is returned. Writing uses the same column names, so that
 * a row from toMap() can be read back by fromMap().
 */
#include "models/stock_movement.h"

#include "models/date_time.h"

using namespace RowRead;

StockMovement StockMovement::fromMap(const Row& row)
{
    // Braced initialisers run in the order written, so with both product_id and quantity missing
    // the error names product_id. A missing type throws, while an unknown type name becomes
    // adjustment, and a later toMap() then writes that name instead of the text that was read.
    return StockMovement {
        .id = optionalInt(row, QStringLiteral("id")),
        .productId = requiredInt(row, QStringLiteral("product_id")),
        .type = fromName<MovementType>(requiredText(row, QStringLiteral("type"))).value_or(MovementType::adjustment),
        .quantity = requiredInt(row, QStringLiteral("quantity")),
        .quantityBefore = requiredInt(row, QStringLiteral("quantity_before")),
        .quantityAfter = requiredInt(row, QStringLiteral("quantity_after")),
        .reference = optionalText(row, QStringLiteral("reference")),
        .notes = optionalText(row, QStringLiteral("notes")),
        .agentId = optionalInt(row, QStringLiteral("agent_id")),
        .agentName = textOr(row, QStringLiteral("agent_name"), QStringLiteral("INCONNU")),
        .warehouseId = optionalInt(row, QStringLiteral("warehouse_id")),
        .lotNumber = optionalText(row, QStringLiteral("lot_number")),
        .createdAt = requiredDateTime(row, QStringLiteral("created_at")),
    };
}

Row StockMovement::toMap() const
{
    // Absent optionals are written as NULL under their key, not left out: a movement without a lot
    // still has a lot_number column.
    return Row {
        { QStringLiteral("id"), toStored(id) },
        { QStringLiteral("product_id"), qlonglong(productId) },
        { QStringLiteral("type"), toName(type) },
        { QStringLiteral("quantity"), qlonglong(quantity) },
        { QStringLiteral("quantity_before"), qlonglong(quantityBefore) },
        { QStringLiteral("quantity_after"), qlonglong(quantityAfter) },
        { QStringLiteral("reference"), toStored(reference) },
        { QStringLiteral("notes"), toStored(notes) },
        { QStringLiteral("agent_id"), toStored(agentId) },
        { QStringLiteral("agent_name"), agentName },
        { QStringLiteral("warehouse_id"), toStored(warehouseId) },
        { QStringLiteral("lot_number"), toStored(lotNumber) },
        { QStringLiteral("created_at"), DateTimeText::format(createdAt) },
    };
}
