#pragma once

#include <QtGlobal>

class Connection;

// What data version 5 adds: lots follow the stock. Every movement that takes
// stock out records the lots it drew on (table stock_movement_lots), and for
// every product and warehouse the lots with stock never hold more than its
// warehouse_stock line; the rest of the line is the unlotted remainder,
// derived (line minus lots), never stored. The company logo's image is kept
// in the data (table company_logo, the single row with id 1). Stateless.
class LotStockSchema {
public:
    // The bounds of a logo image: its bytes and each side in pixels.
    static constexpr qint64 kMaxLogoBytes = 20 * 1024 * 1024;
    static constexpr int kMaxLogoSide = 8000;

    // Creates stock_movement_lots and company_logo when missing. Safe to run
    // again.
    static void createTables(Connection& db);
    static void createLogoTable(Connection& db);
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
    // Takes the logo file named by company_settings.logo_path into
    // company_logo when that table has no logo yet and the file is an image
    // the toolkit reads within the bounds; otherwise changes nothing.
    static void takeInLogoFile(Connection& db);
};
