#include "database/lot_list.h"

#include "database/by_ids.h"
#include "models/date_time.h"
#include "platform/clock.h"

void LotList::prepare(Connection& db)
{
    if (!db.hasTable(QStringLiteral("product_batches")))
        return;
    try {
        // Only lots in stock, in the list's order; rowid closes every entry
        // (the server's index names the id).
        db.exec(db.pick("CREATE INDEX IF NOT EXISTS idx_product_batches_expiry ON product_batches("
                        "expiry_date IS NULL, expiry_date, lot_number) WHERE quantity > 0",
            "CREATE INDEX IF NOT EXISTS idx_product_batches_expiry ON product_batches("
            "(expiry_date IS NULL), expiry_date, lot_number, id) WHERE quantity > 0"));
        // Whether each lot's product still exists, asked of a compact copy
        // of the product ids (about 10 bytes a product) rather than of the
        // product records, so the pages asked stay few and in the cache.
        // The server's primary key index is already such a copy.
        if (!db.isServer())
            db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_id ON products(id)"));
    } catch (const DatabaseError&) {
        // The list still works without it, only slower; the next opening
        // tries again.
    }
}

QList<qint64> LotList::ids(bool alertsOnly)
{
    const bool compactIds = !db_.isServer()
        && db_.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                     "AND name = 'idx_products_id' AND tbl_name = 'products'"))
                .toInt()
            > 0;
    // The server's planner would rather hash the whole catalogue to check a
    // few thousand lots; a lateral lookup with a limit asks its key index
    // once per lot, as the file does.
    const QString head = db_.isServer()
        ? QStringLiteral("SELECT b.id FROM product_batches b CROSS JOIN LATERAL "
                         "(SELECT 1 FROM products p WHERE p.id = b.product_id LIMIT 1) known WHERE b.quantity > 0 ")
        : QStringLiteral("SELECT b.id FROM product_batches b WHERE b.quantity > 0 AND EXISTS "
                         "(SELECT 1 FROM products p %1 WHERE p.id = b.product_id) ")
              .arg(compactIds ? QStringLiteral("INDEXED BY idx_products_id") : QString());
    // Expired or expiring within 30 days: the file compares dates; the
    // server compares the stored ISO text with the first day after the
    // limit, which gives the same answer for every date text the program
    // writes.
    const QString alerts
        = db_.pick(QStringLiteral("AND b.expiry_date IS NOT NULL AND date(b.expiry_date) <= date(?, '+30 days') "),
            QStringLiteral("AND b.expiry_date IS NOT NULL AND b.expiry_date < ? "));
    static const QString order = QStringLiteral("ORDER BY b.expiry_date IS NULL, b.expiry_date, b.lot_number, b.id");
    QList<qint64> out;
    const auto keep = [&out](const Row& row) { out.append(row.value(QStringLiteral("id")).toLongLong()); };
    // "Today" is the clock's local date, not the store's UTC one.
    const QDateTime now = Clock::currentDateTime();
    if (alertsOnly)
        db_.forEach(head + alerts + order,
            { db_.isServer() ? now.date().addDays(31).toString(Qt::ISODate) : DateTimeText::format(now) }, keep);
    else
        db_.forEach(head + order, {}, keep);
    return out;
}

QList<ProductBatch> LotList::byIds(const QList<qint64>& ids)
{
    return readByIds<ProductBatch>(db_,
        QStringLiteral("SELECT b.*, p.code as product_code, p.name as product_name "
                       "FROM product_batches b JOIN products p ON p.id = b.product_id WHERE b.id IN ("),
        ids);
}
