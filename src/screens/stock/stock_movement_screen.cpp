/*
 * Runs one form screen that records either an entry or an exit; the kind given at construction
 * decides the texts, the fields, the warehouse handling and the service call. The selected product
 * is what showProduct describes. submit reads the form, runs the write through save, then rebuilds
 * the selection from the movement that came back. For an exit, the warehouses read in the
 * constructor feed both the F5 list and the product line.
 */
#include "screens/stock/stock_movement_screen.h"

#include <QLineEdit>

#include "components/dos_box.h"
#include "components/dos_label.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "database/database_helper.h"
#include "screens/common/catalogue_support.h"
#include "screens/common/product_finder.h"
#include "screens/common/stock_support.h"
#include "services/stock_service.h"

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {

// The labels are also the keys of the form's values: QMap::value gives an empty string for a key
// that is not there, so a label spelled differently elsewhere would read as an empty field.
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kWarehouse = QStringLiteral("ID ENTREPOT");
const QString kReference = QStringLiteral("REFERENCE");
const QString kNotes = QStringLiteral("NOTES");

struct Texts {
    QString title;
    QString subtitle;
    QString boxTitle;
    QString statusLine;
    QString unknownCode;
    QString successPrefix;
};

// Both lists are filled by position and every member is a QString, so two swapped lines would
// still compile and show up in the wrong place: keep the order of Texts.
Texts textsFor(StockMovementScreen::Kind kind)
{
    if (kind == StockMovementScreen::Kind::Entry)
        return {
            QStringLiteral("ENTRÉE DE STOCK"),
            QStringLiteral("Enregistrer une réception de marchandises"),
            QStringLiteral("SAISIE ENTRÉE"),
            QStringLiteral("RECH> : taper ou scanner | ENTREE sur produit: Sélectionner | F10: Valider entrée | "
                           "ECHAP: Retour"),
            QStringLiteral("Produit introuvable. Sélectionnez-le dans la liste."),
            QStringLiteral("Entrée enregistrée: +"),
        };
    return {
        QStringLiteral("SORTIE DE STOCK"),
        QStringLiteral("Enregistrer une sortie / consommation"),
        QStringLiteral("SAISIE SORTIE"),
        QStringLiteral("RECH> : taper ou scanner | ENTREE: Sélectionner produit | F5: Entrepôts | "
                       "F10: Valider sortie | ECHAP: Retour"),
        QStringLiteral("Produit introuvable."),
        QStringLiteral("Sortie enregistrée: -"),
    };
}

// An exit takes its goods from one warehouse, the default one unless the
// user names another.
QList<DosFormField> fieldsFor(StockMovementScreen::Kind kind)
{
    using K = DosFormField::Keyboard;
    QList<DosFormField> fields { formField(ProductStockScreen::codeField, true, K::Text),
        formField(kQuantity, true, K::Number, QStringLiteral("1")), formField(kReference, false, K::Text),
        formField(kNotes, false, K::Text) };
    // Index 2 puts the warehouse after the code and QUANTITE, before REFERENCE and NOTES. An entry
    // has no such field.
    if (kind == StockMovementScreen::Kind::Exit)
        fields.insert(2, formField(kWarehouse, true, K::Number));
    return fields;
}

} // namespace

