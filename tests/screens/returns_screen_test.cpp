/*
 * Exercises the returns screen, where one form records either a customer return, which adds stock,
 * or a supplier return, which removes it. Each test opens the screen on a fresh seeded database as
 * an agent and works through keys alone. The mode comes from the menu or from F6 and F7, the
 * product from a typed code or a table choice, and F10 records. Checks compare the screen's own
 * lines with the stored quantities and the journal. Refused operations are proved harmless by
 * comparing database snapshots taken before and after.
 */
#include <gtest/gtest.h>

#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "components/dos_status_bar.h"
#include "screens/stock/returns_screen.h"
#include "components/dos_searchable_table.h"
#include "screens/common/product_finder.h"
#include "support/screen_host.h"

namespace {

using Kind = DosDialog::Kind;

const QString kCode = QStringLiteral("CODE PRODUIT");
const QString kQuantity = QStringLiteral("QUANTITE");

// Checks that the subtitle, the mode line and the menu highlight change together, whether a digit
// or the arrows and Enter make the choice.
TEST(ReturnsScreen, DigitsOnTheMenuSwitchTheSubtitleTheModeLineAndTheHighlight)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ReturnsScreen);
    EXPECT_EQ(QApplication::focusWidget(), screen->form()->editor(kCode));
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("Retour client (réintégration stock)"));
    EXPECT_EQ(screen->modeLine()->text(), QStringLiteral("Mode: CLIENT"));

    // The screen opens with the caret in the code field, where a 2 would be typed as text. The
    // menu needs the focus for digits to select.
    screen->menu()->focusMenu();
    host.press(Qt::Key_2);
    EXPECT_EQ(screen->mode(), ReturnsScreen::Mode::Supplier);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("Retour fournisseur (sortie stock)"));
    EXPECT_EQ(screen->modeLine()->text(), QStringLiteral("Mode: FOURNISSEUR"));
    EXPECT_EQ(screen->menu()->selectedIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), screen->menu());

    // Up moves the highlight from entry 1 back to entry 0; Enter then applies it.
    host.press(Qt::Key_Up);
    host.press(Qt::Key_Return);
    EXPECT_EQ(screen->mode(), ReturnsScreen::Mode::Customer);
    EXPECT_EQ(screen->modeLine()->text(), QStringLiteral("Mode: CLIENT"));
    EXPECT_EQ(screen->menu()->selectedIndex(), 0);
}

// The function keys switch the mode while a field has the focus, and neither the text nor the
// caret may be disturbed.
TEST(ReturnsScreen, F6AndF7SwitchTheModeFromTheFieldsWithoutTypingIntoThem)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ReturnsScreen);
    EXPECT_EQ(screen->frame()->statusBar()->lines(),
        QStringList { "RECH> : taper ou scanner | F6: Retour client | F7: Retour fournisseur | F10: Valider | "
                      "ECHAP: Retour" });
    ASSERT_EQ(QApplication::focusWidget(), screen->form()->editor(kCode));
    host.type(QStringLiteral("P00"));

    host.press(Qt::Key_F7);
    EXPECT_EQ(screen->mode(), ReturnsScreen::Mode::Supplier);
    EXPECT_EQ(screen->modeLine()->text(), QStringLiteral("Mode: FOURNISSEUR"));
    EXPECT_EQ(screen->form()->editor(kCode)->text(), QStringLiteral("P00"));
    // The keyboard stays in the field: typing goes on where it was.
    host.type(QStringLiteral("1"));
    EXPECT_EQ(screen->form()->editor(kCode)->text(), QStringLiteral("P001"));

    // The second switch is made from another field, to show that the focus stays wherever it was
    // and not just on the first field.
    host.retypeField(screen->form(), kQuantity, QStringLiteral("3"));
    host.press(Qt::Key_F6);
    EXPECT_EQ(screen->mode(), ReturnsScreen::Mode::Customer);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("Retour client (réintégration stock)"));
    EXPECT_EQ(screen->form()->editor(kQuantity)->text(), QStringLiteral("3"));
    EXPECT_EQ(QApplication::focusWidget(), screen->form()->editor(kQuantity));
    EXPECT_EQ(screen->form()->editor(kCode)->text(), QStringLiteral("P001"));
}

