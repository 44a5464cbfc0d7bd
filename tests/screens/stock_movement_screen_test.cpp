/*
 * Tests the stock entry and stock exit screens, which share a base class, a product table and a
 * form. A product is chosen by typing its code or picking its row, the quantity is filled in, and
 * F10 writes the movement. Each test starts from a seeded database with CAHIER (P001, 50 in
 * stock), STYLO (P002, 5) and GOMME (P003, 0). Results are checked in the message, the product
 * total, the stock of each warehouse and the journal. Refusals are checked against a snapshot,
 * since they must write nothing.
 */
#include <gtest/gtest.h>

#include "components/dos_label.h"
#include "components/dos_status_bar.h"
#include "screens/stock/stock_entry_screen.h"
#include "screens/stock/stock_exit_screen.h"
#include "components/dos_searchable_table.h"
#include "screens/common/product_finder.h"
#include "services/stock_service.h"
#include "support/screen_host.h"

namespace {

using Kind = DosDialog::Kind;

const QString kCode = QStringLiteral("CODE PRODUIT");
const QString kQuantity = QStringLiteral("QUANTITE");

// The newest movement comes first, so callers read index 0 for the one just made. The limit of 100
// is far above what a test here writes, which lets size() serve as a total count.
QList<StockMovement> journal(DbFixture& fx)
{
    return fx.db.getMovements(100);
}

TEST(StockEntryScreen, FindsATypedCodeInAnyCaseAndAgainAfterTheResetForASecondEntry)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new StockEntryScreen);
    EXPECT_EQ(screen->frame()->title(), QStringLiteral("ENTRÉE DE STOCK"));
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Aucun produit sélectionné"));
    ASSERT_EQ(QApplication::focusWidget(), screen->form()->editor(kCode));

    // Lower case is typed on purpose: the lookup has to find P002 all the same.
    host.type(QStringLiteral("p002"));
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("7"));
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("BL-1"));
    host.press(Qt::Key_F10);

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Succès"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Entrée enregistrée: +7 UN pour STYLO"));
    EXPECT_EQ(host.beeps, 1);
    const qint64 stylo = host.fx->productIds.value(QStringLiteral("P002"));
    // 5 in stock plus 7 makes 12, both in the product total and in the main warehouse, where an
    // entry without a stated warehouse goes.
    EXPECT_EQ(host.fx->product(QStringLiteral("P002")).quantity, 12);
    EXPECT_EQ(host.fx->db.getWarehouseStock(host.fx->mainWarehouseId, stylo), 12);
    StockMovement m = journal(*host.fx).value(0);
    EXPECT_EQ(m.type, MovementType::entry);
    EXPECT_EQ(m.productId, stylo);
    EXPECT_EQ(m.reference, QStringLiteral("BL-1"));
    EXPECT_EQ(m.notes, QString()); // an empty field passes an empty text
    EXPECT_EQ(m.agentName, QStringLiteral("AGENT UN"));
    EXPECT_FALSE(m.lotNumber.has_value());

    // Reset: quantity back to 1, reference and notes cleared, the code kept
    // (so the product line names the product it finds, with its new stock),
    // the list reloaded, the caret back on the first field.
    DosForm* form = screen->form();
    EXPECT_EQ(form->value(kCode), QStringLiteral("p002"));
    EXPECT_EQ(form->value(kQuantity), QStringLiteral("1"));
    EXPECT_EQ(form->value(QStringLiteral("REFERENCE")), QString());
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Produit: P002 - STYLO\nStock actuel: 12 UN"));
    // Rows are sorted by name, so STYLO is the third, at index 2.
    EXPECT_EQ(screen->table()->rows().value(2), QStringList({ "P002", "STYLO", "12 UN" }));
    EXPECT_EQ(QApplication::focusWidget(), form->editor(kCode));

    // Only the quantity is typed again. The code kept by the reset must still find its product,
    // and 12 + 3 gives 15.
    host.retypeField(form, kQuantity, QStringLiteral("3"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Entrée enregistrée: +3 UN pour STYLO"));
    EXPECT_EQ(host.fx->product(QStringLiteral("P002")).quantity, 15);
    EXPECT_EQ(journal(*host.fx).size(), 2);
}

TEST(StockEntryScreen, ACodeTypedAfterAChoiceInTheTableWins)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new StockEntryScreen);
    // Picking a row writes its code into the form, so the table and the code field name the same
    // product.
    screen->table()->focusTable();
    host.press(Qt::Key_Down); // CAHIER, GOMME, STYLO by name
    host.press(Qt::Key_Return);
    EXPECT_EQ(screen->form()->value(kCode), QStringLiteral("P003"));
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Produit: P003 - GOMME\nStock actuel: 0 UN"));
    EXPECT_TRUE(screen->productLine()->textStyle().bold());

    // Typing another code drops the choice: the line and the highlight follow
    // the code, and the entry goes to the product typed.
    host.retypeField(screen->form(), kCode, QStringLiteral("p001"));
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Produit: P001 - CAHIER\nStock actuel: 50 UN"));
    EXPECT_EQ(screen->table()->selectedIndex(), 0);
    // P00 is the beginning of three codes but equals none of them. Only a full code selects a
    // product, so the earlier choice has to vanish.
    host.retypeField(screen->form(), kCode, QStringLiteral("P00"));
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Aucun produit sélectionné"));
    // One more character completes P001, and the entry raises it from 50 to 51 while GOMME, picked
    // first, stays at 0.
    host.type(QStringLiteral("1"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Entrée enregistrée: +1 UN pour CAHIER"));
    EXPECT_EQ(host.fx->product(QStringLiteral("P003")).quantity, 0);
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).quantity, 51);
}

