/*
 * Drives the warehouse transfer screen with keys and checks the stock held in each warehouse, the
 * product's total, the form and the messages. A transfer needs a product picked from the table,
 * two different existing warehouses and a quantity the source can cover; F10 then records it and
 * resets the form. Refusals are checked against a snapshot of the whole database, which must not
 * change.
 */
#include <gtest/gtest.h>

#include "components/dos_label.h"
#include "components/dos_message_strip.h"
#include "components/dos_status_bar.h"
#include "screens/stock/transfer_screen.h"
#include "support/screen_host.h"

namespace {

using Kind = DosDialog::Kind;

// Form fields are looked up by these labels, so they have to match the screen's text exactly.
const QString kSource = QStringLiteral("ID ENTREPOT SOURCE");
const QString kDestination = QStringLiteral("ID ENTREPOT DEST");
const QString kQuantity = QStringLiteral("QUANTITE");
const QString kCode = QStringLiteral("CODE PRODUIT");

TEST(TransferScreen, ProposesTheFirstTwoWarehousesAndMovesStockWithoutChangingTheTotal)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    const qint64 main = host.fx->mainWarehouseId;
    const qint64 annex = host.fx->secondWarehouseId;
    auto* screen = host.open(new TransferScreen);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("%1:PRINCIPAL | %2:ANNEXE").arg(main).arg(annex));
    EXPECT_EQ(screen->form()->value(kSource), QString::number(main));
    EXPECT_EQ(screen->form()->value(kDestination), QString::number(annex));
    EXPECT_EQ(screen->transferCountLabel()->text(), QStringLiteral("Derniers transferts: 0"));
    EXPECT_EQ(QApplication::focusWidget(), screen->form()->editor(kCode));

    // No product chosen yet, although every field is filled.
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Sélectionnez un produit."));

    screen->table()->focusTable();
    host.press(Qt::Key_Return); // CAHIER, 50 in PRINCIPAL
    host.retypeField(screen->form(), kQuantity, QStringLiteral("20"));
    host.press(Qt::Key_F10);

    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Transfert"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Transfert enregistré.\n20 UN pour CAHIER"));
    const qint64 cahier = host.fx->productIds.value(QStringLiteral("P001"));
    // 50 less 20 leaves 30 in the source and 20 in the annex. The product's own quantity stays at
    // 50, since a transfer only changes where the stock lies.
    EXPECT_EQ(host.fx->db.getWarehouseStock(main, cahier), 30);
    EXPECT_EQ(host.fx->db.getWarehouseStock(annex, cahier), 20);
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).quantity, 50);
    EXPECT_EQ(screen->table()->rows().value(0), QStringList({ "P001", "CAHIER", "50" }));
    EXPECT_EQ(screen->transferCountLabel()->text(), QStringLiteral("Derniers transferts: 1"));
    // A fresh form: quantity, notes and the chosen product cleared, the caret
    // on the first field, so repeated Enters and F10 record nothing more.
    EXPECT_EQ(screen->form()->value(kQuantity), QString());
    EXPECT_FALSE(screen->selectedIndex().has_value());
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Aucun produit sélectionné"));
    EXPECT_EQ(QApplication::focusWidget(), screen->form()->editor(kCode));
    // Taken after the first transfer, so that a second one slipping through the keys below would
    // show as a difference.
    const QString afterFirst = databaseSnapshot();
    for (int i = 0; i < 5; ++i)
        host.press(Qt::Key_Return);
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.count(Kind::Success), 1);
    EXPECT_EQ(databaseSnapshot(), afterFirst);

    // Back the other way; the load proposes the first two warehouses again.
    screen->table()->focusTable();
    host.press(Qt::Key_Return);
    // The stock shown is the total over both warehouses, 50, not the 30 left in PRINCIPAL.
    EXPECT_EQ(screen->productLine()->text(), QStringLiteral("Produit: P001 - CAHIER\nStock actuel: 50 UN"));
    host.retypeField(screen->form(), kSource, QString::number(annex));
    host.retypeField(screen->form(), kDestination, QString::number(main));
    host.retypeField(screen->form(), kQuantity, QStringLiteral("5"));
    host.press(Qt::Key_F10);
    // 30 + 5 in PRINCIPAL and 20 - 5 in the annex: the total is still 50.
    EXPECT_EQ(host.fx->db.getWarehouseStock(main, cahier), 35);
    EXPECT_EQ(host.fx->db.getWarehouseStock(annex, cahier), 15);
    // The ids typed for the return trip aren't kept; the next transfer starts again from PRINCIPAL
    // to ANNEXE.
    EXPECT_EQ(screen->form()->value(kSource), QString::number(main));
    EXPECT_EQ(screen->form()->value(kDestination), QString::number(annex));
    EXPECT_EQ(screen->transferCountLabel()->text(), QStringLiteral("Derniers transferts: 2"));
}

