#pragma once

#include <QList>

#include "database/sqlite_db.h"
#include "models/product_batch.h"

// The lots in stock as the lots screen lists them (by expiry date, lots
// without one last, then by lot number), read the way a long list is shown:
// the ordered ids first (8 bytes a lot, read through an index on the sort
// key), then the records of the rows on screen.
class LotList {
public:
    explicit LotList(Connection& db)
        : db_(db)
    {
    }

    // Run when the database opens: the index that orders the lots in stock.
    // Built once; the schema version is not touched.
    static void prepare(Connection& db);

    // Ids of the lots in stock whose product exists, in list order; with
    // alertsOnly, only those expired or expiring within 30 days of the
    // clock's local date.
    QList<qint64> ids(bool alertsOnly);
    // These lots with their product's code and name, in the order given;
    // lots gone in the meantime are left out.
    QList<ProductBatch> byIds(const QList<qint64>& ids);

private:
    Connection& db_;
};
