#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "models/product.h"
#include "screens/common/product_rows.h"

class DosLabel;
class DosTable;
class ProductFinder;

// The body of the screens that act on one product's stock (entry, exit,
// transfer, returns, inventory): the product table under its search line
// (see ProductFinder), a form whose first field is CODE PRODUIT, and the
// product line naming the product the next validation acts on. A product is
// chosen in the table (Enter on its row) or by the code typed in CODE
// PRODUIT; the code typed wins over a product chosen before. Escape in the
// table or the form closes the screen; a validation hands the form's values
// to submit(). Each screen lays out these parts with its own, and keeps its
// own texts, fields and checks.
class ProductStockScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString codeField = QStringLiteral("CODE PRODUIT");

    DosScreen* frame() const { return frame_; }
    DosTable* table() const { return table_; }
    ProductFinder* finder() const { return finder_; }
    DosForm* form() const { return form_; }
    DosLabel* productLine() const { return productLine_; }
    // The products of the table, read as they are shown.
    ProductRows* model() const { return rows_; }
    // Row of the selected product in the table, when the table shows it.
    std::optional<int> selectedIndex() const;
    // Kept as chosen: the search may hide its row.
    const std::optional<Product>& selectedProduct() const { return selected_; }

protected:
    // `columns` and `format` make the table's rows; `fields` start with
    // CODE PRODUIT.
    ProductStockScreen(
        const QStringList& columns, ProductRows::Format format, const QList<DosFormField>& fields, QWidget* parent);

    // The screen's frame around its panes; it fills the screen.
    void setFrame(const DosScreen::Params& params);
    // The form's box: `top` (the product or mode lines), a gap of `gap`
    // pixels, then the form, scrolled when taller than its room.
    QWidget* formPane(const QString& title, QWidget* top, int gap) const;

    // A validation: the form's trimmed values by label.
    virtual void submit(const QMap<QString, QString>& values) = 0;
    // Draws the product line for the selected product: its code, name and
    // stock, or the dimmed "Aucun produit sélectionné" without one.
    virtual void showProduct();
    // A product became the selected one (chosen or typed), before its line
    // is drawn.
    virtual void productSelected(const Product&) { }

    void setSelected(std::optional<Product> product) { selected_ = std::move(product); }
    // Forgets the selected product and redraws the line.
    void forgetProduct();
    // What typing `text` in CODE PRODUIT does: selects the product of that
    // code (and shows its row), or none.
    void codeEdited(const QString& text);

    // The product a validation acts on: the selected one, else the one CODE
    // PRODUIT names, which becomes the selected one. Without one, shows
    // "Sélectionnez un produit." for an empty code, `unknown` otherwise
    // ("Produit introuvable: " + the code when empty), and gives nothing.
    std::optional<Product> productToSave(const QMap<QString, QString>& values, const QString& unknown = QString());
    // A whole number of at least `least`, as typed in `text`; otherwise
    // shows "Quantité invalide." and gives nothing.
    std::optional<qint64> quantityAtLeast(const QString& text, qint64 least);
    // Shows why a validation records nothing.
    void refuse(const QString& message);
    // Runs `write`, then shows `message` under `title`; a failure of `write`
    // is shown instead. False then, or when the screen was closed meanwhile:
    // the caller touches nothing more.
    bool save(const std::function<void()>& write, const QString& title, const QString& message);
    // Only the product that moved changed: its row alone is read again.
    void refreshRow(qint64 productId);
    // Another seat changed stock: the rows in view and the selected
    // product's figures are read again; the form is left as typed.
    void refreshForOtherSeat();
    // The next operation starts on the first field, and an Enter or F10 that
    // repeats the last one writes nothing.
    void readyForNext();

private:
    void choose(const Product& product);

    DosScreen* frame_ = nullptr;
    ProductFinder* finder_ = nullptr;
    DosTable* table_ = nullptr;
    DosForm* form_ = nullptr;
    DosLabel* productLine_ = nullptr;
    ProductRows* rows_ = nullptr;
    std::optional<Product> selected_;
};