// After a refusal the selection is kept so that the user can correct the quantity. A new code must
// still replace it, or the second exit would be taken from the first product.
TEST(StockExitScreen, ARefusedExitDoesNotStickToTheProductWhenAnotherCodeIsTyped)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new StockExitScreen);
    screen->table()->focusTable();
    host.press(Qt::Key_Return); // CAHIER, 50
    // 99 is more than the 50 in stock, so this exit is refused.
    host.retypeField(screen->form(), kQuantity, QStringLiteral("99"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);

    host.retypeField(screen->form(), kCode, QStringLiteral("P002"));
    host.retypeField(screen->form(), kQuantity, QStringLiteral("5"));
    EXPECT_EQ(screen->productLine()->text(),
        QStringLiteral("Produit: P002 - STYLO\nStock ENTREPÔT PRINCIPAL: 5 UN / total 5"));
    // Taking 5 of 5 is allowed and brings the stock to 0.
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Sortie enregistrée: -5 UN pour STYLO"));
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).quantity, 50);
    EXPECT_EQ(host.fx->product(QStringLiteral("P002")).quantity, 0);
}

// An exit draws from the lot that expires first and goes on to the next when that one is empty.
TEST(StockExitScreen, TheSuccessMessageNamesTheLotsDrawn)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    const qint64 stylo = host.fx->productIds.value(QStringLiteral("P002"));
    const QDateTime june(QDate(2026, 6, 1), QTime(0, 0));
    // The lot that expires later is recorded first, so drawing in order of arrival would give a
    // different message. L23-020 holds 2 until 11 June and L23-014 holds 4 until 1 June, on top of
    // 5 units without a lot.
    StockService::instance().addEntry(stylo, 2, {}, {}, QStringLiteral("L23-020"), june.addDays(10));
    StockService::instance().addEntry(stylo, 4, {}, {}, QStringLiteral("L23-014"), june);
    auto* screen = host.open(new StockExitScreen);
    host.retypeField(screen->form(), kCode, QStringLiteral("P002"));
    // An exit of 5 takes all 4 of L23-014, then 1 of L23-020.
    host.retypeField(screen->form(), kQuantity, QStringLiteral("5"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Sortie enregistrée: -5 UN pour STYLO\nLots : L23-014 (4), L23-020 (1)"));
    // The last lot, then the unlotted stock.
    host.retypeField(screen->form(), kCode, QStringLiteral("P002"));
    // Of the 11 units, 6 are left: 1 in L23-020 and 5 without a lot. Only the lot is named, so the
    // message accounts for 1 of the 6 units.
    host.retypeField(screen->form(), kQuantity, QStringLiteral("6"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Sortie enregistrée: -6 UN pour STYLO\nLots : L23-020 (1)"));
}

// The form keeps its code and goes back to a quantity of 1 after a success, so it would be valid
// as it stands. The screen must therefore refuse to record again until something has been typed.
TEST(StockMovementScreens, RepeatedEnterOrF10AfterASuccessWritesNothing)
{
    for (bool entry : { true, false }) {
        SCOPED_TRACE(entry ? "entry" : "exit");
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        // The cast gives both branches of the conditional the common base type; without it the two
        // pointer types would not match.
        StockMovementScreen* screen = entry ? static_cast<StockMovementScreen*>(host.open(new StockEntryScreen))
                                            : host.open(new StockExitScreen);
        host.type(QStringLiteral("P001"));
        host.press(Qt::Key_Return);
        host.retype(QStringLiteral("2"));
        host.press(Qt::Key_F10);
        ASSERT_EQ(host.spy.count(Kind::Success), 1);
        // Taken after the first success, so it already contains that movement.
        const QString before = databaseSnapshot();
        // The user keeps hitting Enter (and F10) on the unchanged form.
        for (int i = 0; i < 6; ++i)
            host.press(Qt::Key_Return);
        host.press(Qt::Key_F10);
        EXPECT_EQ(host.spy.count(Kind::Success), 1);
        EXPECT_EQ(databaseSnapshot(), before);
        EXPECT_EQ(journal(*host.fx).size(), 1);
        // A new quantity typed is a new operation.
        host.retypeField(screen->form(), kQuantity, QStringLiteral("1"));
        host.press(Qt::Key_F10);
        EXPECT_EQ(host.spy.count(Kind::Success), 2);
        EXPECT_EQ(journal(*host.fx).size(), 2);
    }
}

TEST(StockMovementScreens, TabCyclesTheTableAndFieldsAndEscapeStillCloses)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new StockExitScreen);
    QList<QWidget*> seen;
    for (int i = 0; i < 6; ++i) {
        host.press(Qt::Key_Tab);
        seen << QApplication::focusWidget();
        // Checked at every step, so that focus slipping out of the screen for a moment is noticed
        // too.
        EXPECT_TRUE(screen->isAncestorOf(QApplication::focusWidget()));
    }
    DosForm* form = screen->form();
    QWidget* search = screen->finder()->widget()->searchBar()->field();
    // The exit form has five fields. Starting from the first, six presses reach the other four,
    // the search line and the table; one more would close the circle.
    EXPECT_EQ(seen,
        (QList<QWidget*> {
            form->editor(1), form->editor(2), form->editor(3), form->editor(4), search, screen->table() }));
    host.press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), search);
    host.press(Qt::Key_Escape); // from the search line too
    EXPECT_EQ(host.top(), host.home);
}

