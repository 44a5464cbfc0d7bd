#pragma once

#include <QList>
#include <optional>

#include "models/warehouse.h"
#include "screens/common/product_stock_screen.h"

// The common body of the stock entry and exit screens: the product table
// on the left, the product line and the form on the right (see
// ProductStockScreen). Each validation records one movement on one product
// (chosen in the table, or found by the code typed in CODE PRODUIT) in the
// default warehouse, or for an exit the
// warehouse of its ID ENTREPOT field (the default one proposed, F5 lists
// them; the product line shows that warehouse's stock), then clears the
// selection so that the next validation stands on its own. Typing a code
// drops the product chosen before: the product line and the table always
// show the product the next validation acts on.
class StockMovementScreen : public ProductStockScreen {
    Q_OBJECT
public:
    enum class Kind { Entry, Exit };

protected:
    explicit StockMovementScreen(Kind kind, QWidget* parent = nullptr);

    void submit(const QMap<QString, QString>& values) override;
    void showProduct() override;

private:
    void load();
    // The exit's warehouse, when ID ENTREPOT names one.
    std::optional<Warehouse> chosenWarehouse() const;

    Kind kind_;
    // Every warehouse, for the exit's ID ENTREPOT field and its F5 list.
    QList<Warehouse> warehouses_;
};
