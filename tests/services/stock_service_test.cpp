/*
 * Tests the stock service against a real database through process-wide service singletons, with a
 * fixture that supplies a temporary data directory, a settable clock, seeded products and
 * warehouses, and a signed-in administrator. A typical test forces known quantities straight into
 * the database, runs a service call, then reads back the product total, the warehouse lines, the
 * journal and the lots. Refusals and injected faults are checked by comparing a snapshot of the
 * database taken before the call with one taken after it, so preparation has to be finished before
 * the first snapshot. A derived fixture starts from zero stock and checks how lots are drawn,
 * moved and merged. Two long random runs end the main groups by checking rules that must hold
 * whatever the order of operations. Some steps depend on whether the store is SQLite or a
 * PostgreSQL server.
 */
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>

#include "support/db_fixture.h"
#include "support/pg_cluster.h"
#include "support/refusal.h"
#include "support/service_fixture.h"
#include "support/test_support.h"
#include "database/database_helper.h"
#include "database/pg_db.h"
#include "database/product_catalogue.h"
#include "platform/errors.h"
#include "models/date_time.h"
#include "models/record_rules.h"
#include "models/product_batch.h"
#include "services/auth_service.h"
#include "services/catalogue_service.h"
#include "services/stock_service.h"

namespace {

using Notes = std::optional<QString>;

// Fixture shared by the tests below. Its helpers write through fx.db, bypassing the service and
// its checks, so they can set up states the service would not produce, such as a warehouse line
// larger than the product total.
class StockServiceTest : public ::testing::Test {
protected:
    StockServiceTest()
    {
        signInAs("admin");
        productId = fx.productIds.value("P001");
    }
    // The session lives in a singleton that outlasts the fixture, so without this logout the next
    // test would inherit the signed-in user.
    ~StockServiceTest() override { AuthService::instance().logout(); }

    // Product total P and default-warehouse quantity W of P001.
    void setStock(qint64 total, qint64 inMainWarehouse)
    {
        // Stamps the product with the earlier date `start`, so a test that later finds the clock's
        // time in updatedAt knows the service wrote it. The annex line is left alone: a test that
        // depends on it must set it itself.
        fx.db.updateProduct(fx.product("P001").copyWith(total, start));
        fx.db.setWarehouseStock(fx.mainWarehouseId, productId, inMainWarehouse);
    }
    qint64 mainStock() { return fx.db.getWarehouseStock(fx.mainWarehouseId, productId); }
    qint64 annexStock() { return fx.db.getWarehouseStock(fx.secondWarehouseId, productId); }
    // The table name is joined into the SQL because an identifier cannot be bound as a parameter,
    // so pass only literal names.
    qint64 count(const QString& table) { return fx.db.database().scalar("SELECT COUNT(*) FROM " + table).toLongLong(); }
    StockMovement lastMovement()
    {
        // The newest row is found by id, not by date, because the fake clock gives many movements
        // the same time. The journal must hold at least one row, as the result is dereferenced
        // directly.
        return StockMovement::fromMap(
            *fx.db.database().queryOne("SELECT * FROM stock_movements ORDER BY id DESC LIMIT 1"));
    }

    // Members are built from top to bottom and destroyed in reverse, so the directory and the
    // clock exist before the database fixture and outlast it. Keep this order when adding members.
    TempDataDir dir;
    const QDateTime start { QDate(2026, 3, 1), QTime(8, 0) };
    // The 123 milliseconds are deliberate data: comparisons with clock.now() also check that
    // stored times keep their sub-second part, and transfer numbers are built from the millisecond
    // count.
    FakeClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123)) };
    DbFixture fx;
    StockService& stock = StockService::instance();
    qint64 productId = 0;
};

using Op = std::function<StockMovement(StockService&, qint64 product)>;

