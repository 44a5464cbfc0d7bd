#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QWidget>

#include "models/product.h"
#include "screens/orders/order_kind.h"

class DosForm;
class DosScreen;

// Creates a one-line purchase or sales order. The subtitle lists the
// suppliers (or customers) as "id:name", the ids to type; the first one by
// name and the first product by name are proposed.
class OrderFormScreen : public QWidget {
    Q_OBJECT
public:
    // A supplier or customer: id and name.
    using Party = QPair<qint64, QString>;

    // `firstProduct`: the first product by name, proposed in CODE PRODUIT.
    // A typed code is looked up in the catalogue (codes are unique).
    OrderFormScreen(OrderKind kind, QList<Party> parties, std::optional<Product> firstProduct, QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void submit(const QMap<QString, QString>& values);

    OrderKind kind_;
    DosScreen* frame_ = nullptr;
    DosForm* form_ = nullptr;
    QList<Party> parties_;
};
