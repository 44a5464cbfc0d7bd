/*
 * Reads stock in two steps: warehouse ids in name order, then the lines of chosen products in one
 * warehouse. Both line reads and their row conversion rest on the joined column list built by
 * select().
 */
#include "database/stock_lines.h"

#include "database/by_ids.h"

StockLine StockLine::fromMap(const Row& row)
{
    WarehouseStock line = WarehouseStock::fromMap(row);
    // Braced initializers run left to right, so productId is read before line is moved from.
    return StockLine { line.productId, std::move(line) };
}

const QString& StockLines::select()
{
    static const QString sql = QStringLiteral("SELECT ws.warehouse_id, ws.product_id, ws.quantity, "
                                              "w.code as warehouse_code, w.name as warehouse_name, "
                                              "p.code as product_code, p.name as product_name "
                                              "FROM warehouse_stock ws "
                                              "JOIN warehouses w ON w.id = ws.warehouse_id "
                                              "JOIN products p ON p.id = ws.product_id ");
    return sql;
}

QList<qint64> StockLines::warehousesByName()
{
    QList<qint64> ids;
    db_.forEach(QStringLiteral("SELECT id FROM warehouses ORDER BY name, id"), {},
        [&ids](const Row& row) { ids.append(row.value(QStringLiteral("id")).toLongLong()); });
    return ids;
}

QList<StockLine> StockLines::of(qint64 warehouseId, const QList<qint64>& productIds)
{
    // The text stops inside the IN list, so it is not a statement until readByIds completes it.
    // The first ? takes the warehouse id, passed apart from the product ids.
    return readByIds<StockLine>(db_, select() + QStringLiteral("WHERE ws.warehouse_id = ? AND ws.product_id IN ("),
        productIds, { qlonglong(warehouseId) });
}
