#include "database/database_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <sqlite3.h>

#include "database/enterprise_schema.h"
#include "database/helper_internal.h"
#include "database/lot_list.h"
#include "database/lot_stock_schema.h"
#include "database/movement_journal.h"
#include "database/order_lists.h"
#include "database/pg_db.h"
#include "database/product_catalogue.h"
#include "database/server_probe.h"
#include "database/sqlite_db.h"
#include "platform/app_paths.h"

using namespace HelperInternal;

DatabaseHelper& DatabaseHelper::instance()
{
    static DatabaseHelper helper;
    return helper;
}

DatabaseHelper::~DatabaseHelper() = default;

// ---- File and connection -----------------------------------------------------

QString DatabaseHelper::getDatabasePath() const
{
    return QDir::cleanPath(AppPaths::supportDir() + QStringLiteral("/tavlo/tavlo.db"));
}

bool DatabaseHelper::databaseFileExists() const
{
    const QString path = getDatabasePath();
    if (!db_ && !installing_)
        recoverInterruptedRestore(path);
    const QFileInfo info(path);
    return info.exists() && info.isFile() && info.size() > 0;
}

namespace {
// The least time a server statement is allowed (milliseconds).
constexpr int kServerTimeoutMs = 30000;

// The connection of this thread's WorkerConnection, if any.
thread_local Connection* workerConnection = nullptr;

// What every connection that writes the base sets for itself.
void applyConnectionSettings(Connection& db)
{
    if (db.isServer())
        return; // the server's own settings hold
    // FULL makes each commit durable.
    db.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    // 16 MiB of pages (SQLite's default is 2): the indexes the long lists
    // walk again and again (lots' products, names) stay in memory.
    db.exec(QStringLiteral("PRAGMA cache_size=-16384"));
    // The undo records of nested transactions (savepoints) stay in memory
    // instead of a temporary file written at every statement.
    db.exec(QStringLiteral("PRAGMA temp_store=MEMORY"));
}
}

DatabaseHelper::WorkerConnection::WorkerConnection()
    : previous_(workerConnection)
{
    DatabaseHelper& helper = DatabaseHelper::instance();
    if (helper.usesServer()) {
        db_ = std::make_unique<PgDb>(helper.serverInfo_);
        // The server's time allowed bounds whole statements, and a worker
        // runs the long ones: as much as the interface's connection gets.
        db_->setBusyTimeout(qMax(helper.busyTimeoutMs_, kServerTimeoutMs));
    } else {
        db_ = std::make_unique<SqliteDb>(helper.getDatabasePath());
        db_->setBusyTimeout(helper.busyTimeoutMs_);
    }
    applyConnectionSettings(*db_);
    db_->setAfterWriteHook(helper.afterWriteHook_);
    workerConnection = db_.get();
}

DatabaseHelper::WorkerConnection::~WorkerConnection()
{
    workerConnection = previous_;
}

namespace {

// The indexes and triggers an open adds for the lists (prepareListIndexes),
// found by preparing a fresh base in memory: what opening a file of the
// current version builds when one is missing.
const QStringList& listObjectNames()
{
    static const QStringList names = [] {
        SqliteDb memory(QStringLiteral(":memory:"));
        const auto objects = [&memory] {
            QStringList found;
            for (const Row& row : memory.query(QStringLiteral(
                     "SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') AND name NOT LIKE 'sqlite_%'")))
                found << row.value(QStringLiteral("name")).toString();
            return found;
        };
        DatabaseHelper::createSchema(memory);
        const QStringList schema = objects();
        DatabaseHelper::prepareListIndexes(memory);
        QStringList added;
        for (const QString& name : objects())
            if (!schema.contains(name))
                added << name;
        return added;
    }();
    return names;
}

} // namespace

