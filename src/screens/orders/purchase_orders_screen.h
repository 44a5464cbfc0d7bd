#pragma once

#include "screens/orders/orders_screen.h"

// Purchase orders: created with F2, received into stock with Enter.
class PurchaseOrdersScreen : public OrdersScreen {
    Q_OBJECT
public:
    explicit PurchaseOrdersScreen(QWidget* parent = nullptr)
        : OrdersScreen(OrderKind::Purchase, parent)
    {
    }
};
