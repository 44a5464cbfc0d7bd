#include "database/lot_stock_schema.h"

#include <QHash>
#include <QList>
#include <QPair>

#include "database/connection.h"

void LotStockSchema::createTables(Connection& db)
{
    db.exec(db.schemaText(QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS stock_movement_lots (
  movement_id INTEGER NOT NULL,
  lot_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL,
  PRIMARY KEY (movement_id, lot_id),
  FOREIGN KEY (movement_id) REFERENCES stock_movements(id),
  FOREIGN KEY (lot_id) REFERENCES product_batches(id)
);
)")));
}

void LotStockSchema::upgradeToVersion5(Connection& db)
{
    createTables(db);
    fitLotsToStock(db);
    addProductBarcodes(db);
}

void LotStockSchema::addProductBarcodes(Connection& db)
{
    if (!db.columnsOf(QStringLiteral("products")).contains(QStringLiteral("barcode")))
        db.exec(db.schemaText(QStringLiteral("ALTER TABLE products ADD COLUMN barcode TEXT")));
    // NULLs never collide: only the products that have a barcode are unique.
    db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode)"));
}

void LotStockSchema::fitLotsToStock(Connection& db)
{
    // Only entries ever wrote lots, always into the default warehouse: a lot
    // without a warehouse is that warehouse's.
    const auto defaultWarehouse
        = db.queryOne(QStringLiteral("SELECT id FROM warehouses ORDER BY is_default = 1 DESC, id LIMIT 1"));
    if (defaultWarehouse)
        db.execute(QStringLiteral("UPDATE product_batches SET warehouse_id = ? WHERE warehouse_id IS NULL"),
            { defaultWarehouse->value(QStringLiteral("id")) });

    // The past movements are not known, so which lots left the shelf cannot
    // be told. The rule: per product and warehouse, it keeps the lots
    // newest-expiry-last up to the warehouse stock and records the rest as
    // unlotted. The lots are taken by expiry ascending (lots without a date
    // after the dated ones, then by lot number), each kept whole while the
    // running sum fits in the warehouse's stock; the lot that crosses it is
    // cut to what fits and the following ones go to 0. What the stock holds
    // beyond the kept lots is the unlotted remainder. The earliest expiries
    // stay on the shelf, so the expiry alerts err on the cautious side.
    struct Lot {
        qint64 id;
        qint64 quantity;
    };
    QHash<QPair<qint64, qint64>, QList<Lot>> lots;
    QList<QPair<qint64, qint64>> positions; // in the order first met
    db.forEach(QStringLiteral("SELECT id, product_id, warehouse_id, quantity FROM product_batches "
                              "WHERE quantity <> 0 AND warehouse_id IS NOT NULL "
                              "ORDER BY product_id, warehouse_id, expiry_date IS NULL, expiry_date, lot_number, id"),
        {}, [&](const Row& row) {
            const QPair<qint64, qint64> key { row.value(QStringLiteral("product_id")).toLongLong(),
                row.value(QStringLiteral("warehouse_id")).toLongLong() };
            auto it = lots.find(key);
            if (it == lots.end()) {
                positions << key;
                it = lots.insert(key, {});
            }
            it->append({ row.value(QStringLiteral("id")).toLongLong(),
                row.value(QStringLiteral("quantity")).toLongLong() });
        });
    for (const auto& key : std::as_const(positions)) {
        const auto line = db.queryOne(
            QStringLiteral("SELECT quantity FROM warehouse_stock WHERE product_id = ? AND warehouse_id = ?"),
            { qlonglong(key.first), qlonglong(key.second) });
        qint64 room = line ? std::max<qint64>(line->value(QStringLiteral("quantity")).toLongLong(), 0) : 0;
        for (const Lot& lot : lots.value(key)) {
            // A negative lot holds nothing on the shelf.
            const qint64 kept = std::clamp<qint64>(lot.quantity, 0, room);
            room -= kept;
            if (kept != lot.quantity)
                db.execute(QStringLiteral("UPDATE product_batches SET quantity = ? WHERE id = ?"),
                    { qlonglong(kept), qlonglong(lot.id) });
        }
    }
}
