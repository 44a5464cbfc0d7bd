/*
 * Checks what StoreWatch reports when other connections change the server's data, drop its own
 * connection or announce a restore. The fixture starts the watch and waits until it listens; the
 * tests then act through separate connections that play the other seats, and read the signals
 * through spies created beforehand. The comparison of everything() with the schema does without
 * that fixture and has a query for either kind of store.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <gtest/gtest.h>

#include "database/change_listener.h"
#include "database/database_helper.h"
#include "database/pg_db.h"
#include "services/backup_service.h"
#include "services/store_watch.h"
#include "support/db_fixture.h"
#include "support/pg_cluster.h"
#include "support/test_support.h"

// What the interface hears of the other seats on the server.
namespace {

class StoreWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_ON_FILE();
        fx.emplace();
        StoreWatch::instance().follow();
        ASSERT_TRUE(StoreWatch::instance().isWatching());
        // PostgreSQL keeps no notifications for a session that isn't listening yet, so a write
        // made too early would never be reported.
        QTest::qWait(300); // LISTEN in force
    }
    void TearDown() override
    {
        StoreWatch::instance().stop();
        // TearDown runs even when SetUp stopped before filling fx.
        if (fx)
            fx->db.useServer(TestStore::serverConnection());
    }

    // Declared before fx, so it is destroyed after it.
    TempDataDir dir;
    std::optional<DbFixture> fx;
};

// After a reconnection every list reads again: everything() must name each
// table of the store a list shows, the ones added since included.
TEST(StoreWatch, EverythingNamesEachTableOfTheStoreButTheBookkeeping)
{
    DbFixture fx;
    Connection& db = fx.db.database();
    const QSet<QString> bookkeeping { "login_failures", "password_changes_due" };
    QSet<QString> tables;
    db.forEach(db.pick(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"),
                   QStringLiteral("SELECT table_name AS name FROM information_schema.tables "
                                  "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'")),
        {}, [&](const Row& row) {
            const QString name = row.value(QStringLiteral("name")).toString();
            // The file's own tables, its search index's, the schema's and seats' bookkeeping.
            if (!name.startsWith(QStringLiteral("sqlite_")) && !name.startsWith(QStringLiteral("product_search"))
                && !name.startsWith(QStringLiteral("tavlo_")) && !bookkeeping.contains(name))
                tables.insert(name);
        });
    // Sets have no fixed order; once sorted and joined, a missing or an extra table fails and the
    // message shows both lists.
    QStringList found(tables.cbegin(), tables.cend());
    QStringList listed(StoreWatch::everything().cbegin(), StoreWatch::everything().cend());
    found.sort();
    listed.sort();
    EXPECT_EQ(found.join(QLatin1Char(' ')), listed.join(QLatin1Char(' ')));
}

TEST_F(StoreWatchTest, WritesCloseTogetherAreReportedOnceWithEveryTableAndTheSeatsOwnAreNot)
{
    QSignalSpy changed(&StoreWatch::instance(), &StoreWatch::changed);
    // This seat's own connection: its screens reload after their own action.
    fx->addProduct(QStringLiteral("P100"), QStringLiteral("VIS"), 1, 0);
    PgDb other(TestStore::serverConnection());
    other.execute(QStringLiteral("UPDATE products SET quantity = 2 WHERE code = 'P100'"));
    other.execute(QStringLiteral("UPDATE warehouses SET name = 'A' WHERE id = ?"), { fx->mainWarehouseId });
    other.insert(QStringLiteral("stock_movement_lots"),
        Row {
            { QStringLiteral("movement_id"), 1 }, { QStringLiteral("lot_id"), 1 }, { QStringLiteral("quantity"), 1 } });

    ASSERT_TRUE(changed.wait(5000));
    // One signal has arrived; twice the gathering time leaves room for a second one, which would
    // make the count 2.
    QTest::qWait(StoreWatch::gatherMs * 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QSet<QString>>(),
        (QSet<QString> { "products", "stock_movement_lots", "warehouses" }));
}

TEST_F(StoreWatchTest, AfterItsConnectionDroppedItReportsEveryTableOnceBack)
{
    QSignalSpy changed(&StoreWatch::instance(), &StoreWatch::changed);
    PgDb admin(TestStore::superuserConnection());
    // The query column keeps a session's last statement, so an idle listener is found by its
    // LISTEN. This statement starts with SELECT and so doesn't match itself.
    admin.query(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE 'LISTEN %'"));

    ASSERT_TRUE(changed.wait(StoreWatch::firstRetryMs + 5000));
    // Notifications sent during the outage are lost, so which tables changed is unknown.
    EXPECT_EQ(changed.at(0).at(0).value<QSet<QString>>(), StoreWatch::everything());
    EXPECT_TRUE(StoreWatch::instance().isWatching());
}

TEST_F(StoreWatchTest, ARestoreIntoTheServerTellsTheOtherSeatsButNotTheOneThatRestored)
{
    QTemporaryDir elsewhere;
    const QString path = BackupService::instance().backupToDirectory(elsewhere.path());
    ChangeListener otherSeat(TestStore::serverConnection());
    QSignalSpy heard(&otherSeat, &ChangeListener::notified);
    QSignalSpy listening(&otherSeat, &ChangeListener::listening);
    otherSeat.start();
    // The restore must not start before this seat listens, or its announcement would be missed.
    ASSERT_TRUE(listening.wait(5000));
    QSignalSpy restored(&StoreWatch::instance(), &StoreWatch::restored);

    BackupService::instance().restoreFromFile(path);

    ASSERT_TRUE(heard.wait(5000));
    EXPECT_EQ(heard.at(0).at(0).toString(), QString::fromLatin1(PgDb::restorePayload));
    // The other seat has heard the announcement, so it was sent; this wait gives it time to reach
    // the restoring seat too before the zero is checked.
    QTest::qWait(StoreWatch::gatherMs * 2);
    EXPECT_EQ(restored.count(), 0);

    // Another seat's restore reaches this one.
    PgDb other(TestStore::serverConnection());
    other.announce(QString::fromLatin1(PgDb::restorePayload));
    EXPECT_TRUE(restored.wait(5000));
}

} // namespace
