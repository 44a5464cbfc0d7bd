#include <gtest/gtest.h>

#include "models/customer.h"
#include "screens/orders/order_form_screen.h"
#include "screens/orders/purchase_orders_screen.h"
#include "screens/orders/sales_orders_screen.h"
#include "stock_test_host.h"

namespace {

using Kind = DosDialog::Kind;
using Answer = DosDialog::Answer;

const QString kCode = QStringLiteral("CODE PRODUIT");
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kPrice = QStringLiteral("PRIX UNITAIRE");

qint64 addCustomer(DbFixture& fx, const QString& code, const QString& name)
{
    Customer c;
    c.code = code;
    c.name = name;
    return fx.db.insertCustomer(c);
}

TEST(PurchaseOrdersScreen, CreatesAnOrderFromALowerCaseCodeThenReceivesItOnce)
{
    StockHost host;
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    auto* list = host.open(new PurchaseOrdersScreen);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("0 commande(s)"));

    host.press(Qt::Key_F2);
    auto* form = host.topAs<OrderFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->title(), QStringLiteral("NOUVELLE COMMANDE ACHAT"));
    EXPECT_EQ(form->frame()->subtitle(), QStringLiteral("Fournisseurs: %1:FOURNISSEUR DEMO").arg(host.fx.supplierId));
    EXPECT_EQ(form->form()->value(QStringLiteral("ID FOURNISSEUR")), QString::number(host.fx.supplierId));
    EXPECT_EQ(form->form()->value(kCode), QStringLiteral("P001"));
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("p002"));
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("4"));
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("12.50"));
    host.press(Qt::Key_Return);
    host.press(Qt::Key_Return); // Enter on NOTES creates

    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("OK"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Commande d'achat créée."));
    ASSERT_EQ(host.top(), list);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("1 commande(s)"));
    const PurchaseOrder order = host.fx.db.getPurchaseOrders().value(0);
    EXPECT_EQ(list->table()->rows().value(0),
        QStringList({ "PO-202603-0001", "FOURNISSEUR DEMO", "CONFIRMÉE", "AGENT UN", "2026-03-10" }));
    const PurchaseOrderLine line = host.fx.db.getPurchaseOrderLines(order.id.value()).value(0);
    EXPECT_EQ(line.productId, host.fx.productIds.value(QStringLiteral("P002")));
    EXPECT_EQ(line.quantityOrdered, 4);
    EXPECT_DOUBLE_EQ(line.unitPrice, 12.5);

    host.spy.clear();
    host.press(Qt::Key_Return);
    ASSERT_EQ(host.spy.count(), 2);
    EXPECT_EQ(host.spy.records()[0].kind, Kind::Confirm);
    EXPECT_EQ(host.spy.records()[0].title, QStringLiteral("Réception"));
    EXPECT_EQ(host.spy.records()[0].message, QStringLiteral("Réceptionner PO-202603-0001 et entrer le stock ?"));
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Réception"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Stock mis à jour."));
    EXPECT_EQ(host.fx.product(QStringLiteral("P002")).quantity, 9);
    EXPECT_EQ(list->table()->rows().value(0).value(2), QStringLiteral("TERMINÉE"));

    // Already received: information only, nothing asked, nothing written.
    host.spy.clear();
    const QString before = databaseSnapshot();
    host.press(Qt::Key_Return);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Info);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Info"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Commande déjà réceptionnée."));
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST(PurchaseOrdersScreen, TheFormReportsWhatItCannotUseAndReadsFrenchPrices)
{
    StockHost host;
    host.open(new PurchaseOrdersScreen);
    host.press(Qt::Key_F2);
    auto* form = host.topAs<OrderFormScreen>();
    ASSERT_NE(form, nullptr);
    const QString before = databaseSnapshot();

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
        host.retypeField(form->form(), r.field, previous);
    }
    EXPECT_EQ(databaseSnapshot(), before);

    // A decimal comma reads the French way.
    host.retypeField(form->form(), kPrice, QStringLiteral("12,50"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    const PurchaseOrder order = host.fx.db.getPurchaseOrders().value(0);
    EXPECT_DOUBLE_EQ(host.fx.db.getPurchaseOrderLines(order.id.value()).value(0).unitPrice, 12.5);
}

TEST(SalesOrdersScreen, ShippingAboveTheStockFailsAndANoLeavesEverythingAlone)
{
    StockHost host;
    const qint64 client = addCustomer(host.fx, QStringLiteral("CLI-0001"), QStringLiteral("ATELIER DUPONT"));
    auto* list = host.open(new SalesOrdersScreen);
    host.press(Qt::Key_F2);
    auto* form = host.topAs<OrderFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->subtitle(), QStringLiteral("Clients: %1:ATELIER DUPONT").arg(client));
    host.retypeField(form->form(), kCode, QStringLiteral("zz"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Produit introuvable: zz"));

    host.retypeField(form->form(), kCode, QStringLiteral("P002"));
    host.retypeField(form->form(), kQuantity, QStringLiteral("6")); // 5 in stock
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Commande de vente créée."));
    ASSERT_EQ(host.top(), list);

    const QString before = databaseSnapshot();
    host.spy.clear();
    host.spy.answerNext(Answer::No);
    host.press(Qt::Key_Return);
    EXPECT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Livraison"));
    EXPECT_TRUE(host.spy.last().message.startsWith(QStringLiteral("Livrer SO-")));
    EXPECT_TRUE(host.spy.last().message.endsWith(QStringLiteral(" et sortir le stock ?")));
    EXPECT_EQ(databaseSnapshot(), before);

    host.press(Qt::Key_Return);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Stock insuffisant (5 disponible)"));
    EXPECT_EQ(databaseSnapshot(), before);
    EXPECT_EQ(list->table()->rows().value(0).value(2), QStringLiteral("CONFIRMÉE"));
}

TEST(SalesOrdersScreen, NeedsACustomerAndAProductAndRefusesAnUnknownCustomer)
{
    StockHost host;
    auto* list = host.open(new SalesOrdersScreen);
    host.press(Qt::Key_F2);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Impossible"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Créez au moins un client et un produit."));
    EXPECT_EQ(host.top(), list);

    // An id that names no customer is refused; F5 lists the customers.
    const qint64 dupont = addCustomer(host.fx, QStringLiteral("CLI-0001"), QStringLiteral("ATELIER DUPONT"));
    host.press(Qt::Key_F2);
    auto* form = host.topAs<OrderFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->form()->fieldNote(QStringLiteral("ID CLIENT")), QStringLiteral("ATELIER DUPONT"));
    host.retypeField(form->form(), QStringLiteral("ID CLIENT"), QStringLiteral("999"));
    EXPECT_EQ(form->form()->fieldNote(QStringLiteral("ID CLIENT")), QStringLiteral("introuvable"));
    const QString before = databaseSnapshot();
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Client introuvable: 999"));
    EXPECT_EQ(databaseSnapshot(), before);
    host.pressLater({ Qt::Key_Return });
    host.press(Qt::Key_F5);
    EXPECT_EQ(form->form()->value(QStringLiteral("ID CLIENT")), QString::number(dupont));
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
