#include "database/database_helper.h"

#include <QDir>
#include <cmath>
#include <limits>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <sqlite3.h>

#include "database/backup_check.h"
#include "database/enterprise_indicators.h"
#include "database/enterprise_schema.h"
#include "database/export_lists.h"
#include "database/lot_list.h"
#include "database/movement_journal.h"
#include "database/order_lists.h"
#include "database/pg_db.h"
#include "database/sqlite_db.h"
#include "database/product_catalogue.h"
#include "models/date_time.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/file_identity.h"

namespace {

// The number a COUNT query gives for one id, its only parameter.
qint64 usageCount(Connection& db, const char* sql, qint64 id)
{
    return db.scalar(QString::fromLatin1(sql), { qlonglong(id) }).toLongLong();
}

QString nowText()
{
    return DateTimeText::format(Clock::currentDateTime());
}

// Turns each row into a record as it is read, so a long list never holds
// its raw rows and its records at once.
template<class T> QList<T> mapRows(Connection& db, const QString& sql, const QVariantList& params = {})
{
    QList<T> out;
    db.forEach(sql, params, [&](const Row& row) { out.append(T::fromMap(row)); });
    return out;
}

template<class T> std::optional<T> mapRow(const std::optional<Row>& row)
{
    if (!row)
        return std::nullopt;
    return T::fromMap(*row);
}

// The id of a record handed to an update, which must have one.
qint64 requireId(const std::optional<qint64>& id, const char* what)
{
    if (!id)
        throw DatabaseError(QStringLiteral("Mise à jour impossible: %1 sans identifiant").arg(QLatin1String(what)));
    return *id;
}

void removeIfExists(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

void removeWithSideFiles(const QString& path)
{
    for (const QString& s : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal") })
        removeIfExists(path + s);
}

const QString kStagedSuffix = QStringLiteral(".restore");
const QString kPreviousSuffix = QStringLiteral(".previous");

std::function<void(const QString&)>& installStepHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

void installStep(const QString& step)
{
    if (installStepHook())
        installStepHook()(step);
}

}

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
    if (helper.usesServer())
        db_ = std::make_unique<PgDb>(helper.serverInfo_);
    else
        db_ = std::make_unique<SqliteDb>(helper.getDatabasePath());
    db_->setBusyTimeout(helper.busyTimeoutMs_);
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
    }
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
    db->setBusyTimeout(qMax(busyTimeoutMs_, 30000));
    const int stored = db->userVersion();
    if (stored > schemaVersion)
        throw DatabaseError(QStringLiteral("schema version %1").arg(stored), DatabaseError::ServerNewerSchema);
    if (readOnly)
        return db;
    if (stored == 0) {
        // Only an empty database becomes a TAVLO one: anything else there
        // belongs to someone else and is left untouched.
        const qint64 foreign
            = db->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables "
                                        "WHERE schemaname = current_schema() AND tablename <> 'tavlo_schema'"))
                  .toLongLong();
        if (foreign > 0)
            throw DatabaseError(
                QStringLiteral("%1 table(s) already there").arg(foreign), DatabaseError::ServerNotTavlo);
    }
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
    return db;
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
    };
    for (const char* sql : indexes) {
        try {
            db.exec(QString::fromLatin1(sql));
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
        db.exec(
            db.schemaText(QStringLiteral("CREATE TABLE IF NOT EXISTS login_failures ("
                                         "name_key TEXT PRIMARY KEY, failures INTEGER NOT NULL, last_failure TEXT)")));
    } catch (const DatabaseError&) {
        // Sign-in still works, unthrottled; the next opening tries again.
    }
}

namespace {
const QString kCreatePasswordChangesDue
    = QStringLiteral("CREATE TABLE IF NOT EXISTS password_changes_due (user_id INTEGER PRIMARY KEY)");
}

void DatabaseHelper::preparePasswordChanges(Connection& db)
{
    // Kept beside the accounts rather than as a column of users, so that
    // files and backups made before it stay sound TAVLO files.
    if (!db.hasTable(QStringLiteral("users")))
        return;
    try {
        db.exec(db.schemaText(kCreatePasswordChangesDue));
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
        db.execute(QStringLiteral(
                       "INSERT OR REPLACE INTO warehouse_stock (warehouse_id, product_id, quantity) VALUES (?, ?, ?)"),
            { warehouseId, product.value(QStringLiteral("id")), qlonglong(quantity) });
    }
}

bool DatabaseHelper::isValidDatabaseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QByteArray header("SQLite format 3\0", 16);
    if (file.read(16) != header)
        return false;
    file.close();
    try {
        // immutable: no lock, no side file, nothing written beside the file.
        const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded)
            + QStringLiteral("?immutable=1");
        SqliteDb db(uri, SqliteDb::Mode::ReadOnly);
        const auto rows = db.query(QStringLiteral("PRAGMA quick_check"));
        return rows.size() == 1 && rows.first().entries().front().second.toString() == QStringLiteral("ok");
    } catch (const DatabaseError&) {
        return false;
    }
}

void DatabaseHelper::installFromBackupFile(const QString& path)
{
    installStagedFile(stageBackupFile(path));
}

namespace {

const QString kLiveFileMessage = QStringLiteral("Ce fichier est la base en service : choisissez une sauvegarde.");

// How long reading a candidate waits for a program that is writing it.
constexpr int kCandidateWaitMs = 10000;

QString sqliteUri(const QString& path, const QString& options)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) + QLatin1Char('?')
        + options;
}

