#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <functional>
#include <thread>

#include "components/dos_label.h"
#include "components/dos_search_bar.h"
#include "database/pg_db.h"
#include "screens/auth/login_screen.h"
#include "screens/batches/batches_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/movements/movements_screen.h"
#include "screens/products/products_screen.h"
#include "screens/stock/stock_entry_screen.h"
#include "services/catalogue_service.h"
#include "services/stock_service.h"
#include "services/store_watch.h"
#include "support/pg_cluster.h"
#include "support/screen_host.h"

// Other seats on the same server: their changes reach the open screens,
// and a restore or a deactivated account sends this seat back to sign in.
// The waits are deadlines for "it arrives", not timings.
namespace {

bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(20);
    return done();
}

// Runs f as another seat would: on a thread with a server connection of its
// own (whose notifications this seat does not skip).
void onOtherSeat(const std::function<void()>& f)
{
    std::thread seat([&] {
        DatabaseHelper::WorkerConnection own;
        f();
    });
    seat.join();
}

QStringList rowByCode(const DosSearchableTable* table, const QString& code)
{
    for (const QStringList& row : ScreenHost::rows(table))
        if (row.value(0) == code)
            return row;
    return {};
}

TEST(OtherSeat, ItsStockEntryReachesTheProductsListWithoutMovingSelectionOrSearch)
{
    SKIP_ON_FILE();
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ProductsScreen);
    host.type(QStringLiteral("P00")); // all three, by name: CAHIER, GOMME, STYLO
    host.settle(100);
    DosTable* table = screen->table()->table();
    table->selectRow(2);
    QWidget* typing = QApplication::focusWidget();
    ASSERT_EQ(rowByCode(screen->table(), QStringLiteral("P002")).value(2), QStringLiteral("5"));

    const qint64 stylo = host.fx->productIds.value(QStringLiteral("P002"));
    onOtherSeat([&] { StockService::instance().addEntry(stylo, 7, std::nullopt); });

    ASSERT_TRUE(waitUntil([&] { return rowByCode(screen->table(), QStringLiteral("P002")).value(2) == "12"; }));
    EXPECT_EQ(table->selectedIndex(), 2);
    EXPECT_EQ(screen->table()->query(), QStringLiteral("P00"));
    EXPECT_EQ(QApplication::focusWidget(), typing);
}

TEST(OtherSeat, AProductItAddsAppearsInTheListAndTheSelectionStaysOnItsProduct)
{
    SKIP_ON_FILE();
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ProductsScreen);
    host.settle(100);
    DosTable* table = screen->table()->table();
    const int rowsBefore = table->rowCount();
    const QStringList stylo = rowByCode(screen->table(), QStringLiteral("P002"));
    ASSERT_FALSE(stylo.isEmpty());
    table->selectRow(int(ScreenHost::rows(screen->table()).indexOf(stylo)));

    // First by name: every row below it moves down one.
    onOtherSeat([&] { CatalogueService::instance().createProduct(Product { .code = "P000", .name = "AGRAFEUSE" }); });

    ASSERT_TRUE(waitUntil([&] { return !rowByCode(screen->table(), QStringLiteral("P000")).isEmpty(); }));
    EXPECT_EQ(table->rowCount(), rowsBefore + 1);
    EXPECT_EQ(ScreenHost::rows(screen->table()).value(table->selectedIndex()).value(0), QStringLiteral("P002"));
}

TEST(OtherSeat, ItsEntryReachesTheStockScreenAndTheJournalKeepingWhatIsTypedAndSelected)
{
    SKIP_ON_FILE();
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    const qint64 cahier = host.fx->productIds.value(QStringLiteral("P001"));
    const qint64 stylo = host.fx->productIds.value(QStringLiteral("P002"));
    StockService::instance().addEntry(cahier, 1, QStringLiteral("premier"));
    StockService::instance().addEntry(cahier, 2, QStringLiteral("second"));

    // The journal, newest first, its second line (the first entry) selected.
    auto* journal = host.open(new MovementsScreen);
    journal->table()->selectRow(1);
    ASSERT_EQ(journal->line(1)->movement.notes.value_or(QString()), QStringLiteral("premier"));

    // Over it, an entry being typed for STYLO.
    auto* entry = host.open(new StockEntryScreen);
    host.type(QStringLiteral("P002"));
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("42"));
    ASSERT_EQ(entry->productLine()->text(), QStringLiteral("Produit: P002 - STYLO\nStock actuel: 5 UN"));

    onOtherSeat([&] { StockService::instance().addEntry(stylo, 7, QStringLiteral("ailleurs")); });

    ASSERT_TRUE(waitUntil(
        [&] { return entry->productLine()->text() == QStringLiteral("Produit: P002 - STYLO\nStock actuel: 12 UN"); }));
    EXPECT_TRUE(waitUntil([&] {
        return entry->table()->rows().value(2) == QStringList({ "P002", "STYLO", "12 UN" });
    }));
    EXPECT_EQ(entry->form()->value(QStringLiteral("QUANTITE")), QStringLiteral("42"));
    EXPECT_EQ(QApplication::focusWidget(), entry->form()->editor(QStringLiteral("QUANTITE")));

    // The journal, hidden under the entry, reads the new line once shown
    // again, its selection still on the line it was on.
    host.press(Qt::Key_Escape);
    ASSERT_EQ(host.top(), journal);
    ASSERT_TRUE(waitUntil([&] { return journal->table()->rowCount() == 3; }));
    EXPECT_EQ(journal->line(0)->movement.notes.value_or(QString()), QStringLiteral("ailleurs"));
    EXPECT_EQ(journal->line(journal->table()->selectedIndex())->movement.notes.value_or(QString()),
        QStringLiteral("premier"));
}

