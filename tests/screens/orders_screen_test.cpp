/*
 * Drives the purchase and sales order screens with key presses, from the list to the entry form,
 * the detail, the receipt or shipment and the cancellation. Both kinds of order share the form,
 * detail and receipt classes, while each has its own list screen. A key acts on the screen on top,
 * so the tests fetch a newly opened screen with topAs and compare top() with the screen they
 * expect to come back to. Messages are read from host.spy, and where an action must write nothing,
 * a databaseSnapshot taken before it is compared with one taken after.
 */
#include <gtest/gtest.h>

#include "components/dos_status_bar.h"
#include "models/customer.h"
#include "screens/orders/order_cancel_screen.h"
#include "screens/orders/order_detail_screen.h"
#include "screens/orders/order_form_screen.h"
#include "screens/orders/order_receipt_screen.h"
#include "screens/orders/purchase_orders_screen.h"
#include "screens/orders/sales_orders_screen.h"
#include "screens/common/catalogue_support.h"
#include "services/order_service.h"
#include "support/screen_host.h"

namespace {

using Kind = DosDialog::Kind;

// Field labels of the first order line. Further lines are reached through codeLabel, quantityLabel
// and priceLabel, which count from zero, so codeLabel(1) is the code of the second line.
const QString kCode = QStringLiteral("CODE PRODUIT");
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kPrice = QStringLiteral("PRIX UNITAIRE");

// Writes the customer straight to the database and returns its id, for tests where customer entry
// itself is not the subject.
qint64 addCustomer(DbFixture& fx, const QString& code, const QString& name)
{
    Customer c;
    c.code = code;
    c.name = name;
    return fx.db.insertCustomer(c);
}

QStringList statusLines(const DosScreen* frame)
{
    return frame->statusBar()->lines();
}

TEST(PurchaseOrdersScreen, TheFormTakesSeveralLinesPricedFromTheProductsAndTheListShowsThem)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    // The order number and the date in the list come from this clock: March 2026 gives
    // PO-202603-0001.
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    auto* list = host.open(new PurchaseOrdersScreen);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("0 commande(s)"));

    host.press(Qt::Key_F2);
    auto* form = host.topAs<OrderFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->title(), QStringLiteral("NOUVELLE COMMANDE ACHAT"));
    EXPECT_EQ(form->frame()->subtitle(), QStringLiteral("Fournisseurs: %1:FOURNISSEUR DEMO").arg(host.fx->supplierId));
    EXPECT_EQ(form->form()->value(QStringLiteral("ID FOURNISSEUR")), QString::number(host.fx->supplierId));
    // The first product by name and its purchase price.
    EXPECT_EQ(form->form()->value(kCode), QStringLiteral("P001"));
    EXPECT_EQ(form->form()->value(kPrice), QStringLiteral("2,50"));

    // The price follows the product typed (lower case too)...
    host.retypeField(form->form(), kCode, QStringLiteral("p002"));
    EXPECT_EQ(form->form()->value(kPrice), QStringLiteral("0,50"));
    // ...until the user types one.
    host.retypeField(form->form(), kPrice, QStringLiteral("0.45"));
    host.retypeField(form->form(), kCode, QStringLiteral("P003"));
    // Going to P003 and back to P002 would bring 0,50 again if the price still followed the code.
    // The typed 0.45 stays, with its point, exactly as entered.
    host.retypeField(form->form(), kCode, QStringLiteral("P002"));
    EXPECT_EQ(form->form()->value(kPrice), QStringLiteral("0.45"));
    host.retypeField(form->form(), kQuantity, QStringLiteral("4"));

    // Insert adds a line; Delete removes the line being typed, the others keep their values.
    host.press(Qt::Key_Insert);
    host.press(Qt::Key_Insert);
    form = host.topAs<OrderFormScreen>();
    ASSERT_EQ(form->lineCount(), 3);
    // The new line's code takes the keys at once.
    host.type(QStringLiteral("P001"));
    EXPECT_EQ(form->form()->value(OrderFormScreen::codeLabel(2)), QStringLiteral("P001"));
    host.retypeField(form->form(), OrderFormScreen::codeLabel(1), QStringLiteral("P003"));
    EXPECT_EQ(form->form()->value(OrderFormScreen::priceLabel(1)), QStringLiteral("0,20"));
    host.retypeField(form->form(), OrderFormScreen::quantityLabel(1), QStringLiteral("10"));
    // Typing in the third line again brings the focus back to it. Without this, Delete would act
    // on the second line, where the quantity was just entered.
    host.retypeField(form->form(), OrderFormScreen::codeLabel(2), QStringLiteral("P001"));
    host.press(Qt::Key_Delete);
    ASSERT_EQ(form->lineCount(), 2);
    EXPECT_EQ(form->form()->value(OrderFormScreen::codeLabel(1)), QStringLiteral("P003"));
    EXPECT_EQ(form->form()->value(OrderFormScreen::quantityLabel(1)), QStringLiteral("10"));
    EXPECT_EQ(form->form()->value(kCode), QStringLiteral("P002"));
    EXPECT_EQ(form->form()->value(kPrice), QStringLiteral("0.45"));
    EXPECT_EQ(form->form()->editor(QStringLiteral("ID FOURNISSEUR")) != nullptr, true);

    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Commande d'achat créée."));
    ASSERT_EQ(host.top(), list);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("1 commande(s)"));
    // The order holds 4 P002 at 0.45 and 10 P003 at 0.20: 1.80 + 2.00 = 3.80 for 14 pieces. The
    // list names the product of the first line and adds the number of other lines, here +1.
    EXPECT_EQ(list->table()->rows().value(0),
        QStringList({ "PO-202603-0001", "FOURNISSEUR DEMO", "STYLO +1", "14", CatalogueSupport::money(3.8), "CONFIRMÉE",
            "2026-03-10" }));
    // The list folds the order into one row, so the two lines are checked in the database.
    EXPECT_EQ(host.fx->db.getPurchaseOrderLines(host.fx->db.getPurchaseOrders().value(0).id.value()).size(), 2);
}

