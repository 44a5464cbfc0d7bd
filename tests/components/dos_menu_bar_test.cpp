/*
 * Drives DosMenuBar with key presses inside a Window and by calling its key handlers directly.
 * BarFixture puts a bar above a QLineEdit and logs the entries that ran and the number of closes,
 * so a test can check what happened and where the focus ended. The edit takes the focus before the
 * bar is opened, because that is the widget a closing bar has to give it back to.
 */
#include <QLineEdit>
#include <gtest/gtest.h>

#include "components/dos_menu_bar.h"
#include "kit_test_util.h"
#include "theme/dos_theme.h"

using namespace kit_test;

namespace {

// The callbacks capture this, so the fixture has to stay at the address where it was built.
struct BarFixture {
    QStringList ran;
    int closes = 0;
    QLineEdit* before;
    DosMenuBar* bar;
    std::unique_ptr<Window> window;

    // Leaving out the company entry shifts the others down by one: "Restauration" is index 1 with
    // it and 0 without.
    explicit BarFixture(bool withCompany = true)
    {
        QList<DosMenuBarItem> items;
        auto item = [this](const char* label, const char* hotkey) {
            const QString name = QString::fromUtf8(label);
            // The name is captured by value because the callback runs long after this lambda has
            // returned.
            return DosMenuBarItem { name, [this, name] { ran << name; }, QString::fromUtf8(hotkey) };
        };
        if (withCompany)
            items << item("Société", "S");
        items << item("Restauration", "R") << item("Système", "Y") << item("À propos", "A");
        bar = new DosMenuBar(items, "F10: barre | ←→ Entrée | Alt+lettre", [this] { ++closes; });
        before = new QLineEdit;
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(bar);
        layout->addWidget(before);
        window = std::make_unique<Window>(box);
        before->setFocus();
        settle();
    }
};

// For direct calls to handleKey and tryHotkey, whose return value a simulated key press would not
// show. Both take a pointer, so keep the event in a variable.
QKeyEvent keyEvent(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    return QKeyEvent(QEvent::KeyPress, key, mods, QString());
}

TEST(DosMenuBar, LeftAndRightWrapAround)
{
    BarFixture f;
    f.bar->focusBar();
    EXPECT_TRUE(f.bar->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), f.bar);
    // With four entries, Left from index 0 wraps to 3 and Right from 3 wraps to 0.
    press(Qt::Key_Left);
    EXPECT_EQ(f.bar->selectedIndex(), 3);
    press(Qt::Key_Right);
    EXPECT_EQ(f.bar->selectedIndex(), 0);
    // A held key counts as one move, so the index goes from 0 to 1.
    hold(Qt::Key_Right, 3);
    EXPECT_EQ(f.bar->selectedIndex(), 1);
    EXPECT_EQ(f.bar->shownHint(), "←→ Entrée  Esc");
}

TEST(DosMenuBar, EnterRunsTheEntryAndClosesTheBar)
{
    BarFixture f;
    f.bar->focusBar();
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    EXPECT_EQ(f.ran, QStringList { "Restauration" });
    EXPECT_FALSE(f.bar->isOpen());
    // Running an entry also reports the close, once.
    EXPECT_EQ(f.closes, 1);
    EXPECT_EQ(QApplication::focusWidget(), f.before);
    EXPECT_EQ(f.bar->shownHint(), "F10: barre | ←→ Entrée | Alt+lettre");
}

TEST(DosMenuBar, EscapeClosesAndGivesTheFocusBack)
{
    BarFixture f;
    f.bar->focusBar();
    press(Qt::Key_Escape);
    EXPECT_FALSE(f.bar->isOpen());
    EXPECT_EQ(f.closes, 1);
    EXPECT_TRUE(f.ran.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), f.before);
    // Closing a bar that is neither open nor focused runs nothing.
    f.bar->blurBar();
    EXPECT_EQ(f.closes, 1);
}

TEST(DosMenuBar, LettersChooseWhileOpenAndOtherKeysPassOn)
{
    BarFixture f;
    f.bar->focusBar();
    // A false return leaves the key to others. Q is the hotkey of none of the entries (S, R, Y,
    // A), and the bar stays open after each refusal.
    auto up = keyEvent(Qt::Key_Up);
    auto q = keyEvent(Qt::Key_Q);
    auto f10 = keyEvent(Qt::Key_F10);
    EXPECT_FALSE(f.bar->handleKey(&up));
    EXPECT_FALSE(f.bar->handleKey(&q));
    EXPECT_FALSE(f.bar->handleKey(&f10));
    EXPECT_TRUE(f.bar->isOpen());
    press(Qt::Key_Y);
    EXPECT_EQ(f.ran, QStringList { "Système" });
    EXPECT_FALSE(f.bar->isOpen());
}

TEST(DosMenuBar, AltHotkeysOnlyWithAltAndAKnownLetter)
{
    BarFixture f(false);
    auto s = keyEvent(Qt::Key_S, Qt::AltModifier);
    auto a = keyEvent(Qt::Key_A, Qt::AltModifier);
    // The event carries the Alt modifier here too, yet it is refused: the second argument has to
    // be true as well.
    EXPECT_FALSE(f.bar->tryHotkey(&a, false));
    EXPECT_FALSE(f.bar->tryHotkey(&s, true)); // no company entry here
    EXPECT_TRUE(f.bar->tryHotkey(&a, true));
    EXPECT_EQ(f.ran, QStringList { "À propos" });
    auto f1 = keyEvent(Qt::Key_F1, Qt::AltModifier);
    EXPECT_FALSE(f.bar->tryHotkey(&f1, true));
}

TEST(DosMenuBar, WithoutEntriesDrawsNothingAndStaysClosed)
{
    DosMenuBar bar({}, "hint");
    Window window(&bar);
    bar.focusBar();
    EXPECT_FALSE(bar.isOpen());
    EXPECT_EQ(bar.sizeHint(), QSize(0, 0));
    auto a = keyEvent(Qt::Key_A, Qt::AltModifier);
    EXPECT_FALSE(bar.tryHotkey(&a, true));
    // A Qt parent deletes its children, and window is destroyed before bar because it was declared
    // later. Detaching the bar keeps a stack object from being deleted. EXPECT checks carry on
    // after a failure, so this line is still reached.
    bar.setParent(nullptr);
}

// The hotkey letter is drawn in the accent colour only when the label holds it.
TEST(DosMenuBar, HotkeyLetterIsYellowOnlyWhenItOccursInTheLabel)
{
    // Counts the pixels that equal the accent colour exactly. How many there are depends on the
    // font, so the callers compare the count with zero only.
    auto accentPixels = [](const QString& label, const QString& hotkey) {
        DosMenuBar bar({ { label, [] {}, hotkey } }, QString());
        bar.resize(bar.sizeHint());
        const QImage image = bar.grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)) == DosTheme::accent;
        }
        return n;
    };
    EXPECT_GT(accentPixels("Système", "Y"), 0);
    // "À" is a different character from "A", and "propos" has no "a" either, so no letter is
    // accented.
    EXPECT_EQ(accentPixels("À propos", "A"), 0);
}

TEST(DosMenuBar, EntryWithoutItsLetterCanStillBeChosenByIt)
{
    // Declared before the bar, whose callback holds a reference to it.
    QStringList ran;
    DosMenuBar bar({ { "À propos", [&] { ran << "about"; }, "A" } }, QString());
    Window window(&bar);
    bar.focusBar();
    press(Qt::Key_A);
    EXPECT_EQ(ran, QStringList { "about" });
    bar.setParent(nullptr);
}

} // namespace
