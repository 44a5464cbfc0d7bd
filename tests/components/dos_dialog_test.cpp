/*
 * Tests the dialog boxes through real key presses, from the chosen button to the returned answer,
 * and then their look, size and focus. Blocking calls such as ask, confirm and info need their
 * keys queued first, with a zero timer or pressLater, because they return only after the answer.
 * Tests that inspect a box use open() and settle(), then close it with a key so that openBox()
 * finds the right box next time. The last test replaces the boxes with a spy that answers by
 * itself.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

#include "components/dos_dialog.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "components/dos_screen.h"
#include "kit_test_util.h"
#include "support/dialog_spy.h"
#include "theme/dos_theme.h"

using namespace kit_test;
using Answer = DosDialog::Answer;

namespace {

// Gives null both when no overlay is open and when the top one holds something else, so callers
// can use it to ask whether a dialog is showing.
DosDialogBox* openBox()
{
    DosOverlay* top = DosOverlay::topmost();
    return top ? top->findChild<DosDialogBox*>() : nullptr;
}

// Shared by the ordinary and the destructive questions. For the latter, which return a bool,
// `expected` is reduced to whether it equals Yes.
struct ConfirmCase {
    const char* name;
    std::vector<int> keys;
    Answer expected;
};

// Needs no members of its own; it exists to give the parameter rows below a suite name.
class ConfirmKeys : public ::testing::TestWithParam<ConfirmCase> { };

TEST_P(ConfirmKeys, AnswerFollowsTheKeys)
{
    Window window;
    // Copied, and then copied again into the timer's function, so that the keys do not depend on
    // the parameter object while the dialog runs.
    const auto keys = GetParam().keys;
    QTimer::singleShot(0, [keys] {
        for (int k : keys)
            press(k);
    });
    // Blocks until one of the queued keys answers. If a row's keys failed to close the box, the
    // test would hang here and not reach the check.
    EXPECT_EQ(DosDialog::ask(&window, "Quitter", "Voulez-vous vraiment quitter TAVLO ?"), GetParam().expected);
    EXPECT_EQ(DosOverlay::topmost(), nullptr);
}

// The selection starts at 0 (OUI) and is clamped at both ends. Two presses of Right go 0, 1, 1, so
// Enter gives No; with wrapping they would return to 0 and give Yes. Left at the start stays on 0
// for the same reason. The letters answer directly, whatever button is selected: Right then O is
// still Yes.
INSTANTIATE_TEST_SUITE_P(Dialog, ConfirmKeys,
    ::testing::Values(ConfirmCase { "EnterAtOnceIsYes", { Qt::Key_Return }, Answer::Yes },
        ConfirmCase { "KeypadEnterIsYes", { Qt::Key_Enter }, Answer::Yes },
        ConfirmCase { "RightThenEnterIsNo", { Qt::Key_Right, Qt::Key_Return }, Answer::No },
        ConfirmCase { "RightStopsOnLastButton", { Qt::Key_Right, Qt::Key_Right, Qt::Key_Return }, Answer::No },
        ConfirmCase { "LeftStopsOnFirstButton", { Qt::Key_Left, Qt::Key_Return }, Answer::Yes },
        ConfirmCase { "LetterNIsNoWithoutMoving", { Qt::Key_N }, Answer::No },
        ConfirmCase { "LetterOIsYesFromTheNoButton", { Qt::Key_Right, Qt::Key_O }, Answer::Yes },
        ConfirmCase { "EscapeIsNo", { Qt::Key_Escape }, Answer::No },
        ConfirmCase { "OtherLettersAreIgnored", { Qt::Key_X, Qt::Key_F2, Qt::Key_Right, Qt::Key_Return }, Answer::No }),
    [](const auto& info) { return std::string(info.param.name); });

// A destructive choice starts on NON: a stray Enter must not say yes.
class DestructiveKeys : public ::testing::TestWithParam<ConfirmCase> { };

// Same scheme as above, but the starting button is noted as well, because a row ending in No could
// pass by way of its keys even if the box had opened on OUI.
TEST_P(DestructiveKeys, AnswerFollowsTheKeys)
{
    Window window;
    const auto keys = GetParam().keys;
    bool startsOnNo = false;
    QTimer::singleShot(0, [keys, &startsOnNo] {
        // Read before the first key moves the selection. Index 1 is NON, the second button.
        startsOnNo = openBox() && openBox()->selectedIndex() == 1;
        for (int k : keys)
            press(k);
    });
    const bool yes = DosDialog::confirmDestructive(&window, "Restaurer", "Remplacer la base ?");
    EXPECT_TRUE(startsOnNo);
    EXPECT_EQ(yes, GetParam().expected == Answer::Yes);
    EXPECT_EQ(DosOverlay::topmost(), nullptr);
}

// Here the selection starts at 1. Left moves it to 0, so Enter then says yes, while Right stays on
// 1. The row with digits stands for input meant for another field: it must neither move the
// selection nor answer.
INSTANTIATE_TEST_SUITE_P(Dialog, DestructiveKeys,
    ::testing::Values(ConfirmCase { "EnterAtOnceIsNo", { Qt::Key_Return }, Answer::No },
        ConfirmCase { "KeypadEnterIsNo", { Qt::Key_Enter }, Answer::No },
        ConfirmCase { "StrayDigitsThenEnterIsNo", { Qt::Key_5, Qt::Key_3, Qt::Key_Return }, Answer::No },
        ConfirmCase { "LetterOIsYes", { Qt::Key_O }, Answer::Yes },
        ConfirmCase { "LeftThenEnterIsYes", { Qt::Key_Left, Qt::Key_Return }, Answer::Yes },
        ConfirmCase { "RightStaysOnNo", { Qt::Key_Right, Qt::Key_Return }, Answer::No },
        ConfirmCase { "EscapeIsNo", { Qt::Key_Escape }, Answer::No }),
    [](const auto& info) { return std::string(info.param.name); });

// Escape answers No, and confirm must turn that into false just like the NON button.
TEST(Dialog, ConfirmIsTrueOnlyForYes)
{
    Window window;
    pressLater({ Qt::Key_O });
    EXPECT_TRUE(DosDialog::confirm(&window, "T", "M"));
    pressLater({ Qt::Key_Escape });
    EXPECT_FALSE(DosDialog::confirm(&window, "T", "M"));
}

TEST(Dialog, InfoAndErrorIgnoreOAndNAndCloseOnEnterOrEscape)
{
    Window window;
    for (int closeKey : { Qt::Key_Return, Qt::Key_Escape }) {
        // Both functions have the same signature, so a loop over their pointers covers four
        // combinations of box and closing key.
        for (auto show : { &DosDialog::info, &DosDialog::error }) {
            bool stayedOpen = false;
            QTimer::singleShot(0, [&, closeKey] {
                press(Qt::Key_O);
                press(Qt::Key_N);
                // Noted between the letters and the closing key: a box closed by O or N would
                // otherwise go unnoticed, since the call returns in either case.
                stayedOpen = openBox() != nullptr;
                press(closeKey);
            });
            show(&window, "Titre", "Message");
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(DosOverlay::topmost(), nullptr);
        }
    }
}

// The title is given in mixed case and must be shown in capitals, while the message keeps its
// case.
TEST(Dialog, ShowsUpperCaseTitleAndTheButtonsOfItsKind)
{
    Window window;
    DosDialog::open(&window, DosDialog::Kind::Confirm, "Supprimer logo", "Supprimer le logo de la société ?");
    settle();
    DosDialogBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), "SUPPRIMER LOGO");
    EXPECT_EQ(box->message(), "Supprimer le logo de la société ?");
    // The size is asserted before the buttons are read by index, since reading past the end of the
    // list would stop the whole test program.
    ASSERT_EQ(box->actions().size(), 2);
    EXPECT_EQ(box->actions()[0].label, "OUI [O]");
    EXPECT_EQ(box->actions()[1].label, "NON [N]");
    EXPECT_EQ(box->selectedIndex(), 0);
    press(Qt::Key_Escape);
    settle();

    DosDialog::open(&window, DosDialog::Kind::Info, "Info", "x");
    settle();
    ASSERT_NE(openBox(), nullptr);
    ASSERT_EQ(openBox()->actions().size(), 1);
    EXPECT_EQ(openBox()->actions()[0].label, "OK [ENTRÉE]");
    press(Qt::Key_Return);
    settle();
}

TEST(Dialog, AMessageThatWrapsGetsTheHeightOfAllItsLines)
{
    Window window;
    const QString name = QStringLiteral("FOURNISSEUR NUMERO 01");
    // Three ways to need more than one line: a line break in the text, a long name that has to
    // wrap, and plain text long enough for several lines.
    const QStringList messages {
        QStringLiteral("Supprimer le fournisseur \"%1\" ?\nCette action est irréversible.").arg(name),
        QStringLiteral("Supprimer le fournisseur \"%1 AVEC UN NOM BIEN PLUS LONG QUE LA LIGNE\" ?").arg(name),
        QStringLiteral("Un message tres long qui occupe trois lignes entieres de la boite de dialogue "
                       "quand elle est dessinee dans sa largeur de cinq cents points, sans aucun saut."),
    };
    for (const QString& message : messages) {
        SCOPED_TRACE(message.toStdString());
        DosDialog::open(&window, DosDialog::Kind::Confirm, "Supprimer", message);
        settle();
        DosDialogBox* box = openBox();
        ASSERT_NE(box, nullptr);
        // The title is the box's first label and the message its second, hence index 1. The text
        // check that follows confirms the right one was picked.
        auto* label = box->findChildren<DosLabel*>().value(1);
        ASSERT_EQ(label->text(), message);
        // Asks for the lines at the width inside the margins, which is where the text is really
        // drawn. The full label width could give fewer lines than appear on screen.
        const QStringList lines = label->shownLines(label->contentsRect().width());
        EXPECT_GE(lines.size(), 2);
        // Every line drawn fits the width it is drawn in, and the label is
        // as high as all of them.
        const QFontMetrics fm(label->textStyle().font());
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), label->contentsRect().width());
        // A label sized for one line would cut off the rest. With three lines it must offer at
        // least three times the line height.
        EXPECT_GE(label->contentsRect().height(), int(lines.size()) * label->textStyle().lineHeight());
        // And the box holds the label and the buttons below it.
        EXPECT_LE(label->geometry().bottom(), box->height());
        press(Qt::Key_Escape);
        settle();
    }
}

// Success shares the white frame with Info; red is kept for errors.
TEST(Dialog, ErrorFrameIsRedAndInfoFrameWhite)
{
    Window window;
    struct {
        DosDialog::Kind kind;
        QColor frame;
    } cases[] = { { DosDialog::Kind::Error, DosTheme::errorColor }, { DosDialog::Kind::Info, DosTheme::foreground },
        { DosDialog::Kind::Success, DosTheme::foreground } };
    for (const auto& c : cases) {
        DosDialog::open(&window, c.kind, "Titre", "Message");
        settle();
        DosDialogBox* box = openBox();
        ASSERT_NE(box, nullptr);
        const QImage image = box->grab().toImage();
        // Column 0 at half the height lies on the left frame, away from the title and the buttons.
        EXPECT_EQ(QColor(image.pixel(0, image.height() / 2)), c.frame);
        auto* title = box->findChildren<DosLabel*>().value(0);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "TITRE");
        EXPECT_EQ(title->textStyle().color, c.frame);
        press(Qt::Key_Return);
        settle();
    }
}

TEST(Dialog, VeilDarkensTheScreenAndKeepsItsKeys)
{
    int screenKeys = 0;
    DosScreen::Params params;
    params.title = "Écran";
    params.captureKeys = true;
    // Counts keys that reach the screen. It returns true to claim them, so any key slipping past
    // the dialog would show up here.
    params.onKey = [&](QKeyEvent*) {
        ++screenKeys;
        return true;
    };
    auto* screen = new DosScreen(params);
    Window window(screen);
    settle();
    const QColor before = window.grab().toImage().pixel(600, 400);

    DosOverlay* overlay = DosDialog::open(screen, DosDialog::Kind::Info, "Info", "Message");
    settle();
    ASSERT_NE(overlay, nullptr);
    // The dialog is opened on the screen widget, yet the veil must cover the whole window.
    EXPECT_EQ(overlay->geometry(), window.rect());
    const QColor veiled = window.grab().toImage().pixel(5, 400);
    EXPECT_LT(veiled.blue(), before.blue());
    // F2 stands for a screen shortcut and Tab for moving the focus. Neither may reach the screen
    // below or close the box.
    press(Qt::Key_F2);
    press(Qt::Key_Tab);
    EXPECT_EQ(screenKeys, 0);
    EXPECT_NE(openBox(), nullptr);
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(DosOverlay::topmost(), nullptr);
}

TEST(Dialog, GivesTheFocusBackWhenClosed)
{
    auto* edit = new QLineEdit;
    Window window(edit);
    edit->setFocus();
    settle();
    // The key is queued first because info() blocks until the box is closed.
    pressLater({ Qt::Key_Return });
    DosDialog::info(edit, "Info", "x");
    settle();
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST(Dialog, FocusTakenUnderTheVeilComesBack)
{
    auto* edit = new QLineEdit;
    Window window(edit);
    DosDialog::open(&window, DosDialog::Kind::Info, "Info", "x");
    settle();
    // Plays the part of code that moves the focus while a dialog is open, such as a late reload.
    // Without a correction, the following keys would go into the covered field.
    edit->setFocus();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), openBox());
    press(Qt::Key_Return);
    settle();
}

TEST(Dialog, ReturnsEvenWhenItsScreenIsDestroyedMeanwhile)
{
    Window window;
    // QPointer becomes null when the widget is deleted, so the last check can tell that the screen
    // really went away during the call.
    QPointer<QWidget> screen = new QWidget(&window);
    screen->show();
    QTimer::singleShot(0, [&] {
        // Deletes the widget the dialog was asked on while confirm() is still waiting. The Return
        // after it must still reach the box and give Yes, or the caller would wait for ever.
        delete screen.data();
        press(Qt::Key_Return);
    });
    EXPECT_TRUE(DosDialog::confirm(screen, "T", "M"));
    EXPECT_TRUE(screen.isNull());
}

TEST(Dialog, HeldArrowMovesOneButton)
{
    Window window;
    // Declared after the window so that it is destroyed first. In the other order the window, as
    // parent, would delete a box that lives on the stack. Three buttons are needed: with two, a
    // selection that kept moving would also end on 1.
    DosDialogBox box(
        "t", "m", { { "A", "A", Answer::Yes }, { "B", "B", Answer::No }, { "C", "C", Answer::None } }, false, &window);
    box.show();
    box.setFocus();
    settle();
    // One press and its repeats move from 0 to 1 and no further.
    hold(Qt::Key_Right, 4);
    EXPECT_EQ(box.selectedIndex(), 1);
}

// With the spy in place the calls return at once, so no keys are queued.
TEST(DialogSpy, RecordsAndAnswersWithoutShowing)
{
    Window window;
    DialogSpy spy;
    // Applies to the next question alone: the first confirm gets No, the second falls back to the
    // spy's Yes.
    spy.answerNext(Answer::No);
    EXPECT_FALSE(DosDialog::confirm(&window, "Quitter", "Sûr ?"));
    EXPECT_TRUE(DosDialog::confirm(&window, "Quitter", "Encore ?"));
    DosDialog::error(&window, "Erreur", "Exception: boom");
    EXPECT_EQ(DosOverlay::topmost(), nullptr);
    // Two confirmations and one error. Counting by kind leaves the error out, and last() with a
    // kind reaches back past it to the second question.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.count(DosDialog::Kind::Confirm), 2);
    EXPECT_EQ(spy.last().message, "Exception: boom");
    // This form of last() returns a pointer, so it is checked before use.
    ASSERT_NE(spy.last(DosDialog::Kind::Confirm), nullptr);
    EXPECT_EQ(spy.last(DosDialog::Kind::Confirm)->message, "Encore ?");
    EXPECT_FALSE(spy.last(DosDialog::Kind::Confirm)->noByDefault);

    // A destructive confirmation is a confirmation the spy sees as such.
    EXPECT_TRUE(DosDialog::confirmDestructive(&window, "Restaurer", "Remplacer ?"));
    EXPECT_EQ(spy.last().kind, DosDialog::Kind::Confirm);
    EXPECT_TRUE(spy.last().noByDefault);
}

} // namespace
