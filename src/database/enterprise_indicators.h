#pragma once

#include <QString>

#include "database/sqlite_db.h"
#include "models/row.h"

// The dashboard figures, read on any connection: DatabaseHelper's own, or a
// read-only connection of a worker thread so that the interface does not
// wait for the scans of the products and lots.
namespace EnterpriseIndicators {

// Keys: total_products, total_quantity, total_value, total_sale_value
// (0 on an empty base), low_stock_count, out_of_stock_count (NULL on an
// empty base).
Row stockSummary(Connection& db);
// The summary followed by customers_count, open_po, open_so, expiring_lots
// (non-empty lots whose expiry date is at most 30 days after `now`, an ISO
// date-time) and warehouses_count.
Row enterpriseKpis(Connection& db, const QString& now);

} // namespace EnterpriseIndicators
