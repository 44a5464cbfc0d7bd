/*
 * Types into a form the way a user would and checks which texts are submitted, when it refuses,
 * and what leaving it costs. The fixture puts the form in a screen and records submissions,
 * cancellations and keys that escape to the screen. It doesn't close anything on submit or cancel,
 * so one test can press F10 or Escape several times on the same form. Focus matters throughout:
 * type() and press() act on the current field, and arriving at a field selects its text. DialogSpy
 * takes the place of the discard question where the box itself is not under test.
 */
#include <QLineEdit>
#include <gtest/gtest.h>

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_message_strip.h"
#include "components/dos_screen.h"
#include "kit_test_util.h"
#include "support/dialog_spy.h"

using namespace kit_test;

namespace {

DosFormField field(const char* label, bool required = false)
{
    DosFormField f;
    f.label = QString::fromUtf8(label);
    f.required = required;
    return f;
}

// A form in a screen that would record any key reaching it.
struct FormFixture {
    // One map per submission, from field label to text, so its size is also the number of
    // submissions.
    QList<QMap<QString, QString>> submitted;
    int cancels = 0;
    QList<int> screenKeys;
    DosForm* form;
    // Declared last and so destroyed first: the callbacks of the form inside it write to the
    // members above, which must still exist then.
    std::unique_ptr<Window> window;

