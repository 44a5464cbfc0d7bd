#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "database/sqlite_db.h"
#include "models/warehouse.h"

// One line of the stock by warehouse, keyed by its product within its
// warehouse.
struct StockLine {
    std::optional<qint64> id {}; // the product's id
    WarehouseStock line {};

    static StockLine fromMap(const Row& row);
};

// The stock by warehouse as a long list reads it: the warehouses in order,
// then, for the rows on screen, the lines of a few products of one
// warehouse. Which products hold stock in a warehouse, in name order, is
// found by ProductSearch::startInWarehouse.
class StockLines {
public:
    explicit StockLines(Connection& db)
        : db_(db)
    {
    }

    // The columns of a stock line with its warehouse's and product's code
    // and name, ending with the joins (a WHERE clause may follow).
    static const QString& select();

    // Every warehouse, active or not, by name then id.
    QList<qint64> warehousesByName();
    // The lines of these products in this warehouse, in the order given;
    // products without a line there (or gone) are left out.
    QList<StockLine> of(qint64 warehouseId, const QList<qint64>& productIds);

private:
    Connection& db_;
};
