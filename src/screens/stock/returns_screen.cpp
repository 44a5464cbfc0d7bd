#include "screens/stock/returns_screen.h"

#include <QHBoxLayout>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "screens/products/catalogue_support.h"
#include "screens/stock/stock_support.h"
#include "services/stock_service.h"

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {
const QString kCode = QStringLiteral("CODE PRODUIT");
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kReference = QStringLiteral("REFERENCE");
const QString kNotes = QStringLiteral("NOTES");
}

ReturnsScreen::ReturnsScreen(QWidget* parent)
    : QWidget(parent)
{
    menu_ = new DosMenu({ QStringLiteral("RETOUR CLIENT (+ stock)"), QStringLiteral("RETOUR FOURNISSEUR (- stock)") },
        [this](int index) { setMode(index == 0 ? Mode::Customer : Mode::Supplier); },
        [this] { closeScreen(this); }, 0);

    table_ = new DosTable({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK") });
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setAutofocus(true);
    table_->setOnActivate([this](int index) { select(index); });
    table_->setOnEscape([this] { closeScreen(this); });

    modeLine_ = new DosLabel(QString(), DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    using K = DosFormField::Keyboard;
    form_ = new DosForm({ formField(kCode, true), formField(kQuantity, true, K::Number, QStringLiteral("1")),
                            formField(kReference, false), formField(kNotes, false) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    QWidget* input = formColumn(modeLine_, 8, form_);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new DosBox(QStringLiteral("TYPE DE RETOUR"), menu_, true), 2);
    row->addWidget(new DosBox(QStringLiteral("PRODUITS"), table_, true), 3);
    row->addWidget(new DosBox(QStringLiteral("SAISIE"), verticalScroller(input), true), 2);

    DosScreen::Params params;
    params.title = QStringLiteral("RETOURS");
    params.statusLines = { QStringLiteral("1: Retour client | 2: Retour fournisseur | F10: Valider | ECHAP: Retour") };
    params.body = body;
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    rows_ = new ProductRows(codeNameStockRow, this);
    rows_->attach(table_);
    setMode(Mode::Customer);
    try {
        load();
    } catch (const std::exception&) {
        // an empty list until the next successful load
    }
}

std::optional<int> ReturnsScreen::selectedIndex() const
{
    return selectedId_ ? rows_->indexOfId(*selectedId_) : std::nullopt;
}

void ReturnsScreen::setMode(Mode mode)
{
    const bool customer = mode == Mode::Customer;
    mode_ = mode;
    frame_->setSubtitle(customer ? QStringLiteral("Retour client (réintégration stock)")
                                 : QStringLiteral("Retour fournisseur (sortie stock)"));
    modeLine_->setText(customer ? QStringLiteral("Mode: CLIENT") : QStringLiteral("Mode: FOURNISSEUR"));
    // The highlight always shows the current mode, and the menu takes the
    // keyboard so that the choice can be changed again at once.
    menu_->setSelectedIndex(customer ? 0 : 1);
    menu_->focusMenu();
}

void ReturnsScreen::load()
{
    rows_->load();
}

void ReturnsScreen::select(int index)
{
    const std::optional<Product> product = rows_->product(index);
    if (!product)
        return;
    selectedId_ = product->id;
    form_->setValue(kCode, product->code);
}

void ReturnsScreen::submit(const QMap<QString, QString>& values)
{
    const QString errorTitle = QStringLiteral("Erreur");
    std::optional<qint64> productId = selectedId_;
    if (!productId) {
        std::optional<Product> found;
        try {
            found = rows_->productByCode(values.value(kCode));
        } catch (const std::exception& error) {
            DosDialog::error(this, errorTitle, errorText(error));
            return;
        }
        if (!found) {
            DosDialog::error(this, errorTitle, unknownCodeText(values.value(kCode)));
            return;
        }
        productId = found->id;
    }
    qint64 quantity = 0;
    try {
        quantity = parseWholeNumber(values.value(kQuantity));
    } catch (const FormatFailure& failure) {
        DosDialog::error(this, errorTitle, failure.message());
        return;
    }

    QPointer<ReturnsScreen> self(this);
    const qint64 id = productId.value_or(0);
    try {
        StockService& stock = StockService::instance();
        if (mode_ == Mode::Customer)
            stock.addReturnIn(id, quantity, values.value(kNotes), values.value(kReference));
        else
            stock.addReturnOut(id, quantity, values.value(kNotes), values.value(kReference));
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, errorTitle, errorText(error));
        return;
    }
    if (!self)
        return;
    DosDialog::success(this, QStringLiteral("Retour"), QStringLiteral("Mouvement de retour enregistré."));
    if (!self)
        return;
    // Only the returned product changed: its row alone is read again.
    try {
        rows_->refreshProduct(id);
    } catch (const std::exception&) {
        // the row shows its previous figures until the next read
    }
}
