/*
 * Exercises the transaction wrapper of the database helper: commit, rollback, nesting, refusal to
 * close midway, faults injected between writes, and a second connection on a worker thread. Most
 * tests add categories inside a transaction and then compare the whole list of names, so a write
 * that was wrongly kept or lost shows up at once. GENERAL is there from the start and is therefore
 * part of each full list expected.
 */
#include "db_test_util.h"

#include <thread>

namespace {

class TransactionTest : public DatabaseTest {
protected:
    QStringList categoryNames()
    {
        QStringList names;
        for (const Category& c : helper().getCategories())
            names << c.name;
        return names;
    }
    void addCategory(const char* name) { helper().insertCategory(Category { .name = name }); }
};

TEST_F(TransactionTest, CommitsWhenTheFunctionReturns)
{
    // The wrapper hands back what the function returns, here the id of the second insert.
    const qint64 id = helper().transaction([&] {
        addCategory("A");
        return helper().insertCategory(Category { .name = "B" });
    });
    EXPECT_GT(id, 0);
    // The next call opens a new connection, so the names read below come from what was really
    // committed.
    helper().closeDatabase();
    EXPECT_EQ(categoryNames(), QStringList({ "A", "B", "GENERAL" }));
}

TEST_F(TransactionTest, ThrowingRollsBackEveryWriteAndPassesTheErrorOn)
{
    EXPECT_THROW(helper().transaction([&] {
        addCategory("A");
        addCategory("GENERAL"); // UNIQUE: the second write fails
    }),
        DatabaseError);
    // A had been written without error, yet it goes with the failed second write.
    EXPECT_EQ(categoryNames(), QStringList({ "GENERAL" }));
    // The connection is usable afterwards.
    addCategory("C");
    EXPECT_EQ(categoryNames(), QStringList({ "C", "GENERAL" }));
}

TEST_F(TransactionTest, NestedCallsAreSavepoints)
{
    helper().transaction([&] {
        addCategory("OUTER");
        try {
            helper().transaction([&] {
                addCategory("INNER");
                // Caught inside the outer function, so only the inner savepoint is undone: OUTER
                // stays and the next nested call works.
                throw UserError("refus");
            });
        } catch (const UserError&) {
        }
        helper().transaction([&] { addCategory("INNER OK"); });
    });
    EXPECT_EQ(categoryNames(), QStringList({ "GENERAL", "INNER OK", "OUTER" }));
    // Back to zero even after a nested failure; a level left over would make the next outermost
    // call look nested.
    EXPECT_EQ(helper().database().transactionDepth(), 0);

    // An outer failure undoes inner work that had already been released.
    EXPECT_THROW(helper().transaction([&] {
        helper().transaction([&] { addCategory("GONE"); });
        throw UserError("plus tard");
    }),
        UserError);
    EXPECT_FALSE(categoryNames().contains("GONE"));
}

TEST_F(TransactionTest, ConnectionCannotBeClosedUnderARunningTransaction)
{
    helper().transaction([&] {
        addCategory("A");
        // The expectation catches the error inside the function, so the transaction goes on and B
        // is committed with A.
        EXPECT_THROW(helper().closeDatabase(), DatabaseError);
        EXPECT_ANY_THROW(helper().installFromBackupFile(helper().getDatabasePath()));
        addCategory("B");
    });
    EXPECT_EQ(categoryNames(), QStringList({ "A", "B", "GENERAL" }));
}

TEST_F(TransactionTest, WriteHookInjectsAFaultBetweenTwoWrites)
{
    int writes = 0;
    helper().setAfterWriteHook([&](const QString&) {
        // ONE makes the count 1, TWO makes it 2 and throws after its write, and THREE is never
        // reached.
        if (++writes == 2)
            throw DatabaseError("panne simulée");
    });
    EXPECT_THROW(helper().transaction([&] {
        addCategory("ONE");
        addCategory("TWO");
        addCategory("THREE");
    }),
        DatabaseError);
    // The hook refers to the local counter, so it must be removed before this test returns.
    helper().setAfterWriteHook({});
    EXPECT_EQ(categoryNames(), QStringList({ "GENERAL" }));
}

TEST_F(TransactionTest, RefusedDefaultWarehouseKeepsTheCurrentDefault)
{
    // The reset of the default flags and the insert go together.
    EXPECT_THROW(helper().insertWarehouse(Warehouse { .code = "PRINCIPAL", .name = "DOUBLON", .isDefault = true }),
        DatabaseError);
    // Had the reset been kept without the insert, no warehouse would be the default any more.
    const auto def = helper().getDefaultWarehouse();
    ASSERT_TRUE(def);
    EXPECT_EQ(def->code, "PRINCIPAL");
    EXPECT_TRUE(def->isDefault);
}

}

namespace {

// A worker thread with its own connection: its transaction is its own, the
// interface's connection stays free, and what it commits is seen by all.
TEST_F(TransactionTest, AWorkerConnectionWritesBesideTheInterfacesOne)
{
    Connection* interfaceConnection = &helper().database();
    Connection* workerSaw = nullptr;
    bool failedInside = false;
    std::thread worker([&] {
        // Must be created on the worker's own thread: while it lives, helper().database() gives
        // that thread another connection.
        DatabaseHelper::WorkerConnection own;
        workerSaw = &helper().database();
        helper().transaction([&] { addCategory("DU TRAVAIL"); });
        try {
            helper().transaction([&] {
                addCategory("ANNULEE");
                throw UserError(QStringLiteral("arrêt"));
            });
        } catch (const UserError&) {
            // An exception leaving a thread's function ends the whole program, so it is caught
            // here and noted for the check after the join.
            failedInside = true;
        }
    });
    // The variables shared with the worker are read only after this. workerSaw is then compared
    // but not followed, since its connection's holder is gone.
    worker.join();
    EXPECT_NE(workerSaw, nullptr);
    EXPECT_NE(workerSaw, interfaceConnection);
    EXPECT_TRUE(failedInside);
    EXPECT_EQ(&helper().database(), interfaceConnection);
    EXPECT_EQ(categoryNames(), QStringList({ "DU TRAVAIL", "GENERAL" }));
}

} // namespace
