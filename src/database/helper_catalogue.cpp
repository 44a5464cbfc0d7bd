/*
 * Reads and writes the catalogue tables: categories, suppliers, customers and products. Lists and
 * lookups turn rows into records with mapRows and mapRow, while inserts and updates go the other
 * way through toMap. Updates that take a record call requireId first, so one without an id throws
 * before any SQL runs. Deletes look for rows that still refer to the record and refuse with a
 * UserError that the user can read. Product inserts and updates from a record pass through
 * productRow, which keeps the stored sort key in step with the name that getProducts sorts by.
 */
#include "database/database_helper.h"

#include <QStringList>
#include <limits>

#include "database/helper_internal.h"
#include "database/product_catalogue.h"

using namespace HelperInternal;

// ---- Categories ----------------------------------------------------------------

QList<Category> DatabaseHelper::getCategories()
{
    return mapRows<Category>(database(), QStringLiteral("SELECT * FROM categories ORDER BY name ASC"));
}

qint64 DatabaseHelper::insertCategory(const Category& category)
{
    return database().insert(QStringLiteral("categories"), category.toMap());
}

qint64 DatabaseHelper::deleteCategory(qint64 id)
{
    // The count and the delete share one transaction, so the refusal and the removal are decided
    // on the same unit of work. Throwing from the lambda skips the delete.
    return transaction([&] {
        const qint64 products = usageCount(database(), "SELECT COUNT(*) FROM products WHERE category_id = ?", id);
        if (products > 0)
            throw UserError(QStringLiteral("Catégorie utilisée par %1 produit(s).").arg(products));
        return database().execute(QStringLiteral("DELETE FROM categories WHERE id = ?"), { qlonglong(id) });
    });
}

// ---- Suppliers -----------------------------------------------------------------

QList<Supplier> DatabaseHelper::getSuppliers()
{
    return mapRows<Supplier>(database(), QStringLiteral("SELECT * FROM suppliers ORDER BY name ASC"));
}

qint64 DatabaseHelper::insertSupplier(const Supplier& supplier)
{
    return database().insert(QStringLiteral("suppliers"), supplier.toMap());
}

qint64 DatabaseHelper::updateSupplier(const Supplier& supplier)
{
    const qint64 id = requireId(supplier.id, "fournisseur");
    return database().update(
        QStringLiteral("suppliers"), supplier.toMap(), QStringLiteral("id = ?"), { qlonglong(id) });
}

qint64 DatabaseHelper::deleteSupplier(qint64 id)
{
    return transaction([&] {
        Connection& db = database();
        const qint64 products = usageCount(db, "SELECT COUNT(*) FROM products WHERE supplier_id = ?", id);
        const qint64 orders = usageCount(db, "SELECT COUNT(*) FROM purchase_orders WHERE supplier_id = ?", id);
        // Both kinds of use are gathered before refusing, so the user learns of them in one
        // message: 2 products and 3 orders give "Fournisseur utilisé par 2 produit(s) et 3
        // commande(s)."
        QStringList uses;
        if (products > 0)
            uses << QStringLiteral("%1 produit(s)").arg(products);
        if (orders > 0)
            uses << QStringLiteral("%1 commande(s)").arg(orders);
        if (!uses.isEmpty())
            throw UserError(
                QStringLiteral("Fournisseur utilisé par ") + uses.join(QStringLiteral(" et ")) + QLatin1Char('.'));
        return db.execute(QStringLiteral("DELETE FROM suppliers WHERE id = ?"), { qlonglong(id) });
    });
}

// ---- Customers -----------------------------------------------------------------

QList<Customer> DatabaseHelper::getCustomers()
{
    return mapRows<Customer>(database(), QStringLiteral("SELECT * FROM customers ORDER BY name ASC"));
}

qint64 DatabaseHelper::insertCustomer(const Customer& customer)
{
    return database().insert(QStringLiteral("customers"), customer.toMap());
}

qint64 DatabaseHelper::updateCustomer(const Customer& customer)
{
    const qint64 id = requireId(customer.id, "client");
    return database().update(
        QStringLiteral("customers"), customer.toMap(), QStringLiteral("id = ?"), { qlonglong(id) });
}

