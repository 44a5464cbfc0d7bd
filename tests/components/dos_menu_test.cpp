#include <gtest/gtest.h>

#include "components/dos_menu.h"
#include "components/dos_screen.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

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
        menu = new DosMenu(entries(count), [this](int i) { selected << i; }, [this] { ++escapes; }, initial);
        DosScreen::Params params;
        params.title = "Menu";
        params.body = menu;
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
    EXPECT_EQ(f.menu->lineText(0), "► 1. ENTRÉE 1");
    EXPECT_EQ(f.menu->lineText(1), "  2. ENTRÉE 2");
}

TEST(DosMenu, ArrowsStopAtBothEndsAndEnterRunsTheSelection)
{
    MenuFixture f(3);
    press(Qt::Key_Up);
    EXPECT_EQ(f.menu->selectedIndex(), 0);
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
    press(Qt::Key_3);
    EXPECT_EQ(f.selected, QList<int> { 2 });
    EXPECT_EQ(f.menu->selectedIndex(), 5);
}

TEST(DosMenu, ZeroKeypadDigitsAndDigitsBeyondTheEntriesPassOn)
{
    MenuFixture f(3);
    press(Qt::Key_0);
    press(Qt::Key_2, Qt::KeypadModifier, "2");
    press(Qt::Key_4);
    press(Qt::Key_F1);
    EXPECT_TRUE(f.selected.isEmpty());
    EXPECT_EQ(f.passedOn, (QList<int> { Qt::Key_0, Qt::Key_2, Qt::Key_4, Qt::Key_F1 }));
}

TEST(DosMenu, HeldDownArrowMovesOnce)
{
    MenuFixture f(5);
    hold(Qt::Key_Down, 3);
    EXPECT_EQ(f.menu->selectedIndex(), 1);
}

TEST(DosMenu, InitialIndexIsClamped)
{
    DosMenu menu(entries(3), [](int) {}, [] {}, 9);
    EXPECT_EQ(menu.selectedIndex(), 2);
}

} // namespace
