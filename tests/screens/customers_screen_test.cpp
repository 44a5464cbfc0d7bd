/*
 * Takes customers through creation, editing, search and deletion with simulated keys, and checks
 * the result in the database as well as on screen. The tests insert their starting rows straight
 * into the host's database before opening the list, then reach the form from it with F2 or Return.
 * Saving returns to the same list screen, whose subtitle shows the matching and total counts.
 * Codes run in sequence, so the rows inserted beforehand decide which code the form offers.
 */
#include <gtest/gtest.h>

#include "support/screen_host.h"
#include "components/dos_label.h"
#include "screens/customers/customer_form_screen.h"
#include "screens/customers/customers_screen.h"

namespace {

using Kind = DosDialog::Kind;

// Bypasses the form and returns the new row's id. An empty city or address stays unset instead of
// becoming an empty text, and the credit limit of 500 differs from the 0 that the form gives a new
// customer.
qint64 addCustomer(DbFixture& fx, const QString& code, const QString& name, const QString& city = QString(),
    const QString& address = QString())
{
    Customer c;
    c.code = code;
    c.name = name;
    if (!city.isEmpty())
        c.city = city;
    if (!address.isEmpty())
        c.address = address;
    c.creditLimit = 500;
    return fx.db.insertCustomer(c);
}

TEST(CustomersScreen, NewCustomerGetsTheNextCodeAndASuccessDialog)
{
    ScreenHost host;
    // The numbers are padded to four digits, CLI-0001 to CLI-0007, so the next free code is
    // CLI-0008.
    for (int i = 1; i <= 7; ++i)
        addCustomer(
            *host.fx, QStringLiteral("CLI-%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("CLIENT %1").arg(i));
    auto* list = host.open(new CustomersScreen);

    host.press(Qt::Key_F2);
    auto* form = host.topAs<CustomerFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->title(), QStringLiteral("NOUVEAU CLIENT"));
    EXPECT_EQ(form->frame()->subtitle(), QStringLiteral("Code automatique attribué: CLI-0008"));
    EXPECT_EQ(form->codeLine()->text(), QStringLiteral("CODE CLIENT: CLI-0008 (généré automatiquement)"));

    // The form opens with the name field focused, so the text goes there without a key to reach
    // it.
    host.type(QStringLiteral("Boulangerie Martin"));
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Down); // VILLE
    host.type(QStringLiteral("Lyon"));
    host.press(Qt::Key_F10);

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Client créé"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Client enregistré sous le code CLI-0008."));
    EXPECT_EQ(host.top(), list);
    const QList<Customer> all = host.fx->db.getCustomers();
    auto it
        = std::find_if(all.begin(), all.end(), [](const Customer& c) { return c.code == QStringLiteral("CLI-0008"); });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->name, QStringLiteral("Boulangerie Martin"));
    EXPECT_EQ(it->city, std::optional<QString>(QStringLiteral("Lyon")));
    // A field left blank is stored as no value, not as an empty text.
    EXPECT_EQ(it->contact, std::nullopt);
    EXPECT_DOUBLE_EQ(it->creditLimit, 0.0);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("8/8 client(s) — recherche instantanée"));
}

TEST(CustomersScreen, CodeIsComputedAgainWhenSaving)
{
    ScreenHost host;
    addCustomer(*host.fx, QStringLiteral("CLI-0001"), QStringLiteral("PREMIER"));
    host.open(new CustomersScreen);
    host.press(Qt::Key_F2);
    auto* form = host.topAs<CustomerFormScreen>();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->code(), QStringLiteral("CLI-0002"));
    // Takes the code that the open form already shows, as a second workstation could. Saving must
    // look for the next code again and arrive at CLI-0003; keeping the displayed one would give
    // two customers the same code.
    addCustomer(*host.fx, QStringLiteral("CLI-0002"), QStringLiteral("ARRIVÉ ENTRE-TEMPS"));

    host.type(QStringLiteral("SECOND"));
    host.press(Qt::Key_F10);

    ASSERT_EQ(host.spy.count(Kind::Success), 1);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Client enregistré sous le code CLI-0003."));
    EXPECT_EQ(host.fx->db.getCustomers().size(), 3);
}

TEST(CustomersScreen, EditingKeepsCodeAndCreditAndOnlyBeeps)
{
    ScreenHost host;
    const qint64 id
        = addCustomer(*host.fx, QStringLiteral("CLI-0042"), QStringLiteral("ALPHA"), QStringLiteral("Paris"));
    auto* list = host.open(new CustomersScreen);
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Return);

    auto* form = host.topAs<CustomerFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->title(), QStringLiteral("MODIFIER CLIENT"));
    EXPECT_EQ(form->frame()->subtitle(), QStringLiteral("Code client: CLI-0042"));
    EXPECT_EQ(form->codeLine()->text(), QStringLiteral("CODE CLIENT: CLI-0042"));
    EXPECT_EQ(form->form()->value(QStringLiteral("VILLE")), QStringLiteral("Paris"));
    // Emptying a field that had a value must remove it from the record, which the check on the
    // city confirms below.
    form->form()->setValue(QStringLiteral("VILLE"), QString());
    form->form()->setValue(QStringLiteral("NOM"), QStringLiteral("ALPHA SARL"));
    host.press(Qt::Key_F10);

    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(host.top(), list);
    const Customer c = host.fx->db.getCustomers().first();
    EXPECT_EQ(c.id, std::optional<qint64>(id));
    EXPECT_EQ(c.code, QStringLiteral("CLI-0042"));
    EXPECT_EQ(c.name, QStringLiteral("ALPHA SARL"));
    EXPECT_EQ(c.city, std::nullopt);
    // The 500 from addCustomer must survive the edit; a save that rebuilt the customer from
    // nothing would bring it back to 0.
    EXPECT_DOUBLE_EQ(c.creditLimit, 500.0);
}

TEST(CustomersScreen, SearchesCityOrAddressInAnyCaseAndDeletesAfterConfirmation)
{
    ScreenHost host;
    // ALPHA can match by its city in capitals, BETA only by its address in mixed case, and GAMMA
    // not at all.
    addCustomer(*host.fx, QStringLiteral("CLI-0001"), QStringLiteral("ALPHA"), QStringLiteral("SAINT-ÉTIENNE"));
    addCustomer(*host.fx, QStringLiteral("CLI-0002"), QStringLiteral("BETA"), QString(),
        QStringLiteral("3 rue de Saint-Étienne"));
    addCustomer(*host.fx, QStringLiteral("CLI-0003"), QStringLiteral("GAMMA"), QStringLiteral("Lyon"));
    signInAs("admin");
    auto* list = host.open(new CustomersScreen);

    // The small é must also find É, so ignoring case has to work beyond the plain ASCII letters.
    host.type(QStringLiteral("saint-é"));
    QStringList names;
    for (const QStringList& row : ScreenHost::rows(list->table()))
        names << row.value(1);
    EXPECT_EQ(names, QStringList({ QStringLiteral("ALPHA"), QStringLiteral("BETA") }));
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("2/3 client(s) — recherche instantanée"));

    // No row is chosen first: F3 acts on ALPHA, the first of the filtered rows, and the question
    // is accepted as no answer is queued.
    host.press(Qt::Key_F3);
    ASSERT_EQ(host.spy.count(Kind::Confirm), 1);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Supprimer le client ALPHA (CLI-0001) ?"));
    EXPECT_EQ(host.fx->db.getCustomers().size(), 2);
    // The search stays in force after the deletion: BETA is the one match among the two customers
    // left.
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("1/2 client(s) — recherche instantanée"));
}

} // namespace
