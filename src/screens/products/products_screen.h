#pragma once

#include <QList>
#include <QWidget>

#include "models/product.h"

class DosScreen;
class DosSearchableTable;

// The product catalogue: a searchable list of every product (code, name with
// "!" when at or below its minimum, quantity, minimum, unit, purchase price,
// location), from which products are created (F2), edited (Enter) and
// deleted after confirmation (F3).
class ProductsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductsScreen(QWidget* parent = nullptr);

    // As last loaded, by name.
    const QList<Product>& products() const { return all_; }
    // The products the search shows, in list order.
    QList<Product> filtered() const;
    // The product of the selected row, if any row is shown.
    const Product* selectedProduct() const;

    DosScreen* frame() const { return frame_; }
    DosSearchableTable* table() const { return table_; }

    // The cells of a product's row, as the list shows them.
    static QStringList rowOf(const Product& product);

private:
    void load();
    void applyFilter();
    void addProduct();
    void editProduct();
    void deleteProduct();
    bool onKey(class QKeyEvent* event);
    void updateSubtitle();

    DosScreen* frame_;
    DosSearchableTable* table_;
    QList<Product> all_;
};
