#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

#include "models/product.h"
#include "screens/common/product_rows.h"

class DosReplaceOnType;
class DosSearchableTable;
class DosTable;
class QLineEdit;

// The product side of the stock screens: the search line of the products
// screen over the product table (type to filter, Down to the rows, Enter on
// a row to choose it), and what a barcode scanner needs. A code followed by
// Enter in the search line that names a product exactly shows that product
// alone and chooses it, and the next code typed replaces the search text;
// Enter on other text chooses the highlighted row. In the CODE PRODUIT
// field, once a product was chosen (in the table, or by Enter on its exact
// code), the next code typed replaces the field's text.
class ProductFinder : public QObject {
    Q_OBJECT
public:
    ProductFinder(const QStringList& columns, ProductRows::Format format, QObject* parent);

    DosSearchableTable* widget() const { return list_; }
    DosTable* table() const;
    ProductRows* rows() const { return rows_; }

    void setOnChosen(std::function<void(const Product&)> f) { onChosen_ = std::move(f); }
    void setOnEscape(std::function<void()> f);

    // The CODE PRODUIT field beside the table. `byCode` tells whether the
    // field's text names the chosen product (Enter then arms it).
    void attachCodeField(QLineEdit* field, std::function<bool()> byCode);
    // After a choice: the next code typed in CODE PRODUIT replaces it.
    void armCodeField();

private:
    bool enterInSearch(const QString& text);
    void choose(int index);

    DosSearchableTable* list_;
    ProductRows* rows_;
    DosReplaceOnType* codeReplace_ = nullptr;
    std::function<void(const Product&)> onChosen_;
};
