#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "models/enums.h"
#include "models/product.h"
#include "models/record_rules.h"
#include "models/row.h"
#include "models/stock_movement.h"

// The one place where stock quantities change (but for a new product's
// initial stock, which CatalogueService::createProduct writes and journals
// the same way). Stock is kept both as the product's total
// (products.quantity) and per warehouse (warehouse_stock); entries, exits,
// adjustments and returns act on the default warehouse, and only transfers
// name two warehouses. Each operation appends one journal row stamped with
// the signed-in agent.
//
// Lots follow the stock: what an operation takes out of a warehouse comes
// from the product's lots there, earliest expiry first (lots without a date
// last, then by lot number), then from its unlotted remainder (the
// warehouse line minus its lots); the lots drawn are recorded against the
// movement (stock_movement_lots) and named in its lot_number, as
// "L23-014 (4), L23-020 (1)". Stock brought in without a lot number joins
// the unlotted remainder. For every product and warehouse, its lots plus
// its unlotted remainder equal its warehouse line.
//
// Each operation runs in one transaction: every check comes before the
// first write, a refusal throws UserError with the French message and
// writes nothing, and a failure part-way leaves nothing half-written.
// Database errors pass through.
class StockService {
public:
    static StockService& instance();

    // The largest quantity one operation may move and a stock may reach:
    // beyond it "Quantité trop grande.".
    static constexpr qint64 maxQuantity = RecordRules::maxQuantity;

    // Stock comes in. A lot number that is not blank (trimmed and
    // upper-cased) adds to that lot in the default warehouse, or creates it;
    // a lot of that number with another expiry date is refused: "Le lot " +
    // number + " existe déjà avec une autre date de péremption.".
    StockMovement addEntry(qint64 productId, qint64 quantity, const std::optional<QString>& notes,
        const std::optional<QString>& reference = std::nullopt, const std::optional<QString>& lotNumber = std::nullopt,
        const std::optional<QDateTime>& expiryDate = std::nullopt);

    // Stock goes out of one warehouse (the default one unless another is
    // named); both the product total and that warehouse must hold the
    // quantity: "Stock insuffisant dans l'entrepôt " + its name + " (" + what
    // it holds + " disponible)". A warehouse id that names none:
    // "Entrepôt introuvable.".
    StockMovement addExit(qint64 productId, qint64 quantity, const std::optional<QString>& notes,
        const std::optional<QString>& reference = std::nullopt, std::optional<qint64> warehouseId = std::nullopt);

    // The counted quantity becomes the product total; the warehouse rows
    // change by the same difference: the default warehouse's row, and for
    // a decrease larger than it holds, the other warehouses' rows (none
    // below 0), so that their sum stays equal to the total.
    StockMovement adjustStock(qint64 productId, qint64 newQuantity, const std::optional<QString>& notes = std::nullopt);

    // Moves stock between two warehouses; the product total is unchanged.
    // The lots drawn at the source move with their expiry dates, into the
    // destination's lot of the same number (which keeps the earlier date)
    // or a new lot there.
    void transferStock(qint64 fromWarehouseId, qint64 toWarehouseId, qint64 productId, qint64 quantity,
        const std::optional<QString>& notes = std::nullopt);

    // Customer return: stock comes back.
    StockMovement addReturnIn(qint64 productId, qint64 quantity, const std::optional<QString>& notes = std::nullopt,
        const std::optional<QString>& reference = std::nullopt);

    // Return to a supplier: stock goes out (the product total must hold it).
    StockMovement addReturnOut(qint64 productId, qint64 quantity, const std::optional<QString>& notes = std::nullopt,
        const std::optional<QString>& reference = std::nullopt);

    // By name.
    QList<Product> getAllProducts();
    // quantity <= min_stock, lowest quantity first.
    QList<Product> getLowStock();
    // Whether one product at least is at or below its minimum (stops at the
    // first one).
    bool hasLowStock();
    QList<Product> getReorderSuggestions();
    // The 500 newest movements, newest first.
    QList<StockMovement> getRecentMovements();
    // The dashboard figures, as the data store gives them.
    Row getEnterpriseKpis();

private:
    StockService() = default;
};
