#pragma once

class Connection;

// What data version 5 adds: lots follow the stock. Every movement that takes
// stock out records the lots it drew on (table stock_movement_lots), and for
// every product and warehouse the lots with stock never hold more than its
// warehouse_stock line; the rest of the line is the unlotted remainder,
// derived (line minus lots), never stored. Stateless.
class LotStockSchema {
public:
    // Creates stock_movement_lots when missing. Safe to run again.
    static void createTables(Connection& db);
    // The steps that bring a version-4 base to version 5, each one safe to
    // run again (later version-5 steps are added here).
    static void upgradeToVersion5(Connection& db);
    // Brings the existing lots within the stock (see the .cpp for the rule).
    // Running it again changes nothing.
    static void fitLotsToStock(Connection& db);
    // Products gain an optional barcode (column barcode, NULL when none),
    // unique when present through the index idx_products_barcode, which
    // also answers the scans. Safe to run again.
    static void addProductBarcodes(Connection& db);
};
