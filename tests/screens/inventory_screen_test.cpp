/*
 * Checks the stock count screen through its form, its product table and the fixture database. A
 * test chooses a row with Enter in the table, types a count in the form and submits with F10, then
 * compares the dialog text with what the database holds. The row and the count are linked: a count
 * proposed by the screen follows the chosen row, while a typed one stays until it is cleared or
 * recorded.
 */
#include <gtest/gtest.h>

#include "components/dos_label.h"
#include "screens/inventory/inventory_screen.h"
#include "support/screen_host.h"

namespace {

using Kind = DosDialog::Kind;

// Fields are looked up by their label, so these texts must match the labels of the form.
const QString kCount = QStringLiteral("NOUVELLE QUANTITE");
const QString kCode = QStringLiteral("CODE PRODUIT");

TEST(InventoryScreen, ProposesTheCurrentQuantityWhichIsRefusedAsUnchanged)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new InventoryScreen);
    EXPECT_EQ(QApplication::focusWidget(), screen->form()->editor(kCode));
    EXPECT_FALSE(screen->productLine()->isVisible());

    // Nothing chosen yet.
    host.retypeField(screen->form(), kCount, QStringLiteral("3"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Sélectionnez un produit."));

    host.retypeField(screen->form(), kCount, QString()); // a typed count would be kept
    screen->table()->focusTable();
    host.press(Qt::Key_Return); // CAHIER 50
    EXPECT_EQ(screen->form()->value(kCount), QStringLiteral("50"));
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Produit: CAHIER"));
    EXPECT_EQ(screen->stockLine()->text(), QStringLiteral("Stock système: 50"));
    EXPECT_TRUE(screen->productLine()->isVisible());

    // Taken before three refused submissions; the same snapshot at the end shows that none of them
    // wrote anything.
    const QString before = databaseSnapshot();
    screen->form()->focusField(0);
    // The proposed 50 equals the stock of 50, so the adjustment is refused rather than recorded as
    // a change of zero.
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Quantité identique au stock actuel"));
    for (const QString& count : { QStringLiteral("-1"), QStringLiteral("quinze") }) {
        host.retypeField(screen->form(), kCount, count);
        host.press(Qt::Key_F10);
        EXPECT_EQ(host.spy.last().message, QStringLiteral("Quantité invalide.")) << count.toStdString();
    }
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST(InventoryScreen, ACountTypedBeforeChoosingTheRowIsKeptAndRecorded)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new InventoryScreen);
    host.retypeField(screen->form(), kCount, QStringLiteral("97"));
    screen->table()->focusTable();
    host.press(Qt::Key_Return); // CAHIER 50
    EXPECT_EQ(screen->form()->value(kCount), QStringLiteral("97"));
    EXPECT_EQ(screen->stockLine()->text(), QStringLiteral("Stock système: 50"));

    // A figure the screen proposed follows the row; the typed one does not.
    host.retypeField(screen->form(), kCount, QString());
    screen->table()->focusTable();
    host.press(Qt::Key_Return);
    EXPECT_EQ(screen->form()->value(kCount), QStringLiteral("50"));
    // Row 1 becomes current and Enter chooses it, so the proposed 50 gives way to that product's
    // own quantity.
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Return);
    EXPECT_EQ(screen->form()->value(kCount), QString::number(screen->model()->product(1)->quantity));

    host.retypeField(screen->form(), kCount, QStringLiteral("97"));
    screen->table()->focusTable();
    // Back to row 0 with 97 typed while row 1 was chosen: the count must survive the change of
    // row.
    host.press(Qt::Key_Up);
    host.press(Qt::Key_Return);
    screen->form()->focusField(0);
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Stock ajusté: CAHIER\nAncien: 50 → Nouveau: 97"));
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).quantity, 97);
}

TEST(InventoryScreen, ACountOfZeroEmptiesTheProductAndTheDefaultWarehouse)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    const qint64 cahier = host.fx->productIds.value(QStringLiteral("P001"));
    // The default warehouse disagrees with the total; the count settles both.
    host.fx->db.setWarehouseStock(host.fx->mainWarehouseId, cahier, 44);
    auto* screen = host.open(new InventoryScreen);
    screen->table()->focusTable();
    host.press(Qt::Key_Return);
    host.retypeField(screen->form(), kCount, QStringLiteral("0"));
    host.press(Qt::Key_F10);

    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Inventaire"));
    // The old figure is the product total of 50, not the 44 held by the default warehouse.
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Stock ajusté: CAHIER\nAncien: 50 → Nouveau: 0"));
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).quantity, 0);
    EXPECT_EQ(host.fx->db.getWarehouseStock(host.fx->mainWarehouseId, cahier), 0);
    // value(0) gives a default movement when the list is empty, so the checks below can run even
    // if nothing was recorded.
    const StockMovement m = host.fx->db.getMovements(1).value(0);
    EXPECT_EQ(m.type, MovementType::adjustment);
    // The movement holds the size of the change, 50 down to 0, as a positive 50.
    EXPECT_EQ(m.quantity, 50);
    EXPECT_EQ(m.notes, QString()); // typed empty: not the default notes

    EXPECT_EQ(screen->form()->value(kCount), QString());
    EXPECT_FALSE(screen->selectedIndex().has_value());
    EXPECT_FALSE(screen->productLine()->isVisible());
    // The row shows 0 without reopening the screen, so the table was refreshed after the
    // adjustment.
    EXPECT_EQ(screen->table()->rows().value(0), QStringList({ "P001", "CAHIER", "0", "10" }));

    // Enter after Enter on the fresh form records nothing.
    EXPECT_EQ(QApplication::focusWidget(), screen->form()->editor(kCode));
    const QString before = databaseSnapshot();
    for (int i = 0; i < 5; ++i)
        host.press(Qt::Key_Return);
    host.press(Qt::Key_F10);
    // Counted by kind, because a submission without a product may raise dialogs of another kind.
    EXPECT_EQ(host.spy.count(Kind::Success), 1);
    EXPECT_EQ(databaseSnapshot(), before);
}

} // namespace