// Copies the database at uri into target (created) with the online backup
// API: one read transaction's view of it.
void backupFrom(const QString& uri, const QString& target)
{
    SqliteDb from(uri, SqliteDb::Mode::ReadOnly);
    from.setBusyTimeout(kCandidateWaitMs);
    SqliteDb to(target);
    to.setBusyTimeout(kCandidateWaitMs);
    // A fresh file of ours, thrown away if anything stops: no rollback
    // journal (the copy is still flushed to disk once, at its commit).
    to.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    from.backupInto(to);
}

// Copies the candidate and its journal files as they lie, then lets SQLite
// fold the journal into the copy (replaying a write-ahead log, rolling back
// an unfinished transaction), in our own folder.
void copyFilesThenFold(const QString& source, const QString& target)
{
    for (const QString& s : { QString(), QStringLiteral("-wal"), QStringLiteral("-journal") }) {
        if (!QFileInfo::exists(source + s))
            continue;
        QFile file(source + s);
        if (!file.copy(target + s))
            throw UserError(QStringLiteral("Copie de la sauvegarde impossible : %1").arg(file.errorString()));
    }
    SqliteDb copy(target);
    copy.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    copy.scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

struct FileState {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

FileState fileState(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return { true, info.size(), info.lastModified() };
}

// Takes a consistent copy of the chosen file into target without writing
// beside the chosen file when that can be avoided: SQLite's read-only
// connections make a -wal and a -shm beside a file in WAL mode and leave
// them there.
void takeCandidate(const QString& source, const QString& target)
{
    QByteArray header;
    {
        QFile file(source);
        if (file.open(QIODevice::ReadOnly))
            header = file.read(100);
    }
    // Bytes 18 and 19 hold 2 in a file in WAL mode.
    const bool walMode = header.size() == 100 && header.at(18) == 2;
    const bool hasWal = QFileInfo::exists(source + QStringLiteral("-wal"));
    const bool hasShm = QFileInfo::exists(source + QStringLiteral("-shm"));
    // A log without its index: no program has the file open (one that has
    // keeps the -shm), so the files as they lie are one state.
    if (walMode && hasWal && !hasShm) {
        copyFilesThenFold(source, target);
        return;
    }
    try {
        if (walMode && !hasWal) {
            // Nothing is pending in a log: the file alone is the database,
            // read without locks or side files. A program that opens it
            // meanwhile makes a -wal or changes the file: then it is read
            // again as below.
            const FileState before = fileState(source);
            backupFrom(sqliteUri(source, QStringLiteral("immutable=1")), target);
            if (!QFileInfo::exists(source + QStringLiteral("-wal")) && fileState(source) == before)
                return;
            removeWithSideFiles(target);
        }
        backupFrom(sqliteUri(source, QStringLiteral("mode=ro")), target);
    } catch (const DatabaseError& e) {
        const int code = e.code() & 0xFF;
        if (code != SQLITE_CANTOPEN && code != SQLITE_READONLY)
            throw;
        // A folder where no -shm can be made, or an unfinished transaction
        // that only a writer can roll back: work on a copy of the files.
        removeWithSideFiles(target);
        copyFilesThenFold(source, target);
    }
}

// The catalogue's search index is drawn from the products. One that does not
// match them (emptied, or damaged) is drawn again, never installed broken;
// one that still fails after that is a damaged file (SQLITE_CORRUPT).
void redrawSearchIndexIfBroken(Connection& db)
{
    if (!ProductCatalogue::hasSearchIndex(db))
        return;
    const QString check
        = QStringLiteral("INSERT INTO product_search(product_search, rank) VALUES('integrity-check', 1)");
    try {
        db.exec(check);
        return;
    } catch (const DatabaseError& e) {
        if ((e.code() & 0xFF) != SQLITE_CORRUPT)
            throw;
    }
    db.exec(QStringLiteral("INSERT INTO product_search(product_search) VALUES('rebuild')"));
    db.exec(check);
}

}

QString DatabaseHelper::stageBackupFile(const QString& path) const
{
    if (const auto problem = BackupCheck::fileProblem(path))
        throw UserError(*problem);
    const QString dbPath = getDatabasePath();
    // The live base under another name (a link, another spelling of the
    // path) would be read without its write-ahead log: its last entries
    // would be lost.
    if (FileIdentity::sameFile(path, dbPath))
        throw UserError(kLiveFileMessage);

    QDir().mkpath(QFileInfo(dbPath).absolutePath());
    // The copy is what gets checked and installed: the chosen file may
    // change while we work, the copy does not.
    const QString staged = dbPath + kStagedSuffix;
    removeWithSideFiles(staged);
    try {
        takeCandidate(path, staged);
    } catch (const DatabaseError& e) {
        removeWithSideFiles(staged);
        switch (e.code() & 0xFF) {
        case SQLITE_NOTADB:
            throw UserError(BackupCheck::invalidMessage);
        case SQLITE_CORRUPT:
            throw UserError(BackupCheck::damagedMessage);
        default:
            throw UserError(QStringLiteral("Copie de la sauvegarde impossible : %1").arg(e.message()));
        }
    } catch (...) {
        removeWithSideFiles(staged);
        throw;
    }
    if (const auto problem = BackupCheck::problem(staged)) {
        removeWithSideFiles(staged);
        throw UserError(*problem);
    }
    // Bring it to the current schema now, so that a file whose upgrade fails
    // is refused before the database is touched.
    try {
        auto db = openWithSchema(staged, 0);
        // An index only speeds reads, and what an older version had is not
        // known for sure: one the file lacks is made again rather than the
        // file refused (the tables are there: BackupCheck saw to it).
        createUsersTable(*db);
        createCoreTables(*db);
        redrawSearchIndexIfBroken(*db);
        db->scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
    } catch (const DatabaseError& e) {
        removeWithSideFiles(staged);
        if ((e.code() & 0xFF) == SQLITE_CORRUPT)
            throw UserError(BackupCheck::damagedMessage);
        throw UserError(BackupCheck::notTavloMessage + QStringLiteral("\n(mise à niveau impossible : ") + e.message()
            + QLatin1Char(')'));
    }
    return staged;
}

namespace {

const QString kWal = QStringLiteral("-wal");
const QString kShm = QStringLiteral("-shm");

QString stamp()
{
    return Clock::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// A name beside base + suffix that no file has yet.
QString freeName(const QString& base, const QString& suffix = QString())
{
    QString name = base + suffix;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n) + suffix;
    return name;
}

// A write-ahead log whose database is not known holds committed data all
// the same: it is kept under a name of its own, never deleted, and never
// left where SQLite would replay it into another file.
void keepStrayLog(const QString& wal)
{
    if (QFileInfo::exists(wal))
        QFile::rename(wal, freeName(wal + QStringLiteral(".stray-") + stamp()));
}

// Puts the base set aside as "<db>.previous" back under the database's name,
// with its -wal and -shm. The install moves the base first, then its side
// files: a side file still under the database's name, with none of its
// kind beside the previous base, is the previous base's own and stays. The
// side files come back before the base, so that an interruption here is
// repaired the same way at the next start. Returns the paths that could not
// be put back.
QStringList putPreviousBack(const QString& dbPath)
{
    const QString previous = dbPath + kPreviousSuffix;
    // An empty file under the database's name was made by a program that
    // opened the database while it was aside: it and its side files are
    // not the previous base's.
    const bool foreignEmptyFile = QFileInfo::exists(dbPath);
    QStringList problems;
    for (const QString& s : { kWal, kShm }) {
        const bool aside = QFileInfo::exists(previous + s);
        if (!aside && !foreignEmptyFile)
            continue;
        if (s == kWal)
            keepStrayLog(dbPath + s);
        else
            removeIfExists(dbPath + s);
        if (aside && !QFile::rename(previous + s, dbPath + s))
            problems << QDir::toNativeSeparators(previous + s);
    }
    removeIfExists(dbPath);
    if (!QFile::rename(previous, dbPath))
        problems << QDir::toNativeSeparators(previous);
    return problems;
}

}

void DatabaseHelper::installStagedFile(const QString& staged)
{
    if (!QFileInfo::exists(staged))
        throw UserError(BackupCheck::missingMessage);
    const QString dbPath = getDatabasePath();
    const QString previous = dbPath + kPreviousSuffix;
    closeDatabase();
    installing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done { installing_ };
    installStep(QStringLiteral("closed"));

    // A leftover of an interrupted restore is the user's data: keep it.
    recoverInterruptedRestore(dbPath, false);

    bool installed = false;
    auto putBack = [&]() -> QString {
        closeDatabase();
        if (!QFileInfo::exists(previous))
            return {};
        // What lies under the database's name is the new file, with its
        // own side files.
        if (installed)
            for (const QString& s : { QString(), kWal, kShm, QStringLiteral("-journal") })
                removeIfExists(dbPath + s);
        const QStringList problems = putPreviousBack(dbPath);
        if (problems.isEmpty())
            return {};
        return QStringLiteral("La base précédente n'a pas pu être remise en place. Elle est conservée sous : %1")
            .arg(problems.join(QStringLiteral(", ")));
    };
    const QString cannotReplace
        = QStringLiteral("Impossible de remplacer la base de données : %1").arg(QDir::toNativeSeparators(dbPath));
    try {
        // The current base goes aside with its -wal and -shm as one unit:
        // the base first, then its side files (see putPreviousBack). The
        // -shm is moved rather than deleted: another program holding the
        // base open still reads it.
        if (QFileInfo::exists(dbPath)) {
            if (!QFile::rename(dbPath, previous))
                throw UserError(cannotReplace);
            installStep(QStringLiteral("base-aside"));
            for (const QString& s : { kWal, kShm })
                if (QFileInfo::exists(dbPath + s) && !QFile::rename(dbPath + s, previous + s))
                    throw UserError(cannotReplace);
        } else {
            // Side files without a base would be replayed into the new one.
            keepStrayLog(dbPath + kWal);
            removeIfExists(dbPath + kShm);
        }
        installStep(QStringLiteral("aside"));
        if (!QFile::rename(staged, dbPath))
            throw UserError(
                QStringLiteral("Impossible d'installer la sauvegarde : %1").arg(QDir::toNativeSeparators(dbPath)));
        installed = true;
        installStep(QStringLiteral("installed"));
        database();
        installStep(QStringLiteral("opened"));
    } catch (...) {
        removeWithSideFiles(staged);
        const QString back = putBack();
        if (!back.isEmpty())
            throw UserError(back);
        throw;
    }
    // Side files first: interrupted here, the previous base is still whole.
    for (const QString& s : { kWal, kShm, QString() })
        removeIfExists(previous + s);
    installStep(QStringLiteral("done"));
}

void DatabaseHelper::recoverInterruptedRestore(const QString& dbPath)
{
    recoverInterruptedRestore(dbPath, true);
}

void DatabaseHelper::recoverInterruptedRestore(const QString& dbPath, bool dropStaged)
{
    const QString previous = dbPath + kPreviousSuffix;
    if (QFileInfo::exists(previous)) {
        const QFileInfo live(dbPath);
        if (!live.exists() || live.size() == 0) {
            // The restore stopped before the new file took the name: the
            // previous base is the database.
            putPreviousBack(dbPath);
        } else {
            // The new file was in place: keep the old one, with its log,
            // under a name of its own rather than losing it to the next
            // restore. Its log goes first, as in putPreviousBack.
            const QString kept = freeName(previous + QLatin1Char('-') + stamp());
            if (QFileInfo::exists(previous + kWal))
                QFile::rename(previous + kWal, kept + kWal);
            removeIfExists(previous + kShm);
            QFile::rename(previous, kept);
        }
    } else {
        // Never left by a restore of ours, but a log is never deleted.
        keepStrayLog(previous + kWal);
        removeIfExists(previous + kShm);
    }
    if (dropStaged)
        removeWithSideFiles(dbPath + kStagedSuffix);
}

void DatabaseHelper::setInstallStepHook(std::function<void(const QString&)> hook)
{
    installStepHook() = std::move(hook);
}

// ---- Categories ----------------------------------------------------------------

QList<Category> DatabaseHelper::getCategories()
{
    return mapRows<Category>(database(), QStringLiteral("SELECT * FROM categories ORDER BY name ASC"));
}

qint64 DatabaseHelper::insertCategory(const Category& category)
{
    return database().insert(QStringLiteral("categories"), category.toMap());
}

qint64 DatabaseHelper::deleteCategory(qint64 id)
{
    return transaction([&] {
        const qint64 products = usageCount(database(), "SELECT COUNT(*) FROM products WHERE category_id = ?", id);
        if (products > 0)
            throw UserError(QStringLiteral("Catégorie utilisée par %1 produit(s).").arg(products));
        return database().execute(QStringLiteral("DELETE FROM categories WHERE id = ?"), { qlonglong(id) });
    });
}

// ---- Suppliers -----------------------------------------------------------------

QList<Supplier> DatabaseHelper::getSuppliers()
{
    return mapRows<Supplier>(database(), QStringLiteral("SELECT * FROM suppliers ORDER BY name ASC"));
}

qint64 DatabaseHelper::insertSupplier(const Supplier& supplier)
{
    return database().insert(QStringLiteral("suppliers"), supplier.toMap());
}

qint64 DatabaseHelper::updateSupplier(const Supplier& supplier)
{
    const qint64 id = requireId(supplier.id, "fournisseur");
    return database().update(
        QStringLiteral("suppliers"), supplier.toMap(), QStringLiteral("id = ?"), { qlonglong(id) });
}

qint64 DatabaseHelper::deleteSupplier(qint64 id)
{
    return transaction([&] {
        Connection& db = database();
        const qint64 products = usageCount(db, "SELECT COUNT(*) FROM products WHERE supplier_id = ?", id);
        const qint64 orders = usageCount(db, "SELECT COUNT(*) FROM purchase_orders WHERE supplier_id = ?", id);
        QStringList uses;
        if (products > 0)
            uses << QStringLiteral("%1 produit(s)").arg(products);
        if (orders > 0)
            uses << QStringLiteral("%1 commande(s)").arg(orders);
        if (!uses.isEmpty())
            throw UserError(
                QStringLiteral("Fournisseur utilisé par ") + uses.join(QStringLiteral(" et ")) + QLatin1Char('.'));
        return db.execute(QStringLiteral("DELETE FROM suppliers WHERE id = ?"), { qlonglong(id) });
    });
}

// ---- Customers -----------------------------------------------------------------

QList<Customer> DatabaseHelper::getCustomers()
{
    return mapRows<Customer>(database(), QStringLiteral("SELECT * FROM customers ORDER BY name ASC"));
}

qint64 DatabaseHelper::insertCustomer(const Customer& customer)
{
    return database().insert(QStringLiteral("customers"), customer.toMap());
}

qint64 DatabaseHelper::updateCustomer(const Customer& customer)
{
    const qint64 id = requireId(customer.id, "client");
    return database().update(
        QStringLiteral("customers"), customer.toMap(), QStringLiteral("id = ?"), { qlonglong(id) });
}

qint64 DatabaseHelper::deleteCustomer(qint64 id)
{
    return transaction([&] {
        const qint64 orders = usageCount(database(), "SELECT COUNT(*) FROM sales_orders WHERE customer_id = ?", id);
        if (orders > 0)
            throw UserError(QStringLiteral("Client utilisé par %1 commande(s).").arg(orders));
        return database().execute(QStringLiteral("DELETE FROM customers WHERE id = ?"), { qlonglong(id) });
    });
}

QString DatabaseHelper::nextCustomerCode()
{
    Connection& db = database();
    // Only codes that are exactly "CLI-" and digits count; the highest is
    // the longest, then the greatest in text order (CLI-10000 after
    // CLI-9999). GLOB is case-sensitive, so "cli-99999" does not count.
    const auto row = db.queryOne(QStringLiteral("SELECT code FROM customers WHERE code GLOB 'CLI-[0-9]*' "
                                                "AND substr(code, 5) NOT GLOB '*[^0-9]*' "
                                                "ORDER BY length(code) DESC, code DESC LIMIT 1"));
    qint64 next = 1;
    if (row) {
        bool ok = false;
        const qint64 n = row->value(QStringLiteral("code")).toString().mid(4).toLongLong(&ok);
        if (ok && n < std::numeric_limits<qint64>::max())
            next = n + 1;
    } else if (!db.queryOne(QStringLiteral("SELECT 1 FROM customers WHERE code LIKE 'CLI-%' LIMIT 1"))) {
        next = db.scalar(QStringLiteral("SELECT COUNT(*) as c FROM customers")).toLongLong() + 1;
    }
    // Never a code already used (a code typed by hand, or one the rule above
    // cannot go past).
    auto code = [](qint64 n) { return QStringLiteral("CLI-") + QString::number(n).rightJustified(4, u'0'); };
    while (db.queryOne(QStringLiteral("SELECT 1 FROM customers WHERE code = ?"), { code(next) }))
        ++next;
    return code(next);
}

// ---- Products ------------------------------------------------------------------

namespace {
// A product's columns as written: its fields and the key that sorts its name.
Row productRow(const Product& product)
{
    Row values = product.toMap();
    values.insert(ProductCatalogue::sortKeyColumn, ProductCatalogue::sortKey(product.name));
    return values;
}
}

QList<Product> DatabaseHelper::getProducts()
{
    return mapRows<Product>(database(), QStringLiteral("SELECT * FROM products ORDER BY sort_key ASC, id ASC"));
}

std::optional<Product> DatabaseHelper::getProductById(qint64 id)
{
    return mapRow<Product>(
        database().queryOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), { qlonglong(id) }));
}

