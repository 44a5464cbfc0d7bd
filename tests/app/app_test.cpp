#include <QKeyEvent>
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

// Counts the Ctrl+Q presses that reach a widget.
class CtrlQCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Q && key->modifiers().testFlag(Qt::ControlModifier))
                ++presses;
        }
        return QObject::eventFilter(watched, event);
    }
};

TEST(TavloApp, WindowIsTitledDarkBlueFramelessAndFullScreen)
{
    TavloApp app;
    app.showOnScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(app.windowTitle(), "TAVLO");
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor(0x00, 0x00, 0x33));
    EXPECT_TRUE(app.isVisible());
    EXPECT_TRUE(app.isFullScreen());
    EXPECT_TRUE(app.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(TavloApp, CtrlQIsConsumedAndDoesNothing)
{
    // A text field has the focus: without the root's handling it would
    // receive the key.
    TavloApp app;
    auto* field = new QLineEdit;
    app.setHome(field);
    app.show();
    QApplication::setActiveWindow(&app);
    field->setFocus();
    QCoreApplication::processEvents();
    CtrlQCounter counter;
    field->installEventFilter(&counter);
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(counter.presses, 0) << "Ctrl+Q reached the screen";
    EXPECT_TRUE(app.isVisible());
    EXPECT_TRUE(field->text().isEmpty());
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
    auto* home = new DosMenu(
        { "UN" }, [&](int) { ++selected; }, [] {});
    app.setHome(home);
    app.show();
    QApplication::setActiveWindow(&app);
    QCoreApplication::processEvents();
    ASSERT_EQ(app.navigator()->top(), home);
    EXPECT_EQ(home->size(), app.size());
    EXPECT_EQ(QApplication::focusWidget(), home);
    CtrlQCounter counter;
    home->installEventFilter(&counter);
    QTest::keyClick(home, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(counter.presses, 0) << "Ctrl+Q reached the screen";
    EXPECT_TRUE(app.isVisible());
    EXPECT_EQ(app.navigator()->top(), home);
    EXPECT_EQ(selected, 0);
}

} // namespace
