#pragma once

#include <QHash>
#include <QWidget>

#include "models/order.h"

class DosForm;
class DosScreen;

// Receives (ships) part or all of an open order: one field per line still
// awaited, named by the product code and filled with what the line awaits.
// Validating moves the quantities typed (0 leaves the line as it is) and
// closes with the result true.
class OrderReceiptScreen : public QWidget {
    Q_OBJECT
public:
    OrderReceiptScreen(const OrderDetail& order, QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void submit(const QMap<QString, QString>& values);

    OrderKind kind_;
    qint64 orderId_;
    QHash<QString, qint64> lineOfLabel_;
    bool done_ = false;
    DosScreen* frame_ = nullptr;
    DosForm* form_ = nullptr;
};
