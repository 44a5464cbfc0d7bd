/*
 * Drives the supplier list and its form with key presses, then checks the stored suppliers, the
 * list's subtitle and the dialogs the spy caught. Keys act on whatever has the focus, so the order
 * of presses matters: F2 opens an empty form, Return on a row opens it filled in, F10 saves and F3
 * deletes. The base a plain ScreenHost starts from already holds one supplier, so the totals
 * expected are one higher than what a test adds.
 */
#include <gtest/gtest.h>

#include "support/screen_host.h"
#include "screens/suppliers/supplier_form_screen.h"
#include "screens/suppliers/suppliers_screen.h"

namespace {

using Kind = DosDialog::Kind;

// Writes straight to the database, bypassing the form. Empty arguments leave their optional unset,
// so the supplier looks like one the form saved with those fields blank. The phone can't be given
// and stays absent. Returns the new supplier's id.
qint64 addSupplier(DbFixture& fx, const QString& name, const QString& contact = QString(),
    const QString& email = QString(), const QString& address = QString())
{
    Supplier s;
    s.name = name;
    if (!contact.isEmpty())
        s.contact = contact;
    if (!email.isEmpty())
        s.email = email;
    if (!address.isEmpty())
        s.address = address;
    return fx.db.insertSupplier(s);
}

TEST(SuppliersScreen, CreatesTrimmedWithEmptyFieldsAbsentAndNamesKeptExactly)
{
    ScreenHost host;
    auto* list = host.open(new SuppliersScreen);

    host.press(Qt::Key_F2);
    auto* form = host.topAs<SupplierFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->title(), QStringLiteral("NOUVEAU FOURNISSEUR"));
    // The outer blanks must go, while the quotes, the ampersand and the SQL text inside have to be
    // stored literally, as data.
    host.type(QStringLiteral("  O'Hara \"&\" Fils; DELETE FROM suppliers;--  "));
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("   ")); // contact: blanks only
    host.press(Qt::Key_Return);
    host.type(QStringLiteral(" 01 23 45 67 89 "));
    host.press(Qt::Key_F10);

    EXPECT_TRUE(host.spy.empty());
    // A successful save gives one beep and no dialog, then goes back to the list.
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(host.top(), list);
    const QList<Supplier> all = host.fx->db.getSuppliers();
    ASSERT_EQ(all.size(), 2);
    // Picks the new supplier by its prefix, so the check doesn't depend on how it sorts against
    // the one already there.
    const Supplier& s = all.first().name.startsWith(QStringLiteral("O'")) ? all.first() : all.last();
    EXPECT_EQ(s.name, QStringLiteral("O'Hara \"&\" Fils; DELETE FROM suppliers;--"));
    EXPECT_EQ(s.contact, std::nullopt);
    EXPECT_EQ(s.phone, std::optional<QString>(QStringLiteral("01 23 45 67 89")));
    EXPECT_EQ(s.email, std::nullopt);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("2/2 fournisseur(s)"));
}

TEST(SuppliersScreen, EditingAndEmptyingTheContactRemovesIt)
{
    ScreenHost host;
    const qint64 id
        = addSupplier(*host.fx, QStringLiteral("ACME"), QStringLiteral("Jean"), QStringLiteral("a@acme.fr"));
    const Supplier before = host.fx->db.getSuppliers().first();
    host.open(new SuppliersScreen);
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Return); // ACME, first by name

    auto* form = host.topAs<SupplierFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->title(), QStringLiteral("MODIFIER FOURNISSEUR"));
    EXPECT_EQ(form->form()->value(QStringLiteral("CONTACT")), QStringLiteral("Jean"));
    EXPECT_EQ(form->form()->value(QStringLiteral("TELEPHONE")), QString());
    // Moves from the name, where the form starts, to the contact. Retyping it with an empty string
    // must remove the stored value, not save an empty one.
    host.press(Qt::Key_Down);
    host.retype(QString());
    host.press(Qt::Key_F10);

    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(host.beeps, 1);
    const Supplier after = host.fx->db.getSuppliers().first();
    EXPECT_EQ(after.id, std::optional<qint64>(id));
    EXPECT_EQ(after.contact, std::nullopt);
    // Fields the user didn't touch must come through the update unchanged, the creation date
    // included.
    EXPECT_EQ(after.email, std::optional<QString>(QStringLiteral("a@acme.fr")));
    EXPECT_EQ(after.createdAt, before.createdAt);
}