TEST(ReturnsScreen, CustomerReturnByLowerCaseCodeThenAFreshFormThatARepeatedEnterCannotRecord)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ReturnsScreen);
    // The stored code is P003; the lookup ignores case and fills the product line while typing,
    // before Enter.
    host.type(QStringLiteral("p003"));
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Produit: P003 - GOMME\nStock actuel: 0 UN"));
    // Enter moves from the code to the quantity, then to the reference. The notes field is never
    // reached and stays empty.
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("4"));
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("AV-9"));
    host.press(Qt::Key_F10);

    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Retour"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Mouvement de retour enregistré.\n+4 UN pour GOMME"));
    EXPECT_EQ(host.fx->product(QStringLiteral("P003")).quantity, 4);
    const StockMovement m = host.fx->db.getMovements(1).value(0);
    EXPECT_EQ(m.type, MovementType::returnIn);
    EXPECT_EQ(m.reference, QStringLiteral("AV-9"));
    EXPECT_EQ(m.notes, QString()); // typed empty: no default notes
    // The table is sorted by name (CAHIER, GOMME, STYLO), so row 1 is GOMME, already showing its
    // new stock of 4.
    EXPECT_EQ(screen->table()->rows().value(1), QStringList({ "P003", "GOMME", "4" }));

    // The form starts afresh on its first field; Enter after Enter records nothing.
    EXPECT_EQ(screen->form()->value(kCode), QString());
    EXPECT_EQ(screen->form()->value(kQuantity), QString());
    EXPECT_FALSE(screen->selectedIndex().has_value());
    EXPECT_EQ(QApplication::focusWidget(), screen->form()->editor(kCode));
    const QString before = databaseSnapshot();
    // Six presses are more than the form's four fields, so Enter gets the chance to run past the
    // last one. The F10 after them meets an empty form.
    for (int i = 0; i < 6; ++i)
        host.press(Qt::Key_Return);
    host.press(Qt::Key_F10);
    // Only successes are counted, so error messages raised by the empty form do not matter here.
    EXPECT_EQ(host.spy.count(Kind::Success), 1);
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST(ReturnsScreen, TabVisitsTheMenuTheTableAndTheFieldsThenEscapeCloses)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ReturnsScreen);
    DosForm* form = screen->form();
    QList<QWidget*> seen;
    // Seven presses make a full round: three remaining fields, the menu, the search line, the
    // table, then the first field again.
    for (int i = 0; i < 7; ++i) {
        host.press(Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    QWidget* search = screen->finder()->widget()->searchBar()->field();
    EXPECT_EQ(seen,
        (QList<QWidget*> { form->editor(1), form->editor(2), form->editor(3), screen->menu(), search, screen->table(),
            form->editor(0) }));
    // Going back from the first field passes the table and the search line before reaching the
    // menu.
    host.press(Qt::Key_Tab, Qt::ShiftModifier);
    host.press(Qt::Key_Tab, Qt::ShiftModifier);
    host.press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), screen->menu());
    host.press(Qt::Key_2);
    EXPECT_EQ(screen->mode(), ReturnsScreen::Mode::Supplier);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);
}

TEST(ReturnsScreen, ACodeTypedAfterAChoiceInTheTableWins)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ReturnsScreen);
    screen->table()->focusTable();
    // Enter on the first row selects P001. The code typed next must replace that choice, or the
    // return would go to the wrong product.
    host.press(Qt::Key_Return); // CAHIER
    host.retypeField(screen->form(), kCode, QStringLiteral("P002"));
    EXPECT_EQ(screen->table()->selectedIndex(), 2);
    host.retypeField(screen->form(), kQuantity, QStringLiteral("3"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Mouvement de retour enregistré.\n+3 UN pour STYLO"));
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).quantity, 50);
    // P002 started at 5, so a return of 3 gives 8, while P001 keeps its 50.
    EXPECT_EQ(host.fx->product(QStringLiteral("P002")).quantity, 8);
}

// Covers three refusals in turn: more than the stock, a quantity that is not a number and an
// unknown code. It ends with the largest supplier return allowed.
TEST(ReturnsScreen, SupplierReturnAboveTheTotalAndUnknownCodesAreRefused)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ReturnsScreen);
    screen->menu()->focusMenu();
    host.press(Qt::Key_2);
    screen->table()->focusTable();
    // The last row by name is STYLO, and 6 against its stock of 5 is one too many.
    host.press(Qt::Key_End); // STYLO, 5 in stock
    host.press(Qt::Key_Return);
    EXPECT_EQ(screen->form()->value(kCode), QStringLiteral("P002"));
    host.retypeField(screen->form(), kQuantity, QStringLiteral("6"));
    // One snapshot serves all the refusals below; it is compared once, after the last of them.
    const QString before = databaseSnapshot();
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Stock insuffisant"));

    host.retypeField(screen->form(), kQuantity, QStringLiteral("six"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Nombre invalide: six"));

    // A fresh screen has no selection: the code must name a product.
    host.press(Qt::Key_Escape);
    // The pointer is replaced because the previous screen has just been closed and must not be
    // used again.
    screen = host.open(new ReturnsScreen);
    host.type(QStringLiteral("x-404"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Produit introuvable: x-404"));
    EXPECT_EQ(databaseSnapshot(), before);

    // 5 of 5 goes out.
    screen->menu()->focusMenu();
    // A new screen starts in customer mode, so supplier mode has to be chosen again.
    host.press(Qt::Key_2);
    host.retypeField(screen->form(), kCode, QStringLiteral("P002"));
    host.retypeField(screen->form(), kQuantity, QStringLiteral("5"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    // Returning the full stock is allowed and leaves exactly 0; the limit itself is not refused.
    EXPECT_EQ(host.fx->product(QStringLiteral("P002")).quantity, 0);
    EXPECT_EQ(host.fx->db.getMovements(1).value(0).type, MovementType::returnOut);
}

} // namespace
