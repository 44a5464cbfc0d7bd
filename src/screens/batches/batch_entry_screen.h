#pragma once

#include <QList>
#include <QMap>
#include <QWidget>

#include "models/product.h"

class DosForm;
class DosScreen;

// Receives stock with a lot number and an optional expiry date (JJ/MM/AAAA):
// an entry in the default warehouse that also creates the lot. Opened over
// the lots screen with the first product by name, proposed in CODE PRODUIT;
// a typed code is looked up in the catalogue (codes are unique).
class BatchEntryScreen : public QWidget {
    Q_OBJECT
public:
    explicit BatchEntryScreen(std::optional<Product> firstProduct, QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void submit(const QMap<QString, QString>& values);

    DosScreen* frame_ = nullptr;
    DosForm* form_ = nullptr;
};
