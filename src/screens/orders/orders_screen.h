#pragma once

#include <QWidget>
#include <optional>

#include "models/order.h"
#include "screens/orders/order_kind.h"
#include "utils/record_window.h"

class DosScreen;
class DosTable;
class QKeyEvent;

// The common body of the purchase and sales order lists: newest first, read
// as it is shown whatever the number of orders (each row: number, partner,
// first product and "+N" for the other lines, total quantity and amount,
// status, date). F2 creates an order, Enter or F3 opens the highlighted one
// (where it is received or shipped), F8 cancels it (administrators).
class OrdersScreen : public QWidget {
    Q_OBJECT
public:
    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    int orderCount() const { return orders_.count(); }
    int currentRow() const { return current_; }
    // The order at that row, read as the table shows it.
    std::optional<OrderSummary> orderAt(int row) { return orders_.at(row); }

    // The cells of one order's row.
    static QStringList rowFor(const OrderSummary& order);

protected:
    explicit OrdersScreen(OrderKind kind, QWidget* parent = nullptr);

private:
    void load();
    void reloadKeepingRow();
    void openDetail();
    void cancelCurrent();
    void openForm();
    bool onKey(QKeyEvent* event);
    void focusTableIfIdle();

    OrderKind kind_;
    DosScreen* frame_ = nullptr;
    DosTable* table_ = nullptr;
    RecordWindow<OrderSummary> orders_;
    int current_ = 0;
};
