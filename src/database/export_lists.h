#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/customer.h"
#include "models/product.h"
#include "models/stock_movement.h"
#include "models/warehouse.h"

class SqliteDb;

// The lists the CSV exports write, read row by row through a given
// connection: the interface's own, or a reader opened for a worker thread
// (DatabaseHelper::openReader) so that a long export leaves the interface's
// connection free. The count functions give the number of rows the matching
// forEach will visit, for a progress line.
namespace ExportLists {

// Every product in the lists' order: by name as French sorts it (the
// stored sort key), then id, so that the order is always the same.
void forEachProduct(SqliteDb& db, const std::function<void(const Product&)>& f);
// Where a product stands in that order.
struct ProductPlace {
    QString sortKey;
    qint64 id = 0;
};
// The same list, each product with its place, from the place `from` on
// (that product included) when given: a reader can start in the middle
// without walking the start.
void forEachProductFrom(SqliteDb& db, const std::optional<ProductPlace>& from,
    const std::function<void(const Product&, const ProductPlace&)>& f);
qint64 countProducts(SqliteDb& db);
// The length of the longest product code (0 without products).
qsizetype longestProductCode(SqliteDb& db);

// Every customer by name.
void forEachCustomer(SqliteDb& db, const std::function<void(const Customer&)>& f);
qint64 countCustomers(SqliteDb& db);

// Every stock line above 0, by warehouse then product name.
void forEachStockLine(SqliteDb& db, const std::function<void(const WarehouseStock&)>& f);
qint64 countStockLines(SqliteDb& db);

// The newest `limit` movements, newest first, each with the code and name of
// its product ("" when the product is gone). Only the products these lines
// name are read.
struct LabelledMovement {
    StockMovement movement;
    QString productCode;
    QString productName;
};
void forEachRecentMovement(SqliteDb& db, int limit, const std::function<void(const LabelledMovement&)>& f);
qint64 countRecentMovements(SqliteDb& db, int limit);

}
