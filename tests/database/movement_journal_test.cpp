/*
 * Checks how the movement journal is filtered, paged and read, newest first. The fixture records
 * movements at chosen dates; JournalWalk then gathers the ids matching a JournalFilter in steps,
 * and MovementJournal counts matches or turns ids into lines with product and warehouse codes.
 * Walks are repeated with different step sizes, since the size must never change the result. The
 * last test looks at query plans instead of rows, on SQLite or on the server, to show that the
 * journal's indexes give both the order and the range.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "database/movement_journal.h"
#include "db_test_util.h"
#include "support/db_fixture.h"

namespace {

// With only a query given, type and period stay open; an empty query leaves the text unfiltered
// too.
JournalFilter filter(
    const char* query, std::optional<MovementType> type = std::nullopt, JournalPeriod period = JournalPeriod::All)
{
    JournalFilter f;
    f.query = QString::fromUtf8(query);
    f.type = type;
    f.period = period;
    return f;
}

// Now is 2026-03-01 14:05:09 (a Sunday, first of the month).
class MovementJournalTest : public DatabaseTest {
protected:
    MovementJournalTest()
    {
        cahier = fx.productIds.value(QStringLiteral("P001"));
        stylo = fx.productIds.value(QStringLiteral("P002"));
        gomme = fx.productIds.value(QStringLiteral("P003"));
    }

    // Takes the date from the caller rather than from the clock, so movements can be placed on
    // either side of a period's limit. Returns the new id, which the expected lists are made of.
    qint64 add(qint64 productId, MovementType type, const QDateTime& at, const char* agent,
        std::optional<QString> reference = std::nullopt, std::optional<qint64> warehouse = std::nullopt)
    {
        StockMovement m;
        m.productId = productId;
        m.type = type;
        m.quantity = 1;
        m.agentName = QString::fromUtf8(agent);
        m.reference = std::move(reference);
        m.warehouseId = warehouse;
        m.createdAt = at;
        return helper().insertMovement(m);
    }

    static QDateTime day(int month, int d, int hour = 10) { return QDateTime(QDate(2026, month, d), QTime(hour, 0)); }

    // Takes the ids after each step and once more after the loop, because the step that returns
    // true may itself have found rows. takeIds has to hand over each id once only, or the lists
    // would hold repeats.
    QList<qint64> idsOf(const JournalFilter& filter, int stepRows = 1000)
    {
        JournalWalk walk(helper().database(), filter);
        QList<qint64> ids;
        while (!walk.step(stepRows))
            ids += walk.takeIds();
        ids += walk.takeIds();
        return ids;
    }

    Connection& db() { return helper().database(); }

    // Built after the base class, so the data folder, the clock and any server database are ready
    // before the fixture writes its rows. The constructor body then reads the product ids from it.
    DbFixture fx;
    qint64 cahier = 0;
    qint64 stylo = 0;
    qint64 gomme = 0;
};

TEST_F(MovementJournalTest, FiltersByQueryTypeAndPeriodNewestFirst)
{
    const qint64 today = add(cahier, MovementType::exit, day(3, 1, 9), "ADMIN PRINCIPAL", "BL-77");
    const qint64 yesterday = add(stylo, MovementType::entry, day(2, 28), "Hélène Dupré", "PO#12");
    // Last7Days counts today as the first day, so from 1 March it reaches back to 23 February, and
    // this movement falls on its earliest day.
    const qint64 sixDays = add(gomme, MovementType::exit, day(2, 23), "AGENT UN");
    // Only 6 days and 15 hours before the clock's time, yet outside the 7 days: the period goes by
    // calendar days, not by spans of 24 hours.
    const qint64 sevenDays = add(cahier, MovementType::entry, day(2, 22, 23), "AGENT UN", "TR-2026-1");
    // February 2026 has 28 days, so 30 days with today included begin on 31 January, the day of
    // this movement.
    const qint64 thirtyDays = add(stylo, MovementType::transfer, day(1, 31), "ADMIN PRINCIPAL");
    const qint64 old = add(gomme, MovementType::returnIn, day(1, 2), "INCONNU", "bl-5");

    struct Case {
        const char* name;
        JournalFilter filter;
        QList<qint64> expected;
    };
    // Every expected list is written newest first, so a case checks the order as well as the
    // filter. In the last one each criterion matters: yesterday's entry has another agent, and the
    // movement of 23 February is an exit.
    const QList<Case> cases = {
        { "everything", filter(""), { today, yesterday, sixDays, sevenDays, thirtyDays, old } },
        { "product code", filter("p002"), { yesterday, thirtyDays } },
        // Under three characters the search index cannot answer: each
        // product is looked at as a movement names it.
        { "short query", filter("yl"), { yesterday, thirtyDays } },
        { "product name, any case, trimmed", filter("  Gomm "), { sixDays, old } },
        { "reference, any case", filter("BL-"), { today, old } },
        { "agent with accents", filter("HÉLÈNE"), { yesterday } },
        { "no match", filter("zzz"), {} },
        { "type", filter("", MovementType::exit), { today, sixDays } },
        { "today", filter("", {}, JournalPeriod::Today), { today } },
        { "7 days, today included", filter("", {}, JournalPeriod::Last7Days), { today, yesterday, sixDays } },
        { "30 days", filter("", {}, JournalPeriod::Last30Days), { today, yesterday, sixDays, sevenDays, thirtyDays } },
        { "this month", filter("", {}, JournalPeriod::ThisMonth), { today } },
        { "all three", filter("agent", MovementType::entry, JournalPeriod::Last30Days), { sevenDays } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(c.filter), c.expected);
        EXPECT_EQ(idsOf(c.filter, 1), c.expected); // the same a row at a time
        // The count is compared only for filters without text. The cap of 100 is far above the six
        // movements, so the figure is exact.
        if (!c.filter.hasQuery()) {
            EXPECT_EQ(MovementJournal(db()).countUpTo(c.filter, 100), c.expected.size());
        }
    }
}

TEST_F(MovementJournalTest, PagingKeepsMovementsOfTheSameInstantInIdOrder)
{
    // More movements at one instant than a step reads: the keyset must
    // resume inside the tie without losing or repeating any.
    QList<qint64> expected;
    // The highest id comes first among equal dates, so each new movement goes to the front of the
    // expected list.
    for (int i = 0; i < 7; ++i)
        expected.prepend(add(cahier, MovementType::entry, day(2, 20), "AGENT UN"));
    expected.prepend(add(cahier, MovementType::entry, day(2, 21), "AGENT UN"));
    // Small steps end at different places inside the seven tied movements, while 100 reads all
    // eight at once as the reference.
    for (int step : { 1, 2, 3, 5, 100 }) {
        SCOPED_TRACE(step);
        EXPECT_EQ(idsOf({}, step), expected);
        // Filtering on the type all the rows share must give the same list, so the tie is also
        // tested with a type condition in the query.
        EXPECT_EQ(idsOf(filter("", MovementType::entry), step), expected);
    }
    EXPECT_EQ(MovementJournal(db()).countUpTo({}, 5), 5); // counts no further than asked
    EXPECT_EQ(MovementJournal(db()).lines({}, 3).size(), 3);
}

TEST_F(MovementJournalTest, LinesCarryProductAndWarehouseCodes)
{
    const qint64 kept = add(cahier, MovementType::entry, day(2, 1), "AGENT UN", "R1", fx.secondWarehouseId);
    // Names a product that does not exist and no warehouse: the line must still be returned, with
    // both codes empty, so history outlives the product. The unknown movement id asked for below
    // is left out instead.
    const qint64 orphan = add(999999, MovementType::exit, day(2, 2), "AGENT UN");
    const QList<JournalLine> lines = MovementJournal(db()).linesByIds({ orphan, kept, 424242 });
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].id, orphan);
    EXPECT_FALSE(lines[0].productCode.has_value());
    EXPECT_FALSE(lines[0].warehouseCode.has_value());
    EXPECT_EQ(lines[1].productCode, QStringLiteral("P001"));
    EXPECT_EQ(lines[1].productName, QStringLiteral("CAHIER"));
    EXPECT_EQ(lines[1].warehouseCode, QStringLiteral("ANNEXE"));
    EXPECT_EQ(lines[1].movement.reference, QStringLiteral("R1"));
}

TEST_F(MovementJournalTest, OpeningBuildsTheTypeIndexAndFiltersReadInIndexOrder)
{
    // Nothing is created in this test beforehand: the index and the schema version have to be
    // there from opening the database alone.
    EXPECT_TRUE(db().hasIndex(QStringLiteral("idx_movements_type_date")));
    EXPECT_EQ(db().userVersion(), DatabaseHelper::schemaVersion);
    // No filter reads the whole journal to sort it or to find its page.
    const QStringList queries = {
        QStringLiteral("SELECT id, created_at FROM stock_movements WHERE type = 'exit' AND created_at >= '2026' "
                       "AND (created_at, id) < ('2027', 5) ORDER BY created_at DESC, id DESC LIMIT 10"),
        QStringLiteral("SELECT id, created_at FROM stock_movements WHERE created_at >= '2026' "
                       "AND (created_at, id) < ('2027', 5) ORDER BY created_at DESC, id DESC LIMIT 10"),
    };
    if (db().isServer()) {
        // The planner would rather scan a table this small: told to avoid
        // scans and sorts at any cost, it shows whether an index gives the
        // order and bounds the range.
        db().exec(QStringLiteral("SET enable_seqscan = off; SET enable_sort = off; "
                                  "SET enable_incremental_sort = off; SET enable_bitmapscan = off"));
    }
    for (const QString& sql : queries) {
        QString plan;
        for (const Row& r : db().query(db().pick(QStringLiteral("EXPLAIN QUERY PLAN "), QStringLiteral("EXPLAIN ")) + sql))
            plan += r.value(db().pick(QStringLiteral("detail"), QStringLiteral("QUERY PLAN"))).toString()
                + QLatin1Char('\n');
        SCOPED_TRACE(plan.toStdString());
        if (db().isServer()) {
            EXPECT_FALSE(plan.contains(QStringLiteral("Sort")));
            // The wanted order is descending on both columns, so an ascending index read backward
            // gives it without a sort, and index only means the table's rows need not be fetched
            // for these two columns.
            EXPECT_TRUE(plan.contains(QStringLiteral("Index Only Scan Backward using idx_movements_")));
            // The pair has to appear in the index condition itself; as a mere filter, every newer
            // entry would be read and thrown away before the page began.
            EXPECT_TRUE(plan.contains(
                QRegularExpression(QStringLiteral("Index Cond: [^\\n]*ROW\\(created_at, id\\) < ROW\\("))));
            continue;
        }
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE")));
        // The keyset bounds the index range: a page deep in the journal
        // starts where the last one stopped instead of scanning from the top.
        EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH stock_movements USING COVERING INDEX")));
        // Shows that the upper bound is used to enter the index, not just the lower date limit.
        EXPECT_TRUE(plan.contains(QStringLiteral("created_at<?")));
    }
}

} // namespace
