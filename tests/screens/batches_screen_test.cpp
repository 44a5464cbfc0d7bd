/*
 * Drives the lot list and its entry form with key presses against a seeded or an empty database,
 * then checks what is shown and, where something is saved, what is stored. Lots arrive either
 * straight through addLot or by way of the F2 form; the list reads them back, and F3 switches
 * between all lots and the alerts. Tests whose result depends on an alert set a FakeClock before
 * opening the screen, because the alert compares the expiry with the current time. Messages are
 * read from host.spy, which records the dialogs.
 */
#include <gtest/gtest.h>

#include "screens/batches/batch_entry_screen.h"
#include "screens/batches/batches_screen.h"
#include "support/screen_host.h"

namespace {

using Kind = DosDialog::Kind;

// 14:00 on 10 March 2026.
const QDate kToday(2026, 3, 10);
// The hour matters. Expiry dates are stored at midnight, so a lot expiring today is already 14
// hours past, while 10 April at 00:00 is 30 days and 10 hours away and counts as 30 whole days.
const QDateTime kNow(kToday, QTime(14, 0));

// Inserts a lot directly, past the form and its checks, so a test can store a case such as a
// quantity of 0. The code must be one of the fixture's products, as it is turned into an id
// through fx.productIds.
qint64 addLot(DbFixture& fx, const QString& lot, std::optional<QDate> expiry, qint64 quantity = 5,
    const QString& code = QStringLiteral("P001"))
{
    ProductBatch b;
    b.productId = fx.productIds.value(code);
    b.warehouseId = fx.mainWarehouseId;
    b.lotNumber = lot;
    // With no date given the field stays unset, which the list shows as "-" without an alert.
    if (expiry)
        b.expiryDate = QDateTime(*expiry, QTime(0, 0));
    b.quantity = quantity;
    return fx.db.insertBatch(b);
}

// Reduces the table to its first column, the lot number, for tests that care only about which lots
// are listed and in what order.
QStringList lotColumn(const BatchesScreen* screen)
{
    QStringList lots;
    for (const QStringList& row : screen->table()->rows())
        lots.append(row.value(0));
    return lots;
}

// The lots go in almost exactly opposite to the expected order, so a list that merely kept
// insertion order would fail. Each date sits on an edge: today, 31 days away (last with an alert)
// and 32 days away (first without).
TEST(BatchesScreen, AlertsFollowTheClockAndLotsWithoutExpiryComeLast)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    FakeClock clock(kNow);
    addLot(*host.fx, QStringLiteral("L-NONE"), std::nullopt);
    addLot(*host.fx, QStringLiteral("L-32"), kToday.addDays(32));
    addLot(*host.fx, QStringLiteral("L-31"), kToday.addDays(31));
    addLot(*host.fx, QStringLiteral("L-TODAY"), kToday);
    addLot(*host.fx, QStringLiteral("L-OLD"), kToday.addYears(-1));
    addLot(*host.fx, QStringLiteral("L-EMPTY"), kToday, 0);
    auto* screen = host.open(new BatchesScreen);

    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("5 lot(s)"));
    const QList<QStringList> rows = screen->table()->rows();
    ASSERT_EQ(rows.size(), 5); // the empty lot is never listed
    EXPECT_EQ(rows[0], QStringList({ "L-OLD", "P001", "CAHIER", "5", "10/03/2025", "EXPIRÉ" }));
    EXPECT_EQ(rows[1], QStringList({ "L-TODAY", "P001", "CAHIER", "5", "10/03/2026", "EXPIRÉ" }));
    EXPECT_EQ(rows[2].mid(4), QStringList({ "10/04/2026", "BIENTÔT" })); // 30 whole days left
    EXPECT_EQ(rows[3].mid(4), QStringList({ "11/04/2026", "" }));
    EXPECT_EQ(rows[4], QStringList({ "L-NONE", "P001", "CAHIER", "5", "-", "" }));

    // F3 is a toggle: this press narrows the list to the alerts, and the same key further down
    // brings all five lots back.
    host.press(Qt::Key_F3);
    EXPECT_TRUE(screen->alertsOnly());
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("Lots expirés ou < 30 jours"));
    // No lower bound: the lot expired a year ago stays. The filter counts
    // calendar days (today + 30), so the lot 31 days away is left out even
    // though its alert says BIENTÔT.
    EXPECT_EQ(lotColumn(screen), QStringList({ "L-OLD", "L-TODAY" }));

    host.press(Qt::Key_F3);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("5 lot(s)"));
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);
}

