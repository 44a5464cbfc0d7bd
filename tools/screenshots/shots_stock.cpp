// The stock, lot, inventory, journal and order screens with the sample
// enterprise.
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_menu.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "database/product_catalogue.h"
#include "sample_data.h"
#include "screens/batches/batch_entry_screen.h"
#include "screens/batches/batches_screen.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/movements/movements_screen.h"
#include "screens/orders/order_detail_screen.h"
#include "screens/orders/order_form_screen.h"
#include "screens/orders/purchase_orders_screen.h"
#include "screens/orders/sales_orders_screen.h"
#include "screens/stock/returns_screen.h"
#include "screens/stock/stock_entry_screen.h"
#include "screens/stock/stock_exit_screen.h"
#include "screens/stock/transfer_screen.h"
#include "shots.h"

namespace {

// Builds the factory for a screen that needs no constructor arguments. The callback is captured by
// copy because the returned lambda outlives this call, and the sample data is filled before the
// screen is created. Without an argument afterShown is set to an empty function.
template<class S> ShotFactory withSample(std::function<void(ShotContext&)> afterShown = {})
{
    return [afterShown](ShotContext& ctx) -> QWidget* {
        SampleData::fillSampleData();
        ctx.afterShown = afterShown;
        return new S;
    };
}

// The cast gives null when the top screen is of another type. Callers use the result without a
// test, so S must be the type the shot itself put on top.
template<class S> S* top(ShotContext& c)
{
    return qobject_cast<S*>(c.navigator->top());
}

// Chooses the row in the screen's table with Enter, as a user would.
void chooseRow(ShotContext& c, DosTable* table, int row)
{
    // The steps count from the row that is current when the table takes the focus: row 3 means
    // three presses of Down and then Enter. That is row 3 of the model only if the table starts on
    // row 0.
    table->focusTable();
    c.settle();
    for (int i = 0; i < row; ++i)
        c.press(Qt::Key_Down);
    c.press(Qt::Key_Return);
}

void focusField(ShotContext& c, DosForm* form, int index)
{
    form->focusField(index);
    // Lets the focus change take effect before the caller sends keys, which go to the focused
    // widget.
    c.settle();
}

ShotRegistrar stockEntry("stock_entry", withSample<StockEntryScreen>());
ShotRegistrar stockEntryChosen("stock_entry_chosen", withSample<StockEntryScreen>([](ShotContext& c) {
    auto* s = top<StockEntryScreen>(c);
    chooseRow(c, s->table(), 3);
    focusField(c, s->form(), 1);
    // Backspace removes one character from the field before the new quantity is typed. The order
    // of the keys matters, as the text after Return goes to whatever has the focus by then.
    c.press(Qt::Key_Backspace);
    c.type(QStringLiteral("24"));
    c.press(Qt::Key_Return);
    c.type(QStringLiteral("BL-2026-118"));
}));
ShotRegistrar stockEntryDone("stock_entry_success", withSample<StockEntryScreen>([](ShotContext& c) {
    // The dialog is opened directly with a text composed here, so the picture does not depend on
    // recording an entry. The name comes from row 3 of the model, and it is empty if there is no
    // such row.
    DosDialog::open(c.app, DosDialog::Kind::Success, QStringLiteral("Succès"),
        QStringLiteral("Entrée enregistrée: +24 UN pour ")
            + top<StockEntryScreen>(c)->model()->product(3).value_or(Product()).name);
}));
ShotRegistrar stockExit("stock_exit", withSample<StockExitScreen>([](ShotContext& c) {
    auto* s = top<StockExitScreen>(c);
    chooseRow(c, s->table(), 2);
    focusField(c, s->form(), 1);
}));
ShotRegistrar stockExitRefused("stock_exit_refused", withSample<StockExitScreen>([](ShotContext& c) {
    auto* s = top<StockExitScreen>(c);
    // The chosen row and the product read for the message must have the same index, here 2, so
    // that the quantity quoted in the dialog belongs to the selected product.
    chooseRow(c, s->table(), 2);
    DosDialog::open(c.app, DosDialog::Kind::Error, QStringLiteral("Erreur"),
        QStringLiteral("Exception: Stock insuffisant (")
            + QString::number(s->model()->product(2).value_or(Product()).quantity) + QStringLiteral(" disponible)"));
}));

ShotRegistrar transfer("transfer", withSample<TransferScreen>([](ShotContext& c) {
    auto* s = top<TransferScreen>(c);
    chooseRow(c, s->table(), 1);
    focusField(c, s->form(), 2);
}));
ShotRegistrar returns("returns", withSample<ReturnsScreen>());
// Written out instead of using withSample because the window has to be resized before the screen
// is created, and withSample offers a hook only after it is shown.
ShotRegistrar returns720("returns_720", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    ctx.app->resize(1280, 720);
    ctx.afterShown = [](ShotContext& c) { c.type(QStringLiteral("ram")); };
    return new ReturnsScreen;
});
ShotRegistrar returnsSupplier("returns_supplier", withSample<ReturnsScreen>([](ShotContext& c) {
    auto* s = top<ReturnsScreen>(c);
    // The menu needs the focus before the digit is sent. The key press also carries the text "2",
    // for code that reads the typed character and not the key code.
    s->menu()->focusMenu();
    c.settle();
    c.press(Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
}));

ShotRegistrar inventory("inventory", withSample<InventoryScreen>([](ShotContext& c) {
    auto* s = top<InventoryScreen>(c);
    chooseRow(c, s->table(), 4);
    focusField(c, s->form(), 0);
}));
ShotRegistrar inventoryDone("inventory_success", withSample<InventoryScreen>([](ShotContext& c) {
    const Product p = top<InventoryScreen>(c)->model()->product(4).value_or(Product());
    // Both figures come from the product's present quantity, so 12 would read as "Ancien: 12 →
    // Nouveau: 15". The text is only composed for the picture and the stock stays as it was.
    DosDialog::open(c.app, DosDialog::Kind::Success, QStringLiteral("Inventaire"),
        QStringLiteral("Stock ajusté: ") + p.name + QStringLiteral("\nAncien: ") + QString::number(p.quantity)
            + QStringLiteral(" → Nouveau: ") + QString::number(p.quantity + 3));
}));

ShotRegistrar batches("batches", withSample<BatchesScreen>());
ShotRegistrar batchesAlerts("batches_alerts", withSample<BatchesScreen>([](ShotContext& c) { c.press(Qt::Key_F3); }));
// BatchEntryScreen takes a product in its constructor, so withSample, which calls new S without
// arguments, cannot build it.
ShotRegistrar batchEntry("batch_entry", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        // The keys are played as a user would send them, with Return between one entry and the
        // next. Adding or removing a Return shifts the texts that follow to other fields.
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("lot-2026-031"));
        c.press(Qt::Key_Return);
        c.press(Qt::Key_Backspace);
        c.type(QStringLiteral("48"));
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("30/09/2026"));
    };
    // The catalogue is queried after the sample data is in the database, so that there is a first
    // product to find.
    return new BatchEntryScreen(ProductCatalogue(DatabaseHelper::instance().database()).firstByName());
});
ShotRegistrar batchEntryBadDate("batch_entry_bad_date", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        // The date has the right form, but September has 30 days, so 31/09/2026 does not exist.
        // The message is opened directly over the entry form, without typing the date.
        DosDialog::open(c.app, DosDialog::Kind::Error, QStringLiteral("Erreur"),
            QStringLiteral("Date invalide (JJ/MM/AAAA): 31/09/2026"));
    };
    return new BatchEntryScreen(ProductCatalogue(DatabaseHelper::instance().database()).firstByName());
});

