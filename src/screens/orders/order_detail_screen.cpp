/*
 * Shows one order as two tables and a total line, and starts its receipt, shipment or
 * cancellation. The constructor builds the widgets and calls load(), which reads the order through
 * OrderService into order_ and refills the widgets from it. F4 and F8 act on that stored copy, so
 * they do nothing while it is empty. Both hand over to another screen whose callback ends in
 * afterChange(), which notes the change and loads again. changed_ gathers these outcomes and
 * becomes the result when Escape closes the screen.
 */
#include "screens/orders/order_detail_screen.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "screens/orders/order_cancel_screen.h"
#include "screens/orders/order_kind.h"
#include "screens/orders/order_receipt_screen.h"
#include "screens/common/catalogue_support.h"
#include "services/order_service.h"

using namespace CatalogueSupport;

namespace {
// An invalid date, such as a default QDateTime, shows as a dash instead of an empty cell.
QString when(const QDateTime& at)
{
    return at.isValid() ? at.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QStringLiteral("-");
}
}

OrderDetailScreen::OrderDetailScreen(OrderKind kind, qint64 orderId, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
    , orderId_(orderId)
{
    const OrderTexts texts = OrderTexts::of(kind);
    lines_ = new DosTable({ QStringLiteral("CODE"), QStringLiteral("PRODUIT"), QStringLiteral("COMMANDÉ"),
        texts.doneColumn, QStringLiteral("PRIX UNIT."), QStringLiteral("MONTANT") });
    lines_->setColumnWeights({ 12, 32, 9, 9, 11, 12 });
    lines_->setEmptyText(QStringLiteral("Aucune ligne."));
    lines_->setAutofocus(true);
    // changed_ is read through this at the moment of the key press, so the result counts receipts
    // and cancellations made since the screen was built.
    lines_->setOnEscape([this] { closeScreen(this, changed_); });
    history_ = new DosTable({ QStringLiteral("DATE"), QStringLiteral("ÉVÉNEMENT"), QStringLiteral("AGENT") });
    history_->setColumnWeights({ 2, 5, 3 });
    history_->setOnEscape([this] { closeScreen(this, changed_); });
    total_ = new DosLabel;
    // In line with the boxes' contents.
    total_->setContentsMargins(20, 4, 0, 4);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new DosBox(QStringLiteral("LIGNES"), lines_, true), 3);
    column->addWidget(total_);
    column->addWidget(new DosBox(QStringLiteral("HISTORIQUE"), history_, true), 2);

    DosScreen::Params params;
    params.title = texts.detailTitle;
    params.body = content;
    params.statusLines = { QStringLiteral("ECHAP: Retour") };
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    // A failed read must not escape the constructor: the screen still opens with the error as its
    // subtitle, and order_ stays empty, which turns F4 and F8 off.
    try {
        load();
    } catch (const std::exception& error) {
        frame_->setSubtitle(errorText(error));
    }
}

QString OrderDetailScreen::totalText() const
{
    return total_->text();
}

