/*
 * Shows one table in two views, the warehouse list and the stock lines, and switches between them
 * on Tab. load reads the warehouses and then calls refresh, which sets up the table for the view
 * held in view_. In the stock view the rows come from stock_, attached to the table only for that
 * time. A read that throws leaves the earlier data in place.
 */
#include "screens/warehouses/warehouses_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "screens/common/change_follower.h"
#include "components/dos_box.h"
#include "components/dos_keys.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "screens/common/catalogue_support.h"
#include "screens/warehouses/stock_line_rows.h"
#include "screens/warehouses/warehouse_add_screen.h"

using namespace CatalogueSupport;

WarehousesScreen::WarehousesScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , box_(nullptr)
    , table_(new DosTable)
{
    stock_ = new StockLineRows(this);
    // The guard keeps a stock count from overwriting the warehouse count in the list view. As
    // view_ starts as List, it also keeps frame_ from being used before it is created below.
    stock_->setOnChanged([this] {
        if (view_ == View::Stock)
            frame_->setSubtitle(QStringLiteral("%1 ligne(s) de stock").arg(stock_->count()));
    });
    table_->setAutofocus(true);
    table_->setInitialIndex(0);
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setOnEscape([this] { closeScreen(this); });
    box_ = new DosBox(QString(), table_, true);

    DosScreen::Params params;
    params.title = QStringLiteral("ENTREPÔTS / EMPLACEMENTS");
    params.statusLines = { QStringLiteral("F2: Nouvel entrepôt | TAB: Basculer liste/stock | ECHAP: Retour") };
    params.body = box_;
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    // Tab switches the view wherever the focus sits in the screen (the
    // table, or the frame while the table is empty).
    table_->installEventFilter(this);
    frame_->installEventFilter(this);

    // Gives the table its title and columns first, because load returns without refreshing when
    // the read fails.
    refresh();
    load();
    new ChangeFollower(
        this, { QStringLiteral("warehouses"), QStringLiteral("warehouse_stock"), QStringLiteral("products") }, [this] {
            // In the list view the stock is not read again here, since toggleView reads it on
            // opening.
            if (view_ == View::Stock) {
                try {
                    stock_->load();
                } catch (const std::exception&) {
                    // the lines read last time stay
                }
            }
            // Needed in both views: toggleView does not read the warehouses, so going back to the
            // list shows what was loaded here.
            load();
        });
}

void WarehousesScreen::load()
{
    try {
        warehouses_ = DatabaseHelper::instance().getWarehouses(false);
    } catch (const std::exception&) {
        return; // the previous lists stay on screen
    }
    refresh();
}

void WarehousesScreen::refresh()
{
    if (view_ == View::Stock) {
        box_->setTitle(QStringLiteral("STOCK PAR ENTREPÔT"));
        table_->setColumns(
            { QStringLiteral("ENTREPÔT"), QStringLiteral("CODE"), QStringLiteral("PRODUIT"), QStringLiteral("QTÉ") });
        stock_->attach(table_);
        return;
    }
    // Detached before the columns and rows change, so the table is no longer tied to the stock
    // lines when it receives the warehouses.
    stock_->attach(nullptr);
    box_->setTitle(QStringLiteral("ENTREPÔTS"));
    table_->setColumns(
        { QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("DÉFAUT"), QStringLiteral("ACTIF") });
    QList<QStringList> rows;
    for (const Warehouse& w : warehouses_)
        rows.append({ w.code, w.name, w.isDefault ? QStringLiteral("OUI") : QString(),
            w.active ? QStringLiteral("OUI") : QStringLiteral("NON") });
    // The count is taken before rows is moved into the table.
    frame_->setSubtitle(QStringLiteral("%1 entrepôt(s)").arg(rows.size()));
    table_->setRows(std::move(rows));
}

void WarehousesScreen::toggleView()
{
    // Changed before the stock is read, so that a count reported during the read passes the guard
    // in the callback.
    view_ = view_ == View::List ? View::Stock : View::List;
    if (view_ == View::Stock) {
        try {
            stock_->load();
        } catch (const std::exception&) {
            // the lines read last time stay
        }
    }
    refresh();
}

bool WarehousesScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            if (DosKeys::isPress(key))
                toggleView();
            // Tab is consumed even when isPress turns it down, so it goes no further.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool WarehousesScreen::focusNextPrevChild(bool)
{
    // Tab belongs to the view switch; it never wanders out of the table.
    return true;
}

bool WarehousesScreen::onKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        addWarehouse();
        return true;
    // The table has its own Escape handler; this one serves when the focus is on the frame.
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    default:
        return false;
    }
}

void WarehousesScreen::addWarehouse()
{
    // The callback may run after this screen is gone, and the QPointer is then null. The result is
    // ignored, so the list is read again whatever the sub-screen returns.
    QPointer<WarehousesScreen> self(this);
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new WarehouseAddScreen(), [self](const QVariant&) {
            if (self)
                self->load();
        });
}