ShotRegistrar movements("movements", withSample<MovementsScreen>());

ShotRegistrar purchaseOrders("purchase_orders", withSample<PurchaseOrdersScreen>());
ShotRegistrar purchaseDetail("purchase_order_detail", withSample<PurchaseOrdersScreen>([](ShotContext& c) {
    // Enter on the list opens the highlighted order.
    if (const std::optional<OrderSummary> o = top<PurchaseOrdersScreen>(c)->orderAt(0))
        c.navigator->push(new OrderDetailScreen(OrderKind::Purchase, o->id.value_or(0)));
}));
ShotRegistrar purchaseForm("purchase_order_form", [](ShotContext&) -> QWidget* {
    SampleData::fillSampleData();
    DatabaseHelper& db = DatabaseHelper::instance();
    // The form gets its suppliers as pairs of id and name, so they are collected here from the
    // filled database. A supplier without an id would be listed with 0.
    QList<OrderFormScreen::Party> parties;
    for (const Supplier& s : db.getSuppliers())
        parties.append({ s.id.value_or(0), s.name });
    return new OrderFormScreen(OrderKind::Purchase, parties, ProductCatalogue(db.database()).firstByName());
});
ShotRegistrar salesOrders("sales_orders", withSample<SalesOrdersScreen>());
ShotRegistrar salesCompleted("sales_orders_completed", withSample<SalesOrdersScreen>([](ShotContext& c) {
    // The dialog is opened with a fixed text, so the shot does not depend on the state of the
    // highlighted order.
    DosDialog::open(c.app, DosDialog::Kind::Info, QStringLiteral("Info"), QStringLiteral("Commande déjà livrée."));
}));
ShotRegistrar salesForm("sales_order_form", [](ShotContext&) -> QWidget* {
    SampleData::fillSampleData();
    DatabaseHelper& db = DatabaseHelper::instance();
    // Same construction as the purchase form, with customers as the parties and OrderKind::Sales.
    // The kind and the source of the parties must be changed together, because the ids only have a
    // meaning within their own table.
    QList<OrderFormScreen::Party> parties;
    for (const Customer& cu : db.getCustomers())
        parties.append({ cu.id.value_or(0), cu.name });
    return new OrderFormScreen(OrderKind::Sales, parties, ProductCatalogue(db.database()).firstByName());
});

} // namespace
