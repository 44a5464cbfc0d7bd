/*
 * Asks how much of each awaited order line is received or shipped now, and passes the quantities
 * to OrderService. The constructor makes one field per line and records in lineOfLabel_ which line
 * id each label stands for. submit() uses that map to turn the typed texts back into quantities by
 * line id.
 */
#include "screens/orders/order_receipt_screen.h"

#include <QPointer>

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "screens/orders/order_kind.h"
#include "screens/common/catalogue_support.h"
#include "screens/common/stock_support.h"
#include "services/order_service.h"

using namespace CatalogueSupport;
using namespace StockSupport;

OrderReceiptScreen::OrderReceiptScreen(const OrderDetail& order, QWidget* parent)
    : QWidget(parent)
    , kind_(order.kind)
    , orderId_(order.id)
{
    const OrderTexts texts = OrderTexts::of(kind_);
    QList<DosFormField> fields;
    // Notes are collected first because they can only be set on the form, which is built once all
    // its fields are known.
    QList<QPair<QString, QString>> notes;
    for (const OrderLineView& line : order.lines) {
        // A line without a product code has no label to show, and one with nothing remaining needs
        // no field; neither is sent to the service.
        if (!line.productCode || line.remaining() < 1)
            continue;
        fields.append(
            formField(*line.productCode, false, DosFormField::Keyboard::Number, QString::number(line.remaining())));
        lineOfLabel_.insert(*line.productCode, line.lineId);
        notes.append({ *line.productCode,
            line.productName.value_or(QString()) + QStringLiteral(" (reste ") + QString::number(line.remaining())
                + QLatin1Char(')') });
    }
    form_ = new DosForm(fields, QStringLiteral("VALIDER [ENTRÉE]"));
    for (const auto& [label, note] : std::as_const(notes))
        form_->setFieldNote(label, note);
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { closeScreen(this, false); });
    frame_ = frameForm(this, texts.settleTitle + order.number, QStringLiteral("F10: Valider | ECHAP: Annuler"),
        QStringLiteral("QUANTITÉS"), form_, QStringLiteral("Quantité de chaque produit maintenant (0 : plus tard)"));
}

void OrderReceiptScreen::submit(const QMap<QString, QString>& values)
{
    // Blocks a second validation after the stock has moved, for instance while the success message
    // closes.
    if (done_)
        return;
    const OrderTexts texts = OrderTexts::of(kind_);
    QHash<qint64, qint64> quantities;
    try {
        for (auto it = lineOfLabel_.cbegin(); it != lineOfLabel_.cend(); ++it) {
            const QString text = values.value(it.key());
            // An emptied field counts as 0, the same as leaving that line for later.
            quantities.insert(it.value(), text.isEmpty() ? 0 : parseWholeNumber(text));
        }
    } catch (const FormatFailure& failure) {
        DosDialog::error(this, QStringLiteral("Erreur"), failure.message());
        return;
    }
    QPointer<OrderReceiptScreen> self(this);
    try {
        if (kind_ == OrderKind::Purchase)
            OrderService::instance().receivePurchaseOrder(orderId_, quantities);
        else
            OrderService::instance().shipSalesOrder(orderId_, quantities);
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(error));
        return;
    }
    // Set only after the service call succeeds, so a refused receipt can be corrected and
    // validated again.
    done_ = true;
    if (!self)
        return;
    DosDialog::success(this, texts.confirmTitle, QStringLiteral("Stock mis à jour."));
    if (self)
        closeScreen(this, true);
}
