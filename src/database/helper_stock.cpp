/*
 * Keeps the stock side of the data: warehouses, the quantity per warehouse and product, the lots
 * behind it, the movement journal and transfers, plus the lists and indicators drawn from them.
 * The quantities live in separate places (products, warehouse_stock, product_batches) and each
 * write here changes just one of them, so a caller that moves stock must update them together in
 * one transaction. It takes the locks first, then reads positions and lots, then writes. Longer
 * lists and the indicators are delegated to ExportLists and EnterpriseIndicators.
 */
#include "database/database_helper.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "database/enterprise_indicators.h"
#include "database/export_lists.h"
#include "database/helper_internal.h"

using namespace HelperInternal;

// ---- Locks of concurrent writes ------------------------------------------------

void DatabaseHelper::lockSerial(SerialLock what)
{
    Connection& db = database();
    // Advisory locks exist only on the PostgreSQL server; on a file base the call does nothing.
    if (!db.isServer())
        return;
    // A transaction-scoped advisory lock: released at commit or rollback,
    // and the keys are TAVLO's own ("TAVL" in the high half).
    constexpr qint64 base = qint64(0x5441564C) << 32;
    // The enum value fills the low half of the key, so different kinds of lock do not wait for
    // each other. The lock function returns void, and counting over it gives queryOne an ordinary
    // integer to read.
    db.queryOne(QStringLiteral("SELECT COUNT(*) FROM (SELECT pg_advisory_xact_lock(?)) AS held"),
        { qlonglong(base + qint64(what)) });
}

void DatabaseHelper::lockProducts(QList<qint64> ids)
{
    // Call this inside a transaction, before reading the quantities to be changed: the row locks
    // last until it ends. Ids without a product lock nothing and are not reported.
    Connection& db = database();
    if (!db.isServer() || ids.isEmpty())
        return;
    if (ids.size() == 1) {
        db.queryOne(QStringLiteral("SELECT id FROM products WHERE id = ? FOR UPDATE"), { qlonglong(ids.first()) });
        return;
    }
    // std::unique drops only adjacent repeats, so the sort has to come first: {7, 3, 7} becomes
    // {3, 7} and is sent as the array text "{3,7}". The locking order itself comes from ORDER BY
    // in the query.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QStringList list;
    for (const qint64 id : std::as_const(ids))
        list << QString::number(id);
    // The rows are locked in the order they are returned: ascending ids,
    // the order every operation takes them in.
    db.forEach(QStringLiteral("SELECT id FROM products WHERE id = ANY (CAST(? AS BIGINT[])) ORDER BY id FOR UPDATE"),
        { QStringLiteral("{%1}").arg(list.join(QLatin1Char(','))) }, [](const Row&) {});
}

// ---- Warehouses ----------------------------------------------------------------

QList<Warehouse> DatabaseHelper::getWarehouses(bool activeOnly)
{
    return mapRows<Warehouse>(database(),
        activeOnly ? QStringLiteral("SELECT * FROM warehouses WHERE active = 1 ORDER BY is_default DESC, name ASC")
                   : QStringLiteral("SELECT * FROM warehouses ORDER BY is_default DESC, name ASC"));
}

std::optional<Warehouse> DatabaseHelper::getDefaultWarehouse()
{
    Connection& db = database();
    // No order is needed here as long as one warehouse at most is marked, which insertWarehouse
    // keeps up by clearing the other marks.
    auto row = db.queryOne(QStringLiteral("SELECT * FROM warehouses WHERE is_default = 1 LIMIT 1"));
    // Else the first one made: the server keeps no row order of its own.
    if (!row)
        row = db.queryOne(QStringLiteral("SELECT * FROM warehouses ORDER BY id LIMIT 1"));
    return mapRow<Warehouse>(row);
}

qint64 DatabaseHelper::insertWarehouse(const Warehouse& warehouse)
{
    // Clearing the old default and adding the new one succeed or fail together; otherwise a failed
    // insert would leave no warehouse marked.
    return transaction([&] {
        Connection& db = database();
        // The marks are cleared before the insert, since doing it afterwards would also clear the
        // new warehouse's own. A warehouse that is not the default leaves the existing mark alone.
        if (warehouse.isDefault)
            db.execute(QStringLiteral("UPDATE warehouses SET is_default = 0"));
        return db.insert(QStringLiteral("warehouses"), warehouse.toMap());
    });
}

// ---- Per-warehouse stock -------------------------------------------------------

