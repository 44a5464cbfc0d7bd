/*
 * Lists the orders of one kind and opens the screens that create, show or cancel them. load()
 * reads the ids alone and gives the table a row source, while orders_ fetches the summaries by id
 * as rows are asked for. current_ follows the table's selection and tells which order the detail
 * and the cancellation concern. The screens opened from here answer through callbacks that either
 * read the list again or only give the focus back. A ChangeFollower also reloads the list, keeping
 * the selected order, when the database tables it watches change.
 */
#include "screens/orders/orders_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "screens/common/change_follower.h"
#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "database/order_lists.h"
#include "database/product_catalogue.h"
#include "screens/orders/order_cancel_screen.h"
#include "screens/orders/order_detail_screen.h"
#include "screens/orders/order_form_screen.h"
#include "screens/common/catalogue_support.h"
#include "screens/common/stock_support.h"

using namespace CatalogueSupport;

OrdersScreen::OrdersScreen(OrderKind kind, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
    , orders_([kind](const QList<qint64>& ids) {
        // The database is looked up at each call, and kind is captured by value, so this loader
        // does not depend on the screen.
        return OrderLists(DatabaseHelper::instance().database()).byIds(kind, ids);
    })
{
    const OrderTexts texts = OrderTexts::of(kind);
    table_ = new DosTable({ QStringLiteral("N°"), texts.partyColumn, QStringLiteral("PRODUIT"), QStringLiteral("QTÉ"),
        QStringLiteral("MONTANT"), QStringLiteral("STATUT"), QStringLiteral("DATE") });
    // The names get the room: they are what tells two orders apart.
    table_->setColumnWeights({ 12, 20, 24, 6, 12, 11, 10 });
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setAutofocus(true);
    table_->setInitialIndex(0);
    table_->setOnSelectionChanged([this](int index) { current_ = index; });
    // The activated index is ignored because openDetail() works from current_, as it does for F3.
    table_->setOnActivate([this](int) { openDetail(); });
    table_->setOnEscape([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = texts.title;
    params.statusLines = { texts.statusLine };
    params.body = new DosBox(QStringLiteral("LISTE"), table_, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    try {
        // An exception here would keep the screen from opening; it starts with a count of zero
        // instead.
        load();
    } catch (const std::exception&) {
        frame_->setSubtitle(QStringLiteral("0 commande(s)")); // until the next successful load
    }
    // Partners and products are followed along with the orders because their names appear in the
    // rows: renaming a customer must refresh the list too.
    new ChangeFollower(this,
        { QStringLiteral("purchase_orders"), QStringLiteral("purchase_order_lines"), QStringLiteral("sales_orders"),
            QStringLiteral("sales_order_lines"), QStringLiteral("suppliers"), QStringLiteral("customers"),
            QStringLiteral("products") },
        [this] {
            reloadKeepingSelected(table_, orders_, [this] {
                try {
                    load();
                } catch (const std::exception&) {
                    // the previous list stays on screen
                }
            });
        });
}

// A row names the first product and counts the other lines: an order of three lines shows the
// first name followed by " +2".
QStringList OrdersScreen::rowFor(const OrderSummary& o)
{
    QString product = o.firstProduct.value_or(QStringLiteral("-"));
    if (o.lineCount > 1)
        product += QStringLiteral(" +") + QString::number(o.lineCount - 1);
    return { o.number, o.partyName.value_or(QStringLiteral("-")), product, QString::number(o.quantity), money(o.amount),
        toLabel(o.status), o.orderDate.toString(QStringLiteral("yyyy-MM-dd")) };
}

void OrdersScreen::load()
{
    // If reading the ids throws, the assignment does not happen and the former list stays whole,
    // which the callers that swallow the error count on.
    orders_.ids() = OrderLists(DatabaseHelper::instance().database()).ids(kind_);
    // Summaries already fetched belong to the former list and must not be shown at the new
    // positions.
    orders_.clear();
    QPointer<OrdersScreen> self(this);
    // The table keeps this function and calls it later, hence the guarded pointer. An order that
    // can no longer be read gives an empty row.
    table_->setRowSource(orders_.count(), [self](int index) {
        if (!self)
            return QStringList();
        const std::optional<OrderSummary> order = self->orders_.at(index);
        return order ? rowFor(*order) : QStringList();
    });
    // Read back from the table, since a new row source may leave the selection on another index
    // than the one current_ held.
    current_ = table_->selectedIndex();
    frame_->setSubtitle(QString::number(orders_.count()) + QStringLiteral(" commande(s)"));
}

// Used when another screen has closed: the focus returns to the table whether or not the reading
// succeeded.
void OrdersScreen::reloadKeepingRow()
{
    try {
        load();
    } catch (const std::exception&) {
        // the previous list stays on screen
    }
    focusTableIfIdle();
}

bool OrdersScreen::onKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    switch (event->key()) {
    case Qt::Key_F2:
        openForm();
        return true;
    case Qt::Key_F3:
        openDetail();
        return true;
    case Qt::Key_F8:
        cancelCurrent();
        return true;
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    default:
        return false;
    }
}

void OrdersScreen::openDetail()
{
    // There is no id when current_ points at no row, as in an empty list, and the key then does
    // nothing.
    const std::optional<qint64> id = orders_.idAt(current_);
    Navigator* navigator = Navigator::of(this);
    if (!id || !navigator)
        return;
    QPointer<OrdersScreen> self(this);
    // The result is true only if the detail changed the order. Otherwise the list is still valid
    // and the focus alone is restored.
    navigator->push(new OrderDetailScreen(kind_, *id), [self](const QVariant& changed) {
        if (self && changed.toBool())
            self->reloadKeepingRow();
        else if (self)
            self->focusTableIfIdle();
    });
}

void OrdersScreen::cancelCurrent()
{
    // Read again: the row may show a status another program has changed.
    const std::optional<qint64> id = orders_.idAt(current_);
    if (!id)
        return;
    std::optional<OrderSummary> order;
    try {
        // Goes to the database directly instead of through orders_, which could hand back the
        // summary it already holds.
        const QList<OrderSummary> found = OrderLists(DatabaseHelper::instance().database()).byIds(kind_, { *id });
        if (!found.isEmpty())
            order = found.first();
    } catch (const std::exception& error) {
        DosDialog::error(this, QStringLiteral("Erreur"), errorText(error));
        return;
    }
    // The order has been deleted since the list was read, so there is nothing to cancel.
    if (!order)
        return;
    QPointer<OrdersScreen> self(this);
    // A cancellation changes the status column, so the list is read again; an abandoned one only
    // needs the focus back.
    OrderCancelScreen::open(this, kind_, *id, order->number, order->status, [self](bool cancelled) {
        if (self && cancelled)
            self->reloadKeepingRow();
        else if (self)
            self->focusTableIfIdle();
    });
}

// Collects what the form proposes before opening it, so that a database error or a missing partner
// or product is reported here and the user never faces a form that cannot be completed.
void OrdersScreen::openForm()
{
    const OrderTexts texts = OrderTexts::of(kind_);
    QPointer<OrdersScreen> self(this);
    QList<OrderFormScreen::Party> parties;
    std::optional<Product> firstProduct;
    try {
        DatabaseHelper& db = DatabaseHelper::instance();
        if (kind_ == OrderKind::Purchase) {
            for (const Supplier& s : db.getSuppliers())
                parties.append({ s.id.value_or(0), s.name });
        } else {
            for (const Customer& c : db.getCustomers())
                parties.append({ c.id.value_or(0), c.name });
        }
        // The first product serves twice: as the form's proposal and as the proof that the
        // catalogue is not empty.
        firstProduct = ProductCatalogue(db.database()).firstByName();
    } catch (const std::exception& error) {
        DosDialog::error(this, QStringLiteral("Erreur"), errorText(error));
        return;
    }
    if (parties.isEmpty() || !firstProduct) {
        DosDialog::error(this, QStringLiteral("Impossible"), texts.nothingToOrderFrom);
        return;
    }
    Navigator* navigator = Navigator::of(this);
    if (!navigator)
        return;
    // Created or cancelled, the list is read again.
    navigator->push(new OrderFormScreen(kind_, std::move(parties), std::move(firstProduct)), [self](const QVariant&) {
        if (self)
            self->reloadKeepingRow();
    });
}

void OrdersScreen::focusTableIfIdle()
{
    // The qualified name is required: inside the class, the plain name finds this method and hides
    // the function of the same name.
    StockSupport::focusTableIfIdle(table_, this, frame_);
}