TEST(TransferScreen, RefusesIdenticalWarehousesAndUnreadableNumbersWithoutWriting)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new TransferScreen);
    screen->table()->focusTable();
    host.press(Qt::Key_Return);
    // One snapshot covers every refusal below. The product is chosen only once, as a refused F10
    // leaves the selection in place and each case just changes a field.
    const QString before = databaseSnapshot();

    host.retypeField(screen->form(), kDestination, QString::number(host.fx->mainWarehouseId));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Entrepôts source et destination identiques."));

    for (const QString& id : { QStringLiteral("99"), QStringLiteral("0") }) {
        host.retypeField(screen->form(), kDestination, id);
        // The note beside the field already flags the unknown id before F10 is pressed; validating
        // then names the id in the error.
        EXPECT_EQ(screen->form()->fieldNote(kDestination), QStringLiteral("introuvable"));
        host.press(Qt::Key_F10);
        EXPECT_EQ(host.spy.last().message, QStringLiteral("Entrepôt introuvable: ") + id);
    }

    // Text that isn't a number is refused with the same wording as parseWholeNumber gives, not
    // looked up as a warehouse.
    host.retypeField(screen->form(), kDestination, QStringLiteral("deux"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Nombre invalide: deux"));

    // The destination is made valid again so that only the quantity is wrong: 51 is one more than
    // the 50 the source holds.
    host.retypeField(screen->form(), kDestination, QString::number(host.fx->secondWarehouseId));
    host.retypeField(screen->form(), kQuantity, QStringLiteral("51"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Stock insuffisant dans l'entrepôt source (50)."));
    EXPECT_EQ(host.spy.count(Kind::Success), 0);
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST(TransferScreen, WithASingleWarehouseTheDestinationStaysEmptyAndIsRequired)
{
    // This base has a main warehouse but no second one to propose, and no products until one is
    // added here.
    ScreenHost host(HostBase::Empty);
    host.fx->addProduct(QStringLiteral("P100"), QStringLiteral("VIS"), 8);
    auto* screen = host.open(new TransferScreen);
    EXPECT_EQ(screen->form()->value(kSource), QString::number(host.fx->mainWarehouseId));
    EXPECT_EQ(screen->form()->value(kDestination), QString());

    screen->table()->focusTable();
    host.press(Qt::Key_Return);
    screen->form()->focusField(0);
    host.press(Qt::Key_F10);
    // A missing required field is reported in the screen's message strip and opens no dialog,
    // unlike the refusals above, which reach the spy.
    EXPECT_TRUE(host.spy.empty());
    DosMessageStrip* strip = DosMessageStrip::current(screen);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->text(), QStringLiteral("Champ obligatoire: ID ENTREPOT DEST"));
}

TEST(TransferScreen, F5ListsTheWarehousesAndWritesTheChosenId)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new TransferScreen);
    EXPECT_TRUE(screen->frame()->statusBar()->lines().value(0).contains(QStringLiteral("F5: Liste")));
    EXPECT_EQ(screen->form()->fieldNote(kSource), QStringLiteral("PRINCIPAL"));
    screen->form()->focusField(2); // ID ENTREPOT DEST
    // Queued before F5 so that the keys reach the list once it is open. Up and Return choose
    // PRINCIPAL in place of the annex first proposed.
    host.pressLater({ Qt::Key_Up, Qt::Key_Return });
    host.press(Qt::Key_F5);
    EXPECT_EQ(screen->form()->value(kDestination), QString::number(host.fx->mainWarehouseId));
    EXPECT_EQ(screen->form()->fieldNote(kDestination), QStringLiteral("PRINCIPAL"));
    // The caret must come back to the field the list was opened from, so that typing can go on
    // there.
    EXPECT_EQ(QApplication::focusWidget(), screen->form()->editor(kDestination));
}

} // namespace
