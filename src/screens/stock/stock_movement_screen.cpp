#include "screens/stock/stock_movement_screen.h"

#include <QLineEdit>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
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

} // namespace

StockMovementScreen::StockMovementScreen(Kind kind, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
{
    const Texts texts = textsFor(kind);

    finder_ = new ProductFinder({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK") },
        [](const Product& p) {
            return QStringList { p.code, p.name, QString::number(p.quantity) + QLatin1Char(' ') + p.unit };
        },
        this);
    finder_->setOnChosen([this](const Product& product) { choose(product); });
    finder_->setOnEscape([this] { closeScreen(this); });
    table_ = finder_->table();
    rows_ = finder_->rows();

    productLine_ = new DosLabel;
    productLine_->setElide(true);

    using K = DosFormField::Keyboard;
    QList<DosFormField> fields { formField(kCode, true, K::Text),
        formField(kQuantity, true, K::Number, QStringLiteral("1")), formField(kReference, false, K::Text),
        formField(kNotes, false, K::Text) };
    // An exit takes its goods from one warehouse, the default one unless
    // the user names another.
    if (kind == Kind::Exit)
        fields.insert(2, formField(kWarehouse, true, K::Number));
    form_ = new DosForm(fields, QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    connect(form_->editor(kCode), &QLineEdit::textEdited, this, [this](const QString& text) { codeEdited(text); });
    finder_->attachCodeField(form_->editor(kCode), [this] { return selected_.has_value(); });

    QWidget* input = formColumn(productLine_, 12, form_);

    DosScreen::Params params;
    params.title = texts.title;
    params.subtitle = texts.subtitle;
    params.statusLines = { texts.statusLine };
    params.body = threeTwoRow(new DosBox(QStringLiteral("PRODUITS"), finder_->widget(), true),
        new DosBox(texts.boxTitle, verticalScroller(input), true));
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    if (kind == Kind::Exit) {
        attachPicker(form_, kWarehouse, QStringLiteral("Entrepôts"),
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
        connect(form_->editor(kWarehouse), &QLineEdit::textChanged, this, [this] { updateProductLine(); });
        try {
            DatabaseHelper& db = DatabaseHelper::instance();
            warehouses_ = db.getWarehouses(false);
            if (const std::optional<Warehouse> main = db.getDefaultWarehouse())
                form_->setValue(kWarehouse, QString::number(main->id.value_or(0)));
        } catch (const std::exception&) {
            // no warehouse proposed until the user types one
        }
    }
    updateProductLine();
    try {
        load();
    } catch (const std::exception&) {
        // an empty list until the next successful load
    }
}

std::optional<Warehouse> StockMovementScreen::chosenWarehouse() const
{
    if (kind_ != Kind::Exit)
        return std::nullopt;
    const QString typed = form_->value(kWarehouse).trimmed();
    for (const Warehouse& w : warehouses_)
        if (!typed.isEmpty() && QString::number(w.id.value_or(0)) == typed)
            return w;
    return std::nullopt;
}

void StockMovementScreen::load()
{
    rows_->load();
    updateProductLine();
}

std::optional<int> StockMovementScreen::selectedIndex() const
{
    if (!selected_ || !selected_->id)
        return std::nullopt;
    return rows_->indexOfId(*selected_->id);
}

void StockMovementScreen::choose(const Product& product)
{
    selected_ = product;
    form_->setValue(kCode, product.code);
    finder_->armCodeField();
    form_->disarmRepeat();
    updateProductLine();
}

void StockMovementScreen::codeEdited(const QString& text)
{
    // The code typed wins over a product chosen earlier.
    selected_.reset();
    try {
        selected_ = rows_->productByCode(text.trimmed());
    } catch (const std::exception&) {
        // no product found while the catalogue cannot be read
    }
    if (selected_ && selected_->id)
        if (const std::optional<int> row = rows_->indexOfId(*selected_->id))
            table_->selectRow(*row);
    updateProductLine();
}

void StockMovementScreen::updateProductLine()
{
    if (!selected_) {
        productLine_->setTextStyle(DosTheme::dim());
        productLine_->setText(noProductText);
        return;
    }
    productLine_->setTextStyle(DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    const std::optional<Warehouse> warehouse = chosenWarehouse();
    if (!warehouse || !selected_->id) {
        productLine_->setText(productLineText(*selected_));
        return;
    }
    // What the exit can take: the stock of its warehouse, named, beside the total.
    qint64 there = 0;
    try {
        there = DatabaseHelper::instance().getWarehouseStock(warehouse->id.value_or(0), *selected_->id);
    } catch (const std::exception&) {
        productLine_->setText(productLineText(*selected_));
        return;
    }
    productLine_->setText(QStringLiteral("Produit: ") + selected_->code + QStringLiteral(" - ") + selected_->name
        + QLatin1Char('\n') + QStringLiteral("Stock %1: %2 %3 / total %4")
              .arg(warehouse->name, QString::number(there), selected_->unit, QString::number(selected_->quantity)));
}

void StockMovementScreen::submit(const QMap<QString, QString>& values)
{
    const Texts texts = textsFor(kind_);
    const QString errorTitle = QStringLiteral("Erreur");
    QPointer<StockMovementScreen> self(this);

    if (!selected_) {
        std::optional<Product> found;
        try {
            found = rows_->productByCode(values.value(kCode));
        } catch (const std::exception& error) {
            DosDialog::error(this, errorTitle, errorText(error));
            return;
        }
        if (!found) {
            DosDialog::error(this, errorTitle, texts.unknownCode);
            return;
        }
        selected_ = found;
        updateProductLine();
    }

    qint64 quantity = 0;
    try {
        quantity = parseWholeNumber(values.value(kQuantity));
    } catch (const FormatFailure&) {
        quantity = 0;
    }
    if (quantity < 1) {
        DosDialog::error(this, errorTitle, QStringLiteral("Quantité invalide."));
        return;
    }

    std::optional<qint64> warehouseId;
    if (kind_ == Kind::Exit) {
        try {
            warehouseId = parseWholeNumber(values.value(kWarehouse));
        } catch (const FormatFailure& failure) {
            DosDialog::error(this, errorTitle, failure.message());
            return;
        }
    }

    const Product product = *selected_;
    const QString reference = values.value(kReference);
    const QString notes = values.value(kNotes);
    StockMovement movement;
    try {
        StockService& stock = StockService::instance();
        if (kind_ == Kind::Entry)
            movement = stock.addEntry(product.id.value_or(0), quantity, notes, reference);
        else
            movement = stock.addExit(product.id.value_or(0), quantity, notes, reference, warehouseId);
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, errorTitle, errorText(error));
        return;
    }
    if (!self)
        return;

    DosDialog::success(this, QStringLiteral("Succès"), texts.successPrefix + quantityOfProduct(quantity, product));
    if (!self)
        return;
    form_->setValue(kQuantity, QStringLiteral("1"));
    form_->setValue(kReference, QString());
    form_->setValue(kNotes, QString());
    selected_.reset();
    // Only the product that moved changed: its row alone is read again.
    try {
        rows_->refreshProduct(product.id.value_or(0));
    } catch (const std::exception&) {
        // the row shows its previous figures until the next read
    }
    // CODE PRODUIT keeps its text, so the line names the product it finds:
    // still the one that moved, whose new figures the movement gives.
    const QString code = form_->value(kCode);
    if (code.trimmed().toUpper() == product.code) {
        selected_ = product.copyWith(movement.quantityAfter, movement.createdAt);
        if (const std::optional<int> row = rows_->indexOfId(movement.productId))
            table_->selectRow(*row);
        updateProductLine();
    } else {
        codeEdited(code);
    }
    // The next operation starts on the first field, and an Enter or F10 that
    // repeats the last one writes nothing.
    form_->enterField(0);
    form_->armRepeatGuard();
}