qint64 DatabaseHelper::getWarehouseStock(qint64 warehouseId, qint64 productId)
{
    const auto row = database().queryOne(
        QStringLiteral("SELECT quantity FROM warehouse_stock WHERE warehouse_id = ? AND product_id = ?"),
        { qlonglong(warehouseId), qlonglong(productId) });
    // No line for this pair means the product was never stocked there, which counts as 0.
    return row ? row->value(QStringLiteral("quantity")).toLongLong() : 0;
}

// Reads the product, its warehouse and the quantity there in one statement. The numbered
// placeholders let ?2 appear before ?1 while the values are bound as product, then warehouse. A
// warehouse id that is given but does not exist does not fall back to the default: the join finds
// nothing and the position comes back without a warehouse.
std::optional<DatabaseHelper::StockPosition> DatabaseHelper::getStockPosition(
    qint64 productId, std::optional<qint64> warehouseId)
{
    // Without a warehouse named: the one marked default, else the first one
    // (the order getDefaultWarehouse reads them in).
    const auto row = database().queryOne(
        QStringLiteral("SELECT p.*, w.id AS position_warehouse_id, w.name AS position_warehouse_name,"
                       " COALESCE(s.quantity, 0) AS position_quantity"
                       " FROM products p"
                       " LEFT JOIN warehouses w ON w.id = COALESCE(?2,"
                       "   (SELECT id FROM warehouses ORDER BY is_default = 1 DESC, id LIMIT 1))"
                       " LEFT JOIN warehouse_stock s ON s.warehouse_id = w.id AND s.product_id = p.id"
                       " WHERE p.id = ?1"),
        { qlonglong(productId), warehouseId ? QVariant(qlonglong(*warehouseId)) : QVariant() });
    // The product is the base of the query, so no row means no such product.
    if (!row)
        return std::nullopt;
    StockPosition position { Product::fromMap(*row), std::nullopt, QString(), 0 };
    const QVariant id = row->value(QStringLiteral("position_warehouse_id"));
    // The left join gives a null id when no warehouse matched; the position then keeps its empty
    // name and quantity 0.
    if (!id.isNull()) {
        position.warehouseId = id.toLongLong();
        position.warehouseName = row->value(QStringLiteral("position_warehouse_name")).toString();
        position.inWarehouse = row->value(QStringLiteral("position_quantity")).toLongLong();
    }
    return position;
}

// Gathers what a transfer must check in one statement, so all the figures come from the same
// moment. A missing stock line reads as 0 on either side.
DatabaseHelper::TransferPosition DatabaseHelper::getTransferPosition(
    qint64 fromWarehouseId, qint64 toWarehouseId, qint64 productId)
{
    const auto row = database().queryOne(
        QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM warehouses WHERE id = ?1)"
            " + (SELECT COUNT(*) FROM warehouses WHERE id = ?2) AS found,"
            " COALESCE((SELECT quantity FROM warehouse_stock WHERE warehouse_id = ?1 AND product_id = ?3), 0)"
            "   AS in_source,"
            " COALESCE((SELECT quantity FROM warehouse_stock WHERE warehouse_id = ?2 AND product_id = ?3), 0)"
            "   AS in_destination,"
            " (SELECT quantity FROM products WHERE id = ?3) AS total"),
        { qlonglong(fromWarehouseId), qlonglong(toWarehouseId), qlonglong(productId) });
    TransferPosition position;
    if (!row)
        return position;
    // Each warehouse is counted by its own subquery, so naming the same existing one twice also
    // gives 1 + 1 = 2. This flag therefore does not tell that source and destination differ.
    position.warehousesFound = row->value(QStringLiteral("found")).toLongLong() == 2;
    position.inSource = row->value(QStringLiteral("in_source")).toLongLong();
    position.inDestination = row->value(QStringLiteral("in_destination")).toLongLong();
    const QVariant total = row->value(QStringLiteral("total"));
    // A null total means the product was not found; total then keeps its initial value, which is
    // distinct from a stored quantity of 0.
    if (!total.isNull())
        position.total = total.toLongLong();
    return position;
}

void DatabaseHelper::setWarehouseStock(qint64 warehouseId, qint64 productId, qint64 quantity)
{
    Connection& db = database();
    // Sets the quantity outright, creating the line if needed. Replacing relies on a unique key
    // over warehouse and product; without one, each call would add another line. The product's own
    // total is not touched.
    db.execute(db.pick(QStringLiteral("INSERT OR REPLACE INTO warehouse_stock (warehouse_id, product_id, quantity) "
                                      "VALUES (?, ?, ?)"),
                   kUpsertWarehouseStock),
        { qlonglong(warehouseId), qlonglong(productId), qlonglong(quantity) });
}

QList<WarehouseStock> DatabaseHelper::getStockByWarehouse()
{
    QList<WarehouseStock> lines;
    ExportLists::forEachStockLine(database(), [&](const WarehouseStock& line) { lines << line; });
    return lines;
}

