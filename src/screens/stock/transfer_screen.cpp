/*
 * Builds a form that moves stock between two warehouses and keeps its lists in step with the
 * database. load reads the warehouses and the number of transfers, then writes them into the
 * subtitle, the counter and the two proposed ids; the constructor calls it once and submit again
 * after each recorded transfer. submit checks the typed ids against the list of the last
 * successful load before anything is written.
 */
#include "screens/stock/transfer_screen.h"

#include <QVBoxLayout>
#include <algorithm>

#include "components/dos_box.h"
#include "components/dos_label.h"
#include "components/dos_searchable_table.h"
#include "components/header.h"
#include "database/database_helper.h"
#include "screens/common/product_finder.h"
#include "screens/common/stock_support.h"
#include "screens/common/catalogue_support.h"
#include "services/stock_service.h"

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {

const QString kSource = QStringLiteral("ID ENTREPOT SOURCE");
const QString kDestination = QStringLiteral("ID ENTREPOT DEST");
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kNotes = QStringLiteral("NOTES");

QList<DosFormField> transferFields()
{
    using K = DosFormField::Keyboard;
    return { formField(ProductStockScreen::codeField, false, K::Text), formField(kSource, true, K::Number),
        formField(kDestination, true, K::Number), formField(kQuantity, true, K::Number, QStringLiteral("1")),
        formField(kNotes, false, K::Text) };
}

} // namespace

TransferScreen::TransferScreen(QWidget* parent)
    : ProductStockScreen({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK") }, codeNameStockRow,
        transferFields(), parent)
{
    countLabel_ = new DosLabel(QString(), DosTheme::dim(12));
    auto* left = new QWidget;
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(4);
    // The stretch of 1 gives the table the spare height and keeps the counter below it at its own.
    leftColumn->addWidget(finder()->widget(), 1);
    leftColumn->addWidget(countLabel_);

    DosScreen::Params params;
    params.title = QStringLiteral("TRANSFERT INTER-ENTREPÔTS");
    params.statusLines
        = { QStringLiteral("RECH> : taper ou scanner | ENTREE: Sélectionner produit | F5: Liste | F10: Transférer | "
                           "ECHAP: Retour") };
    params.body = threeTwoRow(new DosBox(QStringLiteral("PRODUITS / HISTORIQUE"), left, true),
        formPane(QStringLiteral("SAISIE TRANSFERT"), productLine(), 12));
    setFrame(params);
    // The ids to type are read here: a long list goes on over several lines
    // rather than being cut at the window edge.
    frame()->header()->subtitleLabel()->setWordWrap(true);
    frame()->header()->subtitleLabel()->setMaxLinesPerParagraph(2);
    // Shared by both pickers. It reads warehouses_ each time it runs, so it can be attached before
    // the first load and follows later ones.
    auto warehouseChoices = [this] {
        QList<PickChoice> choices;
        for (const Warehouse& w : std::as_const(warehouses_)) {
            const QString id = QString::number(w.id.value_or(0));
            choices.append({ id, { id, w.code, w.name }, w.code });
        }
        return choices;
    };
    const QStringList columns { QStringLiteral("ID"), QStringLiteral("CODE"), QStringLiteral("NOM") };
    attachPicker(form(), kSource, QStringLiteral("Entrepôt source"), columns, warehouseChoices);
    attachPicker(form(), kDestination, QStringLiteral("Entrepôt destination"), columns, warehouseChoices);

    // Set before load, which may throw before it reaches the counter.
    countLabel_->setText(QStringLiteral("Derniers transferts: 0"));
    try {
        load();
    } catch (const std::exception&) {
        // empty lists until the next successful load
    }
    showProduct();
}

void TransferScreen::load()
{
    DatabaseHelper& db = DatabaseHelper::instance();
    // The database reads come before any change to the warehouses, the counter or the form: a load
    // that fails on one of them leaves the previous values and proposed ids as they were.
    QList<Warehouse> warehouses = db.getWarehouses();
    const qsizetype transferCount = db.getTransfers().size();
    // A transfer leaves every product total as it was: the product list is
    // read when the screen opens only.
    if (!productsLoaded_) {
        model()->load();
        // Set after the load, so that a failed one is tried again next time.
        productsLoaded_ = true;
    }

    warehouses_ = std::move(warehouses);
    countLabel_->setText(QStringLiteral("Derniers transferts: ") + QString::number(transferCount));

    QStringList ids;
    // Ids 1 and 2 with codes PRI and SEC give "1:PRI | 2:SEC".
    for (const Warehouse& w : warehouses_)
        ids.append(QString::number(w.id.value_or(0)) + QLatin1Char(':') + w.code);
    frame()->setSubtitle(ids.join(QStringLiteral(" | ")));

    // The list puts the default warehouse first, so it is proposed as the source.
    if (!warehouses_.isEmpty())
        form()->setValue(kSource, QString::number(warehouses_[0].id.value_or(0)));
    // With a single warehouse the destination is left untouched. Since submit loads again, ids
    // typed for one transfer are replaced by the proposal for the next.
    if (warehouses_.size() >= 2)
        form()->setValue(kDestination, QString::number(warehouses_[1].id.value_or(0)));
}

void TransferScreen::submit(const QMap<QString, QString>& values)
{
    const std::optional<Product> chosen = productToSave(values);
    if (!chosen)
        return;
    qint64 source = 0;
    qint64 destination = 0;
    qint64 quantity = 0;
    // One try for the three numbers: the first that cannot be read is reported and the later ones
    // are not looked at.
    try {
        source = parseWholeNumber(values.value(kSource));
        destination = parseWholeNumber(values.value(kDestination));
        quantity = parseWholeNumber(values.value(kQuantity));
    } catch (const FormatFailure& failure) {
        refuse(failure.message());
        return;
    }
    // The source comes first, so if both ids are unknown the message names the source.
    for (const QString& label : { kSource, kDestination }) {
        const qint64 id = label == kSource ? source : destination;
        // The id is optional: a warehouse without one equals no number, not even 0.
        const bool known
            = std::any_of(warehouses_.cbegin(), warehouses_.cend(), [id](const Warehouse& w) { return w.id == id; });
        if (!known) {
            refuse(QStringLiteral("Entrepôt introuvable: ") + values.value(label));
            return;
        }
    }

    const Product& product = *chosen;
    const auto write = [&] {
        StockService::instance().transferStock(
            source, destination, product.id.value_or(0), quantity, values.value(kNotes));
    };
    if (!save(write, QStringLiteral("Transfert"),
            QStringLiteral("Transfert enregistré.\n") + quantityOfProduct(quantity, product)))
        return;
    // A fresh form for the next transfer: a repeated Enter finds nothing to record.
    setSelected(std::nullopt);
    form()->setValue(codeField, QString());
    form()->setValue(kQuantity, QString());
    form()->setValue(kNotes, QString());
    // The transfer is already recorded here, so a failed reload must not be reported as a failed
    // save.
    try {
        load();
    } catch (const std::exception&) {
        // the previous lists stay on screen
    }
    // load does not redraw the product line, which must follow the cleared selection.
    showProduct();
    readyForNext();
}
