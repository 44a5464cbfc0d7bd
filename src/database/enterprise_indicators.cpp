#include "database/enterprise_indicators.h"

namespace EnterpriseIndicators {

Row stockSummary(SqliteDb& db)
{
    const auto row = db.queryOne(QStringLiteral(
        "SELECT "
        "COUNT(*) as total_products, "
        "COALESCE(SUM(quantity), 0) as total_quantity, "
        "COALESCE(SUM(quantity * purchase_price), 0) as total_value, "
        "COALESCE(SUM(quantity * sale_price), 0) as total_sale_value, "
        "SUM(CASE WHEN quantity <= min_stock THEN 1 ELSE 0 END) as low_stock_count, "
        "SUM(CASE WHEN quantity = 0 THEN 1 ELSE 0 END) as out_of_stock_count "
        "FROM products"));
    return row.value_or(Row());
}

Row enterpriseKpis(SqliteDb& db, const QString& now)
{
    Row kpis = stockSummary(db);
    const QString open = QStringLiteral("('draft','confirmed','partial')");
    const QVariant customers = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM customers"));
    const QVariant openPo = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM purchase_orders WHERE status IN ") + open);
    const QVariant openSo = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM sales_orders WHERE status IN ") + open);
    const QVariant expiring = db.scalar(QStringLiteral(
                                            "SELECT COUNT(*) as c FROM product_batches "
                                            "WHERE quantity > 0 AND expiry_date IS NOT NULL "
                                            "AND date(expiry_date) <= date(?, '+30 days')"),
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