void OrderDetailScreen::load()
{
    const OrderTexts texts = OrderTexts::of(kind_);
    // When detail() throws, the assignment does not happen and order_ keeps the order loaded
    // before. An empty result is a different case, an order that was not found, and it is handled
    // just below.
    order_ = OrderService::instance().detail(kind_, orderId_);
    if (!order_) {
        frame_->setSubtitle(QStringLiteral("Commande introuvable."));
        lines_->setRows({});
        history_->setRows({});
        frame_->setStatusLines({ QStringLiteral("ECHAP: Retour") });
        return;
    }
    // This reference points into order_, so nothing below may reassign order_ while the widgets
    // are being filled.
    const OrderDetail& o = *order_;
    frame_->setTitle(texts.detailTitle + o.number);
    // Partner, status and notes are joined with bars. Notes are added only when they hold text, so
    // that the subtitle never ends with a bare separator.
    QStringList subtitle { o.partyName.value_or(QStringLiteral("-")), toLabel(o.status) };
    if (o.notes && !o.notes->isEmpty())
        subtitle << *o.notes;
    frame_->setSubtitle(subtitle.join(QStringLiteral(" | ")));

    QList<QStringList> rows;
    for (const OrderLineView& line : o.lines)
        rows.append({ line.productCode.value_or(QStringLiteral("-")),
            line.productName.value_or(QStringLiteral("(produit supprimé)")), QString::number(line.ordered),
            QString::number(line.done), money(line.unitPrice), money(line.amount()) });
    lines_->setRows(std::move(rows));
    total_->setText(QStringLiteral("TOTAL : ") + money(o.total()));

    // The creation is not read from the events: it comes from the order itself and is always the
    // first row.
    QList<QStringList> history { { when(o.createdAt), QStringLiteral("Créée"), o.agentName } };
    bool settledSeen = false;
    bool cancelSeen = false;
    for (const OrderEvent& e : o.events) {
        QString what;
        // Any event other than "cancelled" is shown as a receipt or shipment, so a new kind of
        // event would need its own branch here.
        if (e.event == QLatin1String("cancelled")) {
            cancelSeen = true;
            what = QStringLiteral("Annulée : ") + e.note.value_or(QString());
        } else {
            settledSeen = true;
            // For a purchase, an event for code A1 with quantity 5 reads "Réception A1 : 5". A
            // missing code shows as a dash and a missing quantity as 0.
            what = texts.settledEvent + QLatin1Char(' ') + e.productCode.value_or(QStringLiteral("-"))
                + QStringLiteral(" : ") + QString::number(e.quantity.value_or(0));
        }
        history.append({ when(e.createdAt), what, e.agentName });
    }
    // Orders settled or cancelled before their history was kept.
    if (o.status == OrderStatus::completed && !settledSeen)
        history.append({ QStringLiteral("-"), texts.settledUnknown, QStringLiteral("-") });
    if (o.status == OrderStatus::cancelled && !cancelSeen)
        history.append({ QStringLiteral("-"), QStringLiteral("Annulée"), QStringLiteral("-") });
    history_->setRows(std::move(history));

    // The status line uses the same isOpen() test as onKey(), so F4 and F8 are offered only when
    // they act.
    frame_->setStatusLines({ o.isOpen() ? texts.settleKey + QStringLiteral(" | F8: Annuler la commande | ECHAP: Retour")
                                        : QStringLiteral("ECHAP: Retour") });
}

// F4 and F8 return true even when the order is closed or not loaded: the key counts as handled, it
// just has no effect.
bool OrderDetailScreen::onKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    switch (event->key()) {
    case Qt::Key_F4:
        if (order_ && order_->isOpen())
            settle();
        return true;
    case Qt::Key_F8:
        if (order_ && order_->isOpen())
            cancel();
        return true;
    case Qt::Key_Escape:
        closeScreen(this, changed_);
        return true;
    default:
        return false;
    }
}

// Dereferences order_, so it may only be called once order_ is known to hold a value, as onKey()
// checks.
void OrderDetailScreen::settle()
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    // The callback can run after this screen is destroyed. QPointer then turns null and the
    // callback does nothing.
    QPointer<OrderDetailScreen> self(this);
    navigator->push(new OrderReceiptScreen(*order_), [self](const QVariant& result) {
        if (self)
            self->afterChange(result.toBool());
    });
}

// Like settle(), it needs a loaded order. The number and status passed on are those of the last
// load().
void OrderDetailScreen::cancel()
{
    QPointer<OrderDetailScreen> self(this);
    OrderCancelScreen::open(this, kind_, orderId_, order_->number, order_->status, [self](bool cancelled) {
        if (self)
            self->afterChange(cancelled);
    });
}

void OrderDetailScreen::afterChange(bool changed)
{
    // Once true it stays true: a receipt that succeeded still counts when a second one is then
    // abandoned.
    changed_ = changed_ || changed;
    try {
        load();
    } catch (const std::exception&) {
        // the previous detail stays on screen
    }
    lines_->focusTable();
}