// ---- Lots ----------------------------------------------------------------------

qint64 DatabaseHelper::insertBatch(const ProductBatch& batch)
{
    return database().insert(QStringLiteral("product_batches"), batch.toMap());
}

QList<ProductBatch> DatabaseHelper::getLotsToDraw(qint64 productId, qint64 warehouseId)
{
    // Lists the lots in the order to use them up: earliest expiry first, undated lots last because
    // IS NULL yields 0 for dated lots and 1 for the others. Lots expiring on 1 March and 1 June
    // come before one without a date. The id makes the order the same on every run.
    return mapRows<ProductBatch>(database(),
        QStringLiteral("SELECT * FROM product_batches WHERE product_id = ? AND warehouse_id = ? AND quantity > 0 "
                       "ORDER BY expiry_date IS NULL, expiry_date, lot_number, id"),
        { qlonglong(productId), qlonglong(warehouseId) });
}

std::optional<ProductBatch> DatabaseHelper::findLot(qint64 productId, qint64 warehouseId, const QString& lotNumber)
{
    // Unlike getLotsToDraw, this also finds a lot at quantity 0, so an emptied lot can be filled
    // again. If several share the number, the lowest id is taken.
    return mapRow<ProductBatch>(database().queryOne(
        QStringLiteral("SELECT * FROM product_batches WHERE product_id = ? AND warehouse_id = ? AND lot_number = ? "
                       "ORDER BY id LIMIT 1"),
        { qlonglong(productId), qlonglong(warehouseId), lotNumber }));
}

void DatabaseHelper::addToBatch(qint64 batchId, qint64 change)
{
    // The change is relative and may be negative to draw from the lot. Adding inside SQL starts
    // from the stored quantity, not from one the caller read earlier.
    database().execute(QStringLiteral("UPDATE product_batches SET quantity = quantity + ? WHERE id = ?"),
        { qlonglong(change), qlonglong(batchId) });
}

void DatabaseHelper::mergeTransferredBatch(qint64 into, qint64 from, qint64 quantity)
{
    // The merged lot keeps the earlier of the two expiry dates, and a date wins over none: merging
    // a June lot into a September one gives June. The source must exist, since a subquery without
    // a row would set the expiry to null. Its quantity is not reduced here. The values are bound
    // in the order quantity, from, into, which is not the parameter order.
    database().execute(
        QStringLiteral("UPDATE product_batches SET quantity = quantity + ?, expiry_date = "
                       "(SELECT CASE WHEN s.expiry_date IS NOT NULL AND (product_batches.expiry_date IS NULL "
                       "OR s.expiry_date < product_batches.expiry_date) THEN s.expiry_date "
                       "ELSE product_batches.expiry_date END FROM product_batches s WHERE s.id = ?) "
                       "WHERE id = ?"),
        { qlonglong(quantity), qlonglong(from), qlonglong(into) });
}

qint64 DatabaseHelper::copyBatchTo(qint64 batchId, qint64 warehouseId, qint64 quantity, const QDateTime& createdAt)
{
    const auto source
        = database().queryOne(QStringLiteral("SELECT * FROM product_batches WHERE id = ?"), { qlonglong(batchId) });
    if (!source)
        throw DatabaseError(QStringLiteral("Lot introuvable: %1").arg(batchId));
    // Starting from the whole row carries over the lot number, expiry and any other column without
    // naming them. The source lot keeps its quantity; reducing it is a separate step.
    Row copy = *source;
    // Without this the copy would claim the source's primary key and the insert would fail.
    copy.remove(QStringLiteral("id"));
    copy.insert(QStringLiteral("warehouse_id"), qlonglong(warehouseId));
    copy.insert(QStringLiteral("quantity"), qlonglong(quantity));
    copy.insert(QStringLiteral("created_at"), DateTimeText::format(createdAt));
    return database().insert(QStringLiteral("product_batches"), copy);
}

void DatabaseHelper::insertMovementLot(qint64 movementId, qint64 lotId, qint64 quantity)
{
    // The table's primary key is the movement and lot pair, so a movement that draws twice on one
    // lot must record the sum in a single row. Both ids are foreign keys, so the movement and the
    // lot have to be inserted first.
    database().insert(QStringLiteral("stock_movement_lots"),
        Row { { QStringLiteral("movement_id"), qlonglong(movementId) }, { QStringLiteral("lot_id"), qlonglong(lotId) },
            { QStringLiteral("quantity"), qlonglong(quantity) } });
}

