#include "screens/stock/transfer_screen.h"

#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/header.h"
#include "components/dos_table.h"
#include "database/database_helper.h"
#include "screens/products/catalogue_support.h"
#include "screens/common/product_finder.h"
#include "screens/common/stock_support.h"
#include "services/stock_service.h"

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {

const QString kCode = QStringLiteral("CODE PRODUIT");
const QString kSource = QStringLiteral("ID ENTREPOT SOURCE");
const QString kDestination = QStringLiteral("ID ENTREPOT DEST");
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kNotes = QStringLiteral("NOTES");

} // namespace

TransferScreen::TransferScreen(QWidget* parent)
    : QWidget(parent)
{
    finder_ = new ProductFinder({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK") },
        codeNameStockRow, this);
    finder_->setOnChosen([this](const Product& product) { choose(product); });
    finder_->setOnEscape([this] { closeScreen(this); });
    table_ = finder_->table();
    rows_ = finder_->rows();

    countLabel_ = new DosLabel(QString(), DosTheme::dim(12));
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(4);
    leftColumn->addWidget(finder_->widget(), 1);
    leftColumn->addWidget(countLabel_);

    using K = DosFormField::Keyboard;
    form_ = new DosForm({ formField(kCode, false, K::Text), formField(kSource, true, K::Number),
                            formField(kDestination, true, K::Number),
                            formField(kQuantity, true, K::Number, QStringLiteral("1")), formField(kNotes, false, K::Text) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    connect(form_->editor(kCode), &QLineEdit::textEdited, this, [this](const QString& text) { codeEdited(text); });
    finder_->attachCodeField(form_->editor(kCode), [this] { return selected_.has_value(); });
    productLine_ = new DosLabel;
    productLine_->setElide(true);
    QWidget* right = formColumn(productLine_, 12, form_);

    DosScreen::Params params;
    params.title = QStringLiteral("TRANSFERT INTER-ENTREPÔTS");
    params.statusLines = { QStringLiteral("RECH> : taper ou scanner | ENTREE: Sélectionner produit | F5: Liste | F10: Transférer | "
                                       "ECHAP: Retour") };
    params.body = threeTwoRow(new DosBox(QStringLiteral("PRODUITS / HISTORIQUE"), left, true),
        new DosBox(QStringLiteral("SAISIE TRANSFERT"), verticalScroller(right), true));
    frame_ = new DosScreen(params);
    fillWith(this, frame_);
    // The ids to type are read here: a long list goes on over several lines
    // rather than being cut at the window edge.
    frame_->header()->subtitleLabel()->setWordWrap(true);
    frame_->header()->subtitleLabel()->setMaxLinesPerParagraph(2);
    auto warehouseChoices = [this] {
        QList<PickChoice> choices;
        for (const Warehouse& w : std::as_const(warehouses_)) {
            const QString id = QString::number(w.id.value_or(0));
            choices.append({ id, { id, w.code, w.name }, w.code });
        }
        return choices;
    };
    const QStringList columns { QStringLiteral("ID"), QStringLiteral("CODE"), QStringLiteral("NOM") };
    attachPicker(form_, kSource, QStringLiteral("Entrepôt source"), columns, warehouseChoices);
    attachPicker(form_, kDestination, QStringLiteral("Entrepôt destination"), columns, warehouseChoices);

    countLabel_->setText(QStringLiteral("Derniers transferts: 0"));
    try {
        load();
    } catch (const std::exception&) {
        // empty lists until the next successful load
    }
    updateProductLine();
}

void TransferScreen::choose(const Product& product)
{
    selected_ = product;
    form_->setValue(kCode, product.code);
    finder_->armCodeField();
    form_->disarmRepeat();
    updateProductLine();
}

void TransferScreen::codeEdited(const QString& text)
{
    // The code typed wins over a product chosen earlier.
    selected_.reset();
    try {
        selected_ = rows_->productByCode(text.trimmed());
    } catch (const std::exception&) {
        // no product found while the catalogue cannot be read
    }
    if (const std::optional<int> row = selectedIndex())
        table_->selectRow(*row);
    updateProductLine();
}

void TransferScreen::updateProductLine()
{
    if (!selected_) {
        productLine_->setTextStyle(DosTheme::dim());
        productLine_->setText(noProductText);
        return;
    }
    productLine_->setTextStyle(DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    productLine_->setText(productLineText(*selected_));
}

std::optional<int> TransferScreen::selectedIndex() const
{
    return selected_ && selected_->id ? rows_->indexOfId(*selected_->id) : std::nullopt;
}

void TransferScreen::load()
{
    DatabaseHelper& db = DatabaseHelper::instance();
    QList<Warehouse> warehouses = db.getWarehouses();
    const qsizetype transferCount = db.getTransfers().size();
    // A transfer leaves every product total as it was: the product list is
    // read when the screen opens only.
    if (!productsLoaded_) {
        rows_->load();
        productsLoaded_ = true;
    }

    warehouses_ = std::move(warehouses);
    countLabel_->setText(QStringLiteral("Derniers transferts: ") + QString::number(transferCount));

    QStringList ids;
    for (const Warehouse& w : warehouses_)
        ids.append(QString::number(w.id.value_or(0)) + QLatin1Char(':') + w.code);
    frame_->setSubtitle(ids.join(QStringLiteral(" | ")));

    // The list puts the default warehouse first, so it is proposed as the source.
    if (!warehouses_.isEmpty())
        form_->setValue(kSource, QString::number(warehouses_[0].id.value_or(0)));
    if (warehouses_.size() >= 2)
        form_->setValue(kDestination, QString::number(warehouses_[1].id.value_or(0)));
}

void TransferScreen::submit(const QMap<QString, QString>& values)
{
    const QString errorTitle = QStringLiteral("Erreur");
    if (!selected_) {
        const QString typed = values.value(kCode);
        DosDialog::error(this, errorTitle,
            typed.isEmpty() ? QStringLiteral("Sélectionnez un produit.") : unknownCodeText(typed));
        return;
    }
    qint64 source = 0;
    qint64 destination = 0;
    qint64 quantity = 0;
    try {
        source = parseWholeNumber(values.value(kSource));
        destination = parseWholeNumber(values.value(kDestination));
        quantity = parseWholeNumber(values.value(kQuantity));
    } catch (const FormatFailure& failure) {
        DosDialog::error(this, errorTitle, failure.message());
        return;
    }
    for (const QString& label : { kSource, kDestination }) {
        const qint64 id = label == kSource ? source : destination;
        const bool known = std::any_of(warehouses_.cbegin(), warehouses_.cend(),
            [id](const Warehouse& w) { return w.id == id; });
        if (!known) {
            DosDialog::error(this, errorTitle, QStringLiteral("Entrepôt introuvable: ") + values.value(label));
            return;
        }
    }

    QPointer<TransferScreen> self(this);
    const Product product = *selected_;
    try {
        StockService::instance().transferStock(source, destination, product.id.value_or(0), quantity,
            values.value(kNotes));
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, errorTitle, errorText(error));
        return;
    }
    if (!self)
        return;
    DosDialog::success(this, QStringLiteral("Transfert"),
        QStringLiteral("Transfert enregistré.\n") + quantityOfProduct(quantity, product));
    if (!self)
        return;
    // A fresh form for the next transfer: a repeated Enter finds nothing to record.
    selected_.reset();
    form_->setValue(kCode, QString());
    form_->setValue(kQuantity, QString());
    form_->setValue(kNotes, QString());
    try {
        load();
    } catch (const std::exception&) {
        // the previous lists stay on screen
    }
    updateProductLine();
    form_->enterField(0);
    form_->armRepeatGuard();
}
