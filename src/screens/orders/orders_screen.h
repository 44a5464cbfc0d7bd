#pragma once

#include <QDateTime>
#include <QList>
#include <QWidget>
#include <optional>

#include "models/enums.h"
#include "screens/orders/order_kind.h"

class DosScreen;
class DosTable;
class QKeyEvent;

// The common body of the purchase and sales order lists: newest first, F2
// creates an order, Enter receives (or ships) the highlighted one after a
// confirmation.
class OrdersScreen : public QWidget {
    Q_OBJECT
public:
    // What the list shows of one order.
    struct Entry {
        qint64 id = 0;
        QString number;
        std::optional<QString> partyName;
        OrderStatus status = OrderStatus::draft;
        QString agentName;
        QDateTime orderDate;
    };

    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    const QList<Entry>& orders() const { return orders_; }
    int currentRow() const { return current_; }

protected:
    explicit OrdersScreen(OrderKind kind, QWidget* parent = nullptr);

private:
    void load();
    void carryOut();
    void openForm();
    bool onKey(QKeyEvent* event);
    void focusTableIfIdle();

    OrderKind kind_;
    DosScreen* frame_ = nullptr;
    DosTable* table_ = nullptr;
    QList<Entry> orders_;
    int current_ = 0;
};