TEST(PurchaseOrdersScreen, TheFormReportsWhatItCannotUseAndReadsFrenchPrices)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    host.open(new PurchaseOrdersScreen);
    host.press(Qt::Key_F2);
    auto* form = host.topAs<OrderFormScreen>();
    ASSERT_NE(form, nullptr);
    const QString before = databaseSnapshot();

    // Each case spoils a single field of a form that is otherwise valid, so the message can only
    // come from that field. The message repeats the text as typed, except for the unknown product
    // code.
    const struct {
        QString field;
        QString text;
        QString message;
    } refusals[] = {
        { QStringLiteral("ID FOURNISSEUR"), QStringLiteral("un"), QStringLiteral("Nombre invalide: un") },
        { QStringLiteral("ID FOURNISSEUR"), QStringLiteral("99"), QStringLiteral("Fournisseur introuvable: 99") },
        { kPrice, QStringLiteral("12,5x"), QStringLiteral("Prix invalide: 12,5x") },
        { kPrice, QStringLiteral("-1"), QStringLiteral("Prix invalide: -1") },
        { kCode, QStringLiteral("p404"), QStringLiteral("Exception: Produit introuvable") },
        { kQuantity, QStringLiteral("2x"), QStringLiteral("Nombre invalide: 2x") },
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text.toStdString());
        const QString previous = form->form()->value(r.field);
        host.retypeField(form->form(), r.field, r.text);
        host.press(Qt::Key_F10);
        EXPECT_EQ(host.spy.last().kind, Kind::Error);
        EXPECT_EQ(host.spy.last().message, r.message);
        EXPECT_EQ(host.top(), form);
        // Puts the valid value back, or the next case would fail on this field instead of its own.
        host.retypeField(form->form(), r.field, previous);
    }
    // The same product on two lines.
    host.press(Qt::Key_Insert);
    form = host.topAs<OrderFormScreen>();
    // Copies the code of the first line, whatever the form proposed, so the order names one
    // product twice.
    host.retypeField(form->form(), OrderFormScreen::codeLabel(1), form->form()->value(kCode));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Produit en double dans la commande : P001."));
    // The second line has the focus and goes, which leaves a valid order of one line for the save
    // below.
    host.press(Qt::Key_Delete);
    // One comparison covers all the refusals above, the duplicate product included.
    EXPECT_EQ(databaseSnapshot(), before);

    // A decimal comma reads the French way.
    host.retypeField(form->form(), kPrice, QStringLiteral("12,50"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    const PurchaseOrder order = host.fx->db.getPurchaseOrders().value(0);
    const QList<PurchaseOrderLine> lines = host.fx->db.getPurchaseOrderLines(order.id.value());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(lines[0].unitPrice, 12.5);
}

TEST(PurchaseOrdersScreen, EnterOpensTheDetailWhereF4ReceivesPartThenTheRest)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    // Made through the service, as the form has its own tests. 10 at 2.50 and 4 at 0.50 give the
    // 25 of the first row and the total of 27 checked below.
    const qint64 orderId
        = OrderService::instance()
              .createPurchaseOrder(host.fx->supplierId,
                  { { host.fx->productIds.value("P001"), 10, 2.5 }, { host.fx->productIds.value("P002"), 4, 0.5 } })
              .id.value();
    auto* list = host.open(new PurchaseOrdersScreen);
    EXPECT_EQ(statusLines(list->frame()),
        QStringList({ "F2: Nouvelle | ENTREE/F3: Détail | F8: Annuler la commande | ECHAP: Retour" }));

    host.press(Qt::Key_Return);
    auto* detail = host.topAs<OrderDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->frame()->title(), QStringLiteral("COMMANDE D'ACHAT PO-202603-0001"));
    EXPECT_EQ(detail->frame()->subtitle(), QStringLiteral("FOURNISSEUR DEMO | CONFIRMÉE"));
    EXPECT_EQ(detail->linesTable()->columns().value(3), QStringLiteral("REÇU"));
    EXPECT_EQ(detail->linesTable()->rows().value(0),
        QStringList({ "P001", "CAHIER", "10", "0", CatalogueSupport::money(2.5), CatalogueSupport::money(25) }));
    EXPECT_EQ(detail->totalText(), QStringLiteral("TOTAL : ") + CatalogueSupport::money(27));
    EXPECT_EQ(detail->historyTable()->rows(), QList<QStringList>({ { "10/03/2026 10:00", "Créée", "AGENT UN" } }));
    EXPECT_EQ(
        statusLines(detail->frame()), QStringList({ "F4: Réceptionner | F8: Annuler la commande | ECHAP: Retour" }));

    // Part of the first line now, nothing of the second.
    clock.set(QDateTime(QDate(2026, 3, 12), QTime(8, 30)));
    host.press(Qt::Key_F4);
    auto* receipt = host.topAs<OrderReceiptScreen>();
    ASSERT_NE(receipt, nullptr);
    // The receipt proposes the full quantity still awaited on each line, so receiving everything
    // takes no typing, and a partial receipt means lowering the figures.
    EXPECT_EQ(receipt->form()->value(QStringLiteral("P001")), QStringLiteral("10"));
    EXPECT_EQ(receipt->form()->value(QStringLiteral("P002")), QStringLiteral("4"));
    host.retypeField(receipt->form(), QStringLiteral("P001"), QStringLiteral("3"));
    // Zero is accepted and means that nothing of this line has come. The history then names P001
    // alone, and the line is still awaited in full at the next receipt.
    host.retypeField(receipt->form(), QStringLiteral("P002"), QStringLiteral("0"));
    host.press(Qt::Key_Return); // Enter on the last field validates
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Stock mis à jour."));
    ASSERT_EQ(host.top(), detail);
    // 50 in stock and 3 received.
    EXPECT_EQ(host.fx->product("P001").quantity, 53);
    EXPECT_EQ(detail->frame()->subtitle(), QStringLiteral("FOURNISSEUR DEMO | PARTIELLE"));
    EXPECT_EQ(detail->linesTable()->rows().value(0).value(3), QStringLiteral("3"));
    EXPECT_EQ(
        detail->historyTable()->rows().value(1), QStringList({ "12/03/2026 08:30", "Réception P001 : 3", "AGENT UN" }));

    // The rest: only the lines still awaited are asked.
    host.press(Qt::Key_F4);
    receipt = host.topAs<OrderReceiptScreen>();
    ASSERT_NE(receipt, nullptr);
    // 10 ordered less the 3 already received.
    EXPECT_EQ(receipt->form()->value(QStringLiteral("P001")), QStringLiteral("7"));
    host.press(Qt::Key_F10);
    ASSERT_EQ(host.top(), detail);
    EXPECT_EQ(host.fx->product("P001").quantity, 60);
    // Accepting the proposed figures brings the last 7 of P001, 53 + 7 = 60, and all 4 of P002, 5
    // + 4 = 9. With nothing left to receive, the order is finished and the status bar offers only
    // the way back.
    EXPECT_EQ(host.fx->product("P002").quantity, 9);
    EXPECT_EQ(detail->frame()->subtitle(), QStringLiteral("FOURNISSEUR DEMO | TERMINÉE"));
    EXPECT_EQ(statusLines(detail->frame()), QStringList({ "ECHAP: Retour" }));

    // Nothing left: F4 and F8 do nothing.
    const QString before = databaseSnapshot();
    // Emptied so that the count of 0 below covers just these two keys; the receipts have already
    // left messages here.
    host.spy.clear();
    host.press(Qt::Key_F4);
    host.press(Qt::Key_F8);
    EXPECT_EQ(host.top(), detail);
    EXPECT_EQ(host.spy.count(), 0);
    EXPECT_EQ(databaseSnapshot(), before);

    host.press(Qt::Key_Escape);
    ASSERT_EQ(host.top(), list);
    EXPECT_EQ(list->table()->rows().value(0).value(5), QStringLiteral("TERMINÉE"));
    // One event for the creation and one for each receipt, although the second receipt covered two
    // products.
    EXPECT_EQ(OrderService::instance().detail(OrderKind::Purchase, orderId)->events.size(), 3);
}