qint64 DatabaseHelper::deleteCustomer(qint64 id)
{
    return transaction([&] {
        const qint64 orders = usageCount(database(), "SELECT COUNT(*) FROM sales_orders WHERE customer_id = ?", id);
        if (orders > 0)
            throw UserError(QStringLiteral("Client utilisé par %1 commande(s).").arg(orders));
        return database().execute(QStringLiteral("DELETE FROM customers WHERE id = ?"), { qlonglong(id) });
    });
}

// Proposes a code in three steps: one more than the highest numbered code, else a number drawn
// from the customer count, then a walk upwards past codes already taken. It only reads; the caller
// stores the code.
QString DatabaseHelper::nextCustomerCode()
{
    Connection& db = database();
    // Only codes that are exactly "CLI-" and digits count; the highest is
    // the longest, then the greatest in text order (CLI-10000 after
    // CLI-9999). GLOB is case-sensitive, so "cli-99999" does not count.
    const auto row = db.queryOne(db.pick(QStringLiteral("SELECT code FROM customers WHERE code GLOB 'CLI-[0-9]*' "
                                                        "AND substr(code, 5) NOT GLOB '*[^0-9]*' "
                                                        "ORDER BY length(code) DESC, code DESC LIMIT 1"),
        QStringLiteral("SELECT code FROM customers WHERE code ~ '^CLI-[0-9]+$' "
                       "ORDER BY length(code) DESC, code DESC LIMIT 1")));
    // Stays 1 when codes starting with "CLI-" exist but none gives a usable number; the loop at
    // the end then finds the first free code from CLI-0001 on.
    qint64 next = 1;
    if (row) {
        bool ok = false;
        // mid(4) drops "CLI-": "CLI-0041" leaves "0041", read as 41, so next becomes 42. Digits
        // too long for a qint64 clear ok, and the largest qint64 is left out because adding 1
        // would overflow.
        const qint64 n = row->value(QStringLiteral("code")).toString().mid(4).toLongLong(&ok);
        if (ok && n < std::numeric_limits<qint64>::max())
            next = n + 1;
    } else if (!db.queryOne(db.pick(QStringLiteral("SELECT 1 FROM customers WHERE code LIKE 'CLI-%' LIMIT 1"),
                   // The file's LIKE ignores the case of ASCII letters.
                   QStringLiteral("SELECT 1 FROM customers WHERE code ILIKE 'CLI-%' LIMIT 1")))) {
        // No code starts with "CLI-" at all, so numbering follows the number of customers: with 7
        // customers the first try is CLI-0008.
        next = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM customers")).toLongLong() + 1;
    }
    // Never a code already used (a code typed by hand, or one the rule above
    // cannot go past).
    auto code = [](qint64 n) { return QStringLiteral("CLI-") + QString::number(n).rightJustified(4, u'0'); };
    // The test is on the padded text, the same that is returned: a customer "CLI-8" does not block
    // "CLI-0008". Padding never shortens, so 10000 gives "CLI-10000".
    while (db.queryOne(QStringLiteral("SELECT 1 FROM customers WHERE code = ?"), { code(next) }))
        ++next;
    return code(next);
}

// ---- Products ------------------------------------------------------------------

namespace {
// A product's columns as written: its fields and the key that sorts its name.
Row productRow(const Product& product)
{
    Row values = product.toMap();
    values.insert(ProductCatalogue::sortKeyColumn, ProductCatalogue::sortKey(product.name));
    return values;
}
}

QList<Product> DatabaseHelper::getProducts()
{
    // The id breaks ties, so products with equal sort keys come in the same order at each read.
    return mapRows<Product>(database(), QStringLiteral("SELECT * FROM products ORDER BY sort_key ASC, id ASC"));
}

std::optional<Product> DatabaseHelper::getProductById(qint64 id)
{
    return mapRow<Product>(
        database().queryOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), { qlonglong(id) }));
}

std::optional<Product> DatabaseHelper::getProductByCode(const QString& code)
{
    return mapRow<Product>(database().queryOne(QStringLiteral("SELECT * FROM products WHERE code = ?"), { code }));
}

