#pragma once

#include <QList>
#include <QMap>
#include <QWidget>
#include <optional>

#include "models/product.h"

class DosForm;
class DosLabel;
class DosScreen;
class DosTable;

// Corrects a product's quantity after a physical count: the product is
// chosen in the table (its current quantity is proposed), the counted
// quantity becomes the product total and the default warehouse's quantity.
class InventoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit InventoryScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    DosForm* form() const { return form_; }
    DosLabel* productLine() const { return productLine_; }
    DosLabel* stockLine() const { return stockLine_; }
    const QList<Product>& products() const { return products_; }
    std::optional<int> selectedIndex() const { return selected_; }

private:
    void load();
    void select(int index);
    void updateProductLines();
    void adjust(const QMap<QString, QString>& values);

    DosScreen* frame_ = nullptr;
    DosTable* table_ = nullptr;
    DosForm* form_ = nullptr;
    DosLabel* productLine_ = nullptr;
    DosLabel* stockLine_ = nullptr;
    QWidget* productLines_ = nullptr;
    QList<Product> products_;
    std::optional<int> selected_;
};