TEST(SuppliersScreen, SearchAndDelete)
{
    ScreenHost host;
    addSupplier(*host.fx, QStringLiteral("ACME"), QString(), QString(), QStringLiteral("12 rue de Lyon"));
    addSupplier(*host.fx, QStringLiteral("BETA"), QStringLiteral("Lyonnel"));
    // Deleting needs an administrator; an agent would get an error in place of the confirmation.
    signInAs("admin");
    auto* list = host.open(new SuppliersScreen);

    host.type(QStringLiteral("LYON")); // ACME by address, BETA by contact
    // The search ignores case and looks beyond the name. Two of the three suppliers match, the one
    // already in the base being left out.
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("2/3 fournisseur(s)"));
    host.press(Qt::Key_Down);
    host.press(Qt::Key_End); // BETA, the last shown row

    host.press(Qt::Key_F3);
    ASSERT_EQ(host.spy.count(Kind::Confirm), 1);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Supprimer"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Supprimer le fournisseur \"BETA\" ?"));
    // The spy has accepted the confirmation by now: three suppliers less BETA leaves two.
    EXPECT_EQ(host.fx->db.getSuppliers().size(), 2);
    // The search survives the reload and the selection stays in the shorter list.
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("1/2 fournisseur(s)"));
    ASSERT_NE(list->selectedSupplier(), nullptr);
    EXPECT_EQ(list->selectedSupplier()->name, QStringLiteral("ACME"));

    list->table()->searchBar()->focusSearch();
    host.type(QStringLiteral("zzz"));
    EXPECT_TRUE(ScreenHost::rows(list->table()).isEmpty());
    EXPECT_TRUE(list->frame()->subtitle().startsWith(QStringLiteral("0/")));
    host.spy.clear();
    // With no row shown there is nothing to act on, so F3 must not ask for a confirmation and
    // Return must not open a form.
    host.press(Qt::Key_F3);
    host.press(Qt::Key_Return);
    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(host.top(), list);
}

TEST(SuppliersScreen, ASupplierInUseOrAnAgentIsRefused)
{
    ScreenHost host;
    auto* list = host.open(new SuppliersScreen);
    host.press(Qt::Key_Down); // FOURNISSEUR DEMO, named by the 3 products
    ASSERT_NE(list->selectedSupplier(), nullptr);
    signInAs("admin"); // both accounts get their password before the snapshot
    signInAs("agent");
    const QString before = databaseSnapshot();
    struct Case {
        const char* who;
        QString message;
    };
    // The supplier is in use in both cases, yet the agent is told about the missing right: the
    // role is checked before the use. The list stays open while the account changes, so the right
    // has to be judged when F3 is pressed.
    for (const Case& c : { Case { "agent", QStringLiteral("Réservé aux administrateurs.") },
             Case { "admin", QStringLiteral("Fournisseur utilisé par 3 produit(s).") } }) {
        signInAs(c.who);
        host.spy.clear();
        host.press(Qt::Key_F3);
        ASSERT_EQ(host.spy.count(Kind::Error), 1) << c.who;
        EXPECT_EQ(host.spy.last().message, c.message);
    }
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST(SuppliersScreen, RequiredNameIsReportedByTheForm)
{
    ScreenHost host;
    host.open(new SuppliersScreen);
    host.press(Qt::Key_F2);
    auto* form = host.topAs<SupplierFormScreen>();
    ASSERT_NE(form, nullptr);
    // Blanks alone count as a missing name: the form stays open, no dialog appears and nothing is
    // stored.
    host.type(QStringLiteral("   "));
    host.press(Qt::Key_F10);

    EXPECT_EQ(host.top(), form);
    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(host.fx->db.getSuppliers().size(), 1);
    host.press(Qt::Key_Escape);
    EXPECT_NE(host.top(), form);
}

} // namespace
