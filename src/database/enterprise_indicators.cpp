/*
 * Computes the dashboard figures with aggregate queries on the connection the caller passes in and
 * keeps no state of its own. The stock summary is one pass over products, phrased for either SQL
 * dialect, whose result is then evened out so that both give the same kinds of numbers. The wider
 * set of figures starts from that summary and adds one count per query to the same row, so the
 * caller reads everything from a single Row.
 */
#include "database/enterprise_indicators.h"

#include <cmath>

#include "database/helper_internal.h"

namespace EnterpriseIndicators {

Row stockSummary(Connection& db)
{
    // Both texts must return the same column names, since the code below reads them by key. The
    // two CASE counts overlap: a product with quantity 0 and min_stock 5 adds 1 to low_stock_count
    // and 1 to out_of_stock_count.
    const auto row = db.queryOne(
        db.pick(QStringLiteral("SELECT "
                               "COUNT(*) as total_products, "
                               "TOTAL(quantity) as total_quantity, "
                               "TOTAL(quantity * purchase_price) as total_value, "
                               "TOTAL(quantity * sale_price) as total_sale_value, "
                               "SUM(CASE WHEN quantity <= min_stock THEN 1 ELSE 0 END) as low_stock_count, "
                               "SUM(CASE WHEN quantity = 0 THEN 1 ELSE 0 END) as out_of_stock_count "
                               "FROM products"),
            // TOTAL's floating-point sum, 0.0 on an empty table.
            QStringLiteral("SELECT "
                           "COUNT(*) as total_products, "
                           "COALESCE(SUM(CAST(quantity AS DOUBLE PRECISION)), 0) as total_quantity, "
                           "COALESCE(SUM(quantity * purchase_price), 0) as total_value, "
                           "COALESCE(SUM(quantity * sale_price), 0) as total_sale_value, "
                           "SUM(CASE WHEN quantity <= min_stock THEN 1 ELSE 0 END) as low_stock_count, "
                           "SUM(CASE WHEN quantity = 0 THEN 1 ELSE 0 END) as out_of_stock_count "
                           "FROM products")));
    // TOTAL sums in floating point, so that no stock however large makes
    // the query fail with "integer overflow"; a sum that is a whole number
    // within 2^53 is handed back as the integer it is.
    Row summary = row.value_or(Row());
    const double quantity = summary.value(QStringLiteral("total_quantity")).toDouble();
    // Below 2^53 a double holds each integer exactly, so 1200.0 becomes 1200 without loss. From
    // the bound on, the double is left in place.
    if (std::abs(quantity) < 9007199254740992.0)
        summary.insert(QStringLiteral("total_quantity"), qlonglong(quantity));
    // On an empty table TOTAL gives 0.0; both values are replaced by an integer 0 so the result
    // does not depend on the dialect.
    if (summary.value(QStringLiteral("total_products")).toLongLong() == 0) {
        summary.insert(QStringLiteral("total_value"), qlonglong(0));
        summary.insert(QStringLiteral("total_sale_value"), qlonglong(0));
    }
    return summary;
}

Row enterpriseKpis(Connection& db, const QString& now)
{
    Row kpis = stockSummary(db);
    // A fixed list, so it can be joined to the SQL text; orders in any other status are left out
    // of both counts.
    const QString open = QStringLiteral("('draft','confirmed','partial')");
    const QVariant customers = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM customers"));
    const QVariant openPo
        = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM purchase_orders WHERE status IN ") + open);
    const QVariant openSo = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM sales_orders WHERE status IN ") + open);
    // The text written here has no placeholder: `now` is bound to the one inside the expiry
    // condition. Lots emptied to 0 are not counted, whatever their date.
    const QVariant expiring
        = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM product_batches WHERE quantity > 0 AND ")
                + HelperInternal::expiringWithin30Days(db, QStringLiteral("expiry_date")),
            { now });
    const QVariant warehouses = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM warehouses WHERE active = 1"));
    kpis.insert(QStringLiteral("customers_count"), customers);
    kpis.insert(QStringLiteral("open_po"), openPo);
    kpis.insert(QStringLiteral("open_so"), openSo);
    kpis.insert(QStringLiteral("expiring_lots"), expiring);
    kpis.insert(QStringLiteral("warehouses_count"), warehouses);
    return kpis;
}

} // namespace EnterpriseIndicators
