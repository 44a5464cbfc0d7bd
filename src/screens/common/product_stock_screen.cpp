/*
 * Keeps one selected product in step between a table, a code field and a product line, and gives
 * derived screens the steps of a validation. A row chosen in the finder goes through choose(),
 * typed text through codeEdited(); when a product is found, both set `selected_`, call
 * productSelected() and then redraw the line. A derived submit() can take its product from
 * productToSave(), check figures with quantityAtLeast(), write through save(), and end with
 * refreshRow() and readyForNext().
 */
#include "screens/common/product_stock_screen.h"

#include <QLineEdit>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_label.h"
#include "components/dos_table.h"
#include "database/database_helper.h"
#include "screens/common/change_follower.h"
#include "screens/common/product_finder.h"
#include "screens/common/stock_support.h"
#include "screens/common/catalogue_support.h"

using namespace CatalogueSupport;
using namespace StockSupport;

ProductStockScreen::ProductStockScreen(
    const QStringList& columns, ProductRows::Format format, const QList<DosFormField>& fields, QWidget* parent)
    : QWidget(parent)
{
    finder_ = new ProductFinder(columns, std::move(format), this);
    finder_->setOnChosen([this](const Product& product) { choose(product); });
    finder_->setOnEscape([this] { closeScreen(this); });
    table_ = finder_->table();
    rows_ = finder_->rows();

    productLine_ = new DosLabel;
    productLine_->setElide(true);

    form_ = new DosForm(fields, QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    QLineEdit* code = form_->editor(codeField);
    // textEdited fires for typing only, not for text set by code, so the code choose() writes into
    // the field does not start a second lookup.
    connect(code, &QLineEdit::textEdited, this, [this](const QString& text) { codeEdited(text); });
    finder_->attachCodeField(code, [this] { return selected_.has_value(); });
    new ChangeFollower(
        this, { QStringLiteral("products"), QStringLiteral("warehouse_stock") }, [this] { refreshForOtherSeat(); });
}

void ProductStockScreen::setFrame(const DosScreen::Params& params)
{
    frame_ = new DosScreen(params);
    fillWith(this, frame_);
}

QWidget* ProductStockScreen::formPane(const QString& title, QWidget* top, int gap) const
{
    return new DosBox(title, verticalScroller(formColumn(top, gap, form_)), true);
}

std::optional<int> ProductStockScreen::selectedIndex() const
{
    if (!selected_ || !selected_->id)
        return std::nullopt;
    return rows_->indexOfId(*selected_->id);
}

void ProductStockScreen::choose(const Product& product)
{
    selected_ = product;
    form_->setValue(codeField, product.code);
    finder_->armCodeField();
    productSelected(product);
    // readyForNext() arms the guard against a repeated Enter; choosing a product starts a new
    // operation, so the guard is lifted.
    form_->disarmRepeat();
    showProduct();
}

void ProductStockScreen::codeEdited(const QString& text)
{
    // Cleared before the lookup, so a code that names nothing, or a read that fails, leaves no
    // product selected rather than the previous one.
    selected_.reset();
    try {
        selected_ = rows_->productByCode(text.trimmed());
    } catch (const std::exception&) {
        // no product found while the catalogue cannot be read
    }
    if (selected_) {
        productSelected(*selected_);
        if (const std::optional<int> row = selectedIndex())
            table_->selectRow(*row);
    }
    showProduct();
}

void ProductStockScreen::forgetProduct()
{
    selected_.reset();
    showProduct();
}

void ProductStockScreen::showProduct()
{
    if (!selected_) {
        productLine_->setTextStyle(DosTheme::dim());
        productLine_->setText(noProductText);
        return;
    }
    productLine_->setTextStyle(DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    productLine_->setText(productLineText(*selected_));
}

std::optional<Product> ProductStockScreen::productToSave(const QMap<QString, QString>& values, const QString& unknown)
{
    if (selected_)
        return selected_;
    const QString typed = values.value(codeField);
    if (typed.isEmpty()) {
        refuse(QStringLiteral("Sélectionnez un produit."));
        return std::nullopt;
    }
    // codeEdited() swallows a read failure, so a valid code can stand in the field with nothing
    // selected. The lookup is tried again here, and this time a failure is shown.
    std::optional<Product> found;
    try {
        found = rows_->productByCode(typed);
    } catch (const std::exception& error) {
        refuse(errorText(error));
        return std::nullopt;
    }
    if (!found) {
        refuse(unknown.isEmpty() ? unknownCodeText(typed) : unknown);
        return std::nullopt;
    }
    selected_ = found;
    showProduct();
    return found;
}

std::optional<qint64> ProductStockScreen::quantityAtLeast(const QString& text, qint64 least)
{
    // With `least` at 1, "5" returns 5, while "0" parses but falls through to the refusal.
    try {
        const qint64 quantity = parseWholeNumber(text);
        if (quantity >= least)
            return quantity;
    } catch (const FormatFailure&) {
        // refused below as any other quantity out of range
    }
    refuse(QStringLiteral("Quantité invalide."));
    return std::nullopt;
}

void ProductStockScreen::refuse(const QString& message)
{
    DosDialog::error(this, QStringLiteral("Erreur"), message);
}

bool ProductStockScreen::save(const std::function<void()>& write, const QString& title, const QString& message)
{
    // The screen may be destroyed while `write` or the success dialog runs. The guard is checked
    // after each, before a member is touched, and the last check makes the result false if the
    // screen went away under the message.
    QPointer<ProductStockScreen> self(this);
    try {
        write();
    } catch (const std::exception& error) {
        if (self)
            refuse(errorText(error));
        return false;
    }
    if (!self)
        return false;
    DosDialog::success(this, title, message);
    return !self.isNull();
}

void ProductStockScreen::refreshRow(qint64 productId)
{
    try {
        rows_->refreshProduct(productId);
    } catch (const std::exception&) {
        // the row shows its previous figures until the next read
    }
}

void ProductStockScreen::refreshForOtherSeat()
{
    try {
        rows_->refreshShown();
        // Reached only once the rows were refreshed, so a failure there keeps the old figures here
        // too. productSelected() is not called: the product is the same, only its record is newer.
        if (selected_ && selected_->id) {
            // A product deleted meanwhile stays named: its validation says so.
            if (std::optional<Product> fresh = DatabaseHelper::instance().getProductById(*selected_->id))
                selected_ = std::move(fresh);
        }
    } catch (const std::exception&) {
        // the figures read last stay until the next read
    }
    showProduct();
}

void ProductStockScreen::readyForNext()
{
    form_->enterField(0);
    form_->armRepeatGuard();
}
