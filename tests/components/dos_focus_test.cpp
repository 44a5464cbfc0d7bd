/*
 * Checks where the keyboard focus goes in the whole application window: round the fields of the
 * top screen with Tab, back to that screen when the focus was lost, and away from a table without
 * rows. A small screen with a search line, a table and a two-field form is put into the window's
 * navigator, and it records the keys that reach its handler. Because focus changes settle through
 * events, each step is followed by settle() before the focus is read.
 */
#include <QHBoxLayout>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "app.h"
#include "components/dos_focus.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

// A screen with a search line over a table, and a two-field form beside it;
// records the keys that reach its own handler.
struct ListAndFormScreen {
    // Created without a parent and handed to the navigator by the test. The handler set in the
    // constructor points back to this object, so it must not be copied or moved.
    QWidget* widget = new QWidget;
    DosSearchableTable* list = new DosSearchableTable({ "CODE", "NOM" });
    DosForm* form = nullptr;
    QList<int> screenKeys;

    // Zero rows would give an empty table. With three, the codes are 0, 1, 2 and the names P0, P1,
    // P2.
    explicit ListAndFormScreen(int rows)
    {
        QList<QStringList> r;
        for (int i = 0; i < rows; ++i)
            r << QStringList { QString::number(i), QStringLiteral("P%1").arg(i) };
        list->setRows(r);
        DosFormField a;
        a.label = "A";
        DosFormField b;
        b.label = "B";
        form = new DosForm({ a, b }, "VALIDER");
        auto* body = new QWidget;
        auto* row = new QHBoxLayout(body);
        row->addWidget(list);
        row->addWidget(form);
        DosScreen::Params params;
        params.title = "Liste";
        params.body = body;
        params.captureKeys = true;
        params.onKey = [this](QKeyEvent* e) {
            screenKeys << e->key();
            // Claims the key, so that a recorded one is not handled a second time elsewhere.
            return true;
        };
        auto* layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DosScreen(params));
    }
};

struct AppFixture {
    TavloApp app;
    AppFixture()
    {
        app.resize(1280, 720);
        app.show();
        // A window that is not active has no focus widget, and every focus check would then see
        // null.
        QApplication::setActiveWindow(&app);
        settle();
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void tab(bool back = false, bool repeat = false)
    {
        // Built by hand so that the auto-repeat flag can be set. Going backwards uses Backtab with
        // Shift, which is how Qt delivers Shift+Tab.
        QKeyEvent e(QEvent::KeyPress, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier,
            QString(), repeat);
        // Falls back to the window when nothing holds the focus, as a key press in a running
        // program would.
        QApplication::sendEvent(focus() ? focus() : &app, &e);
        settle();
    }
};

// Two similar screens are stacked, so a Tab that leaked into the covered one would land on a field
// outside the expected list.
TEST(DosFocus, TabCyclesAmongTheTopScreenOnlyAndNeverLandsOnTheWindow)
{
    AppFixture f;
    ListAndFormScreen below(3);
    f.app.navigator()->replaceAll(below.widget);
    settle();
    ListAndFormScreen top(3);
    f.app.navigator()->push(top.widget);
    settle();
    top.list->focusSearch();
    settle();

    const QList<QWidget*> expected { top.list->searchBar()->field(), top.list->table(), top.form->editor(0),
        top.form->editor(1) };
    EXPECT_EQ(DosFocus::chainOf(top.widget), expected);
    QList<QWidget*> forward;
    for (int i = 0; i < 5; ++i) {
        f.tab();
        forward << f.focus();
    }
    // Starting on the search field, index 0, five Tabs visit 1, 2, 3, then wrap to 0 and reach 1.
    // Two steps back from there give 0 and then 3.
    EXPECT_EQ(forward, (QList<QWidget*> { expected[1], expected[2], expected[3], expected[0], expected[1] }));
    f.tab(true);
    f.tab(true);
    EXPECT_EQ(f.focus(), expected[3]); // wrapped backwards
    for (QWidget* w : forward) {
        EXPECT_NE(w, &f.app);
        EXPECT_TRUE(top.widget->isAncestorOf(w));
    }

    // A held Tab moves once.
    top.list->focusTable();
    settle();
    f.tab();
    f.tab(false, true);
    f.tab(false, true);
    // From the table, index 1, the first Tab goes to the form's first field, index 2. The two
    // repeats are ignored; if they counted, the focus would end on the search field.
    EXPECT_EQ(f.focus(), expected[2]);

    // The screen's keys still act after any number of Tabs.
    top.list->focusTable();
    settle();
    press(Qt::Key_F2);
    EXPECT_EQ(top.screenKeys, QList<int> { Qt::Key_F2 });
}

TEST(DosFocus, AKeyReachingTheWindowGoesToTheTopScreen)
{
    AppFixture f;
    ListAndFormScreen screen(3);
    f.app.navigator()->replaceAll(screen.widget);
    settle();
    screen.list->focusTable();
    settle();
    // Something takes the focus away from every element (the window itself).
    QApplication::focusWidget()->clearFocus();
    settle();
    // Sent to the window itself, since no element has the focus. The screen must get the key once
    // and also regain the focus.
    QTest::keyClick(&f.app, Qt::Key_F3);
    settle();
    EXPECT_EQ(screen.screenKeys, QList<int> { Qt::Key_F3 });
    EXPECT_TRUE(screen.widget->isAncestorOf(f.focus()));
}

TEST(DosFocus, ATableThatLosesItsLastRowHandsTheFocusOn)
{
    AppFixture f;
    ListAndFormScreen screen(2);
    f.app.navigator()->replaceAll(screen.widget);
    settle();
    screen.list->focusTable();
    settle();
    ASSERT_EQ(f.focus(), screen.list->table());
    // Removes the rows while the table has the focus. A table without rows has nothing to move
    // through, so the focus is expected on the search line.
    screen.list->setRows({});
    settle();
    EXPECT_EQ(f.focus(), screen.list->searchBar()->field());
    // The search line works again: typing goes in, Escape reaches the screen.
    type("ab");
    EXPECT_EQ(screen.list->query(), "ab");
    press(Qt::Key_Escape);
    EXPECT_EQ(screen.screenKeys, QList<int> { Qt::Key_Escape });
    // An empty table given the focus back (a dialog closing) hands it on too.
    screen.list->table()->setFocus();
    settle();
    EXPECT_EQ(f.focus(), screen.list->searchBar()->field());
}

} // namespace