bool DatabaseHelper::openNeedsBuilding() const
{
    // The server's database is created and prepared when it opens; there is
    // no file of an older version to upgrade beforehand.
    if (usesServer())
        return false;
    try {
        SqliteDb file(getDatabasePath(), SqliteDb::Mode::ReadOnly);
        file.setBusyTimeout(busyTimeoutMs_);
        const int stored = file.userVersion();
        if (stored != schemaVersion)
            return stored > 0 && stored < schemaVersion;
        QStringList present;
        for (const Row& row : file.query(QStringLiteral("SELECT name FROM sqlite_master")))
            present << row.value(QStringLiteral("name")).toString();
        for (const QString& name : listObjectNames())
            if (!present.contains(name))
                return true;
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

void DatabaseHelper::buildForOpen() const
{
    if (usesServer())
        openServer(false);
    else
        openWithSchema(getDatabasePath(), busyTimeoutMs_);
}

Connection& DatabaseHelper::database()
{
    if (workerConnection)
        return *workerConnection;
    const QString store = usesServer() ? serverInfo_ : getDatabasePath();
    if (db_ && openedStore_ != store)
        closeDatabase(); // throws when a transaction is running on the old store
    if (!db_) {
        db_ = init();
        openedStore_ = store;
        seatPid_ = 0;
    }
    if (db_->isServer() && db_->transactionDepth() == 0)
        refreshSeat();
    return *db_;
}

void DatabaseHelper::useServer(const QString& conninfo)
{
    if (conninfo != serverInfo_)
        closeDatabase();
    serverInfo_ = conninfo;
}

void DatabaseHelper::useLocalFile()
{
    useServer(QString());
}

void DatabaseHelper::closeDatabase()
{
    // A transaction still running holds a reference to the connection:
    // closing under it would leave it pointing at nothing.
    if (db_ && db_->transactionDepth() > 0)
        throw DatabaseError(QStringLiteral("Fermeture de la base impossible pendant une transaction"));
    db_.reset();
}

void DatabaseHelper::setBusyTimeout(int milliseconds)
{
    busyTimeoutMs_ = milliseconds;
    if (db_)
        db_->setBusyTimeout(milliseconds);
}

void DatabaseHelper::setAfterWriteHook(std::function<void(const QString&)> hook)
{
    afterWriteHook_ = std::move(hook);
    if (db_)
        db_->setAfterWriteHook(afterWriteHook_);
}

std::unique_ptr<Connection> DatabaseHelper::init()
{
    if (usesServer()) {
        auto db = openServer(false);
        db->setAfterWriteHook(afterWriteHook_);
        return db;
    }
    const QString path = getDatabasePath();
    if (sqlite3_threadsafe() < 0) // keeps the library linked and loaded
        throw DatabaseError(QStringLiteral("SQLite indisponible"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!installing_)
        recoverInterruptedRestore(path);
    auto db = openWithSchema(path, busyTimeoutMs_);
    db->setAfterWriteHook(afterWriteHook_);
    return db;
}

std::unique_ptr<Connection> DatabaseHelper::openServer(bool readOnly) const
{
    auto db = std::make_unique<PgDb>(serverInfo_, readOnly);
    db->setBusyTimeout(qMax(busyTimeoutMs_, kServerTimeoutMs));
    const int stored = ServerProbe::usableVersion(*db);
    if (readOnly)
        return db;
    if (stored != schemaVersion) {
        db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tavlo_schema (version INTEGER NOT NULL)"));
        db->transaction([&] {
            // One program creates or upgrades at a time; the others wait.
            db->exec(QStringLiteral("LOCK TABLE tavlo_schema IN ACCESS EXCLUSIVE MODE"));
            const int now = db->userVersion();
            if (now == 0)
                onCreate(*db, schemaVersion);
            else if (now < schemaVersion)
                onUpgrade(*db, now, schemaVersion);
            if (now < schemaVersion)
                db->setUserVersion(schemaVersion);
        });
    }
    prepareListIndexes(*db);
    try {
        tryAlone(*db, [&] { SeatList::prepare(*db); });
    } catch (const DatabaseError&) {
        // A role that may not create tables: the program works, unlisted.
    }
    return db;
}

void DatabaseHelper::setSeatUser(const QString& userName)
{
    seatUser_ = userName;
    seatPending_ = true;
    // Only a connection already open: a sign-out while the store changes
    // opens nothing.
    if (db_ && !workerConnection && db_->isServer() && db_->transactionDepth() == 0)
        refreshSeat();
}

QList<SeatList::Seat> DatabaseHelper::getConnectedSeats()
{
    return SeatList(database()).live();
}

void DatabaseHelper::refreshSeat()
{
    // A connection lost is opened again at the next statement, by a new
    // server process: its registration is then due anew.
    const int pid = static_cast<PgDb&>(*db_).backendPid();
    if (pid == seatPid_ && !seatPending_)
        return;
    seatPid_ = pid;
    seatPending_ = false;
    // Bookkeeping, not one of the writes a test counts or breaks.
    db_->setAfterWriteHook({});
    try {
        SeatList(*db_).registerSeat(QSysInfo::machineHostName(), seatUser_, Clock::currentDateTime());
    } catch (const DatabaseError&) {
        // Who is connected is only shown to the administrator: never a
        // reason to refuse the work.
    }
    db_->setAfterWriteHook(afterWriteHook_);
}

std::unique_ptr<SqliteDb> DatabaseHelper::openWithSchema(const QString& path, int busyTimeoutMs)
{
    auto db = std::make_unique<SqliteDb>(path);
    if (db->isReadOnly())
        throw DatabaseError(QStringLiteral("Base de données en lecture seule: %1").arg(path), SQLITE_READONLY);
    db->setBusyTimeout(busyTimeoutMs);
    // WAL lets a second copy of the program fail cleanly on the lock.
    // Reading the journal mode is also the first read of the file, so a
    // foreign file fails here.
    db->scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
    applyConnectionSettings(*db);

    if (db->userVersion() != schemaVersion) {
        db->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        try {
            const int stored = db->userVersion();
            if (stored == 0)
                onCreate(*db, schemaVersion);
            else if (stored < schemaVersion)
                onUpgrade(*db, stored, schemaVersion);
            // A newer file is left as it is.
            db->setUserVersion(schemaVersion);
            db->exec(QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    // Indexes the large lists need; built once, the schema version unchanged.
    if (db->userVersion() == schemaVersion)
        prepareListIndexes(*db);
    return db;
}

void DatabaseHelper::prepareListIndexes(Connection& db)
{
    ProductCatalogue::prepare(db);
    LotList::prepare(db);
    MovementJournal::prepare(db);
    OrderLists::prepare(db);
    prepareLoginFailures(db);
    prepareUsageIndexes(db);
    preparePasswordChanges(db);
}

void DatabaseHelper::prepareUsageIndexes(Connection& db)
{
    // A deletion counts the records still naming the row; without these the
    // count reads the whole table.
    static const char* const indexes[] = {
        "CREATE INDEX IF NOT EXISTS idx_products_category ON products(category_id)",
        "CREATE INDEX IF NOT EXISTS idx_products_supplier ON products(supplier_id)",
        "CREATE INDEX IF NOT EXISTS idx_purchase_orders_supplier ON purchase_orders(supplier_id)",
        "CREATE INDEX IF NOT EXISTS idx_sales_orders_customer ON sales_orders(customer_id)",
        "CREATE INDEX IF NOT EXISTS idx_warehouse_stock_product ON warehouse_stock(product_id)",
        "CREATE INDEX IF NOT EXISTS idx_product_batches_product ON product_batches(product_id)",
        // A stock operation draws on one product's lots in one warehouse,
        // and an entry looks its lot number up there.
        "CREATE INDEX IF NOT EXISTS idx_product_batches_position ON product_batches(product_id, warehouse_id, "
        "lot_number)",
    };
    for (const char* sql : indexes) {
        try {
            tryAlone(db, [&] { db.exec(QString::fromLatin1(sql)); });
        } catch (const DatabaseError&) {
            // A file without the table (a newer program's): the count is
            // only slower; the next opening tries again.
        }
    }
}

void DatabaseHelper::prepareLoginFailures(Connection& db)
{
    // They protect the accounts: a file from a newer program without the
    // users table is left as it is.
    if (!db.hasTable(QStringLiteral("users")))
        return;
    try {
        tryAlone(db, [&] {
            db.exec(db.schemaText(
                QStringLiteral("CREATE TABLE IF NOT EXISTS login_failures ("
                               "name_key TEXT PRIMARY KEY, failures INTEGER NOT NULL, last_failure TEXT)")));
        });
    } catch (const DatabaseError&) {
        // Sign-in still works, unthrottled; the next opening tries again.
    }
}

void DatabaseHelper::preparePasswordChanges(Connection& db)
{
    // Kept beside the accounts rather than as a column of users, so that
    // files and backups made before it stay sound TAVLO files.
    if (!db.hasTable(QStringLiteral("users")))
        return;
    try {
        tryAlone(db, [&] { db.exec(db.schemaText(kCreatePasswordChangesDue)); });
    } catch (const DatabaseError&) {
        // No change is due; a reset creates the table when it is needed.
    }
}

void DatabaseHelper::createSchema(Connection& db)
{
    onCreate(db, schemaVersion);
}

void DatabaseHelper::onCreate(Connection& db, int /*version*/)
{
    createUsersTable(db);
    createCoreTables(db);
    createCompanySettingsTable(db);
    EnterpriseSchema::createTables(db);
    LotStockSchema::createTables(db);
    seedDemoData(db);
}

void DatabaseHelper::onUpgrade(Connection& db, int oldVersion, int /*newVersion*/)
{
    if (oldVersion < 2) {
        createUsersTable(db);
        db.exec(QStringLiteral("ALTER TABLE stock_movements ADD COLUMN agent_id INTEGER"));
        db.exec(QStringLiteral("ALTER TABLE stock_movements ADD COLUMN agent_name TEXT NOT NULL DEFAULT 'INCONNU'"));
    }
    if (oldVersion < 3)
        createCompanySettingsTable(db);
    if (oldVersion < 4) {
        EnterpriseSchema::createTables(db);
        migrateWarehouseStock(db);
    }
    if (oldVersion < 5)
        LotStockSchema::upgradeToVersion5(db);
}

void DatabaseHelper::createUsersTable(Connection& db)
{
    db.exec(db.schemaText(QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT NOT NULL UNIQUE,
  full_name TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  salt TEXT NOT NULL,
  role TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_users_username ON users(username);
)")));
}

void DatabaseHelper::createCoreTables(Connection& db)
{
    db.exec(db.schemaText(QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  description TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS suppliers (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  contact TEXT,
  phone TEXT,
  email TEXT,
  address TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  category_id INTEGER,
  supplier_id INTEGER,
  unit TEXT NOT NULL DEFAULT 'UN',
  purchase_price REAL NOT NULL DEFAULT 0,
  sale_price REAL NOT NULL DEFAULT 0,
  quantity INTEGER NOT NULL DEFAULT 0,
  min_stock INTEGER NOT NULL DEFAULT 0,
  location TEXT,
  description TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  barcode TEXT,
  FOREIGN KEY (category_id) REFERENCES categories(id),
  FOREIGN KEY (supplier_id) REFERENCES suppliers(id)
);
CREATE TABLE IF NOT EXISTS stock_movements (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  product_id INTEGER NOT NULL,
  type TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  quantity_before INTEGER NOT NULL,
  quantity_after INTEGER NOT NULL,
  reference TEXT,
  notes TEXT,
  agent_id INTEGER,
  agent_name TEXT NOT NULL DEFAULT 'INCONNU',
  created_at TEXT NOT NULL,
  FOREIGN KEY (product_id) REFERENCES products(id),
  FOREIGN KEY (agent_id) REFERENCES users(id)
);
CREATE INDEX IF NOT EXISTS idx_products_code ON products(code);
CREATE UNIQUE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode);
CREATE INDEX IF NOT EXISTS idx_movements_product ON stock_movements(product_id);
CREATE INDEX IF NOT EXISTS idx_movements_date ON stock_movements(created_at);
)")));
}

void DatabaseHelper::createCompanySettingsTable(Connection& db)
{
    db.exec(db.schemaText(QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS company_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  company_name TEXT NOT NULL DEFAULT '',
  address TEXT,
  city TEXT,
  phone TEXT,
  email TEXT,
  tax_id TEXT,
  website TEXT,
  logo_path TEXT,
  updated_at TEXT NOT NULL
);
)")));
    if (db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM company_settings")).toLongLong() == 0) {
        db.execute(QStringLiteral("INSERT INTO company_settings (id, company_name, updated_at) VALUES (1, '', ?)"),
            { nowText() });
    }
}

void DatabaseHelper::seedDemoData(Connection& db)
{
    const QString now = nowText();
    db.execute(QStringLiteral("INSERT INTO categories (name, description, created_at) VALUES (?, ?, ?)"),
        { QStringLiteral("GENERAL"), QStringLiteral("Catégorie par défaut"), now });
    db.execute(QStringLiteral("INSERT INTO suppliers (name, contact, phone, created_at) VALUES (?, ?, ?, ?)"),
        { QStringLiteral("FOURNISSEUR DEMO"), QStringLiteral("Service achats"), QStringLiteral("0000000000"), now });
}

void DatabaseHelper::migrateWarehouseStock(Connection& db)
{
    const auto defaults = db.query(QStringLiteral("SELECT * FROM warehouses WHERE is_default = 1"));
    if (defaults.isEmpty())
        return;
    const QVariant warehouseId = defaults.first().value(QStringLiteral("id"));
    for (const Row& product : db.query(QStringLiteral("SELECT * FROM products"))) {
        const QVariant q = product.value(QStringLiteral("quantity"));
        const qint64 quantity = q.isValid() ? q.toLongLong() : 0;
        if (quantity < 1)
            continue;
        db.execute(db.pick(QStringLiteral("INSERT OR REPLACE INTO warehouse_stock (warehouse_id, product_id, quantity) "
                                          "VALUES (?, ?, ?)"),
                       kUpsertWarehouseStock),
            { warehouseId, product.value(QStringLiteral("id")), qlonglong(quantity) });
    }
}

std::unique_ptr<Connection> DatabaseHelper::openReader()
{
    // The interface's connection first: it opens (and upgrades) the store.
    database();
    if (usesServer())
        return openServer(true);
    auto reader = std::make_unique<SqliteDb>(getDatabasePath(), SqliteDb::Mode::ReadOnly);
    reader->setBusyTimeout(5000);
    return reader;
}