// Quantities must be whole numbers of at least 1. Each bad value gives the same message, and the
// product stays selected.
TEST(StockEntryScreen, RefusesBadQuantitiesAndUnknownCodesWithoutWriting)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new StockEntryScreen);
    const QString before = databaseSnapshot();

    host.type(QStringLiteral("ZZZ"));
    // The unknown code is tried first and on its own, so that the message can only come from the
    // product lookup.
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Produit introuvable. Sélectionnez-le dans la liste."));
    EXPECT_FALSE(screen->selectedIndex().has_value());

    // With a valid code in place, the refusals in the loop can only come from the quantity.
    host.retypeField(screen->form(), kCode, QStringLiteral("P001"));
    // The last value has twenty digits, beyond the range of a 64-bit integer, so overflow must be
    // refused rather than wrapped or cut.
    for (const QString& quantity : { QStringLiteral("0"), QStringLiteral("-2"), QStringLiteral("abc"),
             QStringLiteral("1.5"), QStringLiteral("99999999999999999999") }) {
        SCOPED_TRACE(quantity.toStdString());
        // Emptied on each pass, so a count of 1 means that this very quantity raised one message.
        host.spy.clear();
        host.retypeField(screen->form(), kQuantity, quantity);
        host.press(Qt::Key_F10);
        ASSERT_EQ(host.spy.count(), 1);
        EXPECT_EQ(host.spy.last().message, QStringLiteral("Quantité invalide."));
    }
    // The product found by its code stays selected.
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Produit: P001 - CAHIER\nStock actuel: 50 UN"));
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST(StockExitScreen, ShowsTheProductTotalAndRefusesAnExitAboveIt)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    // The product total is 50 while the default warehouse holds only 30: the
    // table shows the total, the product line both.
    host.fx->db.setWarehouseStock(host.fx->mainWarehouseId, host.fx->productIds.value(QStringLiteral("P001")), 30);
    auto* screen = host.open(new StockExitScreen);
    EXPECT_EQ(screen->frame()->title(), QStringLiteral("SORTIE DE STOCK"));
    EXPECT_EQ(screen->table()->rows().value(0), QStringList({ "P001", "CAHIER", "50 UN" }));
    screen->table()->focusTable();
    host.press(Qt::Key_Return);
    EXPECT_EQ(screen->productLine()->text(),
        QStringLiteral("Produit: P001 - CAHIER\nStock ENTREPÔT PRINCIPAL: 30 UN / total 50"));

    // 51 exceeds both figures, and the refusal quotes the 30 of the warehouse rather than the
    // total of 50.
    host.retypeField(screen->form(), kQuantity, QStringLiteral("51"));
    const QString before = databaseSnapshot();
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Exception: Stock insuffisant dans l'entrepôt ENTREPÔT PRINCIPAL (30 disponible)"));
    EXPECT_EQ(databaseSnapshot(), before);
    EXPECT_TRUE(screen->selectedIndex().has_value()); // fields and selection stay
    EXPECT_EQ(screen->form()->value(kQuantity), QStringLiteral("51"));

    host.retypeField(screen->form(), kQuantity, QStringLiteral("20"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Sortie enregistrée: -20 UN pour CAHIER"));
    // 20 units fit in the warehouse's 30, and the product total drops from 50 to 30.
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).quantity, 30);
    EXPECT_EQ(journal(*host.fx).value(0).type, MovementType::exit);
}

