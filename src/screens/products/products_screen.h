#pragma once

#include <QList>

#include "models/product.h"
#include "screens/common/product_rows.h"
#include "screens/common/catalogue_list_screen.h"

// The product catalogue: a searchable list of every product (code, name with
// "!" when at or below its minimum, quantity, minimum, unit, purchase price,
// location), from which products are created (F2), edited (Enter) and
// deleted after confirmation (F3), and whose label is printed (F4). A code
// followed by Enter in the search line (a barcode scanner) shows that
// product's row alone, selected; the next code typed replaces it.
class ProductsScreen : public CatalogueListScreen {
    Q_OBJECT
public:
    explicit ProductsScreen(QWidget* parent = nullptr);

    // The rows behind the table: the ids of the products the search shows,
    // in French name order, and the records of the rows in view.
    ProductRows* model() const { return rows_; }
    // The products the search shows, in list order (reads them all: for
    // tests and tools on small lists).
    QList<Product> filtered() const;
    // The product of the selected row, if any row is shown.
    std::optional<Product> selectedProduct() const;

    // The cells of a product's row, as the list shows them.
    static QStringList rowOf(const Product& product);

protected:
    void addRecord() override;
    void deleteRecord() override;
    void activateRecord() override;
    bool printRecord() override;
    void queryChanged(const QString& query) override;

private:
    void load();
    bool scanned(const QString& text);
    void openForm(std::optional<Product> product);

    ProductRows* rows_;
};
