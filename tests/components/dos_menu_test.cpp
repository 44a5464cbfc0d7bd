/*
 * Presses keys on a DosMenu and watches the three places they can lead: the selection callback,
 * the escape callback, and the handler of the surrounding DosScreen for keys the menu does not
 * use. MenuFixture logs each separately, so a test can tell a key that acted from one that was
 * passed on. Callbacks and selectedIndex() count from 0, while the digit keys and the printed
 * numbers count from 1.
 */
#include <gtest/gtest.h>

#include "components/dos_menu.h"
#include "components/dos_screen.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

// Entry texts count from 1, so index 0 reads "ENTRÉE 1".
QStringList entries(int n)
{
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << QStringLiteral("ENTRÉE %1").arg(i + 1);
    return items;
}

// A menu inside a screen whose handler records what the menu passed on.
struct MenuFixture {
    QList<int> selected;
    int escapes = 0;
    QList<int> passedOn;
    DosMenu* menu;
    std::unique_ptr<Window> window;

    explicit MenuFixture(int count, int initial = 0)
    {
        menu = new DosMenu(
            entries(count), [this](int i) { selected << i; }, [this] { ++escapes; }, initial);
        DosScreen::Params params;
        params.title = "Menu";
        params.body = menu;
        // Without this the screen never calls onKey, and the checks that passedOn is empty would
        // prove nothing.
        params.captureKeys = true;
        params.onKey = [this](QKeyEvent* e) {
            passedOn << e->key();
            return true;
        };
        window = std::make_unique<Window>(new DosScreen(params));
        settle();
    }
};

TEST(DosMenu, TakesTheFocusAndMarksTheSelectedLine)
{
    MenuFixture f(3);
    EXPECT_EQ(QApplication::focusWidget(), f.menu);
    // The marker and the two blanks of an unselected line take the same number of characters,
    // which keeps the numbers in one column.
    EXPECT_EQ(f.menu->lineText(0), "► 1. ENTRÉE 1");
    EXPECT_EQ(f.menu->lineText(1), "  2. ENTRÉE 2");
}

TEST(DosMenu, ArrowsStopAtBothEndsAndEnterRunsTheSelection)
{
    MenuFixture f(3);
    press(Qt::Key_Up);
    EXPECT_EQ(f.menu->selectedIndex(), 0);
    // Three presses in a menu of three: 0 to 1, 1 to 2, then it stays at 2 instead of wrapping.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(f.menu->selectedIndex(), 2);
    press(Qt::Key_Return);
    press(Qt::Key_Enter);
    press(Qt::Key_Escape);
    EXPECT_EQ(f.selected, (QList<int> { 2, 2 }));
    EXPECT_EQ(f.escapes, 1);
    EXPECT_TRUE(f.passedOn.isEmpty());
}

TEST(DosMenu, DigitRunsItsEntryWithoutMovingTheHighlight)
{
    MenuFixture f(17, 5);
    // No entry of 17 has a number in the thirties, so 3 runs index 2 without waiting for a second
    // digit.
    press(Qt::Key_3);
    EXPECT_EQ(f.selected, QList<int> { 2 });
    EXPECT_EQ(f.menu->selectedIndex(), 5);
}

TEST(DosMenu, ZeroKeypadDigitsAndDigitsBeyondTheEntriesPassOn)
{
    MenuFixture f(3);
    // No entry number starts with 0, the keypad 2 is refused although entry 2 exists, and 4 lies
    // past the last of three entries.
    press(Qt::Key_0);
    press(Qt::Key_2, Qt::KeypadModifier, "2");
    press(Qt::Key_4);
    press(Qt::Key_F1);
    EXPECT_TRUE(f.selected.isEmpty());
    EXPECT_EQ(f.passedOn, (QList<int> { Qt::Key_0, Qt::Key_2, Qt::Key_4, Qt::Key_F1 }));
}

TEST(DosMenu, TwoDigitsQuicklyRunTheTwoDigitEntry)
{
    struct Case {
        const char* name;
        int entries;
        QList<int> keys;
        QList<int> runAtOnce; // before any wait
        QList<int> runInTheEnd; // once the wait is over
    };
    // With 14 entries a 1 is ambiguous, since 10 to 14 start with it too, so it waits. A 2 could
    // only lead to 20 or more and runs at once. After 1 then 9, 19 does not exist: the waiting 1
    // runs and the 9 is not run as an entry of its own.
    const QList<Case> cases = {
        { "1 then 1 opens 11", 14, { Qt::Key_1, Qt::Key_1 }, { 10 }, { 10 } },
        { "1 then 0 opens 10", 14, { Qt::Key_1, Qt::Key_0 }, { 9 }, { 9 } },
        { "1 alone waits, then opens 1", 14, { Qt::Key_1 }, {}, { 0 } },
        { "Enter ends the wait", 14, { Qt::Key_1, Qt::Key_Return }, { 0 }, { 0 } },
        { "1 then 9 past the last entry opens 1", 14, { Qt::Key_1, Qt::Key_9 }, { 0 }, { 0 } },
        { "2 with no entry 2x opens at once", 14, { Qt::Key_2 }, { 1 }, { 1 } },
        { "1 with fewer than 10 entries opens at once", 9, { Qt::Key_1 }, { 0 }, { 0 } },
        { "another key drops the waiting digit", 14, { Qt::Key_1, Qt::Key_Down }, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFixture f(c.entries);
        // Set before the first key, and well below the 120 ms waited further down, so that the
        // wait has run out by the second check.
        f.menu->setSecondDigitWait(50);
        for (int key : c.keys)
            press(key);
        EXPECT_EQ(f.selected, c.runAtOnce);
        QTest::qWait(120);
        EXPECT_EQ(f.selected, c.runInTheEnd);
        // No entry number starts with 0, which leaves 0 free to mean that no digit is waiting.
        EXPECT_EQ(f.menu->pendingDigit(), 0);
    }
}

TEST(DosMenu, HomeEndAndPageKeysMoveTheHighlight)
{
    MenuFixture f(25, 3);
    // A page is ten entries, cut off at both ends: 24, 14, 4, then 0 rather than -6, and on the
    // way down 10, 20, then 24 rather than 30.
    const QList<QPair<int, int>> steps = {
        { Qt::Key_End, 24 },
        { Qt::Key_PageUp, 14 },
        { Qt::Key_PageUp, 4 },
        { Qt::Key_PageUp, 0 },
        { Qt::Key_PageDown, 10 },
        { Qt::Key_PageDown, 20 },
        { Qt::Key_PageDown, 24 },
        { Qt::Key_Home, 0 },
    };
    for (const auto& [key, expected] : steps) {
        press(key);
        EXPECT_EQ(f.menu->selectedIndex(), expected) << key;
    }
    EXPECT_TRUE(f.selected.isEmpty());
    EXPECT_TRUE(f.passedOn.isEmpty());
}

TEST(DosMenu, HeldDownArrowMovesOnce)
{
    MenuFixture f(5);
    hold(Qt::Key_Down, 3);
    EXPECT_EQ(f.menu->selectedIndex(), 1);
}

TEST(DosMenu, InitialIndexIsClamped)
{
    DosMenu menu(
        entries(3), [](int) {}, [] {}, 9);
    // Index 9 is past the end of three entries and becomes the last one, 2.
    EXPECT_EQ(menu.selectedIndex(), 2);
}

} // namespace