qint64 DatabaseHelper::getLotTotal(qint64 productId, qint64 warehouseId)
{
    // SUM over no rows is null, hence the COALESCE to 0. Subtracting this total from the warehouse
    // stock gives the unlotted part: with 50 in stock and lots of 30 and 12, 8 units belong to no
    // lot.
    return database()
        .scalar(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM product_batches "
                               "WHERE product_id = ? AND warehouse_id = ?"),
            { qlonglong(productId), qlonglong(warehouseId) })
        .toLongLong();
}

QList<ProductBatch> DatabaseHelper::getBatches(bool expiringOnly)
{
    // The query is kept in two pieces so that the expiry condition can go between the WHERE clause
    // and the sort.
    static const QString head = QStringLiteral("SELECT b.*, p.code as product_code, p.name as product_name "
                                               "FROM product_batches b "
                                               "JOIN products p ON p.id = b.product_id "
                                               "WHERE b.quantity > 0 ");
    static const QString order = QStringLiteral("ORDER BY (b.expiry_date IS NULL), b.expiry_date ASC, b.lot_number");
    if (!expiringOnly)
        return mapRows<ProductBatch>(database(), head + order);
    // "Today" is the Clock's local date, not the store's UTC one.
    Connection& db = database();
    // nowText() fills the placeholder inside the expiry condition. The added space keeps that
    // condition apart from ORDER BY.
    return mapRows<ProductBatch>(db,
        head + QStringLiteral("AND ") + expiringWithin30Days(db, QStringLiteral("b.expiry_date")) + QLatin1Char(' ')
            + order,
        { nowText() });
}

// ---- Movement journal ----------------------------------------------------------

qint64 DatabaseHelper::insertMovement(const StockMovement& movement)
{
    return database().insert(QStringLiteral("stock_movements"), movement.toMap());
}

// The limit should be zero or more: SQLite reads a negative one as no limit, while PostgreSQL
// refuses it.
QList<StockMovement> DatabaseHelper::getMovements(int limit)
{
    // id breaks ties between movements stamped in the same millisecond.
    return mapRows<StockMovement>(database(),
        QStringLiteral("SELECT * FROM stock_movements ORDER BY created_at DESC, id DESC LIMIT ?"),
        { qlonglong(limit) });
}

// ---- Transfers -----------------------------------------------------------------

qint64 DatabaseHelper::insertTransfer(const Row& values)
{
    // The row's keys become column names, which cannot be bound as parameters, so they are checked
    // before any SQL is built. "to_warehouse_id" passes; a key with a digit, space or capital
    // throws and nothing is written.
    static const QRegularExpression columnName(QStringLiteral("^[a-z_]+$"));
    for (const QString& key : values.keys())
        if (!columnName.match(key).hasMatch())
            throw DatabaseError(QStringLiteral("Nom de colonne invalide: %1").arg(key));
    return database().insert(QStringLiteral("stock_transfers"), values);
}

QList<Row> DatabaseHelper::getTransfers()
{
    // The warehouses table is joined twice, once for each end of the transfer. The inner joins
    // leave out a transfer whose product or either warehouse is gone, and only the latest 100 of
    // the rest are returned.
    return database().query(QStringLiteral("SELECT t.*, p.code as product_code, p.name as product_name, "
                                           "wf.code as from_code, wt.code as to_code "
                                           "FROM stock_transfers t "
                                           "JOIN products p ON p.id = t.product_id "
                                           "JOIN warehouses wf ON wf.id = t.from_warehouse_id "
                                           "JOIN warehouses wt ON wt.id = t.to_warehouse_id "
                                           "ORDER BY t.created_at DESC, t.id DESC "
                                           "LIMIT ?"),
        { qlonglong(100) });
}

// ---- Indicators ----------------------------------------------------------------

Row DatabaseHelper::getStockSummary()
{
    return EnterpriseIndicators::stockSummary(database());
}

Row DatabaseHelper::getEnterpriseKpis()
{
    // The current time is passed in, so the date-based figures follow the same clock as the expiry
    // list in getBatches.
    return EnterpriseIndicators::enterpriseKpis(database(), nowText());
}

// ---- Streams for exports -------------------------------------------------------

void DatabaseHelper::forEachProduct(const std::function<void(const Product&)>& f)
{
    ExportLists::forEachProduct(database(), f);
}

void DatabaseHelper::forEachCustomer(const std::function<void(const Customer&)>& f)
{
    ExportLists::forEachCustomer(database(), f);
}

void DatabaseHelper::forEachStockLine(const std::function<void(const WarehouseStock&)>& f)
{
    // Same source as getStockByWarehouse, but each line goes to f instead of being gathered in a
    // list, so an export need not hold them all.
    ExportLists::forEachStockLine(database(), f);
}
