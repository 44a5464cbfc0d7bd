#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "app.h"
#include "services/app_exit.h"
#include "utils/focus_utils.h"

namespace {

struct ExitCalled {
    int code;
};

TEST(TavloApp, WindowIsTitledAndDarkBlue)
{
    TavloApp app;
    EXPECT_EQ(app.windowTitle(), "TAVLO");
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor(0x00, 0x00, 0x33));
}

TEST(TavloApp, CtrlQIsConsumedAndDoesNothing)
{
    TavloApp app;
    app.show();
    QTest::keyClick(&app, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(app.isVisible());
}

TEST(FocusUtils, TrueOnlyInsideAnEditableField)
{
    EXPECT_FALSE(isTextInputFocused());
    QWidget root;
    auto* edit = new QLineEdit(&root);
    auto* list = new QListWidget(&root);
    root.show();
    QApplication::setActiveWindow(&root);
    edit->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(isTextInputFocused());
    list->setFocus();
    QCoreApplication::processEvents();
    EXPECT_FALSE(isTextInputFocused());
}

TEST(AppExit, ExitsWithZeroEvenWithoutWindows)
{
    AppExit::setExitHook([](int code) { throw ExitCalled { code }; });
    try {
        AppExit::quit();
        FAIL() << "quit returned";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, 0);
    }
    AppExit::setExitHook(nullptr);
}

} // namespace

#include "components/dos_menu.h"
#include "components/navigator.h"

namespace {

TEST(TavloApp, HomeScreenFillsTheWindowAndCtrlQChangesNothing)
{
    TavloApp app;
    app.resize(800, 600);
    int selected = 0;
    auto* home = new DosMenu({ "UN" }, [&](int) { ++selected; }, [] {});
    app.setHome(home);
    app.show();
    QApplication::setActiveWindow(&app);
    QCoreApplication::processEvents();
    ASSERT_EQ(app.navigator()->top(), home);
    EXPECT_EQ(home->size(), app.size());
    EXPECT_EQ(QApplication::focusWidget(), home);
    QTest::keyClick(home, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(app.isVisible());
    EXPECT_EQ(app.navigator()->top(), home);
    EXPECT_EQ(selected, 0);
}

} // namespace