std::optional<Product> DatabaseHelper::getProductByBarcode(const QString& barcode)
{
    return mapRow<Product>(
        database().queryOne(QStringLiteral("SELECT * FROM products WHERE barcode = ?"), { barcode }));
}

qint64 DatabaseHelper::insertProduct(const Product& product)
{
    return database().insert(QStringLiteral("products"), productRow(product));
}

// Writes all of productRow, holding nothing back. To edit a product without touching its stock,
// use updateProductDetails.
qint64 DatabaseHelper::updateProduct(const Product& product)
{
    const qint64 id = requireId(product.id, "produit");
    return database().update(
        QStringLiteral("products"), productRow(product), QStringLiteral("id = ?"), { qlonglong(id) });
}

qint64 DatabaseHelper::updateProductDetails(const Product& product)
{
    const qint64 id = requireId(product.id, "produit");
    Row values = productRow(product);
    // Columns left out of the update keep their stored values. If the record was read at quantity
    // 10 and stock has since fallen to 7, saving its details leaves 7.
    for (const char* kept : { "id", "quantity", "created_at" })
        values.remove(QLatin1String(kept));
    return database().update(QStringLiteral("products"), values, QStringLiteral("id = ?"), { qlonglong(id) });
}

// Copies b's id, quantity and dates into a copy of a, then compares whole records, so the other
// fields decide. Two records that differ only in quantity, 5 against 8, count as the same.
bool DatabaseHelper::sameDetails(const Product& a, const Product& b)
{
    Product details = a;
    details.id = b.id;
    details.quantity = b.quantity;
    details.createdAt = b.createdAt;
    details.updatedAt = b.updatedAt;
    return details == b;
}

// Sets the quantity outright rather than adding to it, and touches only the products row:
// warehouse lines, lots and the movement journal are left to the caller.
qint64 DatabaseHelper::setProductQuantity(qint64 id, qint64 quantity, const QDateTime& updatedAt)
{
    return database().execute(QStringLiteral("UPDATE products SET quantity = ?, updated_at = ? WHERE id = ?"),
        { qlonglong(quantity), DateTimeText::format(updatedAt), qlonglong(id) });
}

qint64 DatabaseHelper::deleteProduct(qint64 id)
{
    return transaction([&] {
        Connection& db = database();
        // Stock anywhere: the product's total, a warehouse's line or a lot.
        const bool stocked = usageCount(db,
                                 "SELECT (SELECT COUNT(*) FROM products WHERE id = ?1 AND quantity <> 0)"
                                 " + (SELECT COUNT(*) FROM warehouse_stock WHERE product_id = ?1 AND quantity <> 0)"
                                 " + (SELECT COUNT(*) FROM product_batches WHERE product_id = ?1 AND quantity <> 0)",
                                 id)
            > 0;
        // The sum counts rows, not units, so quantities of opposite sign cannot cancel out: a
        // total of 0 with warehouse lines of 5 and -5 gives 0 + 2 + 0, and the delete is refused.
        // The repeated ?1 lets the single bound id serve all three counts.
        if (stocked)
            throw UserError(QStringLiteral("Produit en stock : faites d'abord une sortie ou un ajustement."));
        // The journal names the product; it stays readable only if the product does.
        if (db.queryOne(
                QStringLiteral("SELECT 1 FROM stock_movements WHERE product_id = ? LIMIT 1"), { qlonglong(id) }))
            throw UserError(
                QStringLiteral("Produit présent dans le journal des mouvements : il ne peut pas être supprimé."));
        return db.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), { qlonglong(id) });
    });
}

// The limit is inclusive: with a minimum of 5, a quantity of 5 is listed and 6 is not. The order
// follows the quantity itself, not the distance below the minimum.
QList<Product> DatabaseHelper::getLowStockProducts()
{
    return mapRows<Product>(
        database(), QStringLiteral("SELECT * FROM products WHERE quantity <= min_stock ORDER BY quantity ASC"));
}

// Uses the same condition as getLowStockProducts, and the two must change together. LIMIT 1 lets
// it answer without building the list.
bool DatabaseHelper::hasLowStockProducts()
{
    return database()
        .queryOne(QStringLiteral("SELECT 1 FROM products WHERE quantity <= min_stock LIMIT 1"))
        .has_value();
}
