#pragma once

#include <QList>
#include <QMap>
#include <QWidget>
#include <optional>

#include "models/category.h"
#include "models/product.h"
#include "models/supplier.h"

class DosForm;
class DosScreen;
class QScrollArea;

// Creates a product (no product given) or edits one. Closes with the result
// true after a successful save, with no result when cancelled. The subtitle
// lists the categories and suppliers by id, to look up for the two id
// fields.
class ProductFormScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProductFormScreen(std::optional<Product> product = std::nullopt, QWidget* parent = nullptr);

    bool isEdit() const { return product_.has_value(); }
    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

    // How the form reads its texts (exposed for tests of the conversions).
    // An integer, or nothing when empty, not a number or too large.
    static std::optional<qint64> readInteger(const QString& text);
    // A quantity or a minimum stock: 0 when empty; a number too large to
    // hold throws UserError "Quantité trop grande.", any other text
    // "Quantité invalide." (the bounds themselves are RecordRules', checked
    // by the service).
    static qint64 readQuantity(const QString& text);
    // A price as PriceReader reads it ("12,50", "1 234,50 €"); 0 when empty.
    // A text that is not a price (or a negative or too large one) throws the
    // "Prix invalide: " refusal.
    static double readPrice(const QString& text);
    // A price as the form shows it: a point and at least one decimal (10.0).
    static QString priceText(double value);

    // After an edit refused because another seat changed the product, F5
    // (from any field) reads it again from the store into the form; the
    // texts typed are dropped.
    bool awaitsReload() const { return stale_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void save(const QMap<QString, QString>& values);
    void reloadProduct();
    void loadLists();
    QString subtitle() const;

    std::optional<Product> product_;
    QList<Category> categories_;
    QList<Supplier> suppliers_;
    DosScreen* frame_;
    DosForm* form_;
    QScrollArea* scroll_;
    bool stale_ = false;
};
