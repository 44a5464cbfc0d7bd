/*
 * Checks what opening a database through the fixture's helper does to it: a new store is created
 * and seeded, an older one is upgraded with its rows kept, and an unusable one is refused with an
 * error. A test first puts the store in a starting state, either with plain SQL scripts or by
 * opening a current base and taking parts away. It then closes the helper, because the work under
 * test happens when the next helper call opens the store again. The last step compares tables,
 * columns, rows and version with exact expected values. Tests that depend on a file are skipped
 * when the store is a server.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <sqlite3.h>

#include "database/sqlite_db.h"
#include "database/enterprise_schema.h"
#include "database/lot_stock_schema.h"
#include "platform/app_paths.h"
#include "db_test_util.h"

namespace {

// The four products cover the cases that matter when stock is placed in a warehouse: 12, 0, 1 and
// -3 units. In a fresh table they get the ids 1 to 4 in that order, and later checks use those ids
// as literals. The single movement belongs to product 1.
const char* kV1Schema = R"(
CREATE TABLE categories (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, description TEXT,
  created_at TEXT NOT NULL);
CREATE TABLE suppliers (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, contact TEXT, phone TEXT,
  email TEXT, address TEXT, created_at TEXT NOT NULL);
CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  category_id INTEGER, supplier_id INTEGER, unit TEXT NOT NULL DEFAULT 'UN', purchase_price REAL NOT NULL DEFAULT 0,
  sale_price REAL NOT NULL DEFAULT 0, quantity INTEGER NOT NULL DEFAULT 0, min_stock INTEGER NOT NULL DEFAULT 0,
  location TEXT, description TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE stock_movements (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER NOT NULL, type TEXT NOT NULL,
  quantity INTEGER NOT NULL, quantity_before INTEGER NOT NULL, quantity_after INTEGER NOT NULL, reference TEXT,
  notes TEXT, created_at TEXT NOT NULL);
CREATE INDEX idx_products_code ON products(code);
INSERT INTO categories (name, created_at) VALUES ('ANCIENNE', '2020-01-01T00:00:00.000');
INSERT INTO products (code, name, quantity, created_at, updated_at) VALUES
  ('A', 'PLEIN', 12, '2020-01-01T00:00:00.000', '2020-01-01T00:00:00.000'),
  ('B', 'VIDE', 0, '2020-01-01T00:00:00.000', '2020-01-01T00:00:00.000'),
  ('C', 'UN SEUL', 1, '2020-01-01T00:00:00.000', '2020-01-01T00:00:00.000'),
  ('D', 'NEGATIF', -3, '2020-01-01T00:00:00.000', '2020-01-01T00:00:00.000');
INSERT INTO stock_movements (product_id, type, quantity, quantity_before, quantity_after, created_at)
  VALUES (1, 'entry', 12, 0, 12, '2020-01-02T00:00:00.000');
PRAGMA user_version = 1;
)";

// Runs on top of kV1Schema, since it alters stock_movements. ALTER TABLE appends, so the two agent
// columns end up after created_at, and the movement already there reads 'INCONNU' from the column
// default.
const char* kV2Additions = R"(
CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT NOT NULL UNIQUE, full_name TEXT NOT NULL,
  password_hash TEXT NOT NULL, salt TEXT NOT NULL, role TEXT NOT NULL, active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL);
ALTER TABLE stock_movements ADD COLUMN agent_id INTEGER;
ALTER TABLE stock_movements ADD COLUMN agent_name TEXT NOT NULL DEFAULT 'INCONNU';
INSERT INTO users (username, full_name, password_hash, salt, role, created_at)
  VALUES ('zoe', 'ZOE', 'h', 's', 'admin', '2020-01-01T00:00:00.000');
PRAGMA user_version = 2;
)";

// The row for ACME takes id 1, the only id the CHECK allows. An upgrade that tried to add its own
// settings row would therefore collide with it instead of quietly making a second one.
const char* kV3Additions = R"(
CREATE TABLE company_settings (id INTEGER PRIMARY KEY CHECK (id = 1), company_name TEXT NOT NULL DEFAULT '',
  address TEXT, city TEXT, phone TEXT, email TEXT, tax_id TEXT, website TEXT, logo_path TEXT, updated_at TEXT NOT NULL);
INSERT INTO company_settings (id, company_name, updated_at) VALUES (1, 'ACME', '2020-01-01T00:00:00.000');
PRAGMA user_version = 3;
)";

// Keep these names in alphabetical order: one server check sorts its own copy, but the list also
// documents what a complete base holds. The lists below are built from one another, which works
// because constants in one source file are initialised in the order they are declared.
const QStringList kTables = { "categories", "company_logo", "company_settings", "customers", "product_batches",
    "products", "purchase_order_lines", "purchase_orders", "sales_order_lines", "sales_orders", "stock_movement_lots",
    "stock_movements", "stock_transfers", "suppliers", "users", "warehouse_stock", "warehouses" };
// The trigram index of the product search, added when the file opens.
const QStringList kSearchTables = { "product_search", "product_search_config", "product_search_data",
    "product_search_docsize", "product_search_idx" };
// The sign-in failure counts, the password changes due and the orders'
// history, added when the file opens too.
const QStringList kOpeningTables
    = kSearchTables + QStringList { "login_failures", "order_events", "password_changes_due" };

// Joining the two lists breaks the alphabetical order, and comparing string lists depends on
// order. Sorting puts "login_failures" between "customers" and "order_events", for example, where
// the names read from the base are expected.
QStringList withSearchTables()
{
    QStringList all = kTables + kOpeningTables;
    all.sort();
    return all;
}

class SchemaTest : public DatabaseTest {
protected:
    // Builds a file with plain SQL, as an older program left it.
    void buildFile(const QStringList& scripts)
    {
        // SQLite creates a missing file but not a missing folder, so the folder has to exist
        // before the connection is made.
        QDir().mkpath(QFileInfo(dbPath()).absolutePath());
        // This connection bypasses the helper, so nothing is upgraded or seeded while the scripts
        // run. It lives only as long as this method. The scripts use plain CREATE TABLE, so a file
        // that already holds those tables must be removed first.
        SqliteDb raw(dbPath());
        for (const QString& sql : scripts)
            raw.exec(sql);
    }

    // Every lot as "number warehouse quantity", by lot number.
    QStringList heldLots()
    {
        // Asking the helper for its database opens it if it was closed, so a call after
        // closeDatabase also runs the upgrade. A lot whose warehouse is null would be listed with
        // warehouse 0, which lets the expected lists show that such a lot was given a real one.
        QStringList out;
        for (const Row& r : helper().database().query(
                 "SELECT lot_number, warehouse_id, quantity FROM product_batches ORDER BY lot_number"))
            out << QString("%1 %2 %3")
                       .arg(r.value("lot_number").toString())
                       .arg(r.value("warehouse_id").toLongLong())
                       .arg(r.value("quantity").toLongLong());
        return out;
    }
};

// The lists are compared whole, so a table, index or column added to the schema fails this test
// until it is listed here too, in the right place.
TEST_F(SchemaTest, NewFileHoldsTheFullSchemaAndSeedRowsOnly)
{
    const bool onFile = !TestStore::onServer();
    // This has to come before the first call to database(), which creates the file.
    if (onFile) {
        EXPECT_FALSE(helper().databaseFileExists());
    }
    Connection& db = helper().database();
    EXPECT_EQ(db.userVersion(), DatabaseHelper::schemaVersion);
    // The file's own settings, and its search index (the server has its own).
    if (onFile) {
        EXPECT_TRUE(helper().databaseFileExists());
        EXPECT_EQ(QFileInfo(dbPath()).fileName(), "tavlo.db");
        EXPECT_EQ(QFileInfo(dbPath()).dir().dirName(), "tavlo");
        EXPECT_EQ(db.scalar("PRAGMA journal_mode").toString(), "wal");
        EXPECT_EQ(db.scalar("PRAGMA synchronous").toLongLong(), 2) << "FULL";
        EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
        EXPECT_EQ(namesOf(db, "table"), withSearchTables());
    } else {
        // The server also keeps the products' count beside them, and who
        // is connected.
        QStringList tables = kTables
            + QStringList { "login_failures", "order_events", "password_changes_due", "tavlo_counts", "tavlo_seats" };
        tables.sort();
        EXPECT_EQ(namesOf(db, "table"), tables);
    }
    if (onFile) {
        // The names are in alphabetical order, and the list covers indexes on the opening tables
        // as well, such as the one on order_events.
        EXPECT_EQ(namesOf(db, "index"),
            QStringList({ "idx_movements_date", "idx_movements_product", "idx_movements_type_date",
                "idx_order_events_order", "idx_product_batches_expiry", "idx_product_batches_position",
                "idx_product_batches_product", "idx_products_barcode", "idx_products_category", "idx_products_code",
                "idx_products_id", "idx_products_name", "idx_products_sort_key", "idx_products_supplier",
                "idx_purchase_order_lines_order", "idx_purchase_orders_created", "idx_purchase_orders_supplier",
                "idx_sales_order_lines_order", "idx_sales_orders_created", "idx_sales_orders_customer",
                "idx_users_username", "idx_warehouse_stock_product" }));
    }

    // Column order is part of the check. In a new base agent_id and agent_name stand before
    // created_at, whereas an upgraded version 1 file has them after it, so code reading these
    // tables should go by column name and not by position.
    EXPECT_EQ(columnsOf(db, "stock_movements"),
        QStringList({ "id", "product_id", "type", "quantity", "quantity_before", "quantity_after", "reference", "notes",
            "agent_id", "agent_name", "created_at", "warehouse_id", "lot_number" }));
    EXPECT_EQ(columnsOf(db, "products"),
        QStringList({ "id", "code", "name", "category_id", "supplier_id", "unit", "purchase_price", "sale_price",
            "quantity", "min_stock", "location", "description", "created_at", "updated_at", "barcode", "sort_key" }));
    EXPECT_EQ(columnsOf(db, "purchase_orders"),
        QStringList({ "id", "number", "supplier_id", "status", "notes", "agent_id", "agent_name", "order_date",
            "expected_date", "created_at" }));
    EXPECT_EQ(columnsOf(db, "sales_orders"),
        QStringList({ "id", "number", "customer_id", "status", "notes", "agent_id", "agent_name", "order_date",
            "created_at" }));
    EXPECT_EQ(columnsOf(db, "warehouse_stock"), QStringList({ "warehouse_id", "product_id", "quantity" }));
    EXPECT_EQ(columnsOf(db, "stock_movement_lots"), QStringList({ "movement_id", "lot_id", "quantity" }));

    EXPECT_EQ(countOf(db, "users"), 0);
    // Whole rows are compared, times included, so this relies on now() giving the same text here
    // as when the row was written. Unset fields must be null, while the company name must be an
    // empty string.
    EXPECT_EQ(db.query("SELECT * FROM company_settings"),
        QList<Row>({ Row { { "id", 1 }, { "company_name", "" }, { "address", QVariant() }, { "city", QVariant() },
            { "phone", QVariant() }, { "email", QVariant() }, { "tax_id", QVariant() }, { "website", QVariant() },
            { "logo_path", QVariant() }, { "updated_at", now() } } }));
    EXPECT_EQ(db.query("SELECT * FROM warehouses"),
        QList<Row>({ Row { { "id", 1 }, { "code", "PRINCIPAL" }, { "name", "ENTREPÔT PRINCIPAL" },
            { "address", QVariant() }, { "is_default", 1 }, { "active", 1 }, { "created_at", now() } } }));
    EXPECT_EQ(db.query("SELECT name, description, created_at FROM categories"),
        QList<Row>(
            { Row { { "name", "GENERAL" }, { "description", "Catégorie par défaut" }, { "created_at", now() } } }));
    EXPECT_EQ(db.query("SELECT name, contact, phone, email, address, created_at FROM suppliers"),
        QList<Row>({ Row { { "name", "FOURNISSEUR DEMO" }, { "contact", "Service achats" }, { "phone", "0000000000" },
            { "email", QVariant() }, { "address", QVariant() }, { "created_at", now() } } }));
    for (const char* t : { "customers", "warehouse_stock", "product_batches", "purchase_orders", "sales_orders",
             "stock_transfers", "products", "stock_movements", "stock_movement_lots" })
        EXPECT_EQ(countOf(db, t), 0) << t;
}

// Guards against seeding twice. The two categories are the seeded 'GENERAL' and the 'X' added
// here; the counts of warehouses and settings rows must stay at the one each that the first open
// made.
TEST_F(SchemaTest, SecondOpenOfACurrentFileChangesNothing)
{
    helper().database().execute("INSERT INTO categories (name, created_at) VALUES ('X', ?)", { now() });
    helper().closeDatabase();
    Connection& db = helper().database();
    EXPECT_EQ(countOf(db, "categories"), 2);
    EXPECT_EQ(countOf(db, "warehouses"), 1);
    EXPECT_EQ(countOf(db, "company_settings"), 1);
}

TEST_F(SchemaTest, VersionOneFileIsUpgradedWithoutDemoData)
{
    // buildFile can only prepare a file, so the test has no meaning when the store is a server.
    SKIP_ON_SERVER();
    buildFile({ kV1Schema });
    Connection& db = helper().database();
    EXPECT_EQ(db.userVersion(), DatabaseHelper::schemaVersion);
    EXPECT_EQ(namesOf(db, "table"), withSearchTables());
    // The agent columns were appended by the upgrade, after created_at.
    EXPECT_EQ(columnsOf(db, "stock_movements"),
        QStringList({ "id", "product_id", "type", "quantity", "quantity_before", "quantity_after", "reference", "notes",
            "created_at", "agent_id", "agent_name", "warehouse_id", "lot_number" }));
    // The movement was written before agents were recorded, so its agent name can only come from
    // the default given to the new column.
    const auto moves = helper().getMovements(10);
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves.first().agentName, "INCONNU");

    EXPECT_EQ(countOf(db, "users"), 0);
    EXPECT_EQ(countOf(db, "company_settings"), 1);
    // 'ANCIENNE' alone shows that the 'GENERAL' category of a new base was not added, and the
    // empty suppliers table shows the same for the demo supplier. Seed rows of that kind are for
    // new bases, not for a user's existing data.
    EXPECT_EQ(db.scalar("SELECT group_concat(name) FROM categories").toString(), "ANCIENNE");
    EXPECT_EQ(countOf(db, "suppliers"), 0);
    const auto principal = helper().getDefaultWarehouse();
    ASSERT_TRUE(principal);
    EXPECT_EQ(principal->code, "PRINCIPAL");
    // Products with one unit or more are placed in the default warehouse.
    EXPECT_EQ(db.query("SELECT warehouse_id, product_id, quantity FROM warehouse_stock ORDER BY product_id"),
        QList<Row>({ Row { { "warehouse_id", *principal->id }, { "product_id", 1 }, { "quantity", 12 } },
            Row { { "warehouse_id", *principal->id }, { "product_id", 3 }, { "quantity", 1 } } }));
    EXPECT_EQ(db.scalar("PRAGMA integrity_check").toString(), "ok");
}

// Each part starts from a different version, so the file is closed and deleted in between;
// otherwise the second buildFile would meet tables that already exist. The version 2 file has no
// settings table and must gain one with an empty name, while the version 3 file must keep 'ACME'.
TEST_F(SchemaTest, VersionTwoAndThreeFilesKeepTheirRows)
{
    SKIP_ON_SERVER();
    buildFile({ kV1Schema, kV2Additions });
    EXPECT_EQ(helper().getAllUsers().size(), 1);
    EXPECT_EQ(helper().database().scalar("SELECT company_name FROM company_settings").toString(), "");
    helper().closeDatabase();
    QFile::remove(dbPath());

    buildFile({ kV1Schema, kV2Additions, kV3Additions });
    Connection& db = helper().database();
    EXPECT_EQ(db.userVersion(), DatabaseHelper::schemaVersion);
    EXPECT_EQ(db.scalar("SELECT company_name FROM company_settings").toString(), "ACME");
    EXPECT_EQ(countOf(db, "company_settings"), 1);
    EXPECT_EQ(helper().getAllUsers().first().username, "zoe");
    EXPECT_EQ(namesOf(db, "table"), withSearchTables());
}

// The upgrade adds 'PRINCIPAL' only when there is no warehouse at all. If a default exists, the
// stock goes there; if warehouses exist but none is the default, none is chosen and no stock is
// placed.
TEST_F(SchemaTest, VersionThreeFileWithWarehousesGetsNoSecondDefault)
{
    SKIP_ON_SERVER();
    struct Case {
        const char* name;
        const char* warehouses;
        qint64 expectedWarehouses;
        qint64 expectedStockRows;
    };
    // In the first case products 1 and 3 have stock, which gives two rows in 'CENTRAL' adding up
    // to 12 + 1 = 13. In the second case both figures follow from leaving things alone: two
    // warehouses and no stock rows.
    const Case cases[] = {
        { "one default warehouse",
            "INSERT INTO warehouses (code, name, is_default, created_at) VALUES ('CENTRAL', 'CENTRAL', 1, '2020');", 1,
            2 },
        { "warehouses but none default",
            "INSERT INTO warehouses (code, name, is_default, created_at) VALUES ('NORD', 'NORD', 0, '2020'), "
            "('SUD', 'SUD', 0, '2020');",
            2, 0 },
    };
    for (const Case& c : cases) {
        helper().closeDatabase();
        // In WAL mode SQLite keeps recent changes in "-wal" and its index in "-shm" beside the
        // file. Leftovers from the previous case must not be taken for part of the new file, so
        // all three go, and only after the helper has closed.
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(dbPath() + suffix);
        // None of these last two scripts sets user_version, so the file still says 3 although it
        // already holds a warehouses table.
        buildFile({ kV1Schema, kV2Additions, kV3Additions,
            "CREATE TABLE warehouses (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, name TEXT NOT "
            "NULL, "
            "address TEXT, is_default INTEGER NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1, created_at TEXT "
            "NOT NULL);",
            c.warehouses });
        Connection& db = helper().database();
        EXPECT_EQ(countOf(db, "warehouses"), c.expectedWarehouses) << c.name;
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM warehouses WHERE code = 'PRINCIPAL'").toLongLong(), 0) << c.name;
        EXPECT_EQ(countOf(db, "warehouse_stock"), c.expectedStockRows) << c.name;
        if (c.expectedStockRows) {
            EXPECT_EQ(db.scalar("SELECT SUM(quantity) FROM warehouse_stock WHERE warehouse_id = "
                                "(SELECT id FROM warehouses WHERE code = 'CENTRAL')")
                          .toLongLong(),
                13)
                << c.name;
        }
    }
}

// A version-4 base's lots were never drawn on: they may hold more than the
// stock. The upgrade keeps them earliest expiry first up to each warehouse
// line; the rest of the line is unlotted.
TEST_F(SchemaTest, AVersionFourBaseGetsItsLotsWithinTheStock)
{
    {
        // Starts from a current base and turns it back: dropping the table that the upgrade
        // creates and setting the version to 4 is enough for the next open to run the step from 4
        // again.
        Connection& db = helper().database();
        db.exec("DROP TABLE stock_movement_lots");
        db.setUserVersion(4);
        const qint64 main = helper().getDefaultWarehouse()->id.value();
        Warehouse annex;
        annex.code = "ANNEXE";
        annex.name = "ANNEXE";
        const qint64 other = helper().insertWarehouse(annex);
        // In a new base these products get the ids 1 and 2, which the calls below use directly.
        // The 40 units of A match the 10 and 30 placed in the two warehouses; B gets no stock
        // line, so its lot has nothing to draw on.
        db.exec("INSERT INTO products (code, name, quantity, created_at, updated_at) VALUES "
                "('A', 'A', 40, 'x', 'x'), ('B', 'B', 0, 'x', 'x')");
        helper().setWarehouseStock(main, 1, 10);
        helper().setWarehouseStock(other, 1, 30);
        // Warehouse and expiry are passed as QVariant so that a lot can be stored with a null in
        // either. The lots are inserted out of expiry order on purpose, so an upgrade that went by
        // id would give other results.
        const auto lot = [&](qint64 product, QVariant warehouse, const char* number, QVariant expiry, qint64 quantity) {
            db.execute("INSERT INTO product_batches (product_id, warehouse_id, lot_number, expiry_date, quantity, "
                       "created_at) VALUES (?, ?, ?, ?, ?, 'x')",
                { product, warehouse, number, expiry, quantity });
        };
        // Main warehouse, 10 in stock: A, B then D (same date, by number)
        // fit up to 9, D is cut to 1, C (no date) and E go to 0.
        lot(1, main, "B", "2026-05-01T00:00:00.000", 6);
        lot(1, main, "C", QVariant(), 4);
        lot(1, main, "D", "2026-05-01T00:00:00.000", 2);
        lot(1, main, "A", "2026-04-01T00:00:00.000", 3);
        lot(1, QVariant(), "E", "2027-01-01T00:00:00.000", 5); // no warehouse: the default one's
        // Annex, 30 in stock: the lot fits, 25 unlotted; a negative lot holds nothing.
        lot(1, other, "F", "2026-01-01T00:00:00.000", 5);
        lot(1, other, "G", QVariant(), -2);
        // No stock line at all.
        lot(2, main, "H", "2026-01-01T00:00:00.000", 7);
        // Needed for the upgrade to run: the open connection has already passed that point, and
        // only the next open looks at the version again.
        helper().closeDatabase();
    }
    // The main warehouse ends with 3 + 6 + 1 = 10, exactly its stock. Lots that get nothing stay
    // as rows with quantity 0 and are not deleted, and lot E now names warehouse 1 where it had
    // null.
    const QStringList expected = { "A 1 3", "B 1 6", "C 1 0", "D 1 1", "E 1 0", "F 2 5", "G 2 0", "H 1 0" };
    EXPECT_EQ(heldLots(), expected);
    Connection& db = helper().database();
    EXPECT_EQ(db.userVersion(), DatabaseHelper::schemaVersion);
    EXPECT_TRUE(namesOf(db, "table").contains("stock_movement_lots"));
    // Running the step again changes nothing.
    db.setUserVersion(4);
    // This time stock_movement_lots is left in place, so the step must also cope with a table that
    // exists. The quantities already fit, so cutting them again must give the same list.
    helper().closeDatabase();
    EXPECT_EQ(heldLots(), expected);
}

// Whatever version a base with lots comes from, the upgrade leaves every
// position with its lots (those holding stock) within its stock line, the
// earliest expiries kept first. Versions 1 to 3 had no lots of their own:
// such bases got the lot and warehouse tables from a build made before the
// version was raised, as the upgrade of version 3 bases with warehouses
// already allows.
TEST_F(SchemaTest, EveryOlderVersionWithLotsUpgradesWithItsLotsWithinTheStock)
{
    // Both warehouses of product 1 (A, 12 in stock): the main one's lots hold
    // 19 (one expired, two dated, one without a date), the annex's 12 of 30.
    const char* lotRows = R"(
INSERT INTO product_batches (product_id, warehouse_id, lot_number, expiry_date, quantity, created_at) VALUES
  (1, 1, 'L2', '2026-06-01T00:00:00.000', 6, 'x'),
  (1, 1, 'L3', NULL, 4, 'x'),
  (1, 1, 'L1', '2026-03-01T00:00:00.000', 8, 'x'),
  (1, 1, 'L0', '2020-01-01T00:00:00.000', 1, 'x'),
  (1, 2, 'M2', NULL, 7, 'x'),
  (1, 2, 'M1', '2026-02-01T00:00:00.000', 5, 'x');
)";
    // The lot and warehouse tables as the build before version 4 made them.
    const char* enterpriseTables = R"(
CREATE TABLE warehouses (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  address TEXT, is_default INTEGER NOT NULL DEFAULT 0, active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL);
CREATE TABLE warehouse_stock (warehouse_id INTEGER NOT NULL, product_id INTEGER NOT NULL,
  quantity INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (warehouse_id, product_id));
CREATE TABLE product_batches (id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER NOT NULL, warehouse_id INTEGER,
  lot_number TEXT NOT NULL, expiry_date TEXT, quantity INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
INSERT INTO warehouses (code, name, is_default, created_at) VALUES ('PRINCIPAL', 'PRINCIPAL', 1, 'x'),
  ('ANNEXE', 'ANNEXE', 0, 'x');
INSERT INTO warehouse_stock (warehouse_id, product_id, quantity) VALUES (2, 1, 30);
)";
    // The script at index i takes a file to version i + 1. Taking the first two, for example,
    // gives a version 2 file; the table and lot scripts added after them leave that number alone.
    const QStringList versionScripts = { kV1Schema, kV2Additions, kV3Additions };
    // Positions whose lots in stock hold more than their line.
    const auto overfull = [this] {
        // The inner query adds up the lots above zero for each product and warehouse. A position
        // without a stock line counts as 0, so any lot still holding units there is reported. The
        // same goes for a lot without a warehouse, since null matches no stock line.
        return helper()
            .database()
            .scalar("SELECT COUNT(*) FROM (SELECT b.product_id, b.warehouse_id, SUM(b.quantity) AS lotted "
                    "FROM product_batches b WHERE b.quantity > 0 GROUP BY b.product_id, b.warehouse_id) l "
                    "WHERE l.lotted > COALESCE((SELECT ws.quantity FROM warehouse_stock ws "
                    "WHERE ws.product_id = l.product_id AND ws.warehouse_id = l.warehouse_id), 0)")
            .toLongLong();
    };
    // Main, 12: L0 then L1 fit (9), L2 is cut to 3, L3 (no date) holds
    // nothing. Annex, 30: both lots fit.
    const QStringList expected = { "L0 1 1", "L1 1 8", "L2 1 3", "L3 1 0", "M1 2 5", "M2 2 7" };

    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        if (version < 4 && TestStore::onServer())
            continue; // only files come from those versions
        helper().closeDatabase();
        // Each version needs an empty starting point, and the side files must go with the main
        // one. On a server nothing is deleted, which is enough because only version 4 runs there.
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(dbPath() + suffix);
        if (version < 4) {
            // The upgrade puts the product's total (12) in the default warehouse.
            buildFile(versionScripts.mid(0, version) + QStringList { enterpriseTables, lotRows });
        } else {
            // The version 4 case cannot come from the scripts, so it is made from a current base
            // by removing the later table and lowering the version, then given the same
            // warehouses, stock and lots as the others.
            Connection& db = helper().database();
            db.exec("DROP TABLE stock_movement_lots");
            db.setUserVersion(4);
            Warehouse annex;
            annex.code = "ANNEXE";
            annex.name = "ANNEXE";
            // The lot rows name warehouse 2 as a literal, so the test stops here if the annex got
            // another id; the later checks would otherwise fail for a misleading reason.
            ASSERT_EQ(helper().insertWarehouse(annex), 2);
            db.exec("INSERT INTO products (code, name, quantity, created_at, updated_at) VALUES ('A', 'A', 42, 'x', "
                    "'x')");
            helper().setWarehouseStock(1, 1, 12);
            helper().setWarehouseStock(2, 1, 30);
            db.exec(lotRows);
            helper().closeDatabase();
        }
        // This call reopens the base and so runs the upgrade. It is an ASSERT because the checks
        // on lots below mean nothing if the upgrade did not finish.
        ASSERT_EQ(helper().database().userVersion(), DatabaseHelper::schemaVersion);
        // The line must still be 12: the lots are cut down to fit the stock, and the stock is
        // never raised to fit the lots.
        EXPECT_EQ(helper().getWarehouseStock(1, 1), 12);
        EXPECT_EQ(heldLots(), expected);
        EXPECT_EQ(overfull(), 0);
    }
}

// Products gain their barcode with version 5: a version-4 base gets the
// column (empty) and its unique index, and the step runs again harmlessly.
TEST_F(SchemaTest, AVersionFourBaseGetsItsProductsBarcodeColumnAndIndex)
{
    {
        Connection& db = helper().database();
        db.exec("INSERT INTO products (code, name, created_at, updated_at) VALUES ('A', 'A', 'x', 'x')");
        // The index goes first because SQLite refuses to drop a column that an index still uses.
        db.exec("DROP INDEX idx_products_barcode");
        db.exec("ALTER TABLE products DROP COLUMN barcode");
        db.setUserVersion(4);
        helper().closeDatabase();
    }
    // The first pass upgrades the prepared base. Each pass ends by setting the version back to 4,
    // so the second pass, and the open after the loop, run the step on a base that already has the
    // column and the index.
    for (int pass = 0; pass < 2; ++pass) {
        Connection& db = helper().database();
        EXPECT_EQ(db.userVersion(), DatabaseHelper::schemaVersion);
        EXPECT_EQ(columnsOf(db, "products").count("barcode"), 1) << pass;
        EXPECT_TRUE(db.hasIndex("idx_products_barcode")) << pass;
        // The value must be null and not an empty string: a unique index accepts many nulls but
        // only one ''.
        EXPECT_TRUE(db.scalar("SELECT barcode FROM products WHERE code = 'A'").isNull()) << pass;
        db.setUserVersion(4);
        helper().closeDatabase();
    }
    // Unique when present only: any number of products without one.
    Connection& db = helper().database();
    db.exec("INSERT INTO products (code, name, created_at, updated_at) VALUES ('B', 'B', 'x', 'x')");
    db.exec("UPDATE products SET barcode = '3017620422003' WHERE code = 'A'");
    // The refused update leaves B without a barcode. With A and B as the only products, the count
    // below is therefore 1 null out of 2.
    EXPECT_THROW(db.exec("UPDATE products SET barcode = '3017620422003' WHERE code = 'B'"), DatabaseError);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM products WHERE barcode IS NULL").toLongLong(),
        db.scalar("SELECT COUNT(*) FROM products").toLongLong() - 1);
}

// A version-4 base named a logo file only: the upgrade takes a readable
// image within the bounds into the data and leaves anything else out.
TEST_F(SchemaTest, AVersionFourBaseTakesItsLogoFileIn)
{
    QTemporaryDir folder;
    const QString png = folder.filePath("company_logo_17.png");
    {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(png, "PNG"));
        // The ".nom" file beside the image holds the name the user gave the logo. The upgrade is
        // expected to store that name and not "company_logo_17.png".
        QFile note(png + ".nom");
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("Enseigne été.png");
    }
    const QString text = folder.filePath("company_logo_18.png");
    const QString huge = folder.filePath("company_logo_19.png");
    {
        QFile t(text);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("pas une image");
        QFile h(huge);
        ASSERT_TRUE(h.open(QIODevice::WriteOnly));
        QFile p(png);
        ASSERT_TRUE(p.open(QIODevice::ReadOnly));
        h.write(p.readAll()); // a real image, padded beyond the bound
        // The content still begins as a real PNG, so only a check on size can turn this file away.
        // One byte over kMaxLogoBytes tests the edge of the bound.
        ASSERT_TRUE(h.resize(LotStockSchema::kMaxLogoBytes + 1));
    }
    // Read before any upgrade, so that the stored image can be compared byte for byte: the file
    // must be taken in as it is, not decoded and saved again.
    QFile original(png);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();

    // Besides the two bad files, the cases cover a path to nothing, a path to a folder and no path
    // at all. In each of them the upgrade must still succeed and simply leave company_logo empty.
    const struct {
        QVariant logoPath;
        bool takenIn;
    } cases[] = {
        { png, true },
        { text, false },
        { huge, false },
        { folder.filePath("absent.png"), false },
        { folder.path(), false },
        { QVariant(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logoPath.toString().toStdString());
        {
            Connection& db = helper().database();
            // The cases share one base, so the table from the case before must go. Without this,
            // the image taken in by the first case would still be there and the later ones would
            // seem to have stored it.
            db.exec("DROP TABLE IF EXISTS company_logo");
            db.execute("UPDATE company_settings SET logo_path = ?, updated_at = '2024-02-03T04:05:06.007' WHERE id = 1",
                { c.logoPath });
            db.setUserVersion(4);
            helper().closeDatabase();
        }
        Connection& db = helper().database();
        EXPECT_EQ(db.userVersion(), DatabaseHelper::schemaVersion);
        const auto row = db.queryOne("SELECT image, image_type, file_name, updated_at FROM company_logo");
        // The ASSERT also protects the lines below, which read through the optional and need a row
        // to be there.
        ASSERT_EQ(row.has_value(), c.takenIn);
        if (c.takenIn) {
            EXPECT_EQ(row->value("image").toByteArray(), bytes);
            EXPECT_EQ(row->value("image_type").toString(), "png");
            EXPECT_EQ(row->value("file_name").toString(), "Enseigne été.png");
            EXPECT_EQ(row->value("updated_at").toString(), "2024-02-03T04:05:06.007");
            // Running the step again keeps the logo already in the data.
            db.execute("UPDATE company_settings SET logo_path = ? WHERE id = 1", { text });
            // Called directly, without an upgrade, while the settings point to a file that is not
            // an image. The stored logo must win over whatever the path says now.
            LotStockSchema::takeInLogoFile(db);
            EXPECT_EQ(db.queryOne("SELECT image FROM company_logo")->value("image").toByteArray(), bytes);
        }
        // The logo file itself is never touched.
        EXPECT_TRUE(QFileInfo(png).isFile());
    }
}

// None of the usual tables may be added, not even the search ones, so the list of tables must hold
// just the one the file came with.
TEST_F(SchemaTest, NewerFileOpensWithItsTablesUntouched)
{
    SKIP_ON_SERVER();
    buildFile({ "CREATE TABLE future_things (id INTEGER PRIMARY KEY, what TEXT);"
                "INSERT INTO future_things (what) VALUES ('kept');"
                "PRAGMA user_version = 6;" });
    Connection& db = helper().database();
    EXPECT_EQ(namesOf(db, "table"), QStringList({ "future_things" }));
    EXPECT_EQ(db.scalar("SELECT what FROM future_things").toString(), "kept");
    EXPECT_EQ(db.userVersion(), DatabaseHelper::schemaVersion);
}

// Building indexes over a large catalogue takes seconds: the start-up asks
// whether an open would build any, and builds them on a worker thread.
TEST_F(SchemaTest, AnOpenThatWouldBuildIsSeenAndItsBuildingDoneAhead)
{
    SKIP_ON_SERVER();
    // Each case carries a function that leaves the file in the wanted state. They run one at a
    // time inside the loop, after the previous file has been removed, and not when the array is
    // built.
    const struct {
        const char* name;
        std::function<void()> make;
        bool needsBuilding;
    } cases[] = {
        { "current, every index in place", [this] { helper().database(); }, false },
        { "a list index missing", [this] { helper().database().exec("DROP INDEX idx_products_name"); }, true },
        { "an older version", [this] { buildFile({ kV1Schema }); }, true },
        { "a newer version",
            [this] { buildFile({ "CREATE TABLE future_things (id INTEGER PRIMARY KEY); PRAGMA user_version = 6;" }); },
            false },
        { "not a database",
            [this] {
                QFile f(dbPath());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(4096, 'x'));
            },
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath());
        c.make();
        // Some of the functions leave the helper open, and the question asked next is about a
        // future open.
        helper().closeDatabase();
        // A file that is not a database must simply answer no here, without an exception; the
        // error is left to the real open.
        EXPECT_EQ(helper().openNeedsBuilding(), c.needsBuilding);
        if (!c.needsBuilding)
            continue;
        // Building ahead must finish the work and let go of the file: the helper is still closed
        // afterwards, and asking again says there is nothing left to build. The index is then
        // looked for after a normal open.
        helper().buildForOpen();
        EXPECT_FALSE(helper().isOpen());
        EXPECT_FALSE(helper().openNeedsBuilding());
        EXPECT_TRUE(namesOf(helper().database(), "index").contains("idx_products_name"));
        helper().closeDatabase();
    }
}

// A base of the current version from before the sort key: the first open
// (done ahead, on the start-up's worker) adds the column and fills it, and
// a product written since by an older program gets its key at the next open.
TEST_F(SchemaTest, TheSortKeyIsAddedAndFilledWhenAnExistingBaseOpens)
{
    SKIP_ON_SERVER();
    {
        Connection& db = helper().database();
        // The version number is left as it is, so only the missing column can tell the next open
        // that there is work to do. The index is dropped before the column it covers, as SQLite
        // requires.
        db.exec("DROP INDEX idx_products_sort_key; ALTER TABLE products DROP COLUMN sort_key;"
                "INSERT INTO products (code, name, created_at, updated_at) VALUES "
                "('W', 'White-spirit', 'x', 'x'), ('E', 'Écrou', 'x', 'x'), ('A', 'abricot', 'x', 'x');");
        helper().closeDatabase();
    }
    ASSERT_TRUE(helper().openNeedsBuilding());
    helper().buildForOpen();
    EXPECT_FALSE(helper().openNeedsBuilding());
    const auto keys = [this] {
        QStringList found;
        for (const Row& r : helper().database().query("SELECT sort_key FROM products ORDER BY sort_key, id"))
            found << r.value("sort_key").toString();
        return found;
    };
    // The keys are in lower case with accents removed, which gives the order a reader expects. By
    // their raw bytes the names would sort as 'White-spirit', 'abricot', 'Écrou', because capitals
    // come before small letters and 'É' comes after both.
    EXPECT_EQ(keys(), QStringList({ "abricot", "ecrou", "white-spirit" }));

    // Plain SQL names no sort key, as a program that does not know the column would do. The key is
    // filled in at open, so the close that follows is needed; the ligature becomes two letters,
    // giving "oeuf" between "ecrou" and "white-spirit".
    helper().database().exec("INSERT INTO products (code, name, created_at, updated_at) VALUES ('O', 'Œuf', 'x', 'x')");
    helper().closeDatabase();
    EXPECT_EQ(keys(), QStringList({ "abricot", "ecrou", "oeuf", "white-spirit" }));
    EXPECT_EQ(helper().database().userVersion(), DatabaseHelper::schemaVersion);
}

TEST_F(SchemaTest, FailedUpgradeIsRolledBackAndLeavesNoConnection)
{
    SKIP_ON_SERVER();
    // A version-1 file without a journal table: the upgrade's ALTER fails.
    buildFile({ "CREATE TABLE products (id INTEGER PRIMARY KEY, quantity INTEGER);"
                "PRAGMA user_version = 1;" });
    EXPECT_THROW(helper().database(), DatabaseError);
    EXPECT_FALSE(helper().isOpen());
    // The result is read through a separate connection, since the helper would try the upgrade
    // again and throw. Version 1 and the lone products table show that the whole upgrade is one
    // transaction, so a later open can start again from the same state.
    SqliteDb raw(dbPath());
    EXPECT_EQ(raw.userVersion(), 1);
    EXPECT_EQ(namesOf(raw, "table"), QStringList({ "products" })) << "users table creation rolled back";
}

TEST_F(SchemaTest, EnterpriseTablesCanBeCreatedAgain)
{
    Connection& db = helper().database();
    // The first text is for SQLite, where sqlite_master also gives the full SQL of each table and
    // index. The second is for the server, where columns and their types are compared. Both are
    // ordered, so the two readings can be compared row by row.
    const QString schema = db.pick(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"),
        QStringLiteral("SELECT table_name::text AS t, column_name::text AS c, data_type::text AS d "
                       "FROM information_schema.columns WHERE table_schema = current_schema() ORDER BY 1, 2"));
    const auto before = db.query(schema);
    EnterpriseSchema::createTables(db);
    EXPECT_EQ(db.query(schema), before);
    EXPECT_EQ(countOf(db, "warehouses"), 1);
}

// SQLite treats an empty file as a new database, so one left behind by an interrupted creation
// must be seeded like a missing one. The single category is the seeded one, and from then on the
// file counts as existing.
TEST_F(SchemaTest, ZeroLengthFileCountsAsAbsentAndIsPopulated)
{
    SKIP_ON_SERVER();
    QDir().mkpath(QFileInfo(dbPath()).absolutePath());
    writeFile(dbPath(), {});
    EXPECT_FALSE(helper().databaseFileExists());
    EXPECT_EQ(helper().database().userVersion(), DatabaseHelper::schemaVersion);
    EXPECT_EQ(helper().getCategories().size(), 1);
    EXPECT_TRUE(helper().databaseFileExists());
}

TEST_F(SchemaTest, UnusableFilesGiveAClearErrorAndNoConnection)
{
    SKIP_ON_SERVER();
    // A real file whose first page (the schema) is overwritten.
    helper().database();
    helper().closeDatabase();
    QFile real(dbPath());
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    QByteArray damaged = real.readAll();
    real.close();
    ASSERT_GT(damaged.size(), 4096);
    // The first 100 bytes are the SQLite file header and stay intact, so the file is still
    // recognised as a database. The rest of the first 4096 bytes is overwritten, which makes the
    // error come from reading the schema. The size check above keeps this loop inside the array.
    for (int i = 100; i < 4096; ++i)
        damaged[i] = char(0xA5);
    const std::pair<const char*, QByteArray> cases[] = {
        { "text file", QByteArray(300, 'x') },
        { "damaged database", damaged },
    };
    for (const auto& [name, bytes] : cases) {
        // The previous case must not leave a connection to the file that is about to be replaced,
        // or the helper could go on using it instead of opening the new content.
        helper().closeDatabase();
        QDir().mkpath(QFileInfo(dbPath()).absolutePath());
        writeFile(dbPath(), bytes);
        try {
            helper().getCategories();
            ADD_FAILURE() << name << ": no error";
        } catch (const DatabaseError& e) {
            EXPECT_FALSE(e.message().isEmpty()) << name;
        }
        // A failed open must not leave a half-open connection behind, since the next call would
        // use it instead of trying again.
        EXPECT_FALSE(helper().isOpen()) << name;
    }
}

TEST_F(SchemaTest, ReadOnlyFileIsRefusedClearly)
{
    SKIP_ON_SERVER();
    helper().database();
    helper().closeDatabase();
    QFile::setPermissions(dbPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    // The folder is closed to writing too, because SQLite creates its journal files beside the
    // database.
    QFile::setPermissions(QFileInfo(dbPath()).absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // An account such as root can write despite the permissions, in which case nothing would be
    // refused. Trying to open the file for writing finds this out before the real check.
    const bool writable = QFile(dbPath()).open(QIODevice::ReadWrite);
    if (writable) {
        // The folder gets its write permission back before the skip, which leaves the test at
        // once; without it the temporary folder could not be emptied.
        QFile::setPermissions(QFileInfo(dbPath()).absolutePath(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "running with rights that ignore file permissions";
    }
    EXPECT_THROW(helper().getCategories(), DatabaseError);
    EXPECT_FALSE(helper().isOpen());
    // The checks above are EXPECT and not ASSERT, so this line is reached even when one of them
    // fails.
    QFile::setPermissions(
        QFileInfo(dbPath()).absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(SchemaTest, FileLockedByAnotherProgramFailsInsteadOfWaiting)
{
    SKIP_ON_SERVER();
    helper().database();
    // The wait for a lock is cut to 100 milliseconds so the failure comes quickly. The file is
    // opened first, so its creation is over before the other connection takes the lock.
    helper().setBusyTimeout(100);
    SqliteDb other(dbPath());
    other.exec("BEGIN EXCLUSIVE");
    try {
        helper().insertCategory(Category { .name = "BLOQUEE" });
        ADD_FAILURE() << "write went through a held lock";
    } catch (const DatabaseError& e) {
        // SQLite may return an extended code, which keeps the basic one in its lowest byte.
        // SQLITE_BUSY_SNAPSHOT, for instance, is 517 = 2 * 256 + 5, and the mask brings it back to
        // 5, SQLITE_BUSY.
        EXPECT_EQ(e.code() & 0xff, SQLITE_BUSY);
        EXPECT_TRUE(e.message().contains("locked")) << e.message().toStdString();
    }
    other.exec("ROLLBACK");
    // The same helper connection is used again, which shows that a write refused by a lock does
    // not leave it stuck in a failed state.
    EXPECT_NO_THROW(helper().insertCategory(Category { .name = "LIBRE" }));
}

TEST_F(SchemaTest, EachDataFolderHasItsOwnDatabase)
{
    SKIP_ON_SERVER();
    helper().insertCategory(Category { .name = "DANS A" });
    const QString firstPath = dbPath();
    {
        // While this object lives, dbPath() points into another folder. The test does not close
        // the helper itself before asking for categories, and the single seeded one shows that the
        // answer comes from the new folder, not from the base opened before.
        TempDataDir other;
        EXPECT_NE(dbPath(), firstPath);
        EXPECT_EQ(helper().getCategories().size(), 1) << "a fresh database in the new folder";
        // The file is closed while its folder is still in use by the test, before the temporary
        // folder object goes out of scope.
        helper().closeDatabase();
    }
    // Points back to the fixture's own folder. The two categories found there are the seeded one
    // and 'DANS A', so the first base was neither lost nor seeded again.
    AppPaths::setSupportDirOverride(dir.path());
    EXPECT_EQ(dbPath(), firstPath);
    EXPECT_EQ(helper().getCategories().size(), 2);
}

}
