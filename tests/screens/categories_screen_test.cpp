/*
 * Exercises the category list and its add form by keyboard, on a base that already holds one
 * category, GENERAL, used by three products. Extra categories come from addCategory or from the F2
 * form, and the results are read from the rows, the "shown/total" subtitle and the database.
 * Refusals are read from host.spy, together with a check that nothing was stored or deleted.
 * Deleting depends on who is signed in, so those tests sign in before opening the list.
 */
#include <gtest/gtest.h>

#include "support/screen_host.h"
#include "screens/categories/categories_screen.h"
#include "screens/categories/category_add_screen.h"

namespace {

using Kind = DosDialog::Kind;

// Stores the name exactly as given, without the upper-casing the form applies, so callers pass it
// in capitals already.
qint64 addCategory(DbFixture& fx, const QString& name, const QString& description = QString())
{
    Category c;
    c.name = name;
    // An empty text leaves the description unset instead of storing an empty one.
    if (!description.isEmpty())
        c.description = description;
    return fx.db.insertCategory(c);
}

// Saves once with Enter on the last field and once with F10. A success gives a beep and no dialog;
// a refusal gives a dialog and leaves the form open.
TEST(CategoriesScreen, AddsInUpperCaseAndRefusesADuplicateKeepingTheValues)
{
    ScreenHost host;
    auto* list = host.open(new CategoriesScreen);

    host.press(Qt::Key_F2);
    auto* add = host.topAs<CategoryAddScreen>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->frame()->title(), QStringLiteral("NOUVELLE CATÉGORIE"));
    host.type(QStringLiteral("outils"));
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("Outillage à main"));
    host.press(Qt::Key_Return); // Enter on the last field saves

    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(host.top(), list);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("2/2 catégorie(s)"));
    const QStringList row = ScreenHost::rows(list->table()).value(1);
    // Skips the first cell, the id, which the database assigns.
    EXPECT_EQ(row.mid(1), QStringList({ QStringLiteral("OUTILS"), QStringLiteral("Outillage à main") }));

    host.press(Qt::Key_F2);
    add = host.topAs<CategoryAddScreen>();
    ASSERT_NE(add, nullptr);
    // Differs from the stored OUTILS only by case, and must still be refused as the same name.
    host.type(QStringLiteral("Outils"));
    host.press(Qt::Key_F10);

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Impossible d'enregistrer (nom peut-être déjà utilisé)."));
    EXPECT_EQ(host.top(), add);
    // The field keeps the text as typed: the capitals belong to what is saved, not to the form.
    EXPECT_EQ(add->form()->value(QStringLiteral("NOM")), QStringLiteral("Outils"));

    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), list);
    EXPECT_EQ(host.fx->db.getCategories().size(), 2);
}

// U+202E turns the display of what follows from right to left, so the name would read OUTILSPDF on
// screen while holding other characters. It is refused before anything is stored, with a message
// of its own rather than the one for duplicates.
TEST(CategoriesScreen, ANameWithADirectionCharacterIsRefusedWithItsReason)
{
    ScreenHost host;
    host.open(new CategoriesScreen);
    host.press(Qt::Key_F2);
    auto* add = host.topAs<CategoryAddScreen>();
    ASSERT_NE(add, nullptr);
    // Pasted, as it cannot be typed.
    add->form()->setValue(QStringLiteral("NOM"), QStringLiteral("OUTILS") + QChar(0x202E) + QStringLiteral("FDP"));
    host.press(Qt::Key_F10);

    ASSERT_EQ(host.spy.count(Kind::Error), 1);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Caractère non autorisé dans le nom."));
    EXPECT_EQ(host.top(), add);
    EXPECT_EQ(host.fx->db.getCategories().size(), 1);
}