TEST(PurchaseOrdersScreen, F8CancelsForAnAdministratorOnlyWithAReason)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    OrderService::instance().createPurchaseOrder(host.fx->supplierId, host.fx->productIds.value("P001"), 5, 2.5);
    auto* list = host.open(new PurchaseOrdersScreen);

    // An agent is refused before any question.
    const QString before = databaseSnapshot();
    // The key is pressed on the list itself, where the selected order is the target. The refusal
    // comes before the cancel screen opens, so the list stays on top.
    host.press(Qt::Key_F8);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Seul un administrateur peut annuler une commande."));
    EXPECT_EQ(host.top(), list);
    EXPECT_EQ(databaseSnapshot(), before);

    // The user changes while the list stays open. The detail is opened after that, and the
    // cancellation is recorded under the new user's name.
    signInAs(QStringLiteral("admin"));
    host.press(Qt::Key_F3);
    auto* detail = host.topAs<OrderDetailScreen>();
    ASSERT_NE(detail, nullptr);
    host.press(Qt::Key_F8);
    auto* cancel = host.topAs<OrderCancelScreen>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->frame()->title(), QStringLiteral("ANNULER LA COMMANDE PO-202603-0001"));
    host.press(Qt::Key_F10); // no reason yet
    // An empty reason keeps the cancel screen open, so the next keys typed still go to its field.
    EXPECT_EQ(host.top(), cancel);
    host.type(QStringLiteral("erreur de saisie"));
    host.press(Qt::Key_Return);
    host.press(Qt::Key_Return); // a second Enter writes nothing more
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Commande annulée."));
    ASSERT_EQ(host.top(), detail);
    EXPECT_TRUE(detail->frame()->subtitle().endsWith(QStringLiteral("| ANNULÉE")));
    // Row 0 of the history is the creation and row 1 the cancellation, which carries the reason as
    // typed.
    EXPECT_EQ(detail->historyTable()->rows().value(1).value(1), QStringLiteral("Annulée : erreur de saisie"));
    EXPECT_EQ(detail->historyTable()->rows().value(1).value(2), QStringLiteral("ADMIN PRINCIPAL"));
    EXPECT_EQ(statusLines(detail->frame()), QStringList({ "ECHAP: Retour" }));

    host.press(Qt::Key_Escape);
    ASSERT_EQ(host.top(), list);
    EXPECT_EQ(list->table()->rows().value(0).value(5), QStringLiteral("ANNULÉE"));
    // A cancelled order no longer counts among the open purchase orders.
    EXPECT_EQ(host.fx->db.getEnterpriseKpis().value("open_po").toLongLong(), 0);
    // Cancelled once: F8 again only says so.
    host.press(Qt::Key_F8);
    // The same administrator gets a notice here, not an error, and no cancel screen opens for an
    // order already cancelled.
    EXPECT_EQ(host.spy.last().kind, Kind::Info);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Commande déjà annulée."));
    EXPECT_EQ(host.top(), list);
}