std::optional<Product> DatabaseHelper::getProductByCode(const QString& code)
{
    return mapRow<Product>(database().queryOne(QStringLiteral("SELECT * FROM products WHERE code = ?"), { code }));
}

qint64 DatabaseHelper::insertProduct(const Product& product)
{
    return database().insert(QStringLiteral("products"), productRow(product));
}

qint64 DatabaseHelper::updateProduct(const Product& product)
{
    const qint64 id = requireId(product.id, "produit");
    return database().update(
        QStringLiteral("products"), productRow(product), QStringLiteral("id = ?"), { qlonglong(id) });
}

qint64 DatabaseHelper::updateProductDetails(const Product& product)
{
    const qint64 id = requireId(product.id, "produit");
    Row values = productRow(product);
    for (const char* kept : { "id", "quantity", "created_at" })
        values.remove(QLatin1String(kept));
    return database().update(QStringLiteral("products"), values, QStringLiteral("id = ?"), { qlonglong(id) });
}

qint64 DatabaseHelper::setProductQuantity(qint64 id, qint64 quantity, const QDateTime& updatedAt)
{
    return database().execute(QStringLiteral("UPDATE products SET quantity = ?, updated_at = ? WHERE id = ?"),
        { qlonglong(quantity), DateTimeText::format(updatedAt), qlonglong(id) });
}

