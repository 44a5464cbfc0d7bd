#pragma once

#include "screens/stock/stock_movement_screen.h"

// Records goods issued or consumed: an exit from the default warehouse,
// refused when the stock does not cover it.
class StockExitScreen : public StockMovementScreen {
    Q_OBJECT
public:
    explicit StockExitScreen(QWidget* parent = nullptr)
        : StockMovementScreen(Kind::Exit, parent)
    {
    }
};
