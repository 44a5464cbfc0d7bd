#pragma once

#include <QWidget>

#include "models/order.h"

class DosForm;
class DosScreen;

// Asks the reason for cancelling an order, then cancels it and closes with
// the result true. Only opened for an administrator (open() refuses an
// agent and a closed order first).
class OrderCancelScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString reasonField = QStringLiteral("MOTIF");

    OrderCancelScreen(OrderKind kind, qint64 orderId, const QString& number, QWidget* parent = nullptr);

    // F8 on a list or a detail: refuses an agent ("Seul un administrateur
    // peut annuler une commande.") and an order that is no longer open,
    // otherwise pushes the form over `screen`; `closed` runs when it closes,
    // with whether the order was cancelled, if `screen` still exists.
    static void open(QWidget* screen, OrderKind kind, qint64 orderId, const QString& number, OrderStatus status,
        std::function<void(bool)> closed);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void submit(const QString& reason);

    OrderKind kind_;
    qint64 orderId_;
    bool done_ = false;
    DosScreen* frame_ = nullptr;
    DosForm* form_ = nullptr;
};