// Follows one lot from the keyboard to the database and back to the list: the form saves on Enter
// in its last field, closes, and the list underneath shows the new row without being reopened.
TEST(BatchesScreen, TheLotFormEntersStockAndCreatesAnUpperCaseLot)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    FakeClock clock(kNow);
    auto* screen = host.open(new BatchesScreen);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("0 lot(s)"));

    host.press(Qt::Key_F2);
    auto* form = host.topAs<BatchEntryScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->title(), QStringLiteral("ENTRÉE AVEC LOT"));
    EXPECT_EQ(form->form()->value(QStringLiteral("CODE PRODUIT")), QStringLiteral("P001")); // CAHIER first by name
    // The code and the quantity come prefilled, so they are emptied before typing; the lot number
    // and the date start empty and take plain typing.
    host.retype(QStringLiteral("p002"));
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("lot-a7"));
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("12"));
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("5/4/2026")); // one-digit day and month
    host.press(Qt::Key_Return);

    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("OK"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Lot enregistré."));
    EXPECT_EQ(host.top(), screen);
    // The lot also raises the product's stock: 5 from the fixture plus the 12 entered.
    EXPECT_EQ(host.fx->product(QStringLiteral("P002")).quantity, 17);
    // Asks for a single movement. Should none exist, value(0) gives a default one, so the checks
    // below fail instead of reading past the end.
    const StockMovement m = host.fx->db.getMovements(1).value(0);
    EXPECT_EQ(m.type, MovementType::entry);
    EXPECT_EQ(m.notes, QStringLiteral("Entrée lot"));
    EXPECT_FALSE(m.reference.has_value());
    const QList<ProductBatch> lots = host.fx->db.getBatches(false);
    ASSERT_EQ(lots.size(), 1);
    // The day is read first, so 5/4/2026 is 5 April, not 4 May, and it is stored at midnight.
    EXPECT_EQ(lots[0].expiryDate, QDateTime(QDate(2026, 4, 5), QTime(0, 0)));
    EXPECT_EQ(
        screen->table()->rows().value(0), QStringList({ "LOT-A7", "P002", "STYLO", "12", "05/04/2026", "BIENTÔT" }));
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("1 lot(s)"));
    EXPECT_EQ(QApplication::focusWidget(), screen->table()); // the first row takes the keys
}

// Each pass breaks one field of an otherwise valid form. The error must name the text as typed,
// the form must stay on top with that text still in it, and the database must end up unchanged.
TEST(BatchesScreen, TheLotFormReportsWhatItCannotReadAndStaysOpen)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    host.open(new BatchesScreen);
    host.press(Qt::Key_F2);
    auto* form = host.topAs<BatchEntryScreen>();
    ASSERT_NE(form, nullptr);
    // Taken once the form is open, so that only the refused saves below can make a difference to
    // it.
    const QString before = databaseSnapshot();

    // 31/02/2026 has the right shape but is no real day, while 2026-04-05 is a real day in the
    // wrong shape; both must give the same message.
    const struct {
        QString field;
        QString text;
        QString message;
    } cases[] = {
        { QStringLiteral("DATE PEREMPTION"), QStringLiteral("31/02/2026"),
            QStringLiteral("Date invalide (JJ/MM/AAAA): 31/02/2026") },
        { QStringLiteral("DATE PEREMPTION"), QStringLiteral("2026-04-05"),
            QStringLiteral("Date invalide (JJ/MM/AAAA): 2026-04-05") },
        { QStringLiteral("QUANTITE"), QStringLiteral("douze"), QStringLiteral("Nombre invalide: douze") },
        { QStringLiteral("CODE PRODUIT"), QStringLiteral("P999"), QStringLiteral("Produit introuvable: P999") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Puts valid values back in all four fields, otherwise the mistake of the previous pass
        // would still be there and could be reported in place of this one.
        form->form()->setValues({ { QStringLiteral("CODE PRODUIT"), QStringLiteral("P001") },
            { QStringLiteral("N LOT"), QStringLiteral("L1") }, { QStringLiteral("QUANTITE"), QStringLiteral("1") },
            { QStringLiteral("DATE PEREMPTION"), QString() } });
        host.retypeField(form->form(), c.field, c.text);
        // F10 saves from whichever field holds the focus, so the pass need not walk to the last
        // one.
        host.press(Qt::Key_F10);
        EXPECT_EQ(host.spy.last().kind, Kind::Error);
        EXPECT_EQ(host.spy.last().message, c.message);
        EXPECT_EQ(host.top(), form);
        EXPECT_EQ(form->form()->value(c.field), c.text);
    }
    EXPECT_EQ(databaseSnapshot(), before);
}

