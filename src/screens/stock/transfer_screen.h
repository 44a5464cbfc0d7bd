#pragma once

#include <QList>

#include "models/warehouse.h"
#include "screens/common/product_stock_screen.h"

// Moves a quantity of one product from one warehouse to another. The
// subtitle lists the active warehouses as "id:code" (the ids to type); the
// first two are proposed as source and destination after every load.
class TransferScreen : public ProductStockScreen {
    Q_OBJECT
public:
    explicit TransferScreen(QWidget* parent = nullptr);

    DosLabel* transferCountLabel() const { return countLabel_; }

protected:
    void submit(const QMap<QString, QString>& values) override;

private:
    void load();

    DosLabel* countLabel_ = nullptr;
    bool productsLoaded_ = false;
    QList<Warehouse> warehouses_;
};
