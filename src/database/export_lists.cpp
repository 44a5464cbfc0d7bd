#include "database/export_lists.h"

#include "database/sqlite_db.h"
#include "database/stock_lines.h"

namespace ExportLists {

// The sort key index holds (sort_key, rowid): both orders below walk it,
// no sort.
void forEachProduct(Connection& db, const std::function<void(const Product&)>& f)
{
    db.forEach(QStringLiteral("SELECT * FROM products ORDER BY sort_key ASC, id ASC"), {},
        [&](const Row& row) { f(Product::fromMap(row)); });
}

void forEachProductFrom(Connection& db, const std::optional<ProductPlace>& from,
    const std::function<void(const Product&, const ProductPlace&)>& f)
{
    const auto visit = [&](const Row& row) {
        const Product product = Product::fromMap(row);
        f(product, ProductPlace { row.value(QStringLiteral("sort_key")).toString(), product.id.value_or(0) });
    };
    if (!from) {
        db.forEach(QStringLiteral("SELECT * FROM products ORDER BY sort_key ASC, id ASC"), {}, visit);
        return;
    }
    if (from->sortKey.isNull()) {
        // A product written by an older program has no key until the next
        // open: those come first, by id.
        db.forEach(QStringLiteral("SELECT * FROM products WHERE (sort_key IS NULL AND id >= ?) OR sort_key IS NOT NULL "
                                  "ORDER BY sort_key ASC, id ASC"),
            { qlonglong(from->id) }, visit);
        return;
    }
    db.forEach(QStringLiteral("SELECT * FROM products WHERE sort_key > ? OR (sort_key = ? AND id >= ?) "
                              "ORDER BY sort_key ASC, id ASC"),
        { from->sortKey, from->sortKey, qlonglong(from->id) }, visit);
}

qint64 countProducts(Connection& db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toLongLong();
}

qsizetype longestProductCode(Connection& db)
{
    // Read from the code index, not the table.
    return qsizetype(
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(LENGTH(TRIM(code))), 0) FROM products")).toLongLong());
}

void forEachCustomer(Connection& db, const std::function<void(const Customer&)>& f)
{
    db.forEach(QStringLiteral("SELECT * FROM customers ORDER BY name ASC"), {},
        [&](const Row& row) { f(Customer::fromMap(row)); });
}

qint64 countCustomers(Connection& db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toLongLong();
}

namespace {
const QString& stockLinesSql()
{
    static const QString sql = StockLines::select() + QStringLiteral("WHERE ws.quantity > 0 ORDER BY w.name, p.name");
    return sql;
}
}

void forEachStockLine(Connection& db, const std::function<void(const WarehouseStock&)>& f)
{
    db.forEach(stockLinesSql(), {}, [&](const Row& row) { f(WarehouseStock::fromMap(row)); });
}

qint64 countStockLines(Connection& db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM warehouse_stock WHERE quantity > 0")).toLongLong();
}

void forEachRecentMovement(Connection& db, int limit, const std::function<void(const LabelledMovement&)>& f)
{
    // The newest lines first, then their products by key: the catalogue is
    // never scanned. id breaks ties between movements of the same millisecond.
    db.forEach(QStringLiteral("SELECT m.*, p.code AS export_product_code, p.name AS export_product_name "
                              "FROM (SELECT * FROM stock_movements ORDER BY created_at DESC, id DESC LIMIT ?) m "
                              "LEFT JOIN products p ON p.id = m.product_id "
                              "ORDER BY m.created_at DESC, m.id DESC"),
        { qlonglong(limit) }, [&](const Row& row) {
            LabelledMovement line;
            line.movement = StockMovement::fromMap(row);
            line.productCode = row.value(QStringLiteral("export_product_code")).toString();
            line.productName = row.value(QStringLiteral("export_product_name")).toString();
            f(line);
        });
}

qint64 countRecentMovements(Connection& db, int limit)
{
    // Counts no further than the limit: the journal may hold millions of lines.
    return db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM stock_movements LIMIT ?) counted"), { qlonglong(limit) })
        .toLongLong();
}

}
