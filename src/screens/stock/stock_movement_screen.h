#pragma once

#include <QList>
#include <QMap>
#include <QWidget>
#include <optional>

#include "models/product.h"
#include "models/warehouse.h"
#include "screens/products/product_rows.h"

class DosForm;
class DosLabel;
class DosScreen;
class DosTable;
class ProductFinder;

// The common body of the stock entry and exit screens: the product table
// under its search line on the left (see ProductFinder), the product line
// and the form on the right. Each validation
// records one movement on one product (chosen in the table, or found by the
// code typed in CODE PRODUIT) in the default warehouse, or for an exit the
// warehouse of its ID ENTREPOT field (the default one proposed, F5 lists
// them; the product line shows that warehouse's stock), then clears the
// selection so that the next validation stands on its own. Typing a code
// drops the product chosen before: the product line and the table always
// show the product the next validation acts on.
class StockMovementScreen : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Entry, Exit };

    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    ProductFinder* finder() const { return finder_; }
    DosForm* form() const { return form_; }
    DosLabel* productLine() const { return productLine_; }
    // The products of the table, read as they are shown.
    ProductRows* model() const { return rows_; }
    // Row of the selected product in the table, when it is shown there.
    std::optional<int> selectedIndex() const;
    const std::optional<Product>& selectedProduct() const { return selected_; }

protected:
    explicit StockMovementScreen(Kind kind, QWidget* parent = nullptr);

private:
    void load();
    void choose(const Product& product);
    void codeEdited(const QString& text);
    void updateProductLine();
    // The exit's warehouse, when ID ENTREPOT names one.
    std::optional<Warehouse> chosenWarehouse() const;
    void submit(const QMap<QString, QString>& values);

    Kind kind_;
    DosScreen* frame_ = nullptr;
    ProductFinder* finder_ = nullptr;
    DosTable* table_ = nullptr;
    DosForm* form_ = nullptr;
    DosLabel* productLine_ = nullptr;
    ProductRows* rows_ = nullptr;
    std::optional<Product> selected_;
    // Every warehouse, for the exit's ID ENTREPOT field and its F5 list.
    QList<Warehouse> warehouses_;
};
