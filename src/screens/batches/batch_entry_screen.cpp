/*
 * Shows a four-field form and records its content as a stock entry with a lot. submit() first
 * finds the product by code, then parses the date and the quantity, and only then calls
 * StockService. A failure at any of these steps opens an error dialog and leaves the form up for
 * correction; success is confirmed before the screen closes.
 */
#include "screens/batches/batch_entry_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "database/database_helper.h"
#include "screens/common/catalogue_support.h"
#include "screens/common/product_picker.h"
#include "screens/common/stock_support.h"
#include "services/stock_service.h"

using namespace CatalogueSupport;
using namespace StockSupport;

namespace {
// These labels are also the keys of the submitted values and the name given to the product picker,
// so each is defined once.
const QString kCode = QStringLiteral("CODE PRODUIT");
const QString kLot = QStringLiteral("N LOT");
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kExpiry = QStringLiteral("DATE PEREMPTION");
}

BatchEntryScreen::BatchEntryScreen(std::optional<Product> firstProduct, QWidget* parent)
    : QWidget(parent)
{
    using K = DosFormField::Keyboard;
    form_ = new DosForm(
        { formField(kCode, true, K::Text, firstProduct ? firstProduct->code : QString()), formField(kLot, true),
            formField(kQuantity, true, K::Number, QStringLiteral("1")), formField(kExpiry, false) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(form_);
    column->addStretch(1);

    DosScreen::Params params;
    params.title = QStringLiteral("ENTRÉE AVEC LOT");
    params.statusLines = { QStringLiteral("Date péremption: JJ/MM/AAAA | F10: Valider | F5: Liste | ECHAP: Annuler") };
    params.body = new DosBox(QStringLiteral("LOT / PÉREMPTION"), verticalScroller(content), true);
    frame_ = new DosScreen(params);
    fillWith(this, frame_);
    // The picker finds its field by label, so kCode must be the label the form was built with.
    ProductPicker::attach(form_, kCode);
}

void BatchEntryScreen::submit(const QMap<QString, QString>& values)
{
    const QString errorTitle = QStringLiteral("Erreur");
    std::optional<Product> product;
    try {
        // The lookup is in upper case, so "ab12" finds "AB12"; the unknown-code message below
        // repeats the code as typed.
        product = DatabaseHelper::instance().getProductByCode(values.value(kCode).toUpper());
    } catch (const std::exception& error) {
        DosDialog::error(this, errorTitle, errorText(error));
        return;
    }
    if (!product) {
        DosDialog::error(this, errorTitle, unknownCodeText(values.value(kCode)));
        return;
    }
    std::optional<QDateTime> expiry;
    qint64 quantity = 0;
    // One try covers both conversions, with the date first: if both are wrong, the user sees the
    // date's message. A blank date is valid and leaves expiry unset.
    try {
        const QString expiryText = values.value(kExpiry).trimmed();
        // An expiry date falls at midnight, local time.
        if (!expiryText.isEmpty())
            expiry = QDateTime(parseDate(expiryText), QTime(0, 0));
        quantity = parseWholeNumber(values.value(kQuantity));
    } catch (const FormatFailure& failure) {
        DosDialog::error(this, errorTitle, failure.message());
        return;
    }

    // The screen may be destroyed while the service call or a dialog runs, so this pointer is
    // tested before the screen is used again.
    QPointer<BatchEntryScreen> self(this);
    try {
        StockService::instance().addEntry(
            product->id.value_or(0), quantity, QStringLiteral("Entrée lot"), std::nullopt, values.value(kLot), expiry);
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, errorTitle, errorText(error));
        return;
    }
    if (!self)
        return;
    DosDialog::success(this, QStringLiteral("OK"), QStringLiteral("Lot enregistré."));
    // Tested once more because the success dialog has run since the last test.
    if (self)
        closeScreen(this);
}
