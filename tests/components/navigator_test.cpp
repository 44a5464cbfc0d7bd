/*
 * Exercises the Navigator's stack of screens: a push hides the screen below, a pop removes the top
 * one, shows the one below with its focus and then hands the result to the callback given at the
 * push. Screens are plain widgets around a DosScreen with a menu, so the focus and the menu's
 * selection tell which screen received the keys. Deletions are posted, so the tests call settle
 * before they check that a screen is gone. The last test sends its keys to the window instead of
 * the focus widget, because the navigator must hold them back while a screen opens.
 */
#include <QPointer>
#include <gtest/gtest.h>

#include "components/dos_menu.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

// A screen whose outermost child is a DosScreen with a menu.
QWidget* menuScreen(const QString& title, DosMenu** menuOut = nullptr)
{
    // Made without a parent and handed to the navigator, which deletes it when it leaves the
    // stack. A menu pointer given out through menuOut is valid for no longer than that.
    auto* screen = new QWidget;
    auto* menu = new DosMenu(
        { "UN", "DEUX", "TROIS" }, [](int) {}, [] {});
    if (menuOut)
        *menuOut = menu;
    DosScreen::Params params;
    params.title = title;
    params.body = menu;
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DosScreen(params));
    return screen;
}

TEST(Navigator, PushShowsTheNewScreenAndPopReturnsWithTheResult)
{
    auto* nav = new Navigator;
    Window window(nav);
    DosMenu* homeMenu = nullptr;
    QWidget* home = menuScreen("Accueil", &homeMenu);
    nav->replaceAll(home);
    settle();
    // Moves the selection to 1, so that finding 1 again after the pop proves the same menu came
    // back and was not rebuilt.
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), homeMenu);

    QList<QVariant> results;
    DosMenu* childMenu = nullptr;
    // A QPointer turns null when its widget is deleted, which is how the test sees the pop free
    // the screen.
    QPointer<QWidget> child = menuScreen("Fiche", &childMenu);
    nav->push(child, [&](QVariant r) {
        // The screen below is shown again, with its focus, before the result.
        EXPECT_TRUE(home->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), homeMenu);
        results << r;
    });
    settle();
    EXPECT_EQ(nav->top(), child);
    EXPECT_FALSE(home->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), childMenu);
    // The lookup starts from a widget deep inside the screen, so it has to climb through the
    // parents.
    EXPECT_EQ(Navigator::of(childMenu), nav);

    nav->pop(QStringLiteral("reload"));
    settle();
    EXPECT_TRUE(child.isNull());
    // A single entry also shows that the callback ran just once.
    EXPECT_EQ(results, QList<QVariant> { QStringLiteral("reload") });
    EXPECT_EQ(homeMenu->selectedIndex(), 1);
    // The last screen stays.
    nav->pop();
    EXPECT_EQ(nav->top(), home);
}

TEST(Navigator, ReplaceKeepsTheCallbackAndReplaceAllLeavesOneScreen)
{
    auto* nav = new Navigator;
    Window window(nav);
    nav->replaceAll(menuScreen("Accueil"));
    int called = 0;
    nav->push(menuScreen("Connexion"), [&](QVariant) { ++called; });
    QWidget* menu = menuScreen("Menu");
    // Menu takes the place of Connexion: the depth stays 2, and the callback pushed with Connexion
    // now waits for Menu to be popped.
    nav->replace(menu);
    settle();
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->top(), menu);
    nav->pop();
    EXPECT_EQ(called, 1);

    // Accueil, A and B make three screens, which replaceAll must bring down to one.
    nav->push(menuScreen("A"));
    nav->push(menuScreen("B"));
    QPointer<QWidget> login = menuScreen("Connexion");
    nav->replaceAll(login);
    settle();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->screens(), QList<QWidget*> { login.data() });
    // The menu is a descendant of the top screen, not the screen itself, and still counts as being
    // in it.
    EXPECT_TRUE(nav->isInTop(login->findChild<DosMenu*>()));
}

TEST(Navigator, ScreenCanPopItselfFromItsOwnKeyHandler)
{
    auto* nav = new Navigator;
    Window window(nav);
    nav->replaceAll(menuScreen("Accueil"));
    auto* screen = new QWidget;
    DosScreen::Params params;
    params.title = "Liste";
    params.captureKeys = true;
    params.onKey = [screen](QKeyEvent* e) {
        if (e->key() != Qt::Key_Escape)
            return false;
        // The pop happens while the screen is still handling its key, and the handler returns
        // through it afterwards. The screen must therefore outlive this call; deleting it at once
        // would destroy the lambda that is running.
        Navigator::of(screen)->pop();
        return true;
    };
    auto* layout = new QVBoxLayout(screen);
    layout->addWidget(new DosScreen(params));
    QPointer<QWidget> guard(screen);
    nav->push(screen);
    settle();
    press(Qt::Key_Escape);
    settle();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(nav->depth(), 1);
}

// Keys typed in one instant, as from a fast typist or a script: they reach
// the window before the screen the first one opens has drawn a frame or
// taken the focus.
TEST(Navigator, KeysTypedWhileAScreenOpensReachItInOrder)
{
    auto* nav = new Navigator;
    Window window(nav);
    DosMenu* homeMenu = nullptr;
    QWidget* home = menuScreen("Accueil", &homeMenu);
    DosMenu* childMenu = nullptr;
    home->findChild<DosScreen*>()->setCaptureKeys(true);
    home->findChild<DosScreen*>()->setOnKey([&](QKeyEvent* e) {
        if (e->key() != Qt::Key_F1)
            return false;
        // childMenu is set as soon as F1 is handled, well before that menu has the focus.
        nav->push(menuScreen("Fiche", &childMenu));
        return true;
    });
    nav->replaceAll(home);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), homeMenu);

    // Keys sent to the native window take the same path as those of the system. The press helper
    // picks the focus widget itself and would bypass the holding of input.
    QWindow* handle = window.windowHandle();
    QTest::keyClick(handle, Qt::Key_F1);
    QTest::keyClick(handle, Qt::Key_Down);
    QTest::keyClick(handle, Qt::Key_Down);
    // Bounded to 20 rounds, so a navigator that does not release its input fails the check below
    // instead of hanging the run.
    for (int i = 0; i < 20 && nav->holdsInput(); ++i)
        settle();
    EXPECT_FALSE(nav->holdsInput());
    ASSERT_TRUE(childMenu);
    EXPECT_EQ(QApplication::focusWidget(), childMenu);
    // Both Down keys reached the new menu, which went from 0 to 2, and neither moved the menu of
    // the screen below.
    EXPECT_EQ(childMenu->selectedIndex(), 2);
    EXPECT_EQ(homeMenu->selectedIndex(), 0);
}

} // namespace