// Ordering more than the stock is allowed, and only the shipment is blocked. Nothing checked here
// depends on the date, so the test runs without a fixed clock.
TEST(SalesOrdersScreen, AnOrderAboveTheStockIsKeptWithAWarningAndItsShipmentNamesWhatIsMissing)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    const qint64 client = addCustomer(*host.fx, QStringLiteral("CLI-0001"), QStringLiteral("ATELIER DUPONT"));
    auto* list = host.open(new SalesOrdersScreen);
    host.press(Qt::Key_F2);
    auto* form = host.topAs<OrderFormScreen>();
    ASSERT_NE(form, nullptr);
    // Lists the only customer, the one just added, with the id that the form expects.
    EXPECT_EQ(form->frame()->subtitle(), QStringLiteral("Clients: %1:ATELIER DUPONT").arg(client));
    host.retypeField(form->form(), kCode, QStringLiteral("zz"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Produit introuvable: zz"));

    // The sale price is proposed.
    host.retypeField(form->form(), kCode, QStringLiteral("P002"));
    EXPECT_EQ(form->form()->value(kPrice), QStringLiteral("1,20"));
    host.retypeField(form->form(), kQuantity, QStringLiteral("6")); // 5 in stock
    host.press(Qt::Key_F10);
    // The order is saved in spite of the shortage, so the message is a notice and the form closes.
    // The 5 is the quantity in stock, below the 6 ordered.
    EXPECT_EQ(host.spy.last().kind, Kind::Info);
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Commande de vente créée.\nStock disponible : 5 — commande enregistrée en attente."));
    ASSERT_EQ(host.top(), list);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("1 commande(s)"));

    host.press(Qt::Key_Return);
    ASSERT_NE(host.topAs<OrderDetailScreen>(), nullptr);
    // The same detail screen serves both kinds of order; for a sale this column counts what was
    // delivered, not what was received.
    EXPECT_EQ(host.topAs<OrderDetailScreen>()->linesTable()->columns().value(3), QStringLiteral("LIVRÉ"));
    host.press(Qt::Key_F4);
    ASSERT_NE(host.topAs<OrderReceiptScreen>(), nullptr);
    // Taken after the order was saved, so it covers the shipment alone. That shipment proposes the
    // 6 ordered, finds 5 and is refused for the 1 missing, without shipping the 5.
    const QString before = databaseSnapshot();
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Stock insuffisant pour P002 STYLO : il manque 1."));
    EXPECT_EQ(databaseSnapshot(), before);
    // The shipment screen stays open after the refusal, so the quantities can still be changed.
    EXPECT_NE(host.topAs<OrderReceiptScreen>(), nullptr);
}