// The base is built before kind_ is set, so fieldsFor must be given the parameter, not the member.
StockMovementScreen::StockMovementScreen(Kind kind, QWidget* parent)
    : ProductStockScreen(
        { QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK") },
        [](const Product& p) {
            return QStringList { p.code, p.name, QString::number(p.quantity) + QLatin1Char(' ') + p.unit };
        },
        fieldsFor(kind), parent)
    , kind_(kind)
{
    const Texts texts = textsFor(kind);

    DosScreen::Params params;
    params.title = texts.title;
    params.subtitle = texts.subtitle;
    params.statusLines = { texts.statusLine };
    params.body = threeTwoRow(
        new DosBox(QStringLiteral("PRODUITS"), finder()->widget(), true), formPane(texts.boxTitle, productLine(), 12));
    setFrame(params);

    if (kind == Kind::Exit) {
        // The choices are built from warehouses_ when the lambda runs, so the picker can be
        // attached before the warehouses are read. Inactive ones are left out.
        attachPicker(form(), kWarehouse, QStringLiteral("Entrepôts"),
            { QStringLiteral("ID"), QStringLiteral("CODE"), QStringLiteral("NOM") }, [this] {
                QList<PickChoice> choices;
                for (const Warehouse& w : std::as_const(warehouses_)) {
                    if (!w.active)
                        continue;
                    const QString id = QString::number(w.id.value_or(0));
                    choices.append({ id, { id, w.code, w.name }, w.code });
                }
                return choices;
            });
        connect(form()->editor(kWarehouse), &QLineEdit::textChanged, this, [this] { showProduct(); });
        try {
            DatabaseHelper& db = DatabaseHelper::instance();
            // Filled before the default id is put in the form, so that a redraw caused by that
            // change already finds the warehouse.
            warehouses_ = db.getWarehouses(false);
            if (const std::optional<Warehouse> main = db.getDefaultWarehouse())
                form()->setValue(kWarehouse, QString::number(main->id.value_or(0)));
        } catch (const std::exception&) {
            // no warehouse proposed until the user types one
        }
    }
    // load redraws the line only once the model has loaded; this call gives it a text even if that
    // throws.
    showProduct();
    try {
        load();
    } catch (const std::exception&) {
        // an empty list until the next successful load
    }
}

// Compares the trimmed text with the ids as text: " 3 " gives the warehouse with id 3, an empty
// field or an unknown id gives none. Inactive warehouses are matched too, since warehouses_ holds
// them.
std::optional<Warehouse> StockMovementScreen::chosenWarehouse() const
{
    if (kind_ != Kind::Exit)
        return std::nullopt;
    const QString typed = form()->value(kWarehouse).trimmed();
    for (const Warehouse& w : warehouses_)
        if (!typed.isEmpty() && QString::number(w.id.value_or(0)) == typed)
            return w;
    return std::nullopt;
}

void StockMovementScreen::load()
{
    model()->load();
    showProduct();
}

void StockMovementScreen::showProduct()
{
    const std::optional<Product>& selected = selectedProduct();
    const std::optional<Warehouse> warehouse = chosenWarehouse();
    // Entries always end here, as do exits with no product or no recognised warehouse: the base
    // class then writes the line.
    if (!selected || !warehouse || !selected->id) {
        ProductStockScreen::showProduct();
        return;
    }
    // What the exit can take: the stock of its warehouse, named, beside the total.
    qint64 there = 0;
    try {
        there = DatabaseHelper::instance().getWarehouseStock(warehouse->id.value_or(0), *selected->id);
    } catch (const std::exception&) {
        ProductStockScreen::showProduct();
        return;
    }
    productLine()->setTextStyle(DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    // With 4 of 10 pcs in Nord the second line reads "Stock Nord: 4 pcs / total 10". All values go
    // into one arg call, which replaces in a single pass, so a "%2" inside a warehouse name is
    // left alone.
    productLine()->setText(QStringLiteral("Produit: ") + selected->code + QStringLiteral(" - ") + selected->name
        + QLatin1Char('\n')
        + QStringLiteral("Stock %1: %2 %3 / total %4")
              .arg(warehouse->name, QString::number(there), selected->unit, QString::number(selected->quantity)));
}

void StockMovementScreen::submit(const QMap<QString, QString>& values)
{
    const Texts texts = textsFor(kind_);
    const std::optional<Product> chosen = productToSave(values, texts.unknownCode);
    if (!chosen)
        return;
    const std::optional<qint64> quantity = quantityAtLeast(values.value(kQuantity), 1);
    if (!quantity)
        return;

    std::optional<qint64> warehouseId;
    if (kind_ == Kind::Exit) {
        try {
            warehouseId = parseWholeNumber(values.value(kWarehouse));
        } catch (const FormatFailure& failure) {
            refuse(failure.message());
            return;
        }
    }

    // Refers to the local copy in chosen, so it stays valid after the selection is cleared below.
    const Product& product = *chosen;
    StockMovement movement;
    // Completed by the write with the lots an exit drew on: save shows it
    // (it holds a reference) once the write has succeeded.
    QString message = texts.successPrefix + quantityOfProduct(*quantity, product);
    const auto write = [&] {
        StockService& stock = StockService::instance();
        const QString reference = values.value(kReference);
        const QString notes = values.value(kNotes);
        if (kind_ == Kind::Entry)
            movement = stock.addEntry(product.id.value_or(0), *quantity, notes, reference);
        else
            movement = stock.addExit(product.id.value_or(0), *quantity, notes, reference, warehouseId);
        if (kind_ == Kind::Exit && movement.lotNumber && !movement.lotNumber->isEmpty())
            message += QStringLiteral("\nLots : ") + *movement.lotNumber;
    };
    if (!save(write, QStringLiteral("Succès"), message))
        return;
    // The code and the warehouse keep their values for the next movement; the quantity goes back
    // to 1.
    form()->setValue(kQuantity, QStringLiteral("1"));
    form()->setValue(kReference, QString());
    form()->setValue(kNotes, QString());
    setSelected(std::nullopt);
    refreshRow(product.id.value_or(0));
    // CODE PRODUIT keeps its text, so the line names the product it finds:
    // still the one that moved, whose new figures the movement gives.
    const QString code = form()->value(codeField);
    // A typed " ab1 " matches the stored code AB1. The selection then takes its quantity and date
    // from the movement, without another read of the product.
    if (code.trimmed().toUpper() == product.code) {
        setSelected(product.copyWith(movement.quantityAfter, movement.createdAt));
        if (const std::optional<int> row = model()->indexOfId(movement.productId))
            table()->selectRow(*row);
        showProduct();
    } else {
        // The text names something other than the product that moved, so it is handled as a fresh
        // edit.
        codeEdited(code);
    }
    readyForNext();
}
