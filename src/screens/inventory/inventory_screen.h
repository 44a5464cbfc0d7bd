#pragma once

#include <QList>
#include <QMap>
#include <QWidget>
#include <optional>

#include "models/product.h"
#include "screens/products/product_rows.h"

class DosForm;
class DosLabel;
class DosScreen;
class DosTable;
class ProductFinder;

// Corrects a product's quantity after a physical count: the product is
// chosen in the table or by its code (its current quantity is proposed), the counted
// quantity becomes the product total and the default warehouse's quantity.
class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit InventoryScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    ProductFinder* finder() const { return finder_; }
    DosForm* form() const { return form_; }
    DosLabel* productLine() const { return productLine_; }
    DosLabel* stockLine() const { return stockLine_; }
    // The products of the table, read as they are shown.
    ProductRows* model() const { return rows_; }
    // Row of the selected product in the table.
    std::optional<int> selectedIndex() const;

private:
    void load();
    void choose(const Product& product);
    void codeEdited(const QString& text);
    void select(const Product& product);
    void updateProductLines();
    void adjust(const QMap<QString, QString>& values);

    DosScreen* frame_ = nullptr;
    ProductFinder* finder_ = nullptr;
    DosTable* table_ = nullptr;
    DosForm* form_ = nullptr;
    DosLabel* productLine_ = nullptr;
    DosLabel* stockLine_ = nullptr;
    QWidget* productLines_ = nullptr;
    ProductRows* rows_ = nullptr;
    std::optional<Product> selected_;
    // The count the screen last proposed, to tell it from one the user typed.
    QString proposedCount_;
};
