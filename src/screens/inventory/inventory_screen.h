#pragma once

#include <QString>

#include "screens/common/product_stock_screen.h"

// Corrects a product's quantity after a physical count: the product is
// chosen in the table or by its code (its current quantity is proposed), the counted
// quantity becomes the product total and the default warehouse's quantity.
class InventoryScreen : public ProductStockScreen {
    Q_OBJECT
public:
    explicit InventoryScreen(QWidget* parent = nullptr);

    DosLabel* stockLine() const { return stockLine_; }

protected:
    void submit(const QMap<QString, QString>& values) override;
    // Two lines, shown only while a product is selected: its name, then
    // its stock as recorded.
    void showProduct() override;
    void productSelected(const Product& product) override;

private:
    DosLabel* stockLine_ = nullptr;
    QWidget* productLines_ = nullptr;
    // The count the screen last proposed, to tell it from one the user typed.
    QString proposedCount_;
};
