/*
 * Guards and runs the cancellation of one order. The static open() turns away users and orders for
 * which a reason would be useless, then pushes the form on the navigator. Submitting passes the
 * reason to the order service, and the screen's closing result, true or false, travels back
 * through the navigator to the caller's callback.
 */
#include "screens/orders/order_cancel_screen.h"

#include <QPointer>

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "screens/orders/order_kind.h"
#include "screens/common/catalogue_support.h"
#include "services/auth_service.h"
#include "services/order_service.h"

using namespace CatalogueSupport;

OrderCancelScreen::OrderCancelScreen(OrderKind kind, qint64 orderId, const QString& number, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
    , orderId_(orderId)
{
    form_ = new DosForm({ textField(reasonField, QString(), true) }, QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values.value(reasonField)); });
    // Leaving without cancelling returns false, which the caller's callback receives as "not
    // cancelled".
    form_->setOnCancel([this] { closeScreen(this, false); });
    frame_ = frameForm(this, QStringLiteral("ANNULER LA COMMANDE ") + number,
        QStringLiteral("F10: Annuler la commande | ECHAP: Retour"), QStringLiteral("ANNULATION"), form_,
        QStringLiteral("La commande ne pourra plus être réceptionnée ni livrée."));
}

void OrderCancelScreen::open(QWidget* screen, OrderKind kind, qint64 orderId, const QString& number, OrderStatus status,
    std::function<void(bool)> closed)
{
    // Checked again by the service; asking a reason first would be a
    // question whose answer cannot count.
    if (!AuthService::instance().isAdmin()) {
        DosDialog::error(
            screen, QStringLiteral("Erreur"), QStringLiteral("Seul un administrateur peut annuler une commande."));
        return;
    }
    // A completed order gets the wording of its kind, a cancelled one a common message. As with
    // the other refusals, `closed` is not called, because no form was opened.
    if (status == OrderStatus::completed || status == OrderStatus::cancelled) {
        DosDialog::info(screen, QStringLiteral("Info"),
            status == OrderStatus::cancelled ? QStringLiteral("Commande déjà annulée.")
                                             : OrderTexts::of(kind).alreadyCompleted);
        return;
    }
    Navigator* navigator = Navigator::of(screen);
    if (!navigator)
        return;
    // The calling screen may be destroyed while the form is open; the callback is then skipped.
    QPointer<QWidget> self(screen);
    navigator->push(new OrderCancelScreen(kind, orderId, number), [self, closed](const QVariant& result) {
        if (self && closed)
            closed(result.toBool());
    });
}

// Cancels through the service and reports the outcome. A failure leaves the form open with `done_`
// still false, so the user can change the reason and submit again.
void OrderCancelScreen::submit(const QString& reason)
{
    // A second Enter after the cancellation (while its dialog closes) must
    // not ask the service again.
    if (done_)
        return;
    QPointer<OrderCancelScreen> self(this);
    try {
        OrderService::instance().cancelOrder(kind_, orderId_, reason);
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(error));
        return;
    }
    done_ = true;
    if (!self)
        return;
    DosDialog::success(this, QStringLiteral("Annulation"), QStringLiteral("Commande annulée."));
    // The message box comes first, and the screen may be gone once it is dismissed, hence another
    // look at the pointer before closing with true.
    if (self)
        closeScreen(this, true);
}
