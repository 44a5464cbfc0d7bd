#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/customer.h"
#include "models/product.h"
#include "models/stock_movement.h"
#include "models/warehouse.h"

class Connection;

// The lists the CSV exports write, read row by row through a given
// connection: the interface's own, or a reader opened for a worker thread
// (DatabaseHelper::openReader) so that a long export leaves the interface's
// connection free. The count functions give the number of rows the matching
// forEach will visit, for a progress line.
namespace ExportLists {

// Every product in the lists' order: by name as French sorts it (the
// stored sort key), then id, so that the order is always the same.
void forEachProduct(Connection& db, const std::function<void(const Product&)>& f);
// Where a product stands in that order.
struct ProductPlace {
    QString sortKey;
    qint64 id = 0;
};
// The same list, each product with its place, from the place `from` on
// (that product included) when given: a reader can start in the middle
// without walking the start.
void forEachProductFrom(Connection& db, const std::optional<ProductPlace>& from,
    const std::function<void(const Product&, const ProductPlace&)>& f);
qint64 countProducts(Connection& db);
// The length of the longest product code (0 without products).
qsizetype longestProductCode(Connection& db);

// Every customer by name.
void forEachCustomer(Connection& db, const std::function<void(const Customer&)>& f);
qint64 countCustomers(Connection& db);

// Every stock line above 0, by warehouse then product name.
void forEachStockLine(Connection& db, const std::function<void(const WarehouseStock&)>& f);
qint64 countStockLines(Connection& db);

// The newest `limit` movements, newest first, each with the code and name of
// its product ("" when the product is gone). Only the products these lines
// name are read.
struct LabelledMovement {
    StockMovement movement;
    QString productCode;
    QString productName;
};
void forEachRecentMovement(Connection& db, int limit, const std::function<void(const LabelledMovement&)>& f);
qint64 countRecentMovements(Connection& db, int limit);

}