// After a movement the row of the moved product shows its new quantity (the
// table had already painted it), and the other rows are as they were.
TEST(StockEntryScreen, TheMovedProductsRowShowsItsNewQuantity)
{
    for (const bool exit : { false, true }) {
        SCOPED_TRACE(exit ? "exit" : "entry");
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        StockMovementScreen* screen = exit ? static_cast<StockMovementScreen*>(host.open(new StockExitScreen))
                                           : static_cast<StockMovementScreen*>(host.open(new StockEntryScreen));
        // repaint() draws at once instead of waiting for the event loop, so the old quantity has
        // really been painted before the movement.
        screen->table()->repaint();
        // A copy of the cells, kept to compare the untouched rows afterwards.
        const QList<QStringList> before = screen->table()->rows();
        ASSERT_EQ(before.value(0), QStringList({ "P001", "CAHIER", "50 UN" }));

        screen->table()->focusTable();
        host.press(Qt::Key_Return); // CAHIER, first by name
        host.retypeField(screen->form(), kQuantity, QStringLiteral("8"));
        host.press(Qt::Key_F10);
        ASSERT_EQ(host.spy.last().kind, Kind::Success);

        // From 50, a movement of 8 gives 42 on exit and 58 on entry.
        const QString moved = exit ? QStringLiteral("42 UN") : QStringLiteral("58 UN");
        EXPECT_EQ(screen->table()->rowCells(0), QStringList({ "P001", "CAHIER", moved }));
        EXPECT_EQ(screen->table()->rows().mid(1), before.mid(1));
        EXPECT_EQ(screen->table()->rowCount(), 3);
    }
}

TEST(StockExitScreen, UnknownCodeHasItsOwnTextAndEscapeCloses)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new StockExitScreen);
    host.type(QStringLiteral("NOPE"));
    host.press(Qt::Key_F10);
    // The entry screen adds advice to pick from the list; the exit screen does not, so the two
    // texts are checked separately.
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Produit introuvable."));
    EXPECT_EQ(host.top(), screen);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);
}

