#pragma once

#include "screens/orders/orders_screen.h"

// Sales orders: created with F2, shipped out of stock with Enter.
class SalesOrdersScreen : public OrdersScreen {
    Q_OBJECT
public:
    explicit SalesOrdersScreen(QWidget* parent = nullptr)
        : OrdersScreen(OrderKind::Sales, parent)
    {
    }
};