TEST_F(StockServiceTest, MovementsUpdateBothStockLevelsAndTheJournal)
{
    // One row gives the stock before, the operation and the expected result. newAnnex comes last
    // with a default of 6, the quantity the loop puts in the annex, so only rows that draw on the
    // annex need to state it.
    struct Case {
        const char* name;
        qint64 total, inMain; // before
        Op op;
        qint64 newTotal, newMain;
        MovementType type;
        qint64 quantity;
        Notes notes;
        std::optional<QString> reference;
        qint64 newAnnex = 6;
    };
    // Where the default warehouse runs short, a downward count or a supplier return spills over.
    // Counting 3 against a total of 10 removes 7: the main warehouse gives its 4, the annex the
    // other 3, leaving 6 - 3 = 3 there. The supplier return of 5 with 2 in the main warehouse
    // likewise takes 3 from the annex.
    const Case cases[] = {
        { "entry", 10, 7, [](StockService& s, qint64 p) { return s.addEntry(p, 5, Notes(), "BL-7"); }, 15, 12,
            MovementType::entry, 5, {}, "BL-7" },
        { "exit of the whole stock", 10, 10, [](StockService& s, qint64 p) { return s.addExit(p, 10, "vente", {}); }, 0,
            0, MovementType::exit, 10, "vente", {} },
        { "exit from a warehouse holding more than the total", 3, 8,
            [](StockService& s, qint64 p) { return s.addExit(p, 3, {}, {}); }, 0, 5, MovementType::exit, 3, {}, {} },
        { "adjustment down takes the difference from the default warehouse", 10, 7,
            [](StockService& s, qint64 p) { return s.adjustStock(p, 4); }, 4, 1, MovementType::adjustment, 6,
            "Ajustement inventaire", {} },
        { "adjustment up", 10, 7, [](StockService& s, qint64 p) { return s.adjustStock(p, 13, "compté"); }, 13, 10,
            MovementType::adjustment, 3, "compté", {} },
        { "adjustment beyond the default warehouse takes the rest from the others", 10, 4,
            [](StockService& s, qint64 p) { return s.adjustStock(p, 3); }, 3, 0, MovementType::adjustment, 7,
            "Ajustement inventaire", {}, 3 },
        { "adjustment with empty notes keeps them empty", 10, 10,
            [](StockService& s, qint64 p) { return s.adjustStock(p, 0, QString("")); }, 0, 0, MovementType::adjustment,
            10, QString(""), {} },
        { "customer return", 10, 7, [](StockService& s, qint64 p) { return s.addReturnIn(p, 3, {}, "FA-1"); }, 13, 10,
            MovementType::returnIn, 3, "Retour client", "FA-1" },
        { "supplier return beyond the default warehouse takes the rest from the others", 8, 2,
            [](StockService& s, qint64 p) { return s.addReturnOut(p, 5); }, 3, 0, MovementType::returnOut, 5,
            "Retour fournisseur", {}, 3 },
        { "supplier return with notes", 8, 8, [](StockService& s, qint64 p) { return s.addReturnOut(p, 8, "défaut"); },
            0, 0, MovementType::returnOut, 8, "défaut", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, since an earlier spill-over leaves only 3 in the annex.
        fx.db.setWarehouseStock(fx.secondWarehouseId, productId, 6);
        setStock(c.total, c.inMain);
        const StockMovement returned = c.op(stock, productId);

        const Product product = fx.product("P001");
        EXPECT_EQ(product.quantity, c.newTotal);
        // setStock dated the product 1 March, so finding the clock's 5 March here proves that the
        // operation itself updated the stamp.
        EXPECT_EQ(product.updatedAt, clock.now());
        EXPECT_EQ(product.createdAt, fx.product("P001").createdAt);
        EXPECT_EQ(mainStock(), c.newMain);
        // For cases that do not spill over, this shows that the other warehouse was not touched.
        EXPECT_EQ(annexStock(), c.newAnnex);

        const StockMovement m = lastMovement();
        // The movement handed back to the caller has to equal the row read from the journal, so
        // callers can use it without another query.
        EXPECT_EQ(returned, m);
        EXPECT_EQ(m.productId, productId);
        EXPECT_EQ(m.type, c.type);
        // The journal stores an unsigned amount and leaves the direction to the type and the
        // before and after values: a count from 10 down to 4 is recorded as 6, not -6.
        EXPECT_EQ(m.quantity, c.quantity);
        // Before and after are product totals, not warehouse quantities. In the case with a total
        // of 3 and 8 in the main warehouse, the journal reads 3 then 0 while the warehouse goes
        // from 8 to 5.
        EXPECT_EQ(m.quantityBefore, c.total);
        EXPECT_EQ(m.quantityAfter, c.newTotal);
        // Compared as optionals, so an empty note and an absent one differ: a count given "" keeps
        // "", while a count given no note receives the default text.
        EXPECT_EQ(m.notes, c.notes);
        EXPECT_EQ(m.reference, c.reference);
        EXPECT_EQ(m.agentId, fx.adminId);
        EXPECT_EQ(m.agentName, "ADMIN PRINCIPAL");
        // The default warehouse is recorded even when part of the quantity came from the annex; a
        // spill-over still makes a single movement.
        EXPECT_EQ(m.warehouseId, fx.mainWarehouseId);
        EXPECT_EQ(m.lotNumber, std::nullopt);
        EXPECT_EQ(m.createdAt, clock.now());
    }
    // None of the cases passes a lot number, so no lot may appear, not even for the entry or the
    // customer return.
    EXPECT_EQ(count("product_batches"), 0);
}

TEST_F(StockServiceTest, RefusalsWriteNothing)
{
    // The operation also receives the fixture, because transfers need warehouse ids that are only
    // known at run time.
    struct Case {
        const char* name;
        qint64 total, inMain;
        std::function<void(StockService&, qint64 product, DbFixture&)> op;
        const char* message;
    };
    // Several rows fix the order of the checks as well as the texts. An exit of 11 with 10 in both
    // places names the warehouse, so that check precedes the one on the total; a transfer of 0 to
    // the same warehouse complains about the warehouses, so that check precedes the one on the
    // quantity.
    const Case cases[] = {
        { "exit above the total", 10, 10, [](auto& s, qint64 p, auto&) { s.addExit(p, 11, {}, {}); },
            "Stock insuffisant dans l'entrepôt ENTREPÔT PRINCIPAL (10 disponible)" },
        { "exit a warehouse line allows but a smaller total does not", 4, 10,
            [](auto& s, qint64 p, auto&) { s.addExit(p, 5, {}, {}); }, "Stock insuffisant (4 disponible)" },
        { "exit the total allows but the default warehouse does not", 10, 4,
            [](auto& s, qint64 p, auto&) { s.addExit(p, 5, {}, {}); },
            "Stock insuffisant dans l'entrepôt ENTREPÔT PRINCIPAL (4 disponible)" },
        { "exit of an unknown product", 10, 10, [](auto& s, qint64, auto&) { s.addExit(9999, 1, {}, {}); },
            "Produit introuvable" },
        { "supplier return above the total", 4, 9, [](auto& s, qint64 p, auto&) { s.addReturnOut(p, 5); },
            "Stock insuffisant" },
        { "supplier return of an unknown product", 4, 4, [](auto& s, qint64, auto&) { s.addReturnOut(9999, 1); },
            "Produit introuvable" },
        { "adjustment to the current total", 10, 7, [](auto& s, qint64 p, auto&) { s.adjustStock(p, 10); },
            "Quantité identique au stock actuel" },
        { "adjustment of an unknown product", 10, 7, [](auto& s, qint64, auto&) { s.adjustStock(9999, 1); },
            "Produit introuvable" },
        { "negative count", 10, 7, [](auto& s, qint64 p, auto&) { s.adjustStock(p, -1); }, "Quantité invalide." },
        { "entry of an unknown product", 10, 7, [](auto& s, qint64, auto&) { s.addEntry(9999, 1, {}); },
            "Produit introuvable" },
        { "entry of 0", 10, 7, [](auto& s, qint64 p, auto&) { s.addEntry(p, 0, {}, {}, "LOT"); },
            "Quantité invalide." },
        { "entry of -5", 10, 7, [](auto& s, qint64 p, auto&) { s.addEntry(p, -5, {}); }, "Quantité invalide." },
        { "exit of 0", 10, 7, [](auto& s, qint64 p, auto&) { s.addExit(p, 0, {}, {}); }, "Quantité invalide." },
        { "exit of -3", 10, 7, [](auto& s, qint64 p, auto&) { s.addExit(p, -3, {}, {}); }, "Quantité invalide." },
        { "customer return of -2", 10, 7, [](auto& s, qint64 p, auto&) { s.addReturnIn(p, -2); },
            "Quantité invalide." },
        { "supplier return of 0", 10, 7, [](auto& s, qint64 p, auto&) { s.addReturnOut(p, 0); }, "Quantité invalide." },
        { "transfer to the same warehouse", 10, 10,
            [](auto& s, qint64 p, auto& f) { s.transferStock(f.mainWarehouseId, f.mainWarehouseId, p, 0); },
            "Entrepôts source et destination identiques." },
        { "transfer of 0", 10, 10,
            [](auto& s, qint64 p, auto& f) { s.transferStock(f.mainWarehouseId, f.secondWarehouseId, p, 0); },
            "Quantité invalide." },
        { "transfer above the source", 10, 10,
            [](auto& s, qint64 p, auto& f) { s.transferStock(f.mainWarehouseId, f.secondWarehouseId, p, 11); },
            "Stock insuffisant dans l'entrepôt source (10)." },
        { "transfer to an unknown warehouse", 10, 10,
            [](auto& s, qint64 p, auto& f) { s.transferStock(f.mainWarehouseId, 9999, p, 1); },
            "Entrepôt introuvable." },
        { "transfer from an unknown warehouse", 10, 10,
            [](auto& s, qint64 p, auto& f) { s.transferStock(9999, f.mainWarehouseId, p, 1); },
            "Entrepôt introuvable." },
        // No quantity wraps around: one operation moves at most 999 999 999
        // and no stock goes beyond it.
        { "entry of the largest integer", 10, 10,
            [](auto& s, qint64 p, auto&) { s.addEntry(p, std::numeric_limits<qint64>::max(), {}); },
            "Quantité trop grande." },
        { "entry of a billion", 10, 10, [](auto& s, qint64 p, auto&) { s.addEntry(p, 1000000000, {}); },
            "Quantité trop grande." },
        { "entry past the largest stock", 999999999, 999999999, [](auto& s, qint64 p, auto&) { s.addEntry(p, 1, {}); },
            "Quantité trop grande." },
        { "customer return of the largest integer", 10, 10,
            [](auto& s, qint64 p, auto&) { s.addReturnIn(p, std::numeric_limits<qint64>::max()); },
            "Quantité trop grande." },
        { "customer return past the largest stock", 999999990, 999999990,
            [](auto& s, qint64 p, auto&) { s.addReturnIn(p, 10); }, "Quantité trop grande." },
        { "exit of the largest integer", 10, 10,
            [](auto& s, qint64 p, auto&) { s.addExit(p, std::numeric_limits<qint64>::max(), {}, {}); },
            "Quantité trop grande." },
        { "count of a billion", 10, 10, [](auto& s, qint64 p, auto&) { s.adjustStock(p, 1000000000); },
            "Quantité trop grande." },
        { "transfer of the largest integer", 10, 10,
            [](auto& s, qint64 p, auto& f) {
                // The size limit is tested before availability: with 10 in the source, a request
                // for 11 is answered with insufficient stock, but this one with a quantity that is
                // too large.
                s.transferStock(f.mainWarehouseId, f.secondWarehouseId, p, std::numeric_limits<qint64>::max());
            },
            "Quantité trop grande." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setStock(c.total, c.inMain);
        // Taken after setStock, whose own writes would otherwise count as a difference.
        const QString before = databaseSnapshot();
        EXPECT_EQ(refusal([&] { c.op(stock, productId, fx); }), c.message);
        EXPECT_EQ(databaseSnapshot(), before);
    }
}

TEST_F(StockServiceTest, NobodySignedIn)
{
    // Undoes the sign-in made by the fixture's constructor. setStock still works afterwards
    // because it writes to the database directly.
    AuthService::instance().logout();
    setStock(10, 10);
    const QString before = databaseSnapshot();
    // The stock checks still come first; the session is checked before any write.
    EXPECT_EQ(refusal([&] { stock.addExit(productId, 11, {}, {}); }),
        "Stock insuffisant dans l'entrepôt ENTREPÔT PRINCIPAL (10 disponible)");
    // The quantities all fit the stock of 10, so the missing session is the only reason left to
    // refuse. The first operation includes a lot, which must not be left behind either.
    for (const auto& op : std::vector<std::function<void()>> {
             [&] { stock.addEntry(productId, 1, {}, {}, "LOT-1"); },
             [&] { stock.addExit(productId, 1, {}, {}); },
             [&] { stock.adjustStock(productId, 3); },
             [&] { stock.addReturnIn(productId, 1); },
             [&] { stock.addReturnOut(productId, 1); },
         })
        EXPECT_EQ(refusal(op), "Session expirée. Reconnectez-vous.");
    // Checked before the transfer below, which does write.
    EXPECT_EQ(databaseSnapshot(), before);

    // A transfer does not need a session: it is stamped "INCONNU".
    stock.transferStock(fx.mainWarehouseId, fx.secondWarehouseId, productId, 4);
    const StockMovement m = lastMovement();
    EXPECT_EQ(m.type, MovementType::transfer);
    EXPECT_EQ(m.agentName, "INCONNU");
    // With no session the agent id is null rather than 0 or some placeholder id; only the name
    // carries a marker.
    EXPECT_EQ(m.agentId, std::nullopt);
    const Row t = fx.db.getTransfers().first();
    EXPECT_EQ(t.value("agent_name"), "INCONNU");
    EXPECT_TRUE(t.isNull("agent_id"));
}

TEST_F(StockServiceTest, WithoutAnyWarehouseNothingMoves)
{
    setStock(10, 10);
    fx.db.database().execute("DELETE FROM warehouses");
    // The deletion belongs to the preparation, so the snapshot comes after it.
    const QString before = databaseSnapshot();
    // These operations look up a default warehouse by themselves. A transfer is not in the list
    // because its caller names both warehouses.
    for (const auto& op : std::vector<std::function<void()>> {
             [&] { stock.addEntry(productId, 1, {}, {}, "LOT-1"); },
             [&] { stock.addExit(productId, 1, {}, {}); },
             [&] { stock.adjustStock(productId, 3); },
             [&] { stock.addReturnIn(productId, 1); },
             [&] { stock.addReturnOut(productId, 1); },
         })
        EXPECT_EQ(refusal(op), "Aucun entrepôt configuré.");
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST_F(StockServiceTest, ADefaultWarehouseIsUsedEvenWhenNoneIsMarked)
{
    // Clears the mark on all the warehouses, so the lookup has to fall back on one of them instead
    // of finding none.
    fx.db.database().execute("UPDATE warehouses SET is_default = 0");
    const qint64 first = fx.db.getDefaultWarehouse()->id.value();
    stock.addEntry(productId, 2, {});
    // Compares with the warehouse the database layer picks rather than with a fixed id: what
    // matters is that the service and getDefaultWarehouse agree.
    EXPECT_EQ(lastMovement().warehouseId, first);
}

TEST_F(StockServiceTest, OnlyEntriesWithANonBlankLotNumberCreateLots)
{
    struct Case {
        std::optional<QString> lot;
        std::optional<QString> stored; // none: no lot
    };
    const QDateTime expiry(QDate(2026, 9, 30), QTime(0, 0));
    // The number is trimmed and put in upper case, accents included: "Été-2" becomes "ÉTÉ-2".
    // Spaces only, an empty text and no number at all each lead to an ordinary entry without a
    // lot, although an expiry date is passed with them.
    const Case cases[] = {
        { "  lot-a1 ", "LOT-A1" },
        { "Été-2", "ÉTÉ-2" },
        { "   ", std::nullopt },
        { "", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lot.value_or("<none>").toStdString());
        // Removes the lot of the previous case so that the size check below counts only this one.
        // The stock itself is not reset and grows by 7 each time.
        fx.db.database().execute("DELETE FROM product_batches");
        stock.addEntry(productId, 7, {}, {}, c.lot, expiry);
        EXPECT_EQ(lastMovement().lotNumber, c.lot); // kept exactly as typed
        const QList<ProductBatch> lots = fx.db.getBatches(false);
        // Fatal on purpose: the lines below index lots[0], which must not happen on an empty list.
        ASSERT_EQ(lots.size(), c.stored ? 1 : 0);
        if (c.stored) {
            EXPECT_EQ(lots[0].lotNumber, *c.stored);
            EXPECT_EQ(lots[0].productId, productId);
            EXPECT_EQ(lots[0].warehouseId, fx.mainWarehouseId);
            EXPECT_EQ(lots[0].quantity, 7);
            EXPECT_EQ(lots[0].expiryDate, expiry);
            EXPECT_EQ(lots[0].createdAt, clock.now());
        }
    }
    fx.db.database().execute("DELETE FROM product_batches");
    // Starts from an empty lot table, so any row counted at the end would come from one of these
    // three operations.
    stock.addReturnIn(productId, 3);
    stock.addReturnOut(productId, 3);
    stock.addExit(productId, 1, {}, {});
    EXPECT_EQ(count("product_batches"), 0);
}

TEST_F(StockServiceTest, TransferMovesBetweenWarehousesAndLeavesTheTotal)
{
    setStock(10, 10);
    const Product productBefore = fx.product("P001");
    stock.transferStock(fx.mainWarehouseId, fx.secondWarehouseId, productId, 4, "vers annexe");

    EXPECT_EQ(mainStock(), 6);
    EXPECT_EQ(annexStock(), 4);
    // A transfer leaves the product record equal to what it was, since stock only changes place.
    EXPECT_EQ(fx.product("P001"), productBefore);

    ASSERT_EQ(count("stock_transfers"), 1);
    const Row t = *fx.db.database().queryOne("SELECT * FROM stock_transfers");
    // The number is "TR-" followed by the clock's milliseconds since the epoch. The fake clock
    // stands still, so the expected value can be computed here.
    const QString number = "TR-" + QString::number(clock.now().toMSecsSinceEpoch());
    EXPECT_EQ(t.value("number"), number);
    EXPECT_EQ(t.value("product_id"), productId);
    EXPECT_EQ(t.value("from_warehouse_id"), fx.mainWarehouseId);
    EXPECT_EQ(t.value("to_warehouse_id"), fx.secondWarehouseId);
    EXPECT_EQ(t.value("quantity"), 4);
    EXPECT_EQ(t.value("notes"), "vers annexe");
    EXPECT_EQ(t.value("agent_id"), fx.adminId);
    EXPECT_EQ(t.value("agent_name"), "ADMIN PRINCIPAL");

    // A transfer makes one journal row, not one for each warehouse.
    ASSERT_EQ(count("stock_movements"), 1);
    const StockMovement m = lastMovement();
    EXPECT_EQ(m.type, MovementType::transfer);
    EXPECT_EQ(m.quantity, 4);
    // The total is the same before and after, although 4 units left the main warehouse.
    EXPECT_EQ(m.quantityBefore, 10);
    EXPECT_EQ(m.quantityAfter, 10);
    EXPECT_EQ(m.reference, number);
    EXPECT_EQ(m.notes, "vers annexe");
    // The source is the warehouse kept in the journal; the destination is found in
    // stock_transfers.
    EXPECT_EQ(m.warehouseId, fx.mainWarehouseId);
    EXPECT_EQ(m.lotNumber, std::nullopt);

    // A second transfer within the same millisecond still goes through,
    // under the next free number.
    stock.transferStock(fx.secondWarehouseId, fx.mainWarehouseId, productId, 4);
    EXPECT_EQ(annexStock(), 0);
    EXPECT_EQ(mainStock(), 10);
    // The clock has not moved, so the plain number is already taken and the service goes one
    // millisecond higher.
    EXPECT_EQ(lastMovement().reference, "TR-" + QString::number(clock.now().toMSecsSinceEpoch() + 1));
}

// A stock change writes the quantity columns alone: the search index, kept
// by a trigger on the product's text columns, is not rewritten, and an edit
// of those texts still reaches it.
TEST_F(StockServiceTest, AStockChangeLeavesTheSearchIndexAloneAndARenameReachesIt)
{
    // Runs before the trigger exists, so the product update inside setStock cannot add to the
    // count.
    setStock(10, 10);
    Connection& db = fx.db.database();
    // Fires on the same columns as the index's own update trigger.
    db.exec(db.pick("CREATE TEMP TABLE text_updates (n INTEGER);"
                    "CREATE TEMP TRIGGER watch_text_updates AFTER UPDATE OF id, code, name, unit, location, description"
                    " ON main.products BEGIN INSERT INTO text_updates VALUES (1); END;",
        "CREATE TEMP TABLE text_updates (n INTEGER);"
        "CREATE FUNCTION watch_text_updates() RETURNS trigger LANGUAGE plpgsql AS"
        " $$ BEGIN INSERT INTO text_updates VALUES (1); RETURN NULL; END $$;"
        "CREATE TRIGGER watch_text_updates AFTER UPDATE OF id, code, name, unit, location, description"
        " ON products FOR EACH ROW EXECUTE FUNCTION watch_text_updates();"));
    // Such a trigger fires when one of its columns is named in the UPDATE, even if the value stays
    // the same. Rewriting a whole product row to change its quantity would therefore be counted
    // here.
    const auto textUpdates = [&] { return db.scalar("SELECT COUNT(*) FROM text_updates").toLongLong(); };

    stock.addEntry(productId, 5, {}, {}, "LOT-1");
    stock.addExit(productId, 3, {}, {});
    stock.adjustStock(productId, 20);
    stock.addReturnIn(productId, 1);
    stock.addReturnOut(productId, 2);
    stock.transferStock(fx.mainWarehouseId, fx.secondWarehouseId, productId, 4);
    EXPECT_EQ(textUpdates(), 0);
    // Proves that the operations above did change the stock: 10 + 5 - 3 = 12, counted as 20, then
    // + 1 - 2 = 19, and the transfer changes nothing. Without this, a count of 0 text updates
    // could also mean that nothing happened.
    EXPECT_EQ(fx.product("P001").quantity, 19);

    Product renamed = fx.product("P001");
    renamed.name = "ZEPPELIN BLEU";
    CatalogueService::instance().updateProduct(renamed);
    EXPECT_EQ(textUpdates(), 1);
    // The lower-case search term finds the new upper-case name, so the index has followed the
    // rename.
    EXPECT_EQ(ProductCatalogue::indexedCandidates(db, "zeppelin", 100), QList<qint64>({ productId }));
    // On the server only the table is temporary; the function and the trigger on products would
    // outlive the connection. The trigger is dropped before the function and the table it uses.
    db.exec(db.pick("DROP TRIGGER temp.watch_text_updates; DROP TABLE temp.text_updates;",
        "DROP TRIGGER watch_text_updates ON products; DROP FUNCTION watch_text_updates(); DROP TABLE text_updates;"));
}

TEST_F(StockServiceTest, AFaultBetweenTwoWritesLeavesTheDatabaseAsBefore)
{
    struct Case {
        const char* name;
        std::function<void(StockService&, qint64 product, DbFixture&)> op;
    };
    const Case cases[] = {
        { "entry with a lot", [](auto& s, qint64 p, auto&) { s.addEntry(p, 5, {}, {}, "L1"); } },
        { "exit", [](auto& s, qint64 p, auto&) { s.addExit(p, 5, {}, {}); } },
        { "adjustment", [](auto& s, qint64 p, auto&) { s.adjustStock(p, 3); } },
        { "customer return", [](auto& s, qint64 p, auto&) { s.addReturnIn(p, 5); } },
        { "supplier return", [](auto& s, qint64 p, auto&) { s.addReturnOut(p, 5); } },
        { "transfer",
            [](auto& s, qint64 p, auto& f) { s.transferStock(f.mainWarehouseId, f.secondWarehouseId, p, 5); } },
        { "new product with an initial stock",
            [](auto&, qint64, auto&) {
                Product created;
                created.code = "NEUF";
                created.name = "NOUVEAU";
                created.quantity = 20;
                CatalogueService::instance().createProduct(created);
            } },
    };
    // A type used nowhere else, so the catch below takes only the planted fault; any other
    // exception escapes and fails the test.
    struct Injected { };
    for (const Case& c : cases) {
        // Fail at the first write, then the second, ... until the operation
        // has no write left to fail at.
        for (int failAt = 1;; ++failAt) {
            SCOPED_TRACE(std::string(c.name) + ", failing write " + std::to_string(failAt));
            // Restores the quantities for each attempt, since the last attempt of the previous
            // case went through and changed them.
            setStock(10, 10);
            const QString before = databaseSnapshot();
            int writes = 0;
            // The hook runs after a write has been made, so throwing from it leaves that write
            // pending in the transaction, and the rollback has real work to undo.
            fx.db.setAfterWriteHook([&](const QString&) {
                if (++writes == failAt)
                    throw Injected {};
            });
            bool failed = false;
            try {
                c.op(stock, productId, fx);
            } catch (const Injected&) {
                failed = true;
            }
            // Removed on both paths before anything else writes. Left in place, it would count the
            // writes of the next setStock and refer to a local counter that no longer exists.
            fx.db.setAfterWriteHook({});
            if (!failed) {
                // The operation goes through once failAt exceeds its number of writes. With three
                // writes, attempts 1 to 3 fail and attempt 4 succeeds, hence the 4. A lower value
                // would mean that the hook missed some writes.
                EXPECT_GE(failAt, 4) << "every operation writes at least three rows";
                break;
            }
            EXPECT_EQ(databaseSnapshot(), before);
        }
    }
}

TEST_F(StockServiceTest, Reads)
{
    // Rows go straight into the journal, leaving product quantities alone, so the low-stock checks
    // below still see the seeded stock. One transaction spares a commit for each of the 510 rows.
    fx.db.transaction([&] {
        for (int i = 0; i < 510; ++i) {
            StockMovement m;
            m.productId = productId;
            m.type = MovementType::entry;
            m.quantity = 1;
            // One second apart, so the newest row is unambiguous.
            m.createdAt = clock.now().addSecs(i);
            fx.db.insertMovement(m);
        }
    });
    const QList<StockMovement> recent = stock.getRecentMovements();
    ASSERT_EQ(recent.size(), 500);
    // 510 rows exist and 500 come back. The first is the one inserted last, with i = 509, so the
    // ten oldest are the ones left out.
    EXPECT_EQ(recent.first().createdAt, clock.now().addSecs(509));

    QStringList low;
    for (const Product& p : stock.getLowStock())
        low << p.code;
    // The order is part of the expectation, and P001, which has ample stock, must be absent.
    EXPECT_EQ(low, QStringList({ "P003", "P002" }));
    EXPECT_EQ(stock.getReorderSuggestions(), stock.getLowStock());
    EXPECT_EQ(stock.getAllProducts().size(), 3);
    EXPECT_EQ(stock.getEnterpriseKpis().value("total_products"), 3);
}

// A thousand random operations, some refused, keep the journal and the
// product totals in agreement and the file sound.
TEST_F(StockServiceTest, ThousandRandomOperationsStayConsistent)
{
    const qint64 third = fx.addWarehouse("TROIS");
    QList<qint64> products = fx.productIds.values();
    products << 9999; // never exists
    // The unknown warehouse 777 stands last, so pick(4) can choose it while pick(3) draws only
    // from warehouses that exist.
    const QList<qint64> warehouses = { fx.mainWarehouseId, fx.secondWarehouseId, third, 777 };

    // The fixed seed gives the same random numbers on each run, which helps to reproduce a
    // failure.
    std::mt19937 random(20260305);
    // Gives 0 to n - 1; n must be above 0.
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    int refused = 0;
    int done = 0;
    for (int i = 0; i < 1000; ++i) {
        clock.set(clock.now().addMSecs(pick(3))); // sometimes the same millisecond
        // About one round in fifty runs with nobody signed in. The next round signs a user in
        // again unless it draws another logout, so refusals for a missing session stay in the mix
        // without dominating it.
        if (pick(50) == 0)
            AuthService::instance().logout();
        else if (!AuthService::instance().currentUser())
            signInAs(pick(2) ? "admin" : "agent");
        const qint64 p = products[pick(products.size())];
        const qint64 q = pick(12) - 1; // -1 .. 10
        try {
            switch (pick(9)) {
            case 0:
                // q + 5 lies between 4 and 14, so the quantity of an entry is valid here. One
                // entry in three carries a lot number, written with a leading space and a small
                // letter.
                stock.addEntry(p, q + 5, {}, {}, pick(3) ? std::optional<QString>() : " l" + QString::number(i));
                break;
            case 1:
                stock.addExit(p, q, {}, {});
                break;
            case 2:
                // Ranges from -1 to 38, so invalid counts and counts of zero both occur.
                stock.adjustStock(p, pick(40) - 1);
                break;
            case 3:
                stock.transferStock(warehouses[pick(4)], warehouses[pick(4)], p, q);
                break;
            case 4:
                stock.addReturnIn(p, q);
                break;
            case 5:
                stock.addReturnOut(p, q + 2);
                break;
            case 6: {
                Product created;
                created.code = QString("N%1").arg(i);
                created.name = created.code;
                created.quantity = q;
                created.createdAt = created.updatedAt = clock.now();
                // A created product joins the list and can be drawn in later rounds. If the
                // creation is refused, the exception leaves the list as it was.
                products << CatalogueService::instance().createProduct(created);
                break;
            }
            case 7:
                // The 100 extra units must not reach the stock. If the edit stored them, the
                // product would no longer match its last movement or the sum of its warehouse rows
                // in the checks after the loop.
                if (const auto stored = fx.db.getProductById(p)) {
                    // An edit made from a form opened before a stock change.
                    CatalogueService::instance().updateProduct(stored->copyWith(stored->quantity + 100, clock.now()));
                } else {
                    // Counts an edit of a missing product as refused, as the other operations do
                    // for an unknown id.
                    throw UserError("gone");
                }
                break;
            case 8:
                // Warehouse 777 is left out, so more transfers go through than in case 3. The main
                // warehouse may still be drawn as its own destination, which is refused.
                stock.transferStock(fx.mainWarehouseId, warehouses[pick(3)], p, q);
                break;
            }
            ++done;
        } catch (const UserError&) {
            ++refused;
        }
    }
    // Both bounds guard against a run that proves little, for instance one in which nearly
    // everything was refused.
    EXPECT_GT(done, 300);
    EXPECT_GT(refused, 100);

    Connection& db = fx.db.database();
    for (const Product& product : fx.db.getProducts()) {
        SCOPED_TRACE(product.code.toStdString());
        const QVariant last
            = db.scalar("SELECT quantity_after FROM stock_movements WHERE product_id = ? ORDER BY id DESC LIMIT 1",
                { *product.id });
        // A product without any movement has nothing to compare with.
        if (!last.isNull()) {
            EXPECT_EQ(product.quantity, last.toLongLong());
        }
        EXPECT_GE(product.quantity, 0);
        // The total is the sum of the warehouse rows.
        EXPECT_EQ(product.quantity,
            db.scalar("SELECT COALESCE(SUM(quantity), 0) FROM warehouse_stock WHERE product_id = ?", { *product.id })
                .toLongLong());
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM warehouse_stock WHERE quantity < 0").toLongLong(), 0);
    // Every movement chains on the one before it for the same product.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM stock_movements m WHERE m.quantity_before <> "
                        "COALESCE((SELECT quantity_after FROM stock_movements o WHERE o.product_id = m.product_id "
                        "AND o.id < m.id ORDER BY o.id DESC LIMIT 1), m.quantity_before)")
                  .toLongLong(),
        0);
    if (!TestStore::onServer()) {
        EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
    }
}

}

namespace {

TEST_F(StockServiceTest, ATransferNeverWrapsTheDestination)
{
    setStock(10, 10);
    // The source has the 10 units, so only the destination can cause the refusal: 999999995 + 10 =
    // 1000000005, above the limit of 999999999.
    fx.db.setWarehouseStock(fx.secondWarehouseId, productId, 999999995);
    const QString before = databaseSnapshot();
    EXPECT_EQ(refusal([&] { stock.transferStock(fx.mainWarehouseId, fx.secondWarehouseId, productId, 10); }),
        "Quantité trop grande.");
    EXPECT_EQ(databaseSnapshot(), before);
}

}

// The server drops the connection after the first write of an entry: the
// whole entry is gone with it, the user reads why, and the next operation
// connects again.
TEST_F(StockServiceTest, AConnectionLostInTheMiddleLeavesNothingAndTheNextOperationWorks)
{
    if (!TestStore::onServer())
        GTEST_SKIP() << "only a server connection can be lost";
    const QString before = databaseSnapshot();
    // A separate connection does the killing, because the one under test must be the one that
    // dies.
    PgDb admin(TestStore::superuserConnection());
    // The cast is valid only on a server store, which the skip above has ensured.
    const int pid = static_cast<PgDb&>(fx.db.database()).backendPid();
    ASSERT_GT(pid, 0);
    int writes = 0;
    fx.db.setAfterWriteHook([&](const QString&) {
        if (++writes == 1) // waits until the backend has gone
            admin.scalar("SELECT pg_terminate_backend(CAST(? AS integer), 5000)", { pid });
    });
    try {
        stock.addEntry(productId, 7, Notes("PERDU"), QStringLiteral("BL-1"), QStringLiteral("LOT-A"));
        // Records the failure without leaving the test, so the hook is still cleared below.
        ADD_FAILURE() << "the entry went through a lost connection";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), DatabaseError::ConnectionLost);
        EXPECT_EQ(e.userMessage(), "Connexion au serveur perdue : l'opération n'a pas été enregistrée.");
    }
    fx.db.setAfterWriteHook({});
    // The hook ran once: after the connection went, no further write of the entry succeeded.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(databaseSnapshot(), before);

    const StockMovement entry = stock.addEntry(productId, 7, Notes("APRES"));
    // The seeded stock is 50, so 57 counts this entry alone. Had the lost one been kept, the total
    // would be 64.
    EXPECT_EQ(entry.quantityAfter, 57);
    EXPECT_EQ(mainStock(), 57);
    // A different backend process shows that a new connection was opened.
    EXPECT_NE(static_cast<PgDb&>(fx.db.database()).backendPid(), pid);
}

