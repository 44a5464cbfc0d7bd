#include "screens/stock/returns_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPointer>

#include "components/dos_box.h"
#include "database/database_helper.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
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

    finder_ = new ProductFinder({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK") },
        codeNameStockRow, this);
    finder_->setOnChosen([this](const Product& product) { choose(product); });
    finder_->setOnEscape([this] { closeScreen(this); });
    table_ = finder_->table();
    rows_ = finder_->rows();

    modeLine_ = new DosLabel(QString(), DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    using K = DosFormField::Keyboard;
    form_ = new DosForm({ formField(kCode, true), formField(kQuantity, true, K::Number, QStringLiteral("1")),
                            formField(kReference, false), formField(kNotes, false) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    connect(form_->editor(kCode), &QLineEdit::textEdited, this, [this](const QString& text) { codeEdited(text); });
    finder_->attachCodeField(form_->editor(kCode), [this] { return selectedId_.has_value(); });
    productLine_ = new DosLabel;
    productLine_->setElide(true);
    auto* lines = new QWidget;
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(8);
    linesColumn->addWidget(modeLine_);
    linesColumn->addWidget(productLine_);
    QWidget* input = formColumn(lines, 8, form_);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The menu's longest entry and the form's fields need their width more
    // than the three-column table: every pane fits from 1280 pixels on.
    row->addWidget(new DosBox(QStringLiteral("TYPE DE RETOUR"), menu_, true), 6);
    row->addWidget(new DosBox(QStringLiteral("PRODUITS"), finder_->widget(), true), 5);
    row->addWidget(new DosBox(QStringLiteral("SAISIE"), verticalScroller(input), true), 7);

    DosScreen::Params params;
    params.title = QStringLiteral("RETOURS");
    params.statusLines = { QStringLiteral("RECH> : taper ou scanner | F6: Retour client | F7: Retour fournisseur | "
                                       "F10: Valider | ECHAP: Retour") };
    params.body = body;
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    setMode(Mode::Customer);
    try {
        load();
    } catch (const std::exception&) {
        // an empty list until the next successful load
    }
    updateProductLine();
}

std::optional<int> ReturnsScreen::selectedIndex() const
{
    return selectedId_ ? rows_->indexOfId(*selectedId_) : std::nullopt;
}

void ReturnsScreen::setMode(Mode mode, bool focusMenu)
{
    const bool customer = mode == Mode::Customer;
    mode_ = mode;
    frame_->setSubtitle(customer ? QStringLiteral("Retour client (réintégration stock)")
                                 : QStringLiteral("Retour fournisseur (sortie stock)"));
    modeLine_->setText(customer ? QStringLiteral("Mode: CLIENT") : QStringLiteral("Mode: FOURNISSEUR"));
    // The highlight always shows the current mode. A choice made in the
    // menu leaves the keyboard there so that it can be changed again at
    // once; F6/F7 leave it where the user was typing.
    menu_->setSelectedIndex(customer ? 0 : 1);
    if (focusMenu)
        menu_->focusMenu();
}

void ReturnsScreen::keyPressEvent(QKeyEvent* event)
{
    // F6 and F7 cannot be typed into a field, so they switch the mode from
    // anywhere on the screen (digits would land in the code or quantity).
    if (DosKeys::isPress(event) && (event->key() == Qt::Key_F6 || event->key() == Qt::Key_F7)) {
        event->accept();
        setMode(event->key() == Qt::Key_F6 ? Mode::Customer : Mode::Supplier, false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ReturnsScreen::load()
{
    rows_->load();
}

void ReturnsScreen::choose(const Product& product)
{
    selectedId_ = product.id;
    selectedProduct_ = product;
    form_->setValue(kCode, product.code);
    finder_->armCodeField();
    form_->disarmRepeat();
    updateProductLine();
}

void ReturnsScreen::codeEdited(const QString& text)
{
    // The code typed wins over a product chosen earlier.
    selectedId_.reset();
    selectedProduct_.reset();
    try {
        selectedProduct_ = rows_->productByCode(text.trimmed());
    } catch (const std::exception&) {
        // no product found while the catalogue cannot be read
    }
    if (selectedProduct_) {
        selectedId_ = selectedProduct_->id;
        if (const std::optional<int> row = selectedId_ ? rows_->indexOfId(*selectedId_) : std::nullopt)
            table_->selectRow(*row);
    }
    updateProductLine();
}

void ReturnsScreen::updateProductLine()
{
    if (!selectedId_) {
        productLine_->setTextStyle(DosTheme::dim());
        productLine_->setText(noProductText);
        return;
    }
    if (!selectedProduct_ || selectedProduct_->id != selectedId_) {
        try {
            selectedProduct_ = DatabaseHelper::instance().getProductById(*selectedId_);
        } catch (const std::exception&) {
            selectedProduct_.reset();
        }
    }
    if (!selectedProduct_) {
        productLine_->setTextStyle(DosTheme::dim());
        productLine_->setText(noProductText);
        return;
    }
    productLine_->setTextStyle(DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    productLine_->setText(productLineText(*selectedProduct_));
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
    std::optional<Product> found;
    try {
        found = DatabaseHelper::instance().getProductById(id);
    } catch (const std::exception&) {
    }
    const Product product = found.value_or(Product());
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
    DosDialog::success(this, QStringLiteral("Retour"),
        QStringLiteral("Mouvement de retour enregistré.\n") + (mode_ == Mode::Customer ? QStringLiteral("+") : QStringLiteral("-"))
            + quantityOfProduct(quantity, product));
    if (!self)
        return;
    // Only the returned product changed: its row alone is read again.
    // A fresh form for the next return: a repeated Enter finds nothing to record.
    selectedId_.reset();
    form_->setValue(kCode, QString());
    form_->setValue(kQuantity, QString());
    form_->setValue(kReference, QString());
    form_->setValue(kNotes, QString());
    try {
        rows_->refreshProduct(id);
    } catch (const std::exception&) {
        // the row shows its previous figures until the next read
    }
    selectedProduct_.reset();
    updateProductLine();
    form_->enterField(0);
    form_->armRepeatGuard();
}
