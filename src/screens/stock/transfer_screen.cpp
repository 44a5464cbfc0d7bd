#include "screens/stock/transfer_screen.h"

#include <QPointer>
#include <algorithm>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/header.h"
#include "components/dos_table.h"
#include "database/database_helper.h"
#include "screens/products/catalogue_support.h"
#include "screens/stock/stock_support.h"
#include "services/stock_service.h"

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {

const QString kSource = QStringLiteral("ID ENTREPOT SOURCE");
const QString kDestination = QStringLiteral("ID ENTREPOT DEST");
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kNotes = QStringLiteral("NOTES");

} // namespace

TransferScreen::TransferScreen(QWidget* parent)
    : QWidget(parent)
{
    table_ = new DosTable({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK") });
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setAutofocus(true);
    table_->setOnActivate([this](int index) {
        if (const std::optional<qint64> id = rows_->idAt(index)) {
            selectedId_ = id;
            form_->disarmRepeat();
            updateProductLine();
        }
    });
    table_->setOnEscape([this] { closeScreen(this); });

    countLabel_ = new DosLabel(QString(), DosTheme::dim(12));
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(4);
    leftColumn->addWidget(table_, 1);
    leftColumn->addWidget(countLabel_);

    using K = DosFormField::Keyboard;
    form_ = new DosForm({ formField(kSource, true, K::Number), formField(kDestination, true, K::Number),
                            formField(kQuantity, true, K::Number, QStringLiteral("1")), formField(kNotes, false, K::Text) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    productLine_ = new DosLabel;
    productLine_->setElide(true);
    QWidget* right = formColumn(productLine_, 12, form_);

    DosScreen::Params params;
    params.title = QStringLiteral("TRANSFERT INTER-ENTREPÔTS");
    params.statusLines = { QStringLiteral("ENTREE: Sélectionner produit | F10: Transférer | F5: Liste | ECHAP: Retour") };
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
    rows_ = new ProductRows(codeNameStockRow, this);
    rows_->attach(table_);
    try {
        load();
    } catch (const std::exception&) {
        // empty lists until the next successful load
    }
    updateProductLine();
}

void TransferScreen::updateProductLine()
{
    const std::optional<int> index = selectedIndex();
    if (!index) {
        productLine_->setTextStyle(DosTheme::dim());
        productLine_->setText(noProductText);
        return;
    }
    productLine_->setTextStyle(DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    productLine_->setText(productLineText(rows_->product(*index).value_or(Product())));
}

std::optional<int> TransferScreen::selectedIndex() const
{
    return selectedId_ ? rows_->indexOfId(*selectedId_) : std::nullopt;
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
    const std::optional<int> index = selectedIndex();
    if (!index) {
        DosDialog::error(this, errorTitle, QStringLiteral("Sélectionnez un produit."));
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
    const Product product = rows_->product(*index).value_or(Product());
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
    selectedId_.reset();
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