// ---- Lots follow the stock ------------------------------------------------------

namespace {

// Adds lot helpers to the stock fixture. It begins with no stock of P001 in the default warehouse,
// so each test decides how much is held in lots and how much is unlotted.
class LotStockTest : public StockServiceTest {
protected:
    LotStockTest() { setStock(0, 0); }

    StockMovement lotEntry(qint64 quantity, const QString& lot, std::optional<QDateTime> expiry)
    {
        return stock.addEntry(productId, quantity, {}, {}, lot, expiry);
    }
    // Number (quantity) of the product's lots in a warehouse, in id order,
    // empty ones included.
    QStringList lotsIn(qint64 warehouseId)
    {
        // Empty lots stay in the table with quantity 0, and showing them lets a test tell an
        // emptied lot from a missing one.
        QStringList out;
        for (const Row& r : fx.db.database().query("SELECT lot_number, quantity FROM product_batches "
                                                   "WHERE product_id = ? AND warehouse_id = ? ORDER BY id",
                 { productId, warehouseId }))
            out << QString("%1 (%2)").arg(r.value("lot_number").toString()).arg(r.value("quantity").toLongLong());
        return out;
    }
    // (product, warehouse) pairs whose lots are negative or hold more than
    // the warehouse line: the unlotted remainder (line minus lots) would
    // fall below 0.
    qint64 positionsBreakingTheInvariant()
    {
        // Adds two counts, negative lots and overfull positions, so only a result of 0 has a clear
        // meaning. A missing warehouse line counts as 0: lots holding 2 units without any line are
        // a breach.
        Connection& db = fx.db.database();
        return db.scalar("SELECT COUNT(*) FROM product_batches WHERE quantity < 0").toLongLong()
            + db.scalar("SELECT COUNT(*) FROM (SELECT product_id, warehouse_id, SUM(quantity) AS lots "
                        "FROM product_batches GROUP BY product_id, warehouse_id) l WHERE l.lots > COALESCE("
                        "(SELECT s.quantity FROM warehouse_stock s WHERE s.product_id = l.product_id "
                        "AND s.warehouse_id = l.warehouse_id), 0)")
                  .toLongLong();
    }
    // Earlier than the fixture's clock of 5 March 2026, while `june` is still ahead of it.
    const QDateTime expired { QDate(2026, 2, 1), QTime(0, 0) };
    const QDateTime june { QDate(2026, 6, 1), QTime(0, 0) };
};

TEST_F(LotStockTest, ExitsDrawTheEarliestExpiryFirstThenTheUnlottedRemainder)
{
    // The lots are entered in an order unlike the one they are drawn in, so drawing by id would
    // fail the test.
    lotEntry(4, "A0", std::nullopt); // no date: last
    lotEntry(3, "L2", june);
    lotEntry(3, "L1", june); // same date: by number
    stock.addEntry(productId, 5, {}, {}); // unlotted
    lotEntry(2, "Z9", expired); // expired: first
    ASSERT_EQ(mainStock(), 17);

    // Together the steps take 1 + 3 + 10 + 3 = 17, the whole stock. The third uses what is left of
    // the lots, 1 + 3 + 4 = 8, plus 2 of the 5 unlotted units; the last takes the remaining 3, so
    // it names no lot.
    const struct {
        qint64 quantity;
        std::optional<QString> drawn;
        qint64 rowsRecorded;
    } steps[] = {
        { 1, "Z9 (1)", 1 }, { 3, "Z9 (1), L1 (2)", 2 },
        { 10, "L1 (1), L2 (3), A0 (4)", 3 }, // 2 more from the unlotted remainder
        { 3, std::nullopt, 0 }, // only unlotted stock is left
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.quantity);
        const StockMovement exit = stock.addExit(productId, step.quantity, {}, {});
        EXPECT_EQ(exit.lotNumber, step.drawn);
        EXPECT_EQ(lastMovement().lotNumber, step.drawn) << "the journal's LOT column";
        const qint64 recorded
            = fx.db.database()
                  .scalar("SELECT COUNT(*) FROM stock_movement_lots WHERE movement_id = ?", { *exit.id })
                  .toLongLong();
        // One row is recorded for each lot drawn. The unlotted part has no row, so the rows of a
        // movement can add up to less than its quantity.
        EXPECT_EQ(recorded, step.rowsRecorded);
        EXPECT_EQ(positionsBreakingTheInvariant(), 0);
    }
    EXPECT_EQ(mainStock(), 0);
    EXPECT_TRUE(fx.db.getBatches(false).isEmpty()) << "empty lots are off the lots screen";
    // The lots held 4 + 3 + 3 + 2 = 12 units, all recorded as drawn; the other 5 of the 17 were
    // unlotted.
    EXPECT_EQ(fx.db.database().scalar("SELECT SUM(quantity) FROM stock_movement_lots").toLongLong(), 12);
}

