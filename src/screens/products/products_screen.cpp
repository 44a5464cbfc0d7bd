/*
 * Lists the products and connects the list's keys to editing, deletion and label printing.
 * ProductRows holds the ids found and reads the records as rows are needed, while this screen
 * formats them and passes on searches. Enter, delete and print all start from selectedProduct(),
 * and a successful save or deletion ends in load(), which reads the list again. A scanned code
 * bypasses the search and leaves a single selected row.
 */
#include "screens/products/products_screen.h"

#include <QPointer>

#include "components/dos_dialog.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "database/database_helper.h"
#include "screens/common/catalogue_support.h"
#include "screens/common/change_follower.h"
#include "screens/products/product_form_screen.h"
#include "services/catalogue_service.h"
#include "services/print_service.h"

using namespace CatalogueSupport;

ProductsScreen::ProductsScreen(QWidget* parent)
    : CatalogueListScreen(
        {
            .title = QStringLiteral("GESTION DES PRODUITS"),
            .countSuffix = QStringLiteral(" produit(s)"),
            .actionLine
            = QStringLiteral("ENTREE: Modifier | F2: Nouveau | F3: Supprimer | F4: Étiquette | ECHAP: Retour"),
            .boxTitle = QStringLiteral("LISTE DES PRODUITS"),
            .searchHint = QStringLiteral("Code, nom, emplacement…"),
            .columns = { QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("QTÉ"), QStringLiteral("MIN"),
                QStringLiteral("UNITÉ"), QStringLiteral("PRIX ACHAT"), QStringLiteral("EMPL.") },
        },
        parent)
    , rows_(new ProductRows(&ProductsScreen::rowOf, this))
{
    table()->setRows({});
    // The name gets the room: it is what tells two products apart.
    table()->table()->setColumnWeights({ 12, 34, 8, 8, 7, 12, 10 });
    // This must precede attach(), which publishes the rows at once and reports through this
    // callback.
    rows_->setOnChanged([this] { refreshCount(); });
    rows_->attach(table()->table());
    table()->searchBar()->setOnEnter([this](const QString& text) { return scanned(text); });
    load();
    new ChangeFollower(this, { QStringLiteral("products") }, [this] {
        // The total is updated only after the rows were refreshed, so a failed read leaves both as
        // they were.
        try {
            rows_->refreshShown();
        } catch (const std::exception&) {
            return; // the rows read last stay
        }
        setTotal(rows_->total());
    });
}

// Returns true only when the text is the code of a stored product. Spaces are trimmed and
// ProductRows upper-cases the rest, so " ab12 " finds AB12; part of a code finds nothing.
bool ProductsScreen::scanned(const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    std::optional<Product> product;
    try {
        product = rows_->productByCode(text.trimmed());
    } catch (const std::exception&) {
        return false; // nothing found while the catalogue cannot be read
    }
    if (!product || !product->id)
        return false;
    // A barcode scanner types the code and Enter: the product's row alone,
    // selected, and the next code scanned replaces this one.
    rows_->showOnly(*product->id, text);
    table()->table()->selectRow(0);
    table()->searchBar()->replaceOnNextType();
    return true;
}

// The cells follow the order of the columns given in the constructor. A product at or below its
// minimum is marked: quantity 5 with minimum 5 gives "!" before the name, 6 does not.
QStringList ProductsScreen::rowOf(const Product& p)
{
    const QString name = p.quantity <= p.minStock ? QStringLiteral("!") + p.name : p.name;
    return { p.code, name, QString::number(p.quantity), QString::number(p.minStock), p.unit, money(p.purchasePrice),
        p.location.value_or(QString()) };
}

QList<Product> ProductsScreen::filtered() const
{
    QList<Product> shown;
    // The search runs in slices, so it is completed first; otherwise the result would hold just
    // the matches found so far. Records are then read in blocks: a miss at row 0 fetches up to row
    // 95. A row that cannot be read is left out.
    rows_->finish();
    for (int row = 0; row < rows_->count(); ++row)
        if (std::optional<Product> p = rows_->product(row))
            shown.append(*p);
    return shown;
}

// Empty when no row is current, and also when the record cannot be read, so callers must test it.
std::optional<Product> ProductsScreen::selectedProduct() const
{
    const int row = currentIndex();
    return row >= 0 ? rows_->product(row) : std::nullopt;
}

void ProductsScreen::load()
{
    try {
        rows_->load();
    } catch (const std::exception&) {
        return; // the previous list stays on screen
    }
    // The total counts the whole catalogue, not the matches, which is why queryChanged() does not
    // set it.
    setTotal(rows_->total());
}

void ProductsScreen::queryChanged(const QString& query)
{
    // A search that cannot start is caught inside and leaves the rows, but its text is kept and
    // used by the next load().
    rows_->search(query);
}

void ProductsScreen::openForm(std::optional<Product> product)
{
    // The list reloads only after a save.
    openOver(new ProductFormScreen(std::move(product)), [this](const QVariant& result) {
        if (result.toBool())
            load();
    });
}

void ProductsScreen::addRecord()
{
    openForm(std::nullopt);
}

void ProductsScreen::activateRecord()
{
    if (const std::optional<Product> product = selectedProduct())
        openForm(*product);
}

void ProductsScreen::deleteRecord()
{
    // This is a copy, so the product named in the question is the one deleted even if the list
    // changes while the question is open.
    const std::optional<Product> selected = selectedProduct();
    if (!selected)
        return;
    const Product& product = *selected;
    if (!product.id)
        return;
    const qint64 id = *product.id;
    if (confirmAndDelete(this,
            QStringLiteral("Supprimer le produit \"") + product.name
                + QStringLiteral("\" ?\nCette action est irréversible."),
            [id] { CatalogueService::instance().deleteProduct(id); }))
        load();
}

bool ProductsScreen::printRecord()
{
    const std::optional<Product> selected = selectedProduct();
    if (!selected)
        return true; // nothing shown, nothing to print
    const Product& product = *selected;
    // Becomes null if the screen is destroyed while printing, in which case no dialog is opened.
    QPointer<ProductsScreen> self(this);
    try {
        const PrintOutcome outcome = PrintService::instance().printProductLabel(product);
        if (self)
            DosDialog::info(this, QStringLiteral("Impression"), outcome.message());
    } catch (const std::exception& e) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(e));
    }
    return true;
}