qint64 DatabaseHelper::deleteProduct(qint64 id)
{
    return transaction([&] {
        Connection& db = database();
        // Stock anywhere: the product's total, a warehouse's line or a lot.
        const bool stocked = usageCount(db,
                                 "SELECT (SELECT COUNT(*) FROM products WHERE id = ?1 AND quantity <> 0)"
                                 " + (SELECT COUNT(*) FROM warehouse_stock WHERE product_id = ?1 AND quantity <> 0)"
                                 " + (SELECT COUNT(*) FROM product_batches WHERE product_id = ?1 AND quantity <> 0)",
                                 id)
            > 0;
        if (stocked)
            throw UserError(QStringLiteral("Produit en stock : faites d'abord une sortie ou un ajustement."));
        // The journal names the product; it stays readable only if the product does.
        if (db.queryOne(
                QStringLiteral("SELECT 1 FROM stock_movements WHERE product_id = ? LIMIT 1"), { qlonglong(id) }))
            throw UserError(
                QStringLiteral("Produit présent dans le journal des mouvements : il ne peut pas être supprimé."));
        return db.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), { qlonglong(id) });
    });
}

QList<Product> DatabaseHelper::getLowStockProducts()
{
    return mapRows<Product>(
        database(), QStringLiteral("SELECT * FROM products WHERE quantity <= min_stock ORDER BY quantity ASC"));
}