TEST_F(LotStockTest, ReturnsAndCountsTakingStockOutDrawOnLotsInEveryWarehouseTheyEmpty)
{
    lotEntry(2, "M1", june);
    stock.addEntry(productId, 1, {}, {});
    // Moves everything, the lot's 2 units and the unlotted one. The journal names only the lot
    // part.
    stock.transferStock(fx.mainWarehouseId, fx.secondWarehouseId, productId, 3);
    EXPECT_EQ(lastMovement().lotNumber, "M1 (2)");
    EXPECT_EQ(lotsIn(fx.secondWarehouseId), QStringList({ "M1 (2)" })) << "the lot moves with its date";
    // The emptied M1 row of the main warehouse is not listed, so the first lot returned is the one
    // in the annex.
    EXPECT_EQ(fx.db.getBatches(false).value(0).expiryDate, june);
    lotEntry(2, "M2", expired);

    // The main warehouse holds 2 (M2), the annex 3 (M1 2 + 1 unlotted): a
    // return of 4 empties the main one, then takes 2 from the annex.
    EXPECT_EQ(stock.addReturnOut(productId, 4).lotNumber, "M2 (2), M1 (2)");
    EXPECT_EQ(positionsBreakingTheInvariant(), 0);
    stock.adjustStock(productId, 5); // +4, unlotted
    lotEntry(1, "M3", june);
    // The stock is 6 by now: 5 in the main warehouse, of which 1 is M3, and 1 in the annex.
    // Counting 3 removes 3 from the main warehouse, first M3 and then 2 unlotted units, so the
    // annex is not needed.
    EXPECT_EQ(stock.adjustStock(productId, 3).lotNumber, "M3 (1)");
    EXPECT_EQ(positionsBreakingTheInvariant(), 0);
}

