/*
 * Drives the stock movement journal with key presses and checks what it lists, counts, exports and
 * prints. One test makes its movements through StockService and compares the rows; the two
 * fixtures write theirs straight to the database, one in bulk for windowed reading and counting,
 * the other as four rows for the CSV and printed output. In both fixtures the quantity doubles as
 * a row marker, so a wrong order or filter shows as a wrong number. A FakeClock fixes the time, on
 * which the dates, the period filter and the order of rows depend.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "components/dos_search_bar.h"
#include "components/dos_searchable_table.h"
#include "screens/movements/movements_screen.h"
#include "services/export_service.h"
#include "services/stock_service.h"
#include "support/screen_host.h"
#include "support/fake_document_printer.h"
#include "support/fake_file_dialogs.h"

namespace {

QString subtitle(MovementsScreen* screen)
{
    return screen->frame()->subtitle();
}

// P001 starts with 50 in stock and runs 55, 57, 60, 56, 63, 63, 64. Each step starts from the
// stock the one before it left, so adding or moving a step means redoing the figures after it.
TEST(MovementsScreen, ShowsEachTypeWithItsLabelItsLotsAndADashForADeletedProduct)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 5)));
    StockService& stock = StockService::instance();
    const qint64 cahier = host.fx->productIds.value(QStringLiteral("P001"));
    const qint64 gone = host.fx->addProduct(QStringLiteral("P900"), QStringLiteral("RETIRÉ"), 3);
    const QDateTime soon = clock.now().addDays(30);
    const QDateTime later = clock.now().addDays(90);

    // Only as many cells as a step lists are compared, so the transfer and the supplier return
    // leave their last columns unchecked.
    const struct {
        std::function<void()> act;
        QStringList row; // TYPE .. NOTES
    } steps[] = {
        { [&] { stock.addEntry(cahier, 5, QString(), QStringLiteral("BL-2026-000123")); },
            { "ENTREE", "AGENT UN", "P001", "CAHIER", "5", "50", "55", "BL-20…00123", "", "PRINCIPAL", "" } },
        { [&] { stock.addEntry(cahier, 2, QString(), {}, QStringLiteral("L-07"), soon); },
            { "ENTREE", "AGENT UN", "P001", "CAHIER", "2", "55", "57", "", "L-07", "PRINCIPAL", "" } },
        { [&] { stock.addEntry(cahier, 3, QString(), {}, QStringLiteral("L-2026-0042"), later); },
            { "ENTREE", "AGENT UN", "P001", "CAHIER", "3", "57", "60", "", "L-2026-0042", "PRINCIPAL", "" } },
        // The exit draws on the earliest lot first, then the next one.
        { [&] { stock.addExit(cahier, 4, QString()); },
            { "SORTIE", "AGENT UN", "P001", "CAHIER", "4", "60", "56", "", "L-07 (…42 (2)", "PRINCIPAL", "" } },
        { [&] { stock.adjustStock(cahier, 63); },
            { "AJUSTEMENT", "AGENT UN", "P001", "CAHIER", "7", "56", "63", "", "", "PRINCIPAL", "Ajustem…ntaire" } },
        { [&] { stock.transferStock(host.fx->mainWarehouseId, host.fx->secondWarehouseId, cahier, 4); },
            { "TRANSFERT", "AGENT UN", "P001", "CAHIER", "4", "63", "63" } },
        { [&] { stock.addReturnIn(cahier, 1); },
            { "RETOUR CLIENT", "AGENT UN", "P001", "CAHIER", "1", "63", "64", "", "", "PRINCIPAL", "Retour client" } },
        { [&] { stock.addReturnOut(gone, 2); }, { "RETOUR FOURN.", "AGENT UN", "-", "-", "2", "3", "1" } },
    };
    // The exit of 4 takes 2 from L-07, which empties it, and 2 from L-2026-0042, whose (2) ends
    // the shortened cell. Adjusting from 56 to 63 records the difference, 7, and a transfer
    // between warehouses leaves the total at 63.
    for (const auto& step : steps) {
        step.act();
        clock.advanceSecs(60); // newest first needs distinct times
    }
    // Only now, because the supplier return above still needs the product. Its movement stays in
    // the journal, with a dash for code and name.
    removeProductRow(gone);

    auto* screen = host.open(new MovementsScreen);
    const int count = int(std::size(steps));
    EXPECT_EQ(subtitle(screen), QStringLiteral("%1 mouvement(s) | TOUS TYPES | TOUTES PÉRIODES").arg(count));
    const QList<QStringList> rows = screen->table()->rows();
    ASSERT_EQ(rows.size(), count);
    for (int i = 0; i < count; ++i) {
        // The table is newest first and the steps oldest first: step 0 is on row 7, step 7 on row
        // 0. Cell 0 is the date, checked apart.
        const QStringList& row = rows[count - 1 - i];
        EXPECT_EQ(row.mid(1, steps[i].row.size()), steps[i].row) << i;
        EXPECT_EQ(row.value(0), QStringLiteral("10/03/26 09:%1").arg(5 + i, 2, 10, QLatin1Char('0')));
    }
}

// 100 000 movements made directly in SQL: movement i is i minutes before
// 10/03/2026 09:00 with quantity i; even ones are entries, odd ones exits;
// products P001, P002, P003 in turn; agent "ZOÉ RARE" on every thousandth.
class LargeJournalTest : public ::testing::Test {
protected:
    static constexpr int movements = 100000;

    // Members are built in the order they are declared, so the seeded database is there before the
    // clock, and both before this body runs.
    LargeJournalTest()
        : clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0, 30)))
    {
        // The recursion goes on while i is below 99999, which gives 0 to 99999, 100 000 rows in
        // one statement. The bound values must keep the order of the question marks: limit, three
        // products, warehouse.
        host.fx->db.database().execute(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                "INSERT INTO stock_movements (product_id, type, quantity, quantity_before, quantity_after, "
                "reference, agent_name, created_at, warehouse_id) "
                "SELECT CASE i % 3 WHEN 0 THEN ? WHEN 1 THEN ? ELSE ? END, "
                "CASE i % 2 WHEN 0 THEN 'entry' ELSE 'exit' END, i, 0, i, 'REF-' || i, "
                "CASE WHEN i % 1000 = 7 THEN 'ZOÉ RARE' ELSE 'AGENT UN' END, "
                "strftime('%Y-%m-%dT%H:%M:%S.000', '2026-03-10 09:00:00', '-' || i || ' minutes'), ? FROM n"),
            { movements - 1, host.fx->productIds.value("P001"), host.fx->productIds.value("P002"),
                host.fx->productIds.value("P003"), host.fx->mainWarehouseId });
    }

    // Without a filter, movement i is on row i with quantity i, so cell 5 tells which movement a
    // row holds.
    static QString quantityAt(MovementsScreen* screen, int row) { return screen->table()->rowCells(row).value(5); }

    ScreenHost host { HostBase::Seeded, QStringLiteral("agent") };
    FakeClock clock;
};

TEST_F(LargeJournalTest, ReadsTheWholeJournalAWindowAtATimeNewestFirst)
{
    auto* screen = host.open(new MovementsScreen);
    EXPECT_EQ(subtitle(screen), QStringLiteral("100 000 mouvement(s) | TOUS TYPES | TOUTES PÉRIODES"));
    const int firstWindow = screen->table()->rowCount();
    EXPECT_GE(firstWindow, MovementsScreen::firstRows);
    EXPECT_LT(firstWindow, movements); // not the whole journal at once

    // Down the list: each End reaches further, without a gap or a repeat.
    screen->table()->focusTable();
    for (int i = 0; i < 3; ++i)
        host.press(Qt::Key_End);
    const int reached = screen->table()->rowCount();
    EXPECT_GT(reached, firstWindow);
    // The rows on both sides of the first window's edge are where a bad join would repeat or skip
    // a movement.
    for (int row : { 0, firstWindow - 1, firstWindow, reached - 1 })
        EXPECT_EQ(quantityAt(screen, row), QString::number(row)) << row;

    // One more movement than the count goes to.
    host.fx->db.database().execute(QStringLiteral("INSERT INTO stock_movements (product_id, type, quantity, "
                                                  "quantity_before, quantity_after, created_at) "
                                                  "VALUES (1, 'entry', 1, 0, 1, '2020-01-01T00:00:00.000')"));
    // The journal is opened again so that the added row, the oldest of all, is counted too.
    host.press(Qt::Key_Escape);
    screen = host.open(new MovementsScreen);
    EXPECT_EQ(subtitle(screen), QStringLiteral("plus de 100 000 mouvements | TOUS TYPES | TOUTES PÉRIODES"));
}

TEST_F(LargeJournalTest, SearchLineAndFilterKeysNarrowTheJournalAndItsCount)
{
    auto* screen = host.open(new MovementsScreen);
    ASSERT_TRUE(screen->searchTable()->searchBar()->isFocused());

    host.type(QStringLiteral("zoé"));
    // A search may still be counting, so the count is brought to its end before the subtitle is
    // read.
    screen->finishCounting();
    EXPECT_EQ(subtitle(screen), QStringLiteral("100 mouvement(s) | TOUS TYPES | TOUTES PÉRIODES"));
    ASSERT_EQ(screen->table()->rowCount(), 100);
    EXPECT_EQ(quantityAt(screen, 0), "7");
    // The matches are 7, 1007 and so on, up to 99 * 1000 + 7 on row 99.
    EXPECT_EQ(quantityAt(screen, 99), "99007");

    // F6: exits only (ZOÉ's are all odd, so all exits).
    host.pressLater({ Qt::Key_Down, Qt::Key_Down, Qt::Key_Return });
    host.press(Qt::Key_F6);
    screen->finishCounting();
    EXPECT_EQ(screen->filter().type, MovementType::exit);
    EXPECT_EQ(subtitle(screen), QStringLiteral("100 mouvement(s) | SORTIE | TOUTES PÉRIODES"));

    // Empty the search: the exits of the whole journal, counted at once.
    screen->searchTable()->searchBar()->clearQuery();
    host.settle();
    EXPECT_EQ(subtitle(screen), QStringLiteral("50 000 mouvement(s) | SORTIE | TOUTES PÉRIODES"));
    EXPECT_EQ(quantityAt(screen, 0), "1");

    // F7: today (09:00 back to midnight: movements 0 to 540), exits only.
    host.pressLater({ Qt::Key_Down, Qt::Key_Return });
    host.press(Qt::Key_F7);
    EXPECT_EQ(screen->filter().period, JournalPeriod::Today);
    // The odd numbers from 1 to 539 make 270.
    EXPECT_EQ(subtitle(screen), QStringLiteral("270 mouvement(s) | SORTIE | AUJOURD'HUI"));

    // A common query over the whole journal counts as it walks, between frames.
    host.pressLater({ Qt::Key_Home, Qt::Key_Return });
    host.press(Qt::Key_F6);
    host.pressLater({ Qt::Key_Home, Qt::Key_Return });
    host.press(Qt::Key_F7);
    screen->searchTable()->focusSearch();
    host.type(QStringLiteral("stylo"));
    // Either state is right, as it depends on how far the count has got by now.
    EXPECT_TRUE(subtitle(screen).contains(QStringLiteral("recherche en cours…")) || screen->counted());
    EXPECT_EQ(quantityAt(screen, 0), "1"); // P002 is every third, from the second
    screen->finishCounting();
    EXPECT_EQ(subtitle(screen), QStringLiteral("33 333 mouvement(s) | TOUS TYPES | TOUTES PÉRIODES"));

    // Escape on the pick list leaves the filter as it was.
    host.pressLater({ Qt::Key_Down, Qt::Key_Escape });
    host.press(Qt::Key_F6);
    EXPECT_FALSE(screen->filter().type.has_value());
}

class JournalOutputTest : public ::testing::Test {
protected:
    // Only the second movement passes all the filters of openFiltered: the first is another
    // product, the third an entry, and the fourth is 60 * 24 * 40 minutes, or 40 days, old. The
    // age in minutes is also the quantity, which identifies each movement in the output.
    JournalOutputTest()
        : clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)))
    {
        ExportService::instance().setDocumentsDir(documents.path());
        for (const auto& [code, type, minutesAgo] : QList<std::tuple<const char*, MovementType, int>> {
                 { "P001", MovementType::exit, 1 }, { "P002", MovementType::exit, 2 },
                 { "P002", MovementType::entry, 3 }, { "P002", MovementType::exit, 60 * 24 * 40 } }) {
            StockMovement m;
            m.productId = host.fx->productIds.value(QString::fromLatin1(code));
            m.type = type;
            m.quantity = minutesAgo;
            m.createdAt = clock.now().addSecs(-60 * minutesAgo);
            host.fx->db.insertMovement(m);
        }
    }
    // ExportService is shared beyond this test, so the folder is taken out of it here, before the
    // members, and with them the temporary folder, are destroyed.
    ~JournalOutputTest() override { ExportService::instance().setDocumentsDir(QString()); }

    // The journal narrowed to P002's exits of the last 30 days, with keys.
    MovementsScreen* openFiltered()
    {
        auto* screen = host.open(new MovementsScreen);
        host.type(QStringLiteral("p002"));
        host.pressLater({ Qt::Key_Down, Qt::Key_Down, Qt::Key_Return });
        host.press(Qt::Key_F6);
        host.pressLater({ Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return });
        host.press(Qt::Key_F7);
        EXPECT_EQ(subtitle(screen), QStringLiteral("1 mouvement(s) | SORTIE | 30 JOURS"));
        return screen;
    }

    ScreenHost host { HostBase::Seeded, QStringLiteral("agent") };
    FakeClock clock;
    QTemporaryDir documents;
    FakeFileDialogs dialogs;
};

TEST_F(JournalOutputTest, ExportWritesTheMovementsOfTheFilter)
{
    auto* screen = openFiltered();
    const QString target = documents.filePath(QStringLiteral("journal.csv"));
    // The fake dialog needs its answer before F5 asks for a path.
    dialogs.savePaths.push_back(target);
    host.press(Qt::Key_F5);
    ASSERT_FALSE(host.spy.empty());
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Fichier enregistré:\n") + target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first three bytes are skipped, and trimming drops the final line break, which would
    // otherwise split off an empty line. The heading and one movement remain.
    const QList<QByteArray> lines = file.readAll().mid(3).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    // Two minutes before 09:00 is 08:58. The movement was inserted without an agent name, and the
    // file shows INCONNU.
    EXPECT_TRUE(lines[1].startsWith("2026-03-10T08:58:00.000;SORTIE;INCONNU;P002;STYLO;2;"));

    // Without the query: every exit of the last 30 days (counted ahead for the progress line).
    screen->searchTable()->searchBar()->clearQuery();
    host.settle();
    const QString second = documents.filePath(QStringLiteral("sorties.csv"));
    dialogs.savePaths.push_back(second);
    host.press(Qt::Key_F5);
    QFile secondFile(second);
    ASSERT_TRUE(secondFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> exits = secondFile.readAll().mid(3).trimmed().split('\n');
    // The heading and two exits, newest first. The exit of 40 days ago stays out because the
    // period filter still holds.
    ASSERT_EQ(exits.size(), 3);
    EXPECT_TRUE(exits[1].contains(";P001;CAHIER;1;"));
    EXPECT_TRUE(exits[2].contains(";P002;STYLO;2;"));
}

TEST_F(JournalOutputTest, PrintedJournalHoldsTheMovementsOfTheFilter)
{
    FakeDocumentPrinter printer;
    openFiltered();
    host.press(Qt::Key_F4);
    ASSERT_EQ(printer.documents.size(), 1);
    const QString text = pdfToText(printer.documents[0]);
    EXPECT_TRUE(text.contains(QStringLiteral("JOURNAL DES MOUVEMENTS")));
    EXPECT_TRUE(text.contains(QStringLiteral("STYLO")));
    // CAHIER could come from the P001 exit and ENTREE from the P002 entry, so their absence shows
    // that the product and type filters both reached the printed page.
    EXPECT_FALSE(text.contains(QStringLiteral("CAHIER")));
    EXPECT_FALSE(text.contains(QStringLiteral("ENTREE")));
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Impression"));
}

} // namespace