bool DatabaseHelper::hasLowStockProducts()
{
    return database()
        .queryOne(QStringLiteral("SELECT 1 FROM products WHERE quantity <= min_stock LIMIT 1"))
        .has_value();
}

// ---- User accounts -------------------------------------------------------------

QList<AppUser> DatabaseHelper::getAllUsers()
{
    return mapRows<AppUser>(database(), QStringLiteral("SELECT * FROM users ORDER BY role ASC, full_name ASC"));
}

std::optional<AppUser> DatabaseHelper::getUserByUsername(const QString& username)
{
    return mapRow<AppUser>(database().queryOne(QStringLiteral("SELECT * FROM users WHERE username = ?"), { username }));
}

std::optional<AppUser> DatabaseHelper::getUserById(qint64 id)
{
    return mapRow<AppUser>(database().queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { qlonglong(id) }));
}

qint64 DatabaseHelper::insertUser(const AppUser& user)
{
    return database().insert(QStringLiteral("users"), user.toMap());
}

qint64 DatabaseHelper::setUserActive(qint64 userId, bool active)
{
    return database().execute(
        QStringLiteral("UPDATE users SET active = ? WHERE id = ?"), { qlonglong(active ? 1 : 0), qlonglong(userId) });
}

qint64 DatabaseHelper::setUserPassword(qint64 userId, const QString& passwordHash, const QString& salt, bool changeDue)
{
    Connection& db = database();
    return db.transaction([&] {
        const qint64 changed = db.execute(QStringLiteral("UPDATE users SET password_hash = ?, salt = ? WHERE id = ?"),
            { passwordHash, salt, qlonglong(userId) });
        if (changed == 0)
            return changed;
        if (changeDue) {
            db.exec(db.schemaText(kCreatePasswordChangesDue));
            db.execute(QStringLiteral("INSERT OR IGNORE INTO password_changes_due(user_id) VALUES (?)"),
                { qlonglong(userId) });
        } else if (db.hasTable(QStringLiteral("password_changes_due"))) {
            db.execute(QStringLiteral("DELETE FROM password_changes_due WHERE user_id = ?"), { qlonglong(userId) });
        }
        return changed;
    });
}