TEST_F(LotStockTest, ATransferAddsToTheDestinationsLotOfTheSameNumber)
{
    const QDateTime later = june.addDays(30);
    lotEntry(3, "T1", june);
    lotEntry(1, "T2", std::nullopt);
    setStock(4, 4); // the lots hold all of it
    fx.db.setWarehouseStock(fx.secondWarehouseId, productId, 0);
    // The annex already holds T1, dated later: the earlier date stays.
    fx.db.database().execute("INSERT INTO product_batches (product_id, warehouse_id, lot_number, expiry_date, "
                             "quantity, created_at) VALUES (?, ?, 'T1', ?, 0, ?)",
        { productId, fx.secondWarehouseId, DateTimeText::format(later), DateTimeText::format(start) });

    // The 4 units are exactly the two lots, 3 of T1 and 1 of T2. T1 joins the row already in the
    // annex, while T2 gets a new row there.
    stock.transferStock(fx.mainWarehouseId, fx.secondWarehouseId, productId, 4);
    EXPECT_EQ(lotsIn(fx.mainWarehouseId), QStringList({ "T1 (0)", "T2 (0)" }));
    EXPECT_EQ(lotsIn(fx.secondWarehouseId), QStringList({ "T1 (3)", "T2 (1)" }));
    EXPECT_EQ(fx.db.findLot(productId, fx.secondWarehouseId, "T1")->expiryDate, june);
    // An undated lot stays undated when it moves.
    EXPECT_EQ(fx.db.findLot(productId, fx.secondWarehouseId, "T2")->expiryDate, std::nullopt);
    EXPECT_EQ(positionsBreakingTheInvariant(), 0);
}

