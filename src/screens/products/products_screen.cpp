#include "screens/products/products_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "screens/products/catalogue_support.h"
#include "screens/products/product_form_screen.h"

using namespace CatalogueSupport;

ProductsScreen::ProductsScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , table_(new DosSearchableTable({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("QTÉ"),
        QStringLiteral("MIN"), QStringLiteral("UNITÉ"), QStringLiteral("PRIX ACHAT"), QStringLiteral("EMPL.") }))
{
    table_->setSearchHint(QStringLiteral("Code, nom, emplacement…"));
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setOnChanged([this](const QString&) { applyFilter(); });
    table_->setOnActivate([this](int) { editProduct(); });
    table_->setOnEscape([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = QStringLiteral("GESTION DES PRODUITS");
    params.statusLines = {
        QStringLiteral("RECH> : taper | ↓ : tableau | ↑ ligne 1 : recherche"),
        // Label printing (F4) comes with the printing work.
        QStringLiteral("ENTREE: Modifier | F2: Nouveau | F3: Supprimer | ECHAP: Retour"),
    };
    params.body = new DosBox(QStringLiteral("LISTE DES PRODUITS"), table_, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    updateSubtitle();
    load();
}

QStringList ProductsScreen::rowOf(const Product& p)
{
    const QString name = p.quantity <= p.minStock ? QStringLiteral("!") + p.name : p.name;
    return { p.code, name, QString::number(p.quantity), QString::number(p.minStock), p.unit,
        money(p.purchasePrice), p.location.value_or(QString()) };
}

QList<Product> ProductsScreen::filtered() const
{
    QList<Product> shown;
    const int rows = table_->table()->rowCount();
    shown.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const int source = table_->sourceIndex(row);
        if (source >= 0 && source < all_.size())
            shown.append(all_[source]);
    }
    return shown;
}

const Product* ProductsScreen::selectedProduct() const
{
    const int source = table_->currentSource();
    return source >= 0 && source < all_.size() ? &all_[source] : nullptr;
}

void ProductsScreen::load()
{
    QList<Product> products;
    try {
        products = DatabaseHelper::instance().getProducts();
    } catch (const std::exception&) {
        return; // the previous list stays on screen
    }
    all_ = std::move(products);

    QList<QStringList> rows;
    QList<QStringList> searchFields;
    rows.reserve(all_.size());
    searchFields.reserve(all_.size());
    for (const Product& p : all_) {
        rows.append(rowOf(p));
        searchFields.append({ p.code, p.name, p.unit, p.location.value_or(QString()),
            p.description.value_or(QString()) });
    }
    table_->setRecords(std::move(rows), searchFields);
    updateSubtitle();
}

void ProductsScreen::applyFilter()
{
    // The searchable table filters its records itself; the counts follow.
    updateSubtitle();
}

void ProductsScreen::updateSubtitle()
{
    frame_->setSubtitle(QStringLiteral("%1/%2 produit(s)")
                            .arg(table_->table()->rowCount())
                            .arg(all_.size()));
}

bool ProductsScreen::onKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        addProduct();
        return true;
    case Qt::Key_F3:
        deleteProduct();
        return true;
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    default:
        return false;
    }
}

void ProductsScreen::addProduct()
{
    QPointer<ProductsScreen> self(this);
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new ProductFormScreen(), [self](const QVariant& result) {
            if (self && result.toBool())
                self->load();
        });
}

void ProductsScreen::editProduct()
{
    const Product* product = selectedProduct();
    if (!product)
        return;
    QPointer<ProductsScreen> self(this);
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new ProductFormScreen(*product), [self](const QVariant& result) {
            if (self && result.toBool())
                self->load();
        });
}

void ProductsScreen::deleteProduct()
{
    const Product* selected = selectedProduct();
    if (!selected)
        return;
    const Product product = *selected;
    QPointer<ProductsScreen> self(this);
    const bool yes = DosDialog::confirm(this, QStringLiteral("Supprimer"),
        QStringLiteral("Supprimer le produit \"%1\" ?\nCette action est irréversible.").arg(product.name));
    if (!self || !yes || !product.id)
        return;
    try {
        DatabaseHelper::instance().deleteProduct(*product.id);
    } catch (const std::exception&) {
        return; // a refused deletion leaves the list as it was
    }
    load();
}
