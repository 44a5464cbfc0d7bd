#include <QSysInfo>
#include <gtest/gtest.h>

#include "database/pg_db.h"
#include "database/seat_list.h"
#include "services/auth_service.h"
#include "support/db_fixture.h"
#include "support/pg_cluster.h"
#include "support/service_fixture.h"
#include "support/test_support.h"

namespace {

// A process id the system never gives (above Linux's largest pid_max).
constexpr qlonglong kGonePid = 2147483000;

class SeatListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestStore::onServer())
            GTEST_SKIP() << "only the server has seats";
        fx.emplace();
    }
    void TearDown() override { AuthService::instance().logout(); }

    int mainPid() { return static_cast<PgDb&>(DatabaseHelper::instance().database()).backendPid(); }
    // The stored rows, pid -> "host|user".
    QMap<qint64, QString> stored()
    {
        PgDb look(TestStore::serverConnection());
        QMap<qint64, QString> rows;
        for (const Row& row : look.query("SELECT backend_pid, host, user_name FROM tavlo_seats"))
            rows.insert(row.value("backend_pid").toLongLong(),
                row.value("host").toString() + '|' + row.value("user_name").toString());
        return rows;
    }

    TempDataDir dir;
    std::optional<DbFixture> fx;
};

} // namespace

TEST_F(SeatListTest, TheMainConnectionRegistersWithTheUserSignedInAndAgainAfterAReconnection)
{
    const QString self = QSysInfo::machineHostName();
    const int pid = mainPid();
    EXPECT_EQ(stored(), (QMap<qint64, QString> { { pid, self + '|' } }));

    // A program gone without a word: the next registration deletes it.
    PgDb(TestStore::serverConnection())
        .execute("INSERT INTO tavlo_seats (backend_pid, host, user_name, since) VALUES (?, 'PARTI', NULL, '')",
            { kGonePid });
    signInAs("agent");
    EXPECT_EQ(stored(), (QMap<qint64, QString> { { pid, self + "|agent" } }));

    // A reader and a worker are not programs of their own.
    {
        auto reader = DatabaseHelper::instance().openReader();
        reader->scalar("SELECT 1");
        DatabaseHelper::WorkerConnection worker;
        DatabaseHelper::instance().database().scalar("SELECT 1");
    }
    EXPECT_EQ(stored().size(), 1);

    // The server ends the connection: the next use connects anew and the
    // new server process is registered, still with the agent.
    PgDb(TestStore::superuserConnection()).scalar("SELECT pg_terminate_backend(CAST(? AS integer), 5000)", { pid });
    EXPECT_THROW(DatabaseHelper::instance().database().scalar("SELECT 1"), DatabaseError);
    DatabaseHelper::instance().database().scalar("SELECT 1");
    const int again = mainPid();
    ASSERT_NE(again, pid);
    EXPECT_EQ(stored(), (QMap<qint64, QString> { { again, self + "|agent" } }));
    const QList<SeatList::Seat> seats = DatabaseHelper::instance().getConnectedSeats();
    ASSERT_EQ(seats.size(), 1);
    EXPECT_EQ(seats[0].backendPid, again);
    EXPECT_EQ(seats[0].userName, "agent");
    EXPECT_TRUE(seats[0].since.has_value());

    // A sign-out inside a transaction is written once it is over.
    DatabaseHelper::instance().transaction([] {
        AuthService::instance().logout();
        DatabaseHelper::instance().database().scalar("SELECT 1");
    });
    DatabaseHelper::instance().database();
    EXPECT_EQ(stored(), (QMap<qint64, QString> { { again, self + '|' } }));
}

TEST_F(SeatListTest, ASeatListThatCannotBeWrittenNeverStopsASignIn)
{
    PgDb(TestStore::serverConnection()).exec("DROP TABLE tavlo_seats");
    signInAs("agent");
    EXPECT_EQ(AuthService::instance().currentUser()->username, "agent");
    EXPECT_TRUE(DatabaseHelper::instance().getConnectedSeats().isEmpty());

    // The next opening of the server puts the table back.
    DatabaseHelper::instance().closeDatabase();
    DatabaseHelper::instance().database();
    EXPECT_EQ(DatabaseHelper::instance().getConnectedSeats().size(), 1);
}
