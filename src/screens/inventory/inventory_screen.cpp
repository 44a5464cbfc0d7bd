#include "screens/inventory/inventory_screen.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "screens/products/catalogue_support.h"
#include "screens/common/product_finder.h"
#include "screens/common/stock_support.h"
#include "services/stock_service.h"

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {
const QString kCode = QStringLiteral("CODE PRODUIT");
const QString kQuantity = QStringLiteral("NOUVELLE QUANTITE");
const QString kNotes = QStringLiteral("NOTES");
}

InventoryScreen::InventoryScreen(QWidget* parent)
    : QWidget(parent)
{
    finder_ = new ProductFinder({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK ACTUEL"),
                                    QStringLiteral("MIN") },
        [](const Product& p) {
            return QStringList { p.code, p.name, QString::number(p.quantity), QString::number(p.minStock) };
        },
        this);
    finder_->setOnChosen([this](const Product& product) { choose(product); });
    finder_->setOnEscape([this] { closeScreen(this); });
    table_ = finder_->table();
    rows_ = finder_->rows();

    productLine_ = new DosLabel(QString(), DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    productLine_->setElide(true);
    stockLine_ = new DosLabel(QString(), DosTheme::dim());
    productLines_ = new QWidget;
    auto* lines = new QVBoxLayout(productLines_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addWidget(productLine_);
    lines->addWidget(stockLine_);

    form_ = new DosForm({ formField(kCode, false), formField(kQuantity, true, DosFormField::Keyboard::Number),
                            formField(kNotes, false) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { adjust(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    connect(form_->editor(kCode), &QLineEdit::textEdited, this, [this](const QString& text) { codeEdited(text); });
    finder_->attachCodeField(form_->editor(kCode), [this] { return selected_.has_value(); });

    QWidget* input = formColumn(productLines_, 12, form_);

    DosScreen::Params params;
    params.title = QStringLiteral("INVENTAIRE / AJUSTEMENT");
    params.subtitle = QStringLiteral("Corriger les quantités après comptage physique");
    params.statusLines = { QStringLiteral("RECH> : taper ou scanner | ENTREE: Sélectionner | F10: Appliquer ajustement | "
                                       "ECHAP: Retour") };
    params.body = threeTwoRow(new DosBox(QStringLiteral("PRODUITS"), finder_->widget(), true),
        new DosBox(QStringLiteral("AJUSTEMENT"), verticalScroller(input), true));
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    updateProductLines();
    try {
        load();
    } catch (const std::exception&) {
        // an empty list until the next successful load
    }
}

void InventoryScreen::load()
{
    rows_->load();
    updateProductLines();
}

std::optional<int> InventoryScreen::selectedIndex() const
{
    if (!selected_ || !selected_->id)
        return std::nullopt;
    return rows_->indexOfId(*selected_->id);
}

void InventoryScreen::choose(const Product& product)
{
    form_->setValue(kCode, product.code);
    finder_->armCodeField();
    select(product);
}

void InventoryScreen::codeEdited(const QString& text)
{
    // The code typed wins over a product chosen earlier.
    std::optional<Product> found;
    try {
        found = rows_->productByCode(text.trimmed());
    } catch (const std::exception&) {
        // no product found while the catalogue cannot be read
    }
    if (!found) {
        selected_.reset();
        updateProductLines();
        return;
    }
    select(*found);
    if (const std::optional<int> row = selectedIndex())
        table_->selectRow(*row);
}

void InventoryScreen::select(const Product& product)
{
    selected_ = product;
    // A count typed before the row was chosen is the user's figure: it
    // stays. Otherwise (empty, or the figure proposed for an earlier row)
    // the product's current quantity is proposed.
    const QString typed = form_->value(kQuantity).trimmed();
    if (typed.isEmpty() || typed == proposedCount_) {
        proposedCount_ = QString::number(product.quantity);
        form_->setValue(kQuantity, proposedCount_);
    }
    form_->disarmRepeat();
    updateProductLines();
}

void InventoryScreen::updateProductLines()
{
    productLines_->setVisible(selected_.has_value());
    if (!selected_)
        return;
    const Product& p = *selected_;
    productLine_->setText(QStringLiteral("Produit: ") + p.name);
    stockLine_->setText(QStringLiteral("Stock système: ") + QString::number(p.quantity));
}

void InventoryScreen::adjust(const QMap<QString, QString>& values)
{
    const QString errorTitle = QStringLiteral("Erreur");
    if (!selected_) {
        const QString typed = values.value(kCode);
        DosDialog::error(this, errorTitle,
            typed.isEmpty() ? QStringLiteral("Sélectionnez un produit.") : unknownCodeText(typed));
        return;
    }
    qint64 counted = -1;
    try {
        counted = parseWholeNumber(values.value(kQuantity));
    } catch (const FormatFailure&) {
        counted = -1;
    }
    if (counted < 0) {
        DosDialog::error(this, errorTitle, QStringLiteral("Quantité invalide."));
        return;
    }

    const Product product = *selected_;
    QPointer<InventoryScreen> self(this);
    try {
        StockService::instance().adjustStock(product.id.value_or(0), counted, values.value(kNotes));
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, errorTitle, errorText(error));
        return;
    }
    if (!self)
        return;
    DosDialog::success(this, QStringLiteral("Inventaire"),
        QStringLiteral("Stock ajusté: ") + product.name + QLatin1Char('\n') + QStringLiteral("Ancien: ")
            + QString::number(product.quantity) + QStringLiteral(" → Nouveau: ") + QString::number(counted));
    if (!self)
        return;
    form_->setValue(kCode, QString());
    form_->setValue(kQuantity, QString());
    form_->setValue(kNotes, QString());
    proposedCount_.clear();
    selected_.reset();
    // Only the adjusted product changed: its row alone is read again.
    try {
        rows_->refreshProduct(product.id.value_or(0));
    } catch (const std::exception&) {
        // the row shows its previous figures until the next read
    }
    updateProductLines();
    // The next count starts on the first field; a repeated Enter finds it
    // empty and records nothing.
    form_->enterField(0);
    form_->armRepeatGuard();
}
