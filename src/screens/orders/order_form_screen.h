#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QWidget>
#include <optional>

#include "models/product.h"
#include "screens/orders/order_kind.h"

class DosForm;
class DosScreen;
class QVBoxLayout;

// Creates a purchase or sales order of one or more lines, one product each.
// The subtitle lists the suppliers (or customers) as "id:name", the ids to
// type; the first one by name and the first product by name are proposed.
// Insert adds a line, Delete removes the line being typed (while there are
// several; otherwise it edits the text as usual); the unit price
// follows the product typed (purchase price for a purchase order, sale price
// for a sales order) until the user types a price of their own.
class OrderFormScreen : public QWidget {
    Q_OBJECT
public:
    // A supplier or customer: id and name.
    using Party = QPair<qint64, QString>;

    // The labels of line `index` (0-based): "CODE PRODUIT", "QUANTITE",
    // "PRIX UNITAIRE" for the first, followed by " 2", " 3"... after.
    static QString codeLabel(int index);
    static QString quantityLabel(int index);
    static QString priceLabel(int index);

    // `firstProduct`: the first product by name, proposed in CODE PRODUIT.
    // A typed code is looked up in the catalogue (codes are unique).
    OrderFormScreen(
        OrderKind kind, QList<Party> parties, std::optional<Product> firstProduct, QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }
    int lineCount() const { return lineCount_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm(const QMap<QString, QString>& values, int focusIndex);
    // The line whose field has the focus, or -1.
    int currentLine() const;
    void addLine();
    void removeLine(int line);
    void followProduct(int line, const QString& code);
    void submit(const QMap<QString, QString>& values);

    OrderKind kind_;
    QList<Party> parties_;
    int lineCount_ = 1;
    // Per line, the price last written for its product: a price field that
    // still holds it was not typed by the user and follows the product.
    QList<QString> autoPrices_;
    bool created_ = false;
    DosScreen* frame_ = nullptr;
    DosForm* form_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};