bool DatabaseHelper::isPasswordChangeDue(qint64 userId)
{
    Connection& db = database();
    if (!db.hasTable(QStringLiteral("password_changes_due")))
        return false;
    return db.scalar(
                 QStringLiteral("SELECT COUNT(*) FROM password_changes_due WHERE user_id = ?"), { qlonglong(userId) })
               .toInt()
        > 0;
}

bool DatabaseHelper::hasAdmin()
{
    return database().scalar(QStringLiteral("SELECT COUNT(*) as c FROM users WHERE role = 'admin'")).toLongLong() > 0;
}

// ---- Sign-in failures ------------------------------------------------------------

namespace {
bool hasLoginFailuresTable(Connection& db)
{
    return db.hasTable(QStringLiteral("login_failures"));
}
}

int DatabaseHelper::getLoginFailures(const QString& nameKey)
{
    Connection& db = database();
    if (!hasLoginFailuresTable(db))
        return 0;
    return db.scalar(QStringLiteral("SELECT failures FROM login_failures WHERE name_key = ?"), { nameKey }).toInt();
}

void DatabaseHelper::recordLoginFailure(const QString& nameKey, const QDateTime& at, int maxFailures, int maxRows)
{
    Connection& db = database();
    if (!hasLoginFailuresTable(db))
        return;
    db.transaction([&] {
        db.execute(QStringLiteral("INSERT INTO login_failures(name_key, failures, last_failure) VALUES (?, 1, ?) "
                                  "ON CONFLICT(name_key) DO UPDATE SET failures = MIN(failures + 1, ?), "
                                  "last_failure = excluded.last_failure"),
            { nameKey, DateTimeText::format(at), maxFailures });
        // Names are whatever was typed: the table stays small however many
        // are tried, and the names that failed most are kept.
        db.execute(QStringLiteral("DELETE FROM login_failures WHERE name_key IN ("
                                  "SELECT name_key FROM login_failures WHERE name_key <> ? "
                                  "ORDER BY failures, last_failure LIMIT MAX(0, "
                                  "(SELECT COUNT(*) FROM login_failures) - ?))"),
            { nameKey, maxRows });
    });
}

void DatabaseHelper::clearLoginFailures(const QString& nameKey)
{
    Connection& db = database();
    if (hasLoginFailuresTable(db))
        db.execute(QStringLiteral("DELETE FROM login_failures WHERE name_key = ?"), { nameKey });
}

// ---- Company profile row -------------------------------------------------------

std::optional<Row> DatabaseHelper::getCompanyProfileRow()
{
    return database().queryOne(QStringLiteral("SELECT * FROM company_settings WHERE id = 1"));
}

void DatabaseHelper::saveCompanyProfileRow(const Row& values)
{
    transaction([&] {
        Connection& db = database();
        if (db.queryOne(QStringLiteral("SELECT * FROM company_settings WHERE id = 1")))
            db.update(QStringLiteral("company_settings"), values, QStringLiteral("id = 1"), {});
        else
            db.insert(QStringLiteral("company_settings"), values);
    });
}

CompanyProfile DatabaseHelper::getCompanyProfile()
{
    if (const auto row = getCompanyProfileRow())
        return CompanyProfile::fromMap(*row);
    return CompanyProfile { .updatedAt = Clock::currentDateTime() };
}

void DatabaseHelper::saveCompanyProfile(const CompanyProfile& profile)
{
    saveCompanyProfileRow(profile.toMap());
}

// ---- Warehouses ----------------------------------------------------------------

QList<Warehouse> DatabaseHelper::getWarehouses(bool activeOnly)
{
    return mapRows<Warehouse>(database(),
        activeOnly ? QStringLiteral("SELECT * FROM warehouses WHERE active = 1 ORDER BY is_default DESC, name ASC")
                   : QStringLiteral("SELECT * FROM warehouses ORDER BY is_default DESC, name ASC"));
}

std::optional<Warehouse> DatabaseHelper::getDefaultWarehouse()
{
    Connection& db = database();
    auto row = db.queryOne(QStringLiteral("SELECT * FROM warehouses WHERE is_default = 1 LIMIT 1"));
    if (!row)
        row = db.queryOne(QStringLiteral("SELECT * FROM warehouses LIMIT 1"));
    return mapRow<Warehouse>(row);
}

qint64 DatabaseHelper::insertWarehouse(const Warehouse& warehouse)
{
    return transaction([&] {
        Connection& db = database();
        if (warehouse.isDefault)
            db.execute(QStringLiteral("UPDATE warehouses SET is_default = 0"));
        return db.insert(QStringLiteral("warehouses"), warehouse.toMap());
    });
}

// ---- Per-warehouse stock -------------------------------------------------------

qint64 DatabaseHelper::getWarehouseStock(qint64 warehouseId, qint64 productId)
{
    const auto row = database().queryOne(
        QStringLiteral("SELECT quantity FROM warehouse_stock WHERE warehouse_id = ? AND product_id = ?"),
        { qlonglong(warehouseId), qlonglong(productId) });
    return row ? row->value(QStringLiteral("quantity")).toLongLong() : 0;
}

