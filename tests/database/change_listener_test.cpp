/*
 * Checks that writes committed through one PostgreSQL connection reach a ChangeListener on another
 * as a notification naming the tables written. It also checks that the listener can skip its own
 * program's connection and that it reports a server it cannot reach. A test starts the listener,
 * waits until it is listening and then writes, since a notification sent earlier would go unheard.
 * Signals arrive through the Qt event loop, so each wait runs that loop up to a deadline. The last
 * test needs no connection: it checks how a table name is read from the text of a statement.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include "database/change_listener.h"
#include "database/pg_db.h"
#include "support/db_fixture.h"
#include "support/pg_cluster.h"

namespace {

// What a listener heard, in order.
struct Heard {
    // Built before the listener is started, so that no signal can be missed.
    explicit Heard(ChangeListener& listener)
    {
        QObject::connect(
            &listener, &ChangeListener::notified, &listener, [this](const QString& payload) { payloads << payload; });
        QObject::connect(&listener, &ChangeListener::listening, &listener, [this] { listening = true; });
    }
    // Runs the event loop until `count` notifications arrived (or 5 s).
    bool waitFor(qsizetype count)
    {
        const QDeadlineTimer deadline(5000);
        while (payloads.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Returns as soon as enough have arrived; more may still be on their way. A test that
        // expects no others runs the event loop once more before it compares.
        return payloads.size() >= count;
    }
    bool waitListening()
    {
        const QDeadlineTimer deadline(5000);
        while (!listening && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return listening;
    }
    QStringList payloads;
    bool listening = false;
};

TEST(ChangeListener, ACommittedWriteIsAnnouncedOnceWithItsTablesAndNothingElseIs)
{
    SKIP_ON_FILE();
    DbFixture fixture;
    PgDb seat(TestStore::serverConnection());
    ChangeListener listener(TestStore::serverConnection());
    Heard heard(listener);
    listener.start();
    // A condition for what follows: PostgreSQL delivers notifications to connections that are
    // already listening and does not keep them for later ones.
    ASSERT_TRUE(heard.waitListening());

    const QString now = QStringLiteral("2024-01-01T10:00:00.000");
    seat.transaction([&] {
        seat.execute(QStringLiteral("INSERT INTO categories (name, description, created_at) VALUES (?, ?, ?)"),
            { QStringLiteral("OUTILS"), QString(), now });
        // Setting a column to its own value still counts as a changed row in PostgreSQL, so
        // warehouses belongs in the notification.
        seat.execute(QStringLiteral("UPDATE warehouses SET name = name WHERE id = ?"), { fixture.mainWarehouseId });
        // A nested transaction that deletes no row: the whole outer block must still give a single
        // notification, at its commit.
        seat.transaction([&] { seat.execute(QStringLiteral("DELETE FROM categories WHERE name = 'AUCUNE'")); });
        seat.insert(QStringLiteral("categories"),
            Row { { QStringLiteral("name"), QStringLiteral("VIS") }, { QStringLiteral("created_at"), now } });
    });
    ASSERT_TRUE(heard.waitFor(1));
    // Four statements, one notification, and categories named once although two inserts wrote to
    // it.
    EXPECT_EQ(heard.payloads, QStringList { QStringLiteral("categories,warehouses") });

    // Nothing for a read, a write that changed no row, a rolled-back write:
    // the next notification heard is the marker's.
    seat.transaction([&] { seat.query(QStringLiteral("SELECT * FROM categories")); });
    // No row has the id -1, so nothing changes and nothing may be announced.
    seat.execute(QStringLiteral("UPDATE products SET name = name WHERE id = -1"));
    try {
        seat.transaction([&] {
            seat.execute(QStringLiteral("UPDATE warehouses SET name = 'X' WHERE id = ?"), { fixture.mainWarehouseId });
            // Makes the transaction roll back; the exception then comes out of it and is caught
            // here, so the test goes on.
            throw std::runtime_error("cancelled");
        });
    } catch (const std::runtime_error&) {
    }
    // The marker. Notifications from one connection arrive in commit order, so a wrong one from
    // the steps above would come before it and show up in the list.
    seat.execute(QStringLiteral("UPDATE categories SET name = 'OUTILS 2' WHERE name = 'OUTILS'"));
    ASSERT_TRUE(heard.waitFor(2));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(heard.payloads, (QStringList { QStringLiteral("categories,warehouses"), QStringLiteral("categories") }));
}

TEST(ChangeListener, SkipsWhatTheProgramsOwnConnectionAnnounced)
{
    SKIP_ON_FILE();
    DbFixture fixture;
    PgDb own(TestStore::serverConnection());
    PgDb other(TestStore::serverConnection());
    // The listener gets a function, not a number, so it can ask for the process id when it needs
    // it. The function refers to own, which is declared earlier and so outlives the listener.
    ChangeListener listener(TestStore::serverConnection(), [&own] { return own.backendPid(); });
    Heard heard(listener);
    listener.start();
    ASSERT_TRUE(heard.waitListening());

    // The write to be skipped is committed first. If it were not skipped, warehouses would be
    // heard before categories.
    own.execute(QStringLiteral("UPDATE warehouses SET name = 'A' WHERE id = ?"), { fixture.mainWarehouseId });
    other.execute(QStringLiteral("INSERT INTO categories (name, created_at) VALUES ('VIS', '2024-01-01')"));
    ASSERT_TRUE(heard.waitFor(1));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(heard.payloads, QStringList { QStringLiteral("categories") });
}

TEST(ChangeListener, AServerThatCannotBeReachedIsReportedLost)
{
    SKIP_ON_FILE();
    // libpq uses the last value given for a keyword, so the appended port replaces an earlier one
    // and the connection fails.
    ChangeListener listener(TestStore::serverConnection() + QStringLiteral(" port=1"));
    bool lost = false;
    QObject::connect(&listener, &ChangeListener::lost, &listener, [&] { lost = true; });
    // The failure comes as a signal from the event loop, not as an exception here.
    listener.start();
    const QDeadlineTimer deadline(5000);
    while (!lost && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(lost);
    EXPECT_FALSE(listener.isListening());
}

TEST(PgDbText, TheTableAWriteNamesIsReadFromItsText)
{
    // The cases cover leading spaces, a lower-case verb, a quoted name and the word TABLE after
    // TRUNCATE. An empty name means that the statement writes to no table, as for SELECT or a WITH
    // that just reads.
    const struct {
        const char* sql;
        const char* table;
    } cases[] = {
        { "INSERT INTO products (code) VALUES (?)", "products" },
        { "  update \"warehouse_stock\" SET quantity = 1", "warehouse_stock" },
        { "DELETE FROM stock_movements WHERE id = ?", "stock_movements" },
        { "TRUNCATE TABLE categories", "categories" },
        { "SELECT * FROM products", "" },
        { "WITH x AS (SELECT 1) SELECT * FROM x", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PgDb::writtenTable(QString::fromUtf8(c.sql)), QString::fromUtf8(c.table)) << c.sql;
}

} // namespace
