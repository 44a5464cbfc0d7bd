/*
 * Tests the search from the bottom up. dosMatchesQuery decides for one record, DosSearchIndex has
 * to give the same answers for a whole list, DosSearchBar reports the text as it changes, and
 * DosSearchableTable joins a bar to a table. Filtering renumbers the rows, so sourceIndex and
 * currentSource lead from a shown row back to its record.
 */
#include <gtest/gtest.h>

#include "components/dos_search_bar.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

struct MatchCase {
    const char* query;
    QStringList fields;
    bool matches;
};

TEST(DosMatchesQuery, FollowsTheOneSearchRule)
{
    const MatchCase cases[] = {
        { "", { "Vis" }, true },
        { "   ", { "Vis" }, true },
        { "  vis  ", { "Vis inox" }, true }, // trimmed, any case
        { "INOX", { "vis inox" }, true },
        { "nox 4", { "Vis inox 4x40" }, true }, // anywhere inside
        { "ecrou", { "Écrou M8" }, false }, // no accent folding
        { "écrou", { "ÉCROU M8" }, true }, // upper-case accented letter matches
        { "vis 4x40", { "Vis  4x40" }, false }, // same blanks, same order
        { "4x40 vis", { "Vis 4x40" }, false },
        { "m8", { "Écrou", "", "M8" }, true }, // any field
        { "x", {}, false },
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(dosMatchesQuery(c.query, c.fields), c.matches) << c.query;

    // A missing field is skipped: it neither matches nor stops the fields after it from matching.
    EXPECT_TRUE(dosMatchesQuery("m8", QList<std::optional<QString>> { std::nullopt, QString("M8") }));
    EXPECT_FALSE(dosMatchesQuery("m8", QList<std::optional<QString>> { std::nullopt }));
}

TEST(DosSearchIndex, AgreesWithTheRuleWhileNarrowingAndWidening)
{
    const QList<QStringList> records {
        { "P1", "Vis inox", "A-1" },
        { "P2", "Écrou M8", "B-2" },
        { "P3", "Vis acier", "A-2" },
        { "P4", "Rondelle", "" },
    };
    DosSearchIndex index(records);
    // The order matters, because one index answers all the queries in turn. "v" to "vis a"
    // narrows, "vis" and "" widen again, and "2" does not extend the "a-2" before it. A result
    // wrongly carried over from the previous query would show up here.
    for (const char* q : { "v", "vi", "vis", "vis a", "vis", "", "a-", "a-2", "2", "s i", "P", " é " }) {
        QList<int> expected;
        for (int i = 0; i < records.size(); ++i) {
            // The expected rows come from the rule itself, so this checks agreement and not the
            // rule.
            if (dosMatchesQuery(q, records[i]))
                expected << i;
        }
        EXPECT_EQ(index.filter(q), expected) << q;
    }
    // Fields never run together: "inox" + "A-1" does not make "xa".
    EXPECT_TRUE(index.filter("xa").isEmpty());
}

TEST(DosSearchBar, ClearShowsOnlyWithTextAndEmptiesTheFilter)
{
    QStringList changes;
    auto* bar = new DosSearchBar;
    bar->setOnChanged([&](const QString& t) { changes << t; });
    Window window(bar);
    bar->focusSearch();
    EXPECT_FALSE(bar->clearButtonShown());
    type("ab");
    EXPECT_TRUE(bar->clearButtonShown());
    EXPECT_EQ(changes, (QStringList { "a", "ab" }));
    bar->clearQuery();
    EXPECT_EQ(bar->query(), "");
    EXPECT_FALSE(bar->clearButtonShown());
    EXPECT_EQ(changes.last(), "");
    // Set by the owner: no report.
    bar->setQuery("x");
    // The three reports are "a", "ab" and the empty text from clearQuery(). setQuery() adds none.
    EXPECT_EQ(changes.size(), 3);
}

struct SearchFixture {
    QStringList changes;
    QList<int> activated;
    DosSearchableTable* search;
    std::unique_ptr<Window> window;

    explicit SearchFixture(int count)
    {
        search = new DosSearchableTable({ "CODE", "NOM" });
        QList<QStringList> rows;
        // Odd records are "Vis" and even ones "Écrou".
        for (int i = 0; i < count; ++i)
            rows << QStringList { QStringLiteral("P%1").arg(i), i % 2 ? "Vis" : "Écrou" };
        search->setRecords(rows);
        search->setOnChanged([this](const QString& t) { changes << t; });
        // The row is translated while the filter is still in place, since the same row number
        // means another record under another filter.
        search->setOnActivate([this](int row) { activated << search->sourceIndex(row); });
        window = std::make_unique<Window>(search);
        settle();
    }
};

TEST(DosSearchableTable, StartsOnTheSearchLineAndMovesDownAndBackUp)
{
    SearchFixture f(5);
    EXPECT_TRUE(f.search->searchBar()->isFocused());
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), f.search->table());
    // Entering the table left row 0 selected. This goes to row 1 and the next Up back to row 0,
    // still in the table; only an Up from the first row returns to the search line.
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), f.search->table());
    press(Qt::Key_Up);
    EXPECT_TRUE(f.search->searchBar()->isFocused());
}

TEST(DosSearchableTable, TypingFiltersAndRowsMapBackToTheirRecords)
{
    SearchFixture f(6);
    type("vis");
    EXPECT_EQ(f.changes.last(), "vis");
    EXPECT_EQ(f.search->table()->rowCount(), 3);
    // "vis" keeps records 1, 3 and 5. The first Down enters the table at row 0 and the second
    // reaches row 1, which is record 3.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(f.activated, QList<int> { 3 });
    EXPECT_EQ(f.search->currentSource(), 3);
}

TEST(DosSearchableTable, FilteringKeepsTheSelectionInRangeOrTakesTheLastRow)
{
    SearchFixture f(10);
    DosTable* table = f.search->table();
    table->selectRow(1);
    f.search->focusSearch();
    // All ten codes, P0 to P9, contain "p", so no row goes away and the selection stays at 1.
    type("p");
    EXPECT_EQ(table->selectedIndex(), 1); // still in range
    table->selectRow(9);
    // Returning to the search line keeps its text, so the "1" typed next makes "p1". That leaves
    // one row, and the selection falls from 9 to the last row there is, 0.
    f.search->focusSearch();
    type("1"); // "p1" alone
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->selectedIndex(), 0);
    type("x");
    EXPECT_EQ(table->rowCount(), 0);
    // "p1x" matches nothing, and -1 stands for no current record.
    EXPECT_EQ(f.search->currentSource(), -1);
    // Down from the search line does not enter an empty table.
    press(Qt::Key_Down);
    EXPECT_TRUE(f.search->searchBar()->isFocused());
    f.search->searchBar()->clearQuery();
    EXPECT_EQ(table->rowCount(), 10);
}

} // namespace
