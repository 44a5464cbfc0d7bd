#pragma once

#include <QWidget>
#include <optional>

#include "models/order.h"

class DosLabel;
class DosScreen;
class DosTable;
class QKeyEvent;

// One order opened from its list: its lines (ordered, received or shipped,
// prices, amounts), its total and its history (created, each receipt or
// shipment, cancelled; with agent and date where known). While the order is
// open, F4 receives (ships) part or all of it and F8 cancels it
// (administrators). Closes with the result true when it changed the order.
class OrderDetailScreen : public QWidget {
    Q_OBJECT
public:
    OrderDetailScreen(OrderKind kind, qint64 orderId, QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosTable* linesTable() const { return lines_; }
    DosTable* historyTable() const { return history_; }
    QString totalText() const;
    const std::optional<OrderDetail>& order() const { return order_; }

private:
    void load();
    bool onKey(QKeyEvent* event);
    void settle();
    void cancel();
    void afterChange(bool changed);

    OrderKind kind_;
    qint64 orderId_;
    bool changed_ = false;
    std::optional<OrderDetail> order_;
    DosScreen* frame_ = nullptr;
    DosTable* lines_ = nullptr;
    DosTable* history_ = nullptr;
    DosLabel* total_ = nullptr;
};
