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
        QTest::qWait(300); // LISTEN in force
    }
    void TearDown() override
    {
        StoreWatch::instance().stop();
        if (fx)
            fx->db.useServer(TestStore::serverConnection());
    }

    TempDataDir dir;
    std::optional<DbFixture> fx;
};

TEST_F(StoreWatchTest, WritesCloseTogetherAreReportedOnceWithEveryTableAndTheSeatsOwnAreNot)
{
    QSignalSpy changed(&StoreWatch::instance(), &StoreWatch::changed);
    // This seat's own connection: its screens reload after their own action.
    fx->addProduct(QStringLiteral("P100"), QStringLiteral("VIS"), 1, 0);
    PgDb other(TestStore::serverConnection());
    other.execute(QStringLiteral("UPDATE products SET quantity = 2 WHERE code = 'P100'"));
    other.execute(QStringLiteral("UPDATE warehouses SET name = 'A' WHERE id = ?"), { fx->mainWarehouseId });

    ASSERT_TRUE(changed.wait(5000));
    QTest::qWait(StoreWatch::gatherMs * 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QSet<QString>>(), (QSet<QString> { "products", "warehouses" }));
}

TEST_F(StoreWatchTest, AfterItsConnectionDroppedItReportsEveryTableOnceBack)
{
    QSignalSpy changed(&StoreWatch::instance(), &StoreWatch::changed);
    PgDb admin(TestStore::superuserConnection());
    admin.query(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE 'LISTEN %'"));

    ASSERT_TRUE(changed.wait(StoreWatch::firstRetryMs + 5000));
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
    ASSERT_TRUE(listening.wait(5000));
    QSignalSpy restored(&StoreWatch::instance(), &StoreWatch::restored);

    BackupService::instance().restoreFromFile(path);

    ASSERT_TRUE(heard.wait(5000));
    EXPECT_EQ(heard.at(0).at(0).toString(), QString::fromLatin1(PgDb::restorePayload));
    QTest::qWait(StoreWatch::gatherMs * 2);
    EXPECT_EQ(restored.count(), 0);

    // Another seat's restore reaches this one.
    PgDb other(TestStore::serverConnection());
    other.announce(QString::fromLatin1(PgDb::restorePayload));
    EXPECT_TRUE(restored.wait(5000));
}

} // namespace