// An exit takes its goods from the warehouse of ID ENTREPOT (the default one
// proposed, F5 lists them): the product line shows what that warehouse
// holds beside the total, a refusal names it, and nothing is written then.
TEST(StockExitScreen, TheGoodsLeaveTheWarehouseChosenInItsField)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    const qint64 main = host.fx->mainWarehouseId;
    const qint64 annex = host.fx->secondWarehouseId;
    const qint64 cahier = host.fx->productIds.value(QStringLiteral("P001"));
    // The 50 units are split 30 and 20 between the two warehouses, so each warehouse figure
    // differs from the other and from the total.
    host.fx->db.setWarehouseStock(main, cahier, 30);
    host.fx->db.setWarehouseStock(annex, cahier, 20);
    auto* screen = host.open(new StockExitScreen);
    DosForm* form = screen->form();
    const QString warehouse = QStringLiteral("ID ENTREPOT");
    EXPECT_EQ(form->value(warehouse), QString::number(main));
    // The note beside the field is shorter than the name in the product line: PRINCIPAL against
    // ENTREPÔT PRINCIPAL.
    EXPECT_EQ(form->fieldNote(warehouse), QStringLiteral("PRINCIPAL"));
    EXPECT_TRUE(screen->frame()->statusBar()->lines().value(0).contains(QStringLiteral("F5: Entrepôts")));

    host.type(QStringLiteral("p001"));
    EXPECT_EQ(screen->productLine()->text(),
        QStringLiteral("Produit: P001 - CAHIER\nStock ENTREPÔT PRINCIPAL: 30 UN / total 50"));
    host.retypeField(form, warehouse, QString());
    // These keys are queued before F5 because the list it opens holds control until a choice is
    // made. Down moves to the second warehouse and Enter takes it.
    host.pressLater({ Qt::Key_Down, Qt::Key_Return });
    host.press(Qt::Key_F5);
    EXPECT_EQ(form->value(warehouse), QString::number(annex));
    EXPECT_EQ(form->fieldNote(warehouse), QStringLiteral("ANNEXE"));
    // The product line follows the warehouse field without the code being typed again.
    EXPECT_EQ(
        screen->productLine()->text(), QStringLiteral("Produit: P001 - CAHIER\nStock DEPOT ANNEXE: 20 UN / total 50"));

    const QString before = databaseSnapshot();
    const struct {
        QString warehouse, quantity, message;
    } refused[] = {
        { QString::number(annex), QStringLiteral("25"),
            QStringLiteral("Exception: Stock insuffisant dans l'entrepôt DEPOT ANNEXE (20 disponible)") },
        { QStringLiteral("9999"), QStringLiteral("1"), QStringLiteral("Exception: Entrepôt introuvable.") },
        { QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("Nombre invalide: x") },
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.message.toStdString());
        host.retypeField(form, warehouse, r.warehouse);
        host.retypeField(form, kQuantity, r.quantity);
        host.press(Qt::Key_F10);
        EXPECT_EQ(host.spy.last().kind, Kind::Error);
        EXPECT_EQ(host.spy.last().message, r.message);
        EXPECT_EQ(databaseSnapshot(), before);
    }

    // The last refused case left an invalid warehouse in the field, so a valid one has to be typed
    // before the exit.
    host.retypeField(form, warehouse, QString::number(annex));
    host.retypeField(form, kQuantity, QStringLiteral("15"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Sortie enregistrée: -15 UN pour CAHIER"));
    // 20 - 15 leaves 5 in the annex, the main warehouse keeps its 30, and the total falls to 35,
    // still the sum of the two.
    EXPECT_EQ(host.fx->db.getWarehouseStock(annex, cahier), 5);
    EXPECT_EQ(host.fx->db.getWarehouseStock(main, cahier), 30);
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).quantity, 35);
    EXPECT_EQ(journal(*host.fx).value(0).warehouseId, annex);
    // The warehouse stays chosen for the next exit.
    EXPECT_EQ(form->value(warehouse), QString::number(annex));
}

} // namespace
