#include "database/lot_stock_schema.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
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
    createLogoTable(db);
}

void LotStockSchema::createLogoTable(Connection& db)
{
    // The picture itself lives in the data, so that backups, restores and the
    // server carry it; the file in the logo folder is only a cache of it.
    db.exec(db.schemaText(QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS company_logo (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  image %1 NOT NULL,
  image_type TEXT NOT NULL,
  file_name TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)")
                              .arg(db.isServer() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"))));
}

void LotStockSchema::upgradeToVersion5(Connection& db)
{
    createTables(db);
    fitLotsToStock(db);
    addProductBarcodes(db);
    takeInLogoFile(db);
}

void LotStockSchema::addProductBarcodes(Connection& db)
{
    if (!db.columnsOf(QStringLiteral("products")).contains(QStringLiteral("barcode")))
        db.exec(db.schemaText(QStringLiteral("ALTER TABLE products ADD COLUMN barcode TEXT")));
    // NULLs never collide: only the products that have a barcode are unique.
    db.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode)"));
}

namespace {

// The name the user picked, kept beside the copy by earlier versions; the
// copy's own name when the note is missing or odd.
QString pickedName(const QString& copy)
{
    const QString own = QFileInfo(copy).fileName();
    QFile note(copy + QStringLiteral(".nom"));
    if (!note.open(QIODevice::ReadOnly))
        return own;
    const QString name = QString::fromUtf8(note.read(256)).trimmed();
    if (name.isEmpty() || name.size() > 255 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char('\n')))
        return own;
    return name;
}

}

void LotStockSchema::takeInLogoFile(Connection& db)
{
    if (db.queryOne(QStringLiteral("SELECT id FROM company_logo WHERE id = 1")))
        return;
    const auto settings
        = db.queryOne(QStringLiteral("SELECT logo_path, updated_at FROM company_settings WHERE id = 1"));
    if (!settings)
        return;
    const QString path = settings->value(QStringLiteral("logo_path")).toString().trimmed();
    if (path.isEmpty())
        return;
    // The path comes from the data: only a readable image within the logo
    // limits is taken in; anything else is left out and the logo forgotten
    // by the data (the file itself is not touched).
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxLogoBytes)
        return;
    const QByteArray bytes = file.read(kMaxLogoBytes + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxLogoBytes)
        return;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(256);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > kMaxLogoSide || size.height() > kMaxLogoSide)
        return;
    const QByteArray type = reader.format();
    if (reader.read().isNull() || type.isEmpty())
        return;
    db.execute(QStringLiteral(
                   "INSERT INTO company_logo (id, image, image_type, file_name, updated_at) VALUES (1, ?, ?, ?, ?)"),
        { bytes, QString::fromLatin1(type), pickedName(path), settings->value(QStringLiteral("updated_at")) });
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
            it->append(
                { row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("quantity")).toLongLong() });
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