    explicit FormFixture(QList<DosFormField> fields)
    {
        // The form goes into the screen as its body, and this raw pointer is just for access. It
        // is valid as long as the window lives.
        form = new DosForm(std::move(fields), "VALIDER [ENTRÉE]");
        form->setOnSubmit([this](QMap<QString, QString> v) { submitted << v; });
        form->setOnCancel([this] { ++cancels; });
        DosScreen::Params params;
        params.title = "Formulaire";
        params.body = form;
        params.captureKeys = true;
        // Claims whatever arrives. An empty list therefore proves that the form kept the key to
        // itself.
        params.onKey = [this](QKeyEvent* e) {
            screenKeys << e->key();
            return true;
        };
        window = std::make_unique<Window>(new DosScreen(params));
        settle();
    }
    QString strip() const
    {
        // No strip on screen reads as an empty text, which lets a test check that a message has
        // gone.
        DosMessageStrip* s = DosMessageStrip::current(window.get());
        return s ? s->text() : QString();
    }
};

TEST(DosForm, EnterWalksDownAndSubmitsTrimmedTextsOnTheLastField)
{
    FormFixture f({ field("CODE", true), field("QUANTITE", true), field("NOTES") });
    EXPECT_EQ(QApplication::focusWidget(), f.form->editor(0));
    type("  p1 ");
    press(Qt::Key_Return);
    EXPECT_EQ(f.form->currentIndex(), 1);
    type("12");
    press(Qt::Key_Return);
    type("   ");
    // Two Enters have only walked to the last field so far. The third, pressed there, submits.
    EXPECT_TRUE(f.submitted.isEmpty());
    press(Qt::Key_Enter);
    ASSERT_EQ(f.submitted.size(), 1);
    // Spaces around a text are cut, so "  p1 " arrives as "p1". NOTES was filled with spaces and
    // arrives empty, which is allowed because it is not required.
    const QMap<QString, QString> expected { { "CODE", "p1" }, { "QUANTITE", "12" }, { "NOTES", "" } };
    EXPECT_EQ(f.submitted[0], expected);
}

// Nothing here is required, so empty fields do not stop the submissions.
TEST(DosForm, F10SubmitsFromAnyField)
{
    FormFixture f({ field("A"), field("B"), field("C") });
    press(Qt::Key_F10);
    f.form->focusField(1);
    press(Qt::Key_F10);
    EXPECT_EQ(f.submitted.size(), 2);
}

TEST(DosForm, ArrowsStopAtTheEndsAndTabMakesTheFieldCurrent)
{
    FormFixture f({ field("A"), field("B") });
    press(Qt::Key_Up);
    EXPECT_EQ(f.form->currentIndex(), 0);
    // The second Down has no field left to go to. With wrapping, the index would be 0 again.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(f.form->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), f.form->editor(1));
    // The focus moves by Tab order here and not by the form's arrow keys, yet the current index
    // has to follow it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), f.form->editor(0));
    EXPECT_EQ(f.form->currentIndex(), 0);
}

TEST(DosForm, OnlyTheFirstEmptyRequiredFieldIsReported)
{
    FormFixture f({ field("NOM"), field("CODE", true), field("QUANTITE", true) });
    // Spaces count as empty. NOM is empty as well but optional, and QUANTITE comes later, so CODE
    // is the one reported.
    f.form->setValue("CODE", "   ");
    f.form->focusField(2);
    press(Qt::Key_F10);
    EXPECT_TRUE(f.submitted.isEmpty());
    EXPECT_EQ(f.strip(), "Champ obligatoire: CODE");
    EXPECT_EQ(f.form->currentIndex(), 2); // the focus does not move
    // Waits just past the strip's own display time, with 200 ms to spare for a slow machine.
    QTest::qWait(DosMessageStrip::defaultDurationMs + 200);
    EXPECT_EQ(f.strip(), "");
}

TEST(DosForm, DigitsOnlyAndMaxLengthRefuseInput)
{
    DosFormField digits = field("QUANTITE");
    digits.digitsOnly = true;
    DosFormField limited = field("REF");
    limited.maxLength = 20;
    FormFixture f({ digits, limited });
    // Refused characters are dropped one by one and the digits around them are kept, so the field
    // reads 1234.
    type("1a-2.,+3 4");
    EXPECT_EQ(f.form->value("QUANTITE"), "1234");
    press(Qt::Key_Down);
    // Twenty-five characters are typed and the last five refused.
    type(QString(25, QLatin1Char('x')));
    EXPECT_EQ(f.form->value("REF").size(), 20);
}

TEST(DosForm, ObscuredFieldShowsOneDotPerCharacter)
{
    DosFormField secret = field("MOT DE PASSE");
    secret.obscure = true;
    FormFixture f({ secret });
    type("abc");
    QLineEdit* edit = f.form->editor(0);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    // The dots are a matter of display; the value the form gives out is still the typed text.
    EXPECT_EQ(edit->displayText(), QString(3, QChar(0x2022)));
    EXPECT_EQ(f.form->value("MOT DE PASSE"), "abc");
}

TEST(DosForm, EscapeCancelsAndOtherFunctionKeysStayAwayFromTheScreen)
{
    FormFixture f({ field("A") });
    type("texte");
    press(Qt::Key_F2);
    press(Qt::Key_F3);
    EXPECT_TRUE(f.screenKeys.isEmpty());
    press(Qt::Key_Escape);
    EXPECT_EQ(f.cancels, 1);
    EXPECT_TRUE(f.submitted.isEmpty());
}

// Three fields are used so that a repeating Down would reach index 2 and be noticed.
TEST(DosForm, HeldKeysActOnce)
{
    FormFixture f({ field("A"), field("B"), field("C") });
    hold(Qt::Key_Down, 3);
    EXPECT_EQ(f.form->currentIndex(), 1);
    hold(Qt::Key_F10, 3);
    EXPECT_EQ(f.submitted.size(), 1);
}

TEST(DosForm, ResetAndSetValues)
{
    DosFormField withInitial = field("ID ENTREPOT");
    withInitial.initialValue = "1";
    FormFixture f({ withInitial, field("QUANTITE") });
    EXPECT_EQ(f.form->value("ID ENTREPOT"), "1");
    f.form->setValues({ { "ID ENTREPOT", "2" }, { "QUANTITE", "5" } });
    f.form->focusField(1);
    // Goes back to the initial values, not to those given by setValues: the first field returns to
    // 1 and the second to empty. The first field becomes current again.
    f.form->reset();
    EXPECT_EQ(f.form->value("ID ENTREPOT"), "1");
    EXPECT_EQ(f.form->value("QUANTITE"), "");
    EXPECT_EQ(f.form->currentIndex(), 0);
}

TEST(DosForm, AFieldReachedByAKeyHasItsTextSelectedSoTypingReplacesIt)
{
    DosFormField category = field("ID CATEGORIE");
    category.initialValue = "1";
    DosFormField supplier = field("ID FOURNISSEUR");
    supplier.initialValue = "1";
    FormFixture f({ field("CODE"), category, supplier });
    // Arriving selects the 1 already there, so typing 2 gives "2". Without the selection the two
    // would be joined into a two-digit id. Down, Up and Tab are then tried in the same way.
    press(Qt::Key_Return);
    type("2");
    EXPECT_EQ(f.form->value("ID CATEGORIE"), "2");
    press(Qt::Key_Down);
    type("3");
    EXPECT_EQ(f.form->value("ID FOURNISSEUR"), "3");
    press(Qt::Key_Up);
    type("4");
    EXPECT_EQ(f.form->value("ID CATEGORIE"), "4");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    type("5");
    EXPECT_EQ(f.form->value("ID FOURNISSEUR"), "5");
}

TEST(DosForm, TypingReplacesThePrefilledFieldTheFormOpensOnOrIsResetTo)
{
    DosFormField code = field("CODE PRODUIT");
    code.initialValue = "SAN-001";
    FormFixture f({ code, field("QUANTITE") });
    // No key has moved the focus yet, so this covers the selection made when the form opens.
    type("col-003");
    EXPECT_EQ(f.form->value("CODE PRODUIT"), "col-003");

    // Reset while the first field still holds the focus, then from another.
    f.form->reset();
    type("X");
    EXPECT_EQ(f.form->value("CODE PRODUIT"), "X");
    press(Qt::Key_Down);
    type("5");
    f.form->reset();
    type("Y");
    EXPECT_EQ(f.form->value("CODE PRODUIT"), "Y");
    // Only the arrival selects: the next keys add to what was typed.
    type("Z");
    EXPECT_EQ(f.form->value("CODE PRODUIT"), "YZ");
}

// The value arrives before the window exists, when the field cannot have the focus yet. It must
// still be selected once the form is shown.
TEST(DosForm, AValueSetBeforeTheFormIsShownIsReplacedByTyping)
{
    auto* form = new DosForm({ field("ID CLIENT"), field("NOTES") }, "VALIDER");
    form->setValue("ID CLIENT", "4");
    Window window(form);
    settle();
    type("1");
    EXPECT_EQ(form->value("ID CLIENT"), "1");
}

TEST(DosForm, EscapeAsksBeforeThrowingAwayChangesWithNonSelected)
{
    DosFormField code = field("CODE");
    code.initialValue = "A";
    FormFixture f({ code, field("NOM") });
    f.form->setAskBeforeDiscard(true);

    // Unchanged, or changed and put back: closes at once.
    {
        // The spy is limited to this block, because the next step needs the real box. It would
        // record a question if one were asked.
        DialogSpy spy;
        press(Qt::Key_Escape);
        // B replaces the selected A, Backspace empties the field and A restores it. What counts is
        // the difference from the initial text, not whether keys were pressed.
        type("B");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        type("A");
        press(Qt::Key_Escape);
        EXPECT_TRUE(spy.empty());
        EXPECT_EQ(f.cancels, 2);
    }

    press(Qt::Key_Down);
    type("Dupont");
    // The box opens on NON: Enter alone keeps the typed work.
    pressLater({ Qt::Key_Return });
    // The form asks because NOM has changed, and the queued Enter answers NON. The cancel count
    // stays at 2, and text and focus are as before.
    press(Qt::Key_Escape);
    settle();
    EXPECT_EQ(f.cancels, 2);
    EXPECT_EQ(f.form->value("NOM"), "Dupont");
    EXPECT_EQ(QApplication::focusWidget(), f.form->editor(1));

    {
        DialogSpy spy;
        press(Qt::Key_Escape);
        // The spy answers Yes to a confirmation, so this time the form does cancel and the count
        // goes to 3.
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.last().kind, DosDialog::Kind::Confirm);
        EXPECT_EQ(spy.last().message, "Abandonner les modifications ?");
        EXPECT_EQ(f.cancels, 3);
    }
}