TEST(OtherSeat, ItsExitDrawingOnALotReachesTheLotsScreen)
{
    SKIP_ON_FILE();
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    const qint64 cahier = host.fx->productIds.value(QStringLiteral("P001"));
    StockService::instance().addEntry(cahier, 5, std::nullopt, std::nullopt, QStringLiteral("L-01"));
    auto* lots = host.open(new BatchesScreen);
    ASSERT_EQ(lots->table()->rows().value(0).value(3), QStringLiteral("5"));

    // The exit takes the lot first: only the lot's row changes.
    onOtherSeat([&] { StockService::instance().addExit(cahier, 3, std::nullopt); });

    EXPECT_TRUE(waitUntil([&] { return lots->table()->rows().value(0).value(3) == QStringLiteral("2"); }));
}

TEST(OtherSeat, ItsEntryMovesTheMainMenusFigures)
{
    SKIP_ON_FILE();
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* menu = host.start(new MainMenuScreen);
    ASSERT_TRUE(waitUntil([&] { return menu->figureText(QStringLiteral("total_quantity")) == QStringLiteral("55"); }));

    const qint64 stylo = host.fx->productIds.value(QStringLiteral("P002"));
    onOtherSeat([&] { StockService::instance().addEntry(stylo, 7, std::nullopt); });

    EXPECT_TRUE(waitUntil([&] { return menu->figureText(QStringLiteral("total_quantity")) == QStringLiteral("62"); }));
    EXPECT_EQ(host.spy.count(), 0);
}

TEST(OtherSeat, ARestoreOnAnotherSeatSendsThisOneBackToSignIn)
{
    SKIP_ON_FILE();
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    host.start(new MainMenuScreen);
    host.open(new ProductsScreen);

    PgDb other(TestStore::serverConnection());
    other.announce(QString::fromLatin1(PgDb::restorePayload));

    ASSERT_TRUE(waitUntil([&] { return host.topAs<LoginScreen>() != nullptr; }));
    EXPECT_EQ(host.topAs<LoginScreen>()->notice(), LoginScreen::restoredNotice);
    EXPECT_EQ(host.nav()->depth(), 1);
    EXPECT_FALSE(AuthService::instance().currentUser().has_value());
}

TEST(OtherSeat, AnAgentDeactivatedOnAnotherSeatIsSignedOut)
{
    SKIP_ON_FILE();
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    host.start(new MainMenuScreen);

    PgDb other(TestStore::serverConnection());
    // Another account changing leaves this session alone.
    other.execute(QStringLiteral("UPDATE users SET full_name = 'ADMIN' WHERE username = 'admin'"));
    host.settle(StoreWatch::gatherMs * 3);
    EXPECT_TRUE(AuthService::instance().currentUser().has_value());

    other.execute(QStringLiteral("UPDATE users SET active = 0 WHERE username = 'agent'"));
    ASSERT_TRUE(waitUntil([&] { return host.topAs<LoginScreen>() != nullptr; }));
    EXPECT_EQ(host.topAs<LoginScreen>()->notice(), LoginScreen::expiredNotice);
    EXPECT_FALSE(AuthService::instance().currentUser().has_value());
}

// The session ended under the screens (a write found the agent inactive):
// the next key brings the login screen instead of acting.
TEST(SessionEnd, TheNextKeyReturnsToSignInWhenNobodyIsSignedInAnyMore)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    host.start(new MainMenuScreen);
    auto* products = host.open(new ProductsScreen);
    host.press(Qt::Key_Down);
    EXPECT_EQ(host.top(), products); // signed in: keys act as ever

    AuthService::instance().logout();
    host.type(QStringLiteral("x"));
    host.settle();
    ASSERT_NE(host.topAs<LoginScreen>(), nullptr);
    EXPECT_EQ(host.topAs<LoginScreen>()->notice(), LoginScreen::expiredNotice);
    EXPECT_EQ(
        host.topAs<LoginScreen>()->form()->value(QStringLiteral("IDENTIFIANT")), QString()); // the key went nowhere

    // Before any sign-in (the login screen itself) keys act as ever. (The
    // offscreen platform leaves no window active once the screens that
    // held the focus are gone.)
    host.app.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.app));
    host.settle();
    host.type(QStringLiteral("agent"));
    EXPECT_EQ(host.topAs<LoginScreen>()->form()->value(QStringLiteral("IDENTIFIANT")), QStringLiteral("agent"));
}

} // namespace
