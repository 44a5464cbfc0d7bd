/*
 * Lets the user pick a product, enter the quantity counted and record it as the new stock. The
 * base class supplies the product table, the form and the current selection; this class adds the
 * two product lines, the proposed quantity and the write through StockService. Choosing a product
 * fills the quantity field, submit() checks and saves it, then the form is emptied for the next
 * count. proposedCount_ links these steps by remembering which figure came from the screen and not
 * from the user.
 */
#include "screens/inventory/inventory_screen.h"

#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_label.h"
#include "components/dos_searchable_table.h"
#include "screens/common/product_finder.h"
#include "screens/common/stock_support.h"
#include "services/stock_service.h"

using namespace StockSupport;

namespace {

// These labels are also the keys under which the form returns and accepts its values.
const QString kQuantity = QStringLiteral("NOUVELLE QUANTITE");
const QString kNotes = QStringLiteral("NOTES");

QList<DosFormField> inventoryFields()
{
    // The code is optional because the product can also be chosen in the table.
    return { formField(ProductStockScreen::codeField, false),
        formField(kQuantity, true, DosFormField::Keyboard::Number), formField(kNotes, false) };
}

} // namespace

InventoryScreen::InventoryScreen(QWidget* parent)
    : ProductStockScreen(
        { QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK ACTUEL"), QStringLiteral("MIN") },
        [](const Product& p) {
            return QStringList { p.code, p.name, QString::number(p.quantity), QString::number(p.minStock) };
        },
        inventoryFields(), parent)
{
    productLine()->setTextStyle(DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    // The dim line under the bold product name; both sit in productLines_ so that they are shown
    // and hidden together.
    stockLine_ = new DosLabel(QString(), DosTheme::dim());
    productLines_ = new QWidget;
    auto* lines = new QVBoxLayout(productLines_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addWidget(productLine());
    lines->addWidget(stockLine_);

    DosScreen::Params params;
    params.title = QStringLiteral("INVENTAIRE / AJUSTEMENT");
    params.subtitle = QStringLiteral("Corriger les quantités après comptage physique");
    params.statusLines
        = { QStringLiteral("RECH> : taper ou scanner | ENTREE: Sélectionner | F10: Appliquer ajustement | "
                           "ECHAP: Retour") };
    params.body = threeTwoRow(new DosBox(QStringLiteral("PRODUITS"), finder()->widget(), true),
        formPane(QStringLiteral("AJUSTEMENT"), productLines_, 12));
    setFrame(params);

    try {
        model()->load();
    } catch (const std::exception&) {
        // an empty list until the next successful load
    }
    // Nothing is selected yet, so this call hides the two product lines at the start.
    showProduct();
}

void InventoryScreen::productSelected(const Product& product)
{
    // A count typed before the row was chosen is the user's figure: it
    // stays. Otherwise (empty, or the figure proposed for an earlier row)
    // the product's current quantity is proposed.
    const QString typed = form()->value(kQuantity).trimmed();
    // With 12 proposed for one product, choosing another that has 7 replaces it by 7, but a typed
    // 9 stays. A typed figure equal to the last proposal counts as proposed and is replaced too.
    if (typed.isEmpty() || typed == proposedCount_) {
        proposedCount_ = QString::number(product.quantity);
        form()->setValue(kQuantity, proposedCount_);
    }
}

void InventoryScreen::showProduct()
{
    const std::optional<Product>& selected = selectedProduct();
    productLines_->setVisible(selected.has_value());
    if (!selected)
        return;
    productLine()->setText(QStringLiteral("Produit: ") + selected->name);
    stockLine_->setText(QStringLiteral("Stock système: ") + QString::number(selected->quantity));
}

void InventoryScreen::submit(const QMap<QString, QString>& values)
{
    // An empty result ends the submit before anything is written.
    const std::optional<Product> chosen = productToSave(values);
    if (!chosen)
        return;
    // The minimum is 0, since a count may find the shelf empty.
    const std::optional<qint64> counted = quantityAtLeast(values.value(kQuantity), 0);
    if (!counted)
        return;

    // This refers to the local copy, so the old quantity in the message and the id for the refresh
    // do not depend on the selection.
    const Product& product = *chosen;
    // The lambda holds references to locals of this method, so it must not be kept beyond the
    // call.
    const auto write
        = [&] { StockService::instance().adjustStock(product.id.value_or(0), *counted, values.value(kNotes)); };
    // When the save fails the fields keep their content, and the user can correct or repeat it.
    if (!save(write, QStringLiteral("Inventaire"),
            QStringLiteral("Stock ajusté: ") + product.name + QLatin1Char('\n') + QStringLiteral("Ancien: ")
                + QString::number(product.quantity) + QStringLiteral(" → Nouveau: ") + QString::number(*counted)))
        return;
    form()->setValue(codeField, QString());
    form()->setValue(kQuantity, QString());
    form()->setValue(kNotes, QString());
    // Cleared along with the field, so the next product starts without an earlier proposal.
    proposedCount_.clear();
    refreshRow(product.id.value_or(0));
    // The next count starts on the first field; a repeated Enter finds it
    // empty and records nothing.
    forgetProduct();
    readyForNext();
}
