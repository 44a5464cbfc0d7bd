#include "screens/orders/orders_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "database/product_catalogue.h"
#include "screens/orders/order_form_screen.h"
#include "screens/products/catalogue_support.h"
#include "screens/stock/stock_support.h"
#include "services/order_service.h"

using namespace CatalogueSupport;

OrdersScreen::OrdersScreen(OrderKind kind, QWidget* parent)
    : QWidget(parent)
    , kind_(kind)
{
    const OrderTexts texts = OrderTexts::of(kind);
    table_ = new DosTable({ QStringLiteral("N°"), texts.partyColumn, QStringLiteral("STATUT"), QStringLiteral("AGENT"),
        QStringLiteral("DATE") });
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setAutofocus(true);
    table_->setInitialIndex(0);
    table_->setOnSelectionChanged([this](int index) { current_ = index; });
    table_->setOnActivate([this](int) { carryOut(); });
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
        load();
    } catch (const std::exception&) {
        frame_->setSubtitle(QStringLiteral("0 commande(s)")); // until the next successful load
    }
}

void OrdersScreen::load()
{
    DatabaseHelper& db = DatabaseHelper::instance();
    QList<Entry> orders;
    if (kind_ == OrderKind::Purchase) {
        for (const PurchaseOrder& o : db.getPurchaseOrders())
            orders.append({ o.id.value_or(0), o.number, o.supplierName, o.status, o.agentName, o.orderDate });
    } else {
        for (const SalesOrder& o : db.getSalesOrders())
            orders.append({ o.id.value_or(0), o.number, o.customerName, o.status, o.agentName, o.orderDate });
    }
    orders_ = std::move(orders);

    QList<QStringList> rows;
    rows.reserve(orders_.size());
    for (const Entry& o : orders_)
        rows.append({ o.number, o.partyName.value_or(QStringLiteral("-")), toLabel(o.status), o.agentName,
            o.orderDate.toString(QStringLiteral("yyyy-MM-dd")) });
    table_->setRows(std::move(rows));
    current_ = table_->selectedIndex();
    frame_->setSubtitle(QString::number(orders_.size()) + QStringLiteral(" commande(s)"));
}

bool OrdersScreen::onKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    switch (event->key()) {
    case Qt::Key_F2:
        openForm();
        return true;
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    default:
        return false;
    }
}

void OrdersScreen::carryOut()
{
    if (orders_.isEmpty())
        return;
    const OrderTexts texts = OrderTexts::of(kind_);
    const Entry order = orders_[qBound(0, current_, int(orders_.size()) - 1)];
    if (order.status == OrderStatus::completed) {
        DosDialog::info(this, QStringLiteral("Info"), texts.alreadyCompleted);
        return;
    }
    QPointer<OrdersScreen> self(this);
    const bool yes = DosDialog::confirm(this, texts.confirmTitle, texts.confirmPrefix + order.number + texts.confirmSuffix);
    if (!self || !yes)
        return;
    try {
        if (kind_ == OrderKind::Purchase)
            OrderService::instance().receivePurchaseOrder(order.id);
        else
            OrderService::instance().shipSalesOrder(order.id);
    } catch (const std::exception& error) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(error));
        return;
    }
    if (!self)
        return;
    DosDialog::success(this, texts.confirmTitle, QStringLiteral("Stock mis à jour."));
    if (!self)
        return;
    try {
        load();
    } catch (const std::exception&) {
        // the previous list stays on screen
    }
}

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
        if (!self)
            return;
        try {
            self->load();
        } catch (const std::exception&) {
            // the previous list stays on screen
        }
        self->focusTableIfIdle();
    });
}

void OrdersScreen::focusTableIfIdle()
{
    StockSupport::focusTableIfIdle(table_, this, frame_);
}
