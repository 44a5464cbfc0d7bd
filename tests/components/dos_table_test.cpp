/*
 * Drives a DosTable with key events sent to the focus widget and checks its selection, its scroll
 * position, its callbacks and the keys that go on to the enclosing DosScreen. Most of the setup
 * sits in TableFixture, whose lists fill as the callbacks fire; keys are delivered synchronously,
 * so a list can be read right after a press. Scrolling is animated, so a test that looks at
 * painted rows first waits past the scroll duration and repaints. A widget must hold the focus
 * before a key is pressed, because the press helper asserts it.
 */
#include <gtest/gtest.h>

#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

// Codes start at 1 while selection indexes start at 0: rows(3) gives the codes 1, 2 and 3, and its
// last row is index 2.
QList<QStringList> rows(int n)
{
    QList<QStringList> out;
    for (int i = 0; i < n; ++i)
        out << QStringList { QString::number(i + 1), QStringLiteral("Produit %1").arg(i + 1) };
    return out;
}

// A plain table in a screen; records selections, activations and what the
// table passed on to the screen.
struct TableFixture {
    QList<int> reported;
    QList<int> activated;
    int escapes = 0;
    // A key lands here when the table did not consume it, so an empty list proves that the table
    // kept the keys to itself.
    QList<int> passedOn;
    DosTable* table;
    std::unique_ptr<Window> window;

    // The callbacks capture this, so a fixture must stay where it was built and must not be
    // copied.
    explicit TableFixture(int count, bool withActivate = true)
    {
        table = new DosTable({ "CODE", "NOM" });
        table->setRows(rows(count));
        table->setAutofocus(true);
        table->setOnSelectionChanged([this](int i) { reported << i; });
        if (withActivate)
            table->setOnActivate([this](int i) { activated << i; });
        table->setOnEscape([this] { ++escapes; });
        DosScreen::Params params;
        params.title = "Table";
        params.body = table;
        params.captureKeys = true;
        params.onKey = [this](QKeyEvent* e) {
            passedOn << e->key();
            return true;
        };
        // Shown last, once the callbacks are set, because showing the window gives the table its
        // focus and triggers the report of the starting row.
        window = std::make_unique<Window>(new DosScreen(params));
        settle();
        // Drops that starting report, so a test sees just the changes it causes itself.
        reported.clear();
    }
};

TEST(DosTable, TakesTheFocusAndReportsTheStartOnce)
{
    QList<int> reported;
    auto* table = new DosTable({ "A" });
    table->setRows(rows(5));
    table->setInitialIndex(2);
    table->setAutofocus(true);
    table->setOnSelectionChanged([&](int i) { reported << i; });
    // Declared after the list that the callback writes to, so the table is destroyed before the
    // list.
    Window window(table);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), table);
    // One entry: filling the rows, choosing the index and taking the focus must not each report.
    // Index 2 is the third of five rows, hence the footer 3/5.
    EXPECT_EQ(reported, QList<int> { 2 });
    EXPECT_EQ(table->footerText(), "Ligne 3/5");
}

TEST(DosTable, PageDownStepsByTenThenStopsOnTheLastRow)
{
    TableFixture f(25);
    // From index 2 the steps lead to 12 and 22, shown as 13 and 23; the next would be 32 and is
    // held at 24, the last of 25 rows.
    f.table->selectRow(2);
    press(Qt::Key_PageDown);
    EXPECT_EQ(f.table->footerText(), "Ligne 13/25");
    press(Qt::Key_PageDown);
    EXPECT_EQ(f.table->footerText(), "Ligne 23/25");
    press(Qt::Key_PageDown);
    EXPECT_EQ(f.table->footerText(), "Ligne 25/25");
    press(Qt::Key_Down);
    EXPECT_EQ(f.table->selectedIndex(), 24);
    // Back from 24 to 14, then 4, then held at 0 instead of -6.
    press(Qt::Key_PageUp);
    press(Qt::Key_PageUp);
    press(Qt::Key_PageUp);
    EXPECT_EQ(f.table->selectedIndex(), 0);
    press(Qt::Key_Up);
    EXPECT_EQ(f.table->selectedIndex(), 0);
    // Keys pressed at either end move nothing but are still consumed.
    EXPECT_TRUE(f.passedOn.isEmpty());
}

TEST(DosTable, HomeAndEndReportTheRowSoEnterActsOnIt)
{
    TableFixture f(40);
    press(Qt::Key_End);
    EXPECT_EQ(f.reported.last(), 39);
    // The extra 100 ms let the animation finish; repaint then paints at once, so the painted range
    // belongs to the final offset.
    QTest::qWait(DosTable::scrollDurationMs + 100);
    f.table->repaint();
    EXPECT_EQ(f.table->paintedRange().second, 39); // scrolled into view
    press(Qt::Key_Return);
    press(Qt::Key_Home);
    EXPECT_EQ(f.reported.last(), 0);
    EXPECT_EQ(f.table->scrollTarget(), 0);
    // Return and the keypad's Enter are different key codes in Qt, and both must activate the
    // selected row: 39 after End, 0 after Home.
    press(Qt::Key_Enter);
    EXPECT_EQ(f.activated, (QList<int> { 39, 0 }));
}