TEST(DosForm, ValuesFilledAfterOpeningCountAsLoadedOnceMarked)
{
    FormFixture f({ field("NOM"), field("VILLE") });
    f.form->setAskBeforeDiscard(true);
    f.form->setValues({ { "NOM", "Boutique" }, { "VILLE", "Lyon" } });
    EXPECT_TRUE(f.form->isModified());
    // Makes the present texts the ones to compare with. Without it, a record loaded into the form
    // would look like the user's own changes, and Escape would ask about them.
    f.form->markLoaded();
    EXPECT_FALSE(f.form->isModified());
    DialogSpy spy;
    press(Qt::Key_Escape);
    EXPECT_TRUE(spy.empty());
    EXPECT_EQ(f.cancels, 1);
}

TEST(DosForm, AnArmedFormRefusesTheSameTextsUntilTheUserTypes)
{
    FormFixture f({ field("CODE", true), field("QUANTITE", true) });
    f.form->setValues({ { "CODE", "P1" }, { "QUANTITE", "1" } });
    // Guards against sending the same entry twice. While it is armed, F10 shows a message and
    // submits nothing, though both required fields are filled.
    f.form->armRepeatGuard();
    press(Qt::Key_F10);
    press(Qt::Key_F10);
    EXPECT_TRUE(f.submitted.isEmpty());
    EXPECT_EQ(f.strip(), DosForm::unchangedText);
    // A change made by the program alone (a reload) does not disarm it.
    f.form->setValue("QUANTITE", "1");
    press(Qt::Key_F10);
    EXPECT_TRUE(f.submitted.isEmpty());
    // Typing, even the same text again, does.
    f.form->focusField(1);
    // Selecting first makes the typed 1 replace the old one, so the text ends up identical. The
    // guard is released by the act of typing, not by a different value.
    f.form->editor(1)->selectAll();
    type("1");
    press(Qt::Key_F10);
    EXPECT_EQ(f.submitted.size(), 1);
    EXPECT_FALSE(f.form->repeatGuardArmed());
}

TEST(DosForm, F5RunsThePickActionOfItsFieldOnlyAndNotesShowBesideIt)
{
    FormFixture f({ field("CODE"), field("ID") });
    int picks = 0;
    // Tied to a label, so F5 in CODE does nothing. In ID the single press counts one and the held
    // key one more, which makes 2.
    f.form->setPickAction("ID", [&] { ++picks; });
    press(Qt::Key_F5);
    EXPECT_EQ(picks, 0);
    press(Qt::Key_Down);
    press(Qt::Key_F5);
    hold(Qt::Key_F5, 3);
    EXPECT_EQ(picks, 2);
    f.form->setFieldNote("ID", "GENERAL");
    EXPECT_EQ(f.form->fieldNote("ID"), "GENERAL");
}

} // namespace
