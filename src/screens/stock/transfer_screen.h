#pragma once

#include <QList>
#include <QMap>
#include <QWidget>
#include <optional>

#include "models/product.h"
#include "screens/products/product_rows.h"
#include "models/warehouse.h"

class DosForm;
class DosLabel;
class DosScreen;
class DosTable;
class ProductFinder;

// Moves a quantity of one product from one warehouse to another. The
// subtitle lists the active warehouses as "id:code" (the ids to type); the
// first two are proposed as source and destination after every load.
class TransferScreen : public QWidget {
    Q_OBJECT
public:
    explicit TransferScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    ProductFinder* finder() const { return finder_; }
    DosForm* form() const { return form_; }
    DosLabel* transferCountLabel() const { return countLabel_; }
    // The products of the table, read as they are shown.
    ProductRows* model() const { return rows_; }
    DosLabel* productLine() const { return productLine_; }
    // Row of the chosen product, when the table shows it.
    std::optional<int> selectedIndex() const;
    const std::optional<Product>& selectedProduct() const { return selected_; }

private:
    void load();
    void choose(const Product& product);
    void codeEdited(const QString& text);
    void updateProductLine();
    void submit(const QMap<QString, QString>& values);

    DosScreen* frame_ = nullptr;
    ProductFinder* finder_ = nullptr;
    DosTable* table_ = nullptr;
    DosForm* form_ = nullptr;
    DosLabel* countLabel_ = nullptr;
    ProductRows* rows_ = nullptr;
    bool productsLoaded_ = false;
    DosLabel* productLine_ = nullptr;
    QList<Warehouse> warehouses_;
    // The chosen product, kept as chosen: the search may hide its row.
    std::optional<Product> selected_;
};