// A lot needs a product to belong to, so on an empty base F2 gives the reason and the list stays
// on top.
TEST(BatchesScreen, F2WithoutProductsExplainsInsteadOfOpeningTheForm)
{
    ScreenHost host(HostBase::Empty);
    auto* screen = host.open(new BatchesScreen);
    host.press(Qt::Key_F2);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Aucun produit."));
    EXPECT_EQ(host.top(), screen);
}

} // namespace

namespace {

// Compares the rows of a long list with rows built directly from the database, to catch a lot that
// is skipped, repeated or misplaced when the reading is split.
TEST(BatchesScreen, ALongListReadsEachLotAsItIsShown)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    FakeClock clock(kNow);
    // More lots than the model reads at once, half of them on a second product.
    host.fx->db.transaction([&] {
        // The dates repeat every 40 lots, so L000, L040 and so on share one expiry and the order
        // among equals is tested too. Quantities run from 1 to 300: none is 0, which would hide
        // the lot.
        for (int i = 0; i < 300; ++i)
            addLot(*host.fx, QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0')), kToday.addDays(i % 40), 1 + i,
                i % 2 ? QStringLiteral("P002") : QStringLiteral("P001"));
    });
    auto* screen = host.open(new BatchesScreen);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("300 lot(s)"));

    QList<QStringList> expected;
    for (const ProductBatch& b : host.fx->db.getBatches(false))
        expected.append(BatchesScreen::rowFor(b));
    EXPECT_EQ(screen->table()->rows(), expected);
    // Jumps to the far end, so the last row has to be right when it is asked for by index and not
    // only when all rows are read in turn.
    host.press(Qt::Key_End);
    EXPECT_EQ(screen->table()->selectedIndex(), 299);
    EXPECT_EQ(screen->table()->rowCells(299), expected.last());

    // A lot emptied meanwhile leaves the list at the next reading.
    host.fx->db.database().exec(QStringLiteral("UPDATE product_batches SET quantity = 0 WHERE lot_number = 'L000'"));
    // The SQL above goes round the screen, so the list has to be read again: the first press shows
    // the alerts, the second returns to all lots, now 300 - 1.
    host.press(Qt::Key_F3);
    host.press(Qt::Key_F3);
    EXPECT_EQ(screen->lotCount(), 299);
}

// The note beside the code follows the text of the field, and the F5 list takes its starting row
// from that same text.
TEST(BatchEntryScreen, TheProductCodeNamesItsProductAndF5OpensOnIt)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    host.open(new BatchesScreen);
    host.press(Qt::Key_F2);
    auto* form = host.topAs<BatchEntryScreen>();
    ASSERT_NE(form, nullptr);
    const QString code = QStringLiteral("CODE PRODUIT");
    // The first product by name, and the name beside the code.
    EXPECT_EQ(form->form()->value(code), QStringLiteral("P001"));
    EXPECT_EQ(form->form()->fieldNote(code), QStringLiteral("CAHIER"));
    // Covers lower case, surrounding spaces, an unknown code and an empty field. Empty is not an
    // error: its note is blank rather than "introuvable".
    const struct {
        QString typed;
        QString note;
    } notes[]
        = { { QStringLiteral("p003"), QStringLiteral("GOMME") }, { QStringLiteral(" P002 "), QStringLiteral("STYLO") },
              { QStringLiteral("P9"), QStringLiteral("introuvable") }, { QString(), QString() } };
    for (const auto& n : notes) {
        host.retypeField(form->form(), code, n.typed);
        EXPECT_EQ(form->form()->fieldNote(code), n.note) << n.typed.toStdString();
    }

    // The list is the catalogue by name (CAHIER, GOMME, STYLO), opened on the
    // product the field names: Down then Enter takes the next one.
    host.retypeField(form->form(), code, QStringLiteral("p003"));
    // Queued before F5, since the list waits for its keys inside that press. Starting on GOMME,
    // Down reaches STYLO (P002); a list opened at its top would stop on GOMME and leave P003.
    host.pressLater({ Qt::Key_Down, Qt::Key_Return });
    host.press(Qt::Key_F5);
    EXPECT_EQ(form->form()->value(code), QStringLiteral("P002"));
    EXPECT_EQ(form->form()->fieldNote(code), QStringLiteral("STYLO"));
    // Escape leaves the field as it was.
    host.pressLater({ Qt::Key_Up, Qt::Key_Escape });
    host.press(Qt::Key_F5);
    EXPECT_EQ(form->form()->value(code), QStringLiteral("P002"));
    EXPECT_EQ(host.top(), form);
}

} // namespace