TEST(SalesOrdersScreen, NeedsACustomerAndAProductAndRefusesAnUnknownCustomer)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* list = host.open(new SalesOrdersScreen);
    host.press(Qt::Key_F2);
    // The seeded database has products but no customer, which is enough to keep the form from
    // opening.
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Impossible"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Créez au moins un client et un produit."));
    EXPECT_EQ(host.top(), list);

    // An id that names no customer is refused; F5 lists the customers.
    const qint64 dupont = addCustomer(*host.fx, QStringLiteral("CLI-0001"), QStringLiteral("ATELIER DUPONT"));
    // The same list screen now opens the form, so the need for a customer is checked again at each
    // F2.
    host.press(Qt::Key_F2);
    auto* form = host.topAs<OrderFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->form()->fieldNote(QStringLiteral("ID CLIENT")), QStringLiteral("ATELIER DUPONT"));
    host.retypeField(form->form(), QStringLiteral("ID CLIENT"), QStringLiteral("999"));
    // The note beside the field follows the typing and already warns before F10 is pressed.
    EXPECT_EQ(form->form()->fieldNote(QStringLiteral("ID CLIENT")), QStringLiteral("introuvable"));
    const QString before = databaseSnapshot();
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Client introuvable: 999"));
    EXPECT_EQ(databaseSnapshot(), before);
    // Queued before F5, as the customer list takes the key while press is still running. Return
    // picks the only customer, and its id replaces the 999.
    host.pressLater({ Qt::Key_Return });
    host.press(Qt::Key_F5);
    EXPECT_EQ(form->form()->value(QStringLiteral("ID CLIENT")), QString::number(dupont));
    // The rest of the form was never touched, so the order is saved with the product, quantity and
    // price it proposed.
    host.press(Qt::Key_F10);
    ASSERT_EQ(host.top(), list);
    EXPECT_EQ(list->table()->rows().value(0).value(1), QStringLiteral("ATELIER DUPONT"));

    // Escape from the form reloads the list too.
    host.press(Qt::Key_F2);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), list);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("1 commande(s)"));
}

} // namespace