std::optional<DatabaseHelper::StockPosition> DatabaseHelper::getStockPosition(
    qint64 productId, std::optional<qint64> warehouseId)
{
    // Without a warehouse named: the one marked default, else the first one
    // (the order getDefaultWarehouse reads them in).
    const auto row = database().queryOne(
        QStringLiteral("SELECT p.*, w.id AS position_warehouse_id, w.name AS position_warehouse_name,"
                       " COALESCE(s.quantity, 0) AS position_quantity"
                       " FROM products p"
                       " LEFT JOIN warehouses w ON w.id = COALESCE(?2,"
                       "   (SELECT id FROM warehouses ORDER BY is_default = 1 DESC, id LIMIT 1))"
                       " LEFT JOIN warehouse_stock s ON s.warehouse_id = w.id AND s.product_id = p.id"
                       " WHERE p.id = ?1"),
        { qlonglong(productId), warehouseId ? QVariant(qlonglong(*warehouseId)) : QVariant() });
    if (!row)
        return std::nullopt;
    StockPosition position { Product::fromMap(*row), std::nullopt, QString(), 0 };
    const QVariant id = row->value(QStringLiteral("position_warehouse_id"));
    if (!id.isNull()) {
        position.warehouseId = id.toLongLong();
        position.warehouseName = row->value(QStringLiteral("position_warehouse_name")).toString();
        position.inWarehouse = row->value(QStringLiteral("position_quantity")).toLongLong();
    }
    return position;
}

DatabaseHelper::TransferPosition DatabaseHelper::getTransferPosition(
    qint64 fromWarehouseId, qint64 toWarehouseId, qint64 productId)
{
    const auto row = database().queryOne(
        QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM warehouses WHERE id = ?1)"
            " + (SELECT COUNT(*) FROM warehouses WHERE id = ?2) AS found,"
            " COALESCE((SELECT quantity FROM warehouse_stock WHERE warehouse_id = ?1 AND product_id = ?3), 0)"
            "   AS in_source,"
            " COALESCE((SELECT quantity FROM warehouse_stock WHERE warehouse_id = ?2 AND product_id = ?3), 0)"
            "   AS in_destination,"
            " (SELECT quantity FROM products WHERE id = ?3) AS total"),
        { qlonglong(fromWarehouseId), qlonglong(toWarehouseId), qlonglong(productId) });
    TransferPosition position;
    if (!row)
        return position;
    position.warehousesFound = row->value(QStringLiteral("found")).toLongLong() == 2;
    position.inSource = row->value(QStringLiteral("in_source")).toLongLong();
    position.inDestination = row->value(QStringLiteral("in_destination")).toLongLong();
    const QVariant total = row->value(QStringLiteral("total"));
    if (!total.isNull())
        position.total = total.toLongLong();
    return position;
}

void DatabaseHelper::setWarehouseStock(qint64 warehouseId, qint64 productId, qint64 quantity)
{
    database().execute(
        QStringLiteral("INSERT OR REPLACE INTO warehouse_stock (warehouse_id, product_id, quantity) VALUES (?, ?, ?)"),
        { qlonglong(warehouseId), qlonglong(productId), qlonglong(quantity) });
}

QList<WarehouseStock> DatabaseHelper::getStockByWarehouse()
{
    QList<WarehouseStock> lines;
    ExportLists::forEachStockLine(database(), [&](const WarehouseStock& line) { lines << line; });
    return lines;
}

// ---- Lots ----------------------------------------------------------------------

qint64 DatabaseHelper::insertBatch(const ProductBatch& batch)
{
    return database().insert(QStringLiteral("product_batches"), batch.toMap());
}

QList<ProductBatch> DatabaseHelper::getBatches(bool expiringOnly)
{
    static const QString head = QStringLiteral("SELECT b.*, p.code as product_code, p.name as product_name "
                                               "FROM product_batches b "
                                               "JOIN products p ON p.id = b.product_id "
                                               "WHERE b.quantity > 0 ");
    static const QString order = QStringLiteral("ORDER BY (b.expiry_date IS NULL), b.expiry_date ASC, b.lot_number");
    if (!expiringOnly)
        return mapRows<ProductBatch>(database(), head + order);
    // "Today" is the Clock's local date, not SQLite's UTC one.
    return mapRows<ProductBatch>(database(),
        head + QStringLiteral("AND b.expiry_date IS NOT NULL AND date(b.expiry_date) <= date(?, '+30 days') ") + order,
        { nowText() });
}

// ---- Movement journal ----------------------------------------------------------

qint64 DatabaseHelper::insertMovement(const StockMovement& movement)
{
    return database().insert(QStringLiteral("stock_movements"), movement.toMap());
}

QList<StockMovement> DatabaseHelper::getMovements(int limit)
{
    // id breaks ties between movements stamped in the same millisecond.
    return mapRows<StockMovement>(database(),
        QStringLiteral("SELECT * FROM stock_movements ORDER BY created_at DESC, id DESC LIMIT ?"),
        { qlonglong(limit) });
}

// ---- Transfers -----------------------------------------------------------------

qint64 DatabaseHelper::insertTransfer(const Row& values)
{
    static const QRegularExpression columnName(QStringLiteral("^[a-z_]+$"));
    for (const QString& key : values.keys())
        if (!columnName.match(key).hasMatch())
            throw DatabaseError(QStringLiteral("Nom de colonne invalide: %1").arg(key));
    return database().insert(QStringLiteral("stock_transfers"), values);
}

QList<Row> DatabaseHelper::getTransfers()
{
    return database().query(QStringLiteral("SELECT t.*, p.code as product_code, p.name as product_name, "
                                           "wf.code as from_code, wt.code as to_code "
                                           "FROM stock_transfers t "
                                           "JOIN products p ON p.id = t.product_id "
                                           "JOIN warehouses wf ON wf.id = t.from_warehouse_id "
                                           "JOIN warehouses wt ON wt.id = t.to_warehouse_id "
                                           "ORDER BY t.created_at DESC, t.id DESC "
                                           "LIMIT ?"),
        { qlonglong(100) });
}

// ---- Orders --------------------------------------------------------------------