TEST_F(LotStockTest, AnExistingLotNumberIsAddedToAndAnotherExpiryRefused)
{
    lotEntry(4, "l23-014", june);
    // Trimmed and put in upper case, this is the number of the first entry, so the 2 units join
    // its 4 in one row.
    lotEntry(2, " L23-014 ", june);
    EXPECT_EQ(lotsIn(fx.mainWarehouseId), QStringList({ "L23-014 (6)" }));

    const QString before = databaseSnapshot();
    const QString refused = "Le lot L23-014 existe déjà avec une autre date de péremption.";
    EXPECT_EQ(refusal([&] { lotEntry(1, "L23-014", june.addDays(1)); }), refused);
    // An entry without a date is refused too: it is not read as "same date as before".
    EXPECT_EQ(refusal([&] { lotEntry(1, "L23-014", std::nullopt); }), refused);
    EXPECT_EQ(databaseSnapshot(), before);

    // The same number in another warehouse is another lot.
    stock.transferStock(fx.mainWarehouseId, fx.secondWarehouseId, productId, 6);
    // The main warehouse still has the emptied row from the transfer, and this entry fills it
    // again, which is why one row with 1 unit is expected and not a second row beside a 0.
    lotEntry(1, "L23-014", june);
    EXPECT_EQ(lotsIn(fx.mainWarehouseId), QStringList({ "L23-014 (1)" }));
    EXPECT_EQ(lotsIn(fx.secondWarehouseId), QStringList({ "L23-014 (6)" }));
}

