#pragma once

#include "screens/stock/stock_movement_screen.h"

// Records goods received: an entry on the chosen product in the default
// warehouse.
class StockEntryScreen : public StockMovementScreen {
    Q_OBJECT
public:
    explicit StockEntryScreen(QWidget* parent = nullptr)
        : StockMovementScreen(Kind::Entry, parent)
    {
    }
};