QString DatabaseHelper::nextOrderNumber(const QString& prefix)
{
    const QString sql = prefix == QStringLiteral("PO") ? QStringLiteral("SELECT COUNT(*) as c FROM purchase_orders")
                                                       : QStringLiteral("SELECT COUNT(*) as c FROM sales_orders");
    const qint64 count = database().scalar(sql).toLongLong();
    const QDate today = Clock::currentDateTime().toLocalTime().date();
    return QStringLiteral("%1-%2%3-%4")
        .arg(prefix)
        .arg(today.year())
        .arg(today.month(), 2, 10, QLatin1Char('0'))
        .arg(QString::number(count + 1).rightJustified(4, u'0'));
}

qint64 DatabaseHelper::insertPurchaseOrder(const PurchaseOrder& order)
{
    return database().insert(QStringLiteral("purchase_orders"), order.toMap());
}

qint64 DatabaseHelper::insertPurchaseOrderLine(const PurchaseOrderLine& line)
{
    return database().insert(QStringLiteral("purchase_order_lines"), line.toMap());
}

QList<PurchaseOrder> DatabaseHelper::getPurchaseOrders()
{
    return mapRows<PurchaseOrder>(database(),
        QStringLiteral("SELECT po.*, s.name as supplier_name "
                       "FROM purchase_orders po "
                       "LEFT JOIN suppliers s ON s.id = po.supplier_id "
                       "ORDER BY po.created_at DESC, po.id DESC"));
}

QList<PurchaseOrderLine> DatabaseHelper::getPurchaseOrderLines(qint64 orderId)
{
    return mapRows<PurchaseOrderLine>(database(),
        QStringLiteral("SELECT l.*, p.code as product_code, p.name as product_name "
                       "FROM purchase_order_lines l "
                       "JOIN products p ON p.id = l.product_id "
                       "WHERE l.order_id = ? "
                       "ORDER BY l.id"),
        { qlonglong(orderId) });
}

std::optional<OrderStatus> DatabaseHelper::getPurchaseOrderStatus(qint64 orderId)
{
    const QVariant status
        = database().scalar(QStringLiteral("SELECT status FROM purchase_orders WHERE id = ?"), { qlonglong(orderId) });
    if (!status.isValid())
        return std::nullopt;
    return fromName<OrderStatus>(status.toString());
}

qint64 DatabaseHelper::updatePurchaseOrderLineReceived(qint64 lineId, qint64 quantityReceived)
{
    return database().execute(QStringLiteral("UPDATE purchase_order_lines SET quantity_received = ? WHERE id = ?"),
        { qlonglong(quantityReceived), qlonglong(lineId) });
}

qint64 DatabaseHelper::updatePurchaseOrderStatus(qint64 orderId)
{
    return database().execute(QStringLiteral("UPDATE purchase_orders SET status = ? WHERE id = ?"),
        { toName(OrderStatus::completed), qlonglong(orderId) });
}

qint64 DatabaseHelper::insertSalesOrder(const SalesOrder& order)
{
    return database().insert(QStringLiteral("sales_orders"), order.toMap());
}

qint64 DatabaseHelper::insertSalesOrderLine(const SalesOrderLine& line)
{
    return database().insert(QStringLiteral("sales_order_lines"), line.toMap());
}

QList<SalesOrder> DatabaseHelper::getSalesOrders()
{
    return mapRows<SalesOrder>(database(),
        QStringLiteral("SELECT so.*, c.name as customer_name "
                       "FROM sales_orders so "
                       "LEFT JOIN customers c ON c.id = so.customer_id "
                       "ORDER BY so.created_at DESC, so.id DESC"));
}

QList<SalesOrderLine> DatabaseHelper::getSalesOrderLines(qint64 orderId)
{
    return mapRows<SalesOrderLine>(database(),
        QStringLiteral("SELECT l.*, p.code as product_code, p.name as product_name "
                       "FROM sales_order_lines l "
                       "JOIN products p ON p.id = l.product_id "
                       "WHERE l.order_id = ? "
                       "ORDER BY l.id"),
        { qlonglong(orderId) });
}

std::optional<OrderStatus> DatabaseHelper::getSalesOrderStatus(qint64 orderId)
{
    const QVariant status
        = database().scalar(QStringLiteral("SELECT status FROM sales_orders WHERE id = ?"), { qlonglong(orderId) });
    if (!status.isValid())
        return std::nullopt;
    return fromName<OrderStatus>(status.toString());
}

qint64 DatabaseHelper::updateSalesOrderLineShipped(qint64 lineId, qint64 quantityShipped)
{
    return database().execute(QStringLiteral("UPDATE sales_order_lines SET quantity_shipped = ? WHERE id = ?"),
        { qlonglong(quantityShipped), qlonglong(lineId) });
}

qint64 DatabaseHelper::updateSalesOrderStatus(qint64 orderId)
{
    return database().execute(QStringLiteral("UPDATE sales_orders SET status = ? WHERE id = ?"),
        { toName(OrderStatus::completed), qlonglong(orderId) });
}

// ---- Indicators ----------------------------------------------------------------

Row DatabaseHelper::getStockSummary()
{
    return EnterpriseIndicators::stockSummary(database());
}

Row DatabaseHelper::getEnterpriseKpis()
{
    return EnterpriseIndicators::enterpriseKpis(database(), nowText());
}

// ---- Streams for exports -------------------------------------------------------

void DatabaseHelper::forEachProduct(const std::function<void(const Product&)>& f)
{
    ExportLists::forEachProduct(database(), f);
}

void DatabaseHelper::forEachCustomer(const std::function<void(const Customer&)>& f)
{
    ExportLists::forEachCustomer(database(), f);
}

void DatabaseHelper::forEachStockLine(const std::function<void(const WarehouseStock&)>& f)
{
    ExportLists::forEachStockLine(database(), f);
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