TEST_F(LotStockTest, RandomOperationsKeepTheLotsWithinTheStockAtEveryStep)
{
    const qint64 third = fx.addWarehouse("TROIS");
    const QList<qint64> warehouses = { fx.mainWarehouseId, fx.secondWarehouseId, third };
    // Both products exist, and so do the warehouses, so refusals here come from quantities or from
    // a transfer to the same warehouse.
    const QList<qint64> products = { productId, fx.productIds.value("P002") };
    // Each number keeps one date, so that entries add to their lot.
    const QList<std::pair<QString, std::optional<QDateTime>>> lots
        = { { "E0", expired }, { "J1", june }, { "J2", june }, { "N0", std::nullopt }, { "S9", june.addMonths(3) } };

    std::mt19937 random(20261216);
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    Connection& db = fx.db.database();
    int drawnFromLots = 0;
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        const qint64 p = products[pick(products.size())];
        const qint64 w = warehouses[pick(warehouses.size())];
        const qint64 q = pick(8) + 1;
        // Set only when an exit goes through, so the check on drawn lots is skipped for refused
        // exits and for the other operations.
        std::optional<StockMovement> exit;
        try {
            switch (pick(8)) {
            case 0:
            case 1: {
                const auto& lot = lots[pick(lots.size())];
                stock.addEntry(p, q, {}, {}, lot.first, lot.second);
                break;
            }
            case 2:
                stock.addEntry(p, q, {}, {});
                break;
            case 3:
                // Names the warehouse to draw from, unlike the exits of the other tests, which
                // leave it to the default.
                exit = stock.addExit(p, q, {}, {}, w);
                break;
            case 4:
                stock.transferStock(w, warehouses[pick(warehouses.size())], p, q);
                break;
            case 5:
                stock.adjustStock(p, pick(30));
                break;
            case 6:
                stock.addReturnOut(p, q);
                break;
            case 7:
                stock.addReturnIn(p, q);
                break;
            }
        } catch (const UserError&) {
        }
        // Stops at the first breach, so the traced step number points to the operation that caused
        // it rather than to later consequences.
        ASSERT_EQ(positionsBreakingTheInvariant(), 0);
        if (!exit)
            continue;
        // An exit takes from the unlotted remainder only once the
        // warehouse's lots are empty.
        const qint64 fromLots
            = db.scalar(
                    "SELECT COALESCE(SUM(quantity), 0) FROM stock_movement_lots WHERE movement_id = ?", { *exit->id })
                  .toLongLong();
        // Adds 1 for each exit that drew on a lot, whatever the number of units.
        drawnFromLots += fromLots > 0;
        // An exit of 5 with only 3 recorded from lots took 2 unlotted units, which is allowed only
        // if no lot units are left in that warehouse.
        if (fromLots < exit->quantity) {
            EXPECT_EQ(fx.db.getLotTotal(p, w), 0);
        }
    }
    // Makes sure the rule above was exercised, since a run in which exits never met a lot would
    // pass without testing it.
    EXPECT_GT(drawnFromLots, 10);
    for (const Product& product : fx.db.getProducts()) {
        EXPECT_EQ(product.quantity,
            db.scalar("SELECT COALESCE(SUM(quantity), 0) FROM warehouse_stock WHERE product_id = ?", { *product.id })
                .toLongLong());
    }
}

}
