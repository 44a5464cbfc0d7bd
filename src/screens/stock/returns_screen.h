#pragma once

#include <QList>
#include <QMap>
#include <QWidget>
#include <optional>

#include "models/product.h"
#include "screens/products/product_rows.h"

class DosForm;
class DosLabel;
class DosMenu;
class DosScreen;
class DosTable;
class ProductFinder;

// Customer returns (stock comes back) and returns to suppliers (stock goes
// out), on the default warehouse. The mode is chosen in the menu on the
// left (arrows and Enter, or its digits while it has the focus), or with F6
// (customer) and F7 (supplier) from anywhere on the screen.
class ReturnsScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Customer, Supplier };

    explicit ReturnsScreen(QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    DosScreen* frame() const { return frame_; }
    DosMenu* menu() const { return menu_; }
    DosTable* table() const { return table_; }
    ProductFinder* finder() const { return finder_; }
    DosForm* form() const { return form_; }
    DosLabel* modeLine() const { return modeLine_; }
    // The products of the table, read as they are shown.
    ProductRows* model() const { return rows_; }
    DosLabel* productLine() const { return productLine_; }
    std::optional<int> selectedIndex() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setMode(Mode mode, bool focusMenu = true);
    void load();
    void choose(const Product& product);
    void codeEdited(const QString& text);
    void updateProductLine();
    void submit(const QMap<QString, QString>& values);

    Mode mode_ = Mode::Customer;
    DosScreen* frame_ = nullptr;
    DosMenu* menu_ = nullptr;
    ProductFinder* finder_ = nullptr;
    DosTable* table_ = nullptr;
    DosForm* form_ = nullptr;
    DosLabel* modeLine_ = nullptr;
    ProductRows* rows_ = nullptr;
    DosLabel* productLine_ = nullptr;
    // The chosen product, by id, so that it survives a reload.
    std::optional<qint64> selectedId_;
    // Its record, read again when the line is redrawn after a change.
    std::optional<Product> selectedProduct_;
};