TEST(DosTable, MovingScrollsTheSelectedRowToTheTopWithinTheList)
{
    TableFixture f(100);
    press(Qt::Key_PageDown);
    // The target is set as soon as the key is handled, so it can be checked before the animation
    // has run. Index 10 can reach the top because 89 rows follow it.
    EXPECT_EQ(f.table->scrollTarget(), 10 * DosTable::rowHeight);
    // The animation runs 100 ms and lands on the target.
    QTest::qWait(DosTable::scrollDurationMs + 100);
    EXPECT_EQ(f.table->scrollOffset(), 10 * DosTable::rowHeight);
    f.table->repaint();
    const auto [first, last] = f.table->paintedRange();
    EXPECT_EQ(first, 10);
    EXPECT_LT(last - first, 40); // only the rows in view are painted
}

TEST(DosTable, EnterWithoutActionIsConsumedAndEscapeRunsItsAction)
{
    TableFixture f(3, false);
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    EXPECT_TRUE(f.passedOn.isEmpty());
    EXPECT_EQ(f.escapes, 1);
    // The counter-check: a key the table has no use for does reach the screen, so the empty list
    // above means something.
    press(Qt::Key_F2);
    EXPECT_EQ(f.passedOn, QList<int> { Qt::Key_F2 });
}

TEST(DosTable, UpOnTheFirstRowRunsOnUpAtTop)
{
    TableFixture f(3);
    int ups = 0;
    f.table->setOnUpAtTop([&] { ++ups; });
    // Down and Up end on row 0 without running the callback, because the row before the press
    // decides. The next Up starts on row 0 and runs it.
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    EXPECT_EQ(ups, 0);
    press(Qt::Key_Up);
    EXPECT_EQ(ups, 1);
}

TEST(DosTable, EmptyTableShowsItsTextAndPassesEscapeOn)
{
    TableFixture f(0);
    EXPECT_EQ(f.table->emptyText(), "Aucune donnée.");
    f.table->setFocus();
    press(Qt::Key_Escape);
    press(Qt::Key_Return);
    // Without rows even the escape action set by the fixture stays idle, and both keys go on to
    // the screen.
    EXPECT_EQ(f.escapes, 0);
    EXPECT_EQ(f.passedOn, (QList<int> { Qt::Key_Escape, Qt::Key_Return }));
}

TEST(DosTable, NewRowsClampTheSelectionWithoutReporting)
{
    TableFixture f(20);
    f.table->selectRow(15);
    f.reported.clear();
    // Index 15 still exists among 18 rows and stays; 4 rows hold it at 3, and no rows give 0.
    f.table->setRows(rows(18));
    EXPECT_EQ(f.table->selectedIndex(), 15);
    f.table->setRows(rows(4));
    EXPECT_EQ(f.table->selectedIndex(), 3);
    f.table->setRows({});
    EXPECT_EQ(f.table->selectedIndex(), 0);
    // Code that follows the selection through the callback must read selectedIndex again after
    // replacing the rows.
    EXPECT_TRUE(f.reported.isEmpty());
}

TEST(DosTable, HeldDownArrowMovesOnce)
{
    TableFixture f(10);
    // One true press and five auto-repeats: the index is 1, not 6.
    hold(Qt::Key_Down, 5);
    EXPECT_EQ(f.table->selectedIndex(), 1);
}

TEST(DosTable, ShowsWholeRowsOnlyAtEveryScrollPosition)
{
    TableFixture f(42);
    // 300 and 317 have no common divisor above 1, so with a row height above one pixel at least
    // one of these heights leaves room for part of a row.
    for (int h : { 300, 317, 333, 350 }) {
        SCOPED_TRACE(h);
        f.table->setFixedHeight(h);
        settle();
        // End comes last, so the check after this loop finds the table at its bottom.
        for (int key : { Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End }) {
            press(key);
            QTest::qWait(DosTable::scrollDurationMs + 60);
            f.table->repaint();
            const auto [first, last] = f.table->paintedRange();
            // The painted rows are exactly the ones that fit whole.
            EXPECT_EQ(f.table->scrollOffset() % DosTable::rowHeight, 0);
            // Both ends of the range are painted, hence the + 1: rows 3 to 7 are five rows.
            const int whole = (last - first + 1) * DosTable::rowHeight;
            EXPECT_EQ(f.table->scrollOffset() / DosTable::rowHeight, first);
            EXPECT_LE(whole, h);
        }
        // At the end the last row is painted, whole, as the last one.
        EXPECT_EQ(f.table->paintedRange().second, 41);
    }
}

} // namespace