TEST(CategoriesScreen, SearchFiltersOnIdNameAndDescription)
{
    ScreenHost host;
    addCategory(*host.fx, QStringLiteral("PAPETERIE"), QStringLiteral("Cahiers et blocs"));
    addCategory(*host.fx, QStringLiteral("HYGIENE"), QStringLiteral("Produits généraux d'entretien"));
    addCategory(*host.fx, QStringLiteral("OUTILS"));
    addCategory(*host.fx, QStringLiteral("ÉLECTRICITÉ"));
    auto* list = host.open(new CategoriesScreen);
    host.press(Qt::Key_Down);
    // Puts the selection on row 4, so the first query, which leaves a single row, has to move it.
    host.press(Qt::Key_End); // last row selected

    struct Case {
        QString query;
        QStringList names;
    };
    // Case is ignored but accents are not: "électricité" finds ÉLECTRICITÉ and "electricite" finds
    // nothing. A query of spaces counts as none and lists all five, with É sorted after the plain
    // letters.
    const QList<Case> cases = {
        // "généraux" is not found by "gen": no accent folding.
        { QStringLiteral("gen"), { QStringLiteral("GENERAL") } },
        { QStringLiteral("blocs"), { QStringLiteral("PAPETERIE") } },
        { QString::number(host.fx->categoryId), { QStringLiteral("GENERAL") } },
        { QStringLiteral("électricité"), { QStringLiteral("ÉLECTRICITÉ") } },
        { QStringLiteral("electricite"), {} },
        { QStringLiteral("   "),
            { QStringLiteral("GENERAL"), QStringLiteral("HYGIENE"), QStringLiteral("OUTILS"),
                QStringLiteral("PAPETERIE"), QStringLiteral("ÉLECTRICITÉ") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // The typed keys go to whatever holds the focus, so the search bar takes it back before
        // each query.
        list->table()->searchBar()->focusSearch();
        list->table()->searchBar()->clearQuery();
        host.type(c.query);
        QStringList names;
        for (const QStringList& row : ScreenHost::rows(list->table()))
            names << row.value(1);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("%1/5 catégorie(s)").arg(c.names.size()));
        // The selection must lie within the rows that are left. With no row the bound is still 1,
        // so an index of 0 or -1 is accepted.
        EXPECT_LT(list->table()->table()->selectedIndex(), std::max<qsizetype>(1, c.names.size()));
    }
}

// Enter and F3 ask the same question. Answering No keeps the category and the selection, so F3
// acts on OUTILS again without moving.
TEST(CategoriesScreen, DeletesWithEnterOrF3AfterConfirmation)
{
    ScreenHost host;
    addCategory(*host.fx, QStringLiteral("OUTILS"));
    signInAs("admin");
    auto* list = host.open(new CategoriesScreen);
    // The first Down goes from the search bar to the first row, GENERAL; the second reaches
    // OUTILS.
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Down); // OUTILS

    // Applies to the next question only; the F3 presses further down are confirmed without an
    // answer being set.
    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_Return);
    ASSERT_EQ(host.spy.count(Kind::Confirm), 1);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Supprimer"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Supprimer la catégorie \"OUTILS\" ?"));
    EXPECT_EQ(host.fx->db.getCategories().size(), 2);

    host.press(Qt::Key_F3);
    ASSERT_EQ(host.fx->db.getCategories().size(), 1);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("1/1 catégorie(s)"));
    EXPECT_EQ(host.spy.count(Kind::Error), 0);
    // A category its products still name stays, and the refusal counts them.
    host.press(Qt::Key_F3); // GENERAL
    EXPECT_EQ(host.fx->db.getCategories().size(), 1);
    ASSERT_EQ(host.spy.count(Kind::Error), 1);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Catégorie utilisée par 3 produit(s)."));
}

// OUTILS has no products, so the role alone can be the reason for the refusal, and it must come
// before any confirmation is asked.
TEST(CategoriesScreen, AnAgentCannotDelete)
{
    ScreenHost host;
    addCategory(*host.fx, QStringLiteral("OUTILS"));
    signInAs("agent");
    host.open(new CategoriesScreen);
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Down); // OUTILS, unused
    host.press(Qt::Key_F3);
    EXPECT_EQ(host.spy.count(Kind::Confirm), 0);
    ASSERT_EQ(host.spy.count(Kind::Error), 1);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Réservé aux administrateurs."));
    EXPECT_EQ(host.fx->db.getCategories().size(), 2);
}

// With every row filtered out there is no selection to act on, so F3 must stay silent: neither a
// question nor an error.
TEST(CategoriesScreen, NothingToDeleteAsksNothing)
{
    ScreenHost host;
    auto* list = host.open(new CategoriesScreen);
    host.type(QStringLiteral("aucune"));
    ASSERT_TRUE(ScreenHost::rows(list->table()).isEmpty());

    host.press(Qt::Key_F3);
    EXPECT_TRUE(host.spy.empty());

    // A single Escape leaves the screen even though the search bar still holds text.
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);
}

} // namespace
