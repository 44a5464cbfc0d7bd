#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "database/connection.h"
#include "database/seat_list.h"

class SqliteDb;
#include "models/app_user.h"
#include "models/category.h"
#include "models/company_profile.h"
#include "models/customer.h"
#include "platform/errors.h"
#include "models/order.h"
#include "models/product.h"
#include "models/product_batch.h"
#include "models/row.h"
#include "models/stock_movement.h"
#include "models/supplier.h"
#include "models/warehouse.h"

// The single owner of the database file and the only code that writes SQL.
//
// The file is AppPaths::supportDir() + "/tavlo/tavlo.db". It is opened on
// first use (created, or upgraded to schema version 5) in WAL mode with
// synchronous=FULL and a busy timeout, and kept open. When the support folder
// changes (tests with their own folder), the next use closes the old file and
// opens the new one.
//
// Every method is synchronous. Failures of SQLite (a locked, damaged,
// read-only or foreign file, a constraint) throw DatabaseError with SQLite's
// message; a stored row that cannot become a record throws FormatError (a
// DatabaseError). Every value is a bound parameter.
//
// Dates compared with "now" in queries use Clock::instance().now(), bound as
// a parameter, so tests with a FakeClock get fixed results.
class DatabaseHelper {
public:
    static constexpr int schemaVersion = 5;

    static DatabaseHelper& instance();

    // ---- Store and connection ------------------------------------------------

    // The store in use: the local file (the default), or the shop's server
    // when a connection text was given (a libpq connection string or URI,
    // password included; kept in memory only). Switching closes the open
    // connection; the next use opens the chosen store.
    void useServer(const QString& conninfo);
    void useLocalFile();
    bool usesServer() const { return !serverInfo_.isEmpty(); }
    // The server's connection text in use (empty on the file).
    const QString& serverConnection() const { return serverInfo_; }

    // The open connection, opening it first when needed (or when the
    // database path changed since it was opened). On a thread that holds a
    // WorkerConnection, that thread's own connection.
    Connection& database();

    // While one lives on a worker thread, database() called on that thread
    // gives a connection of the worker's own to the same file, with the same
    // settings: a service can then run there (an import, a report) while the
    // interface keeps its connection. Create it inside the work, after the
    // interface's connection is open.
    //   BackgroundWork::run([&] { DatabaseHelper::WorkerConnection own; service.apply(plan); });
    class WorkerConnection {
    public:
        WorkerConnection();
        ~WorkerConnection();
        WorkerConnection(const WorkerConnection&) = delete;
        WorkerConnection& operator=(const WorkerConnection&) = delete;

    private:
        std::unique_ptr<Connection> db_;
        Connection* previous_;
    };
    // The full path of the database file; creates nothing.
    QString getDatabasePath() const;
    // True when the file exists and is not empty.
    bool databaseFileExists() const;
    // Whether opening the existing file will first build something that
    // takes seconds on a large base: a schema upgrade, or an index or
    // trigger of the current version missing (the first start after an
    // update). Reads only; false when in doubt (the open then does it).
    bool openNeedsBuilding() const;
    // Does that building on a connection of its own and closes it, so that
    // database() afterwards finds nothing left to build. For a worker
    // thread, before the interface opens the base.
    void buildForOpen() const;
    // Closes the connection if one is held; the next use reopens. Throws
    // DatabaseError inside a transaction (the connection stays open).
    void closeDatabase();
    bool isOpen() const { return db_ != nullptr; }

    // Replaces the database file by a backup and opens it (upgrading an
    // older one): stageBackupFile then installStagedFile. Every refusal is a
    // UserError with the French reason ("Fichier de sauvegarde introuvable.",
    // "Fichier de sauvegarde invalide ou vide.", a damaged file, a file that
    // is not a TAVLO backup, the live file itself); nothing changes then.
    void installFromBackupFile(const QString& path);

    // Copies a backup beside the database ("tavlo.db.restore"), checks the
    // copy (BackupCheck) and brings it to the current schema, so that it is
    // ready to take the database's place. The copy is taken with SQLite's
    // online backup API from a read-only connection: one transaction's
    // view of the file, the committed content of its -wal included, even
    // while another program writes it; nothing is written beside the chosen
    // file unless SQLite needs a -shm there to read a program's live log. A
    // search index that does not match the products is drawn again. Touches
    // neither the database file nor the open connection: safe to run on a
    // worker thread while the interface keeps the database open. Returns the
    // copy's path; throws UserError (nothing left behind) when the file is
    // refused, among others "Ce fichier est la base en service : choisissez
    // une sauvegarde." for the live file under any of its names.
    QString stageBackupFile(const QString& path) const;

    // Puts a staged copy in place of the database and opens it. The current
    // file goes aside with its -wal and -shm ("tavlo.db.previous", base
    // first) until the new one has opened, and comes back when anything
    // fails; an interruption at any instant is repaired at the next open
    // (see recoverInterruptedRestore).
    void installStagedFile(const QString& staged);

    // Repairs what an interrupted restore left in the database folder: a
    // "tavlo.db.previous" without "tavlo.db" is put back with its -wal and
    // -shm, wherever the interruption left them; one beside a database is
    // kept under a dated name with its -wal, never deleted; a -wal that
    // belongs to no known base is kept under a name of its own
    // ("...-wal.stray-<date>"), never deleted nor replayed into another
    // base; a staged copy never installed is removed. Run before every open
    // and by databaseFileExists.
    static void recoverInterruptedRestore(const QString& dbPath);

    // Test hook: called at each file step of installStagedFile ("closed",
    // "base-aside" when the base, not yet its side files, has gone aside,
    // "aside", "installed", "opened", "done"); a crash test ends the process
    // from it. An empty function removes it.
    static void setInstallStepHook(std::function<void(const QString& step)> hook);

    // Creates the complete current schema and its first rows in an empty
    // database (what a new file gets).
    static void createSchema(Connection& db);
    // The indexes of the long lists (catalogue by name and its search index,
    // lots by expiry) and the sign-in failure counts, added when a file
    // opens; the schema version is not touched and a failure leaves the file
    // usable.
    static void prepareListIndexes(Connection& db);
    // The sign-in failure counts (table login_failures), part of
    // prepareListIndexes: a file without the table is a sound TAVLO file
    // (sign-in then counts nothing until it is added).
    static void prepareLoginFailures(Connection& db);
    // The indexes the deletions count uses with (products by category and
    // supplier, orders by supplier and customer, stock lines and lots by
    // product), part of prepareListIndexes.
    static void prepareUsageIndexes(Connection& db);
    // The accounts whose password must be changed at the next sign-in
    // (table password_changes_due), part of prepareListIndexes on the same
    // terms: a file without the table simply has no change due.
    static void preparePasswordChanges(Connection& db);

    // True when the file starts with the SQLite header and passes
    // "PRAGMA quick_check" on a read-only open. Never throws.
    static bool isValidDatabaseFile(const QString& path);

    // How long a statement waits for a lock held by another program before
    // failing with "database is locked" (milliseconds; default 5000).
    void setBusyTimeout(int milliseconds);

    // Runs f in a transaction (nestable: inner calls are savepoints); commits
    // when f returns, rolls back and rethrows when it throws.
    //   DatabaseHelper::instance().transaction([&] { ...several writes... });
    template<class F> auto transaction(F&& f) -> std::invoke_result_t<F&>
    {
        return database().transaction(std::forward<F>(f));
    }

    // Test hook: called after each write statement with its SQL text; throw
    // from it to simulate a failure between two writes. Kept across reopens.
    // An empty function removes it.
    void setAfterWriteHook(std::function<void(const QString& sql)> hook);

    // ---- Seats (the programs working on the server) ----------------------------
    // The main connection to the server registers this program in
    // tavlo_seats when it opens, and again when it had to connect anew (a
    // new server process); the worker and read-only connections do not.
    // Records who is signed in on this program (empty: nobody). Never
    // throws: the list is only informative, a failure is ignored. Nothing
    // on the file; while a transaction runs it is written after it.
    void setSeatUser(const QString& userName);
    // The programs connected to the server now, the longest connected first;
    // empty on the file.
    QList<SeatList::Seat> getConnectedSeats();

    // ---- Locks of concurrent writes --------------------------------------------
    // Several seats write one server database at once: an operation that
    // reads to decide a write holds what it read until it commits. Each
    // lock is taken inside a transaction and held until it ends. Every
    // operation takes them in one order, so that two never wait for each
    // other: a serial lock (numbering, accounts), then the order row, then
    // product rows by ascending id (warehouse_stock rows are written only
    // under their product's lock). On the file they do nothing: its write
    // transaction already holds the whole base from BEGIN IMMEDIATE.
    // CatalogueNames: the categories and suppliers an import finds or
    // creates by name.
    enum class SerialLock { PurchaseOrderNumbers, SalesOrderNumbers, CustomerCodes, Accounts, CatalogueNames };
    void lockSerial(SerialLock what);
    // The product rows (SELECT ... FOR UPDATE), in ascending id order
    // whatever the order given; ids of no product are passed over.
    void lockProducts(QList<qint64> ids);
    void lockProduct(qint64 id) { lockProducts({ id }); }
    // The order's row; read its status after this.
    void lockOrder(OrderKind kind, qint64 orderId);

    // ---- Categories ------------------------------------------------------------
    QList<Category> getCategories(); // by name
    qint64 insertCategory(const Category& category); // UNIQUE name
    // Refused (UserError, nothing deleted) while products name the category:
    // "Catégorie utilisée par N produit(s).".
    qint64 deleteCategory(qint64 id);

    // ---- Suppliers -------------------------------------------------------------
    QList<Supplier> getSuppliers(); // by name
    qint64 insertSupplier(const Supplier& supplier);
    qint64 updateSupplier(const Supplier& supplier);
    // Refused while products or purchase orders name the supplier:
    // "Fournisseur utilisé par N produit(s) et M commande(s)." (the parts
    // that are not zero).
    qint64 deleteSupplier(qint64 id);

    // ---- Customers -------------------------------------------------------------
    QList<Customer> getCustomers(); // by name
    qint64 insertCustomer(const Customer& customer); // UNIQUE code
    qint64 updateCustomer(const Customer& customer);
    // Refused while sales orders name the customer: "Client utilisé par N
    // commande(s).".
    qint64 deleteCustomer(qint64 id);
    // "CLI-" + the next number, at least 4 digits: one more than the highest
    // number among codes exactly "CLI-<digits>" (highest by length, then
    // text), or the customer count + 1 when there is none; then the first
    // number whose code is not used yet.
    QString nextCustomerCode();

    // ---- Products --------------------------------------------------------------
    QList<Product> getProducts(); // by name, French order (sort key), then id
    std::optional<Product> getProductById(qint64 id);
    std::optional<Product> getProductByCode(const QString& code); // exact, case-sensitive
    // The product with this barcode (exact, by the unique index), if any.
    std::optional<Product> getProductByBarcode(const QString& barcode);
    qint64 insertProduct(const Product& product); // UNIQUE code
    qint64 updateProduct(const Product& product); // every column
    // Every column but quantity and created_at, in one statement (a product
    // edit never undoes a stock change made meanwhile). Rows changed.
    qint64 updateProductDetails(const Product& product);
    // Whether the columns a product edit writes (all but quantity,
    // created_at and updated_at) hold the same values in both records.
    static bool sameDetails(const Product& a, const Product& b);
    // The product's total and updated_at alone, so that a stock change
    // leaves the search index on its text columns untouched. Rows changed.
    qint64 setProductQuantity(qint64 id, qint64 quantity, const QDateTime& updatedAt);
    // Refused while the product holds stock (its quantity, a warehouse line
    // or a lot not zero) or while the movement journal names it; order
    // lines stay.
    qint64 deleteProduct(qint64 id);
    // quantity <= min_stock, smallest quantity first.
    QList<Product> getLowStockProducts();
    bool hasLowStockProducts();

    // ---- User accounts ---------------------------------------------------------
    // Administrators first, then by full name.
    QList<AppUser> getAllUsers();
    std::optional<AppUser> getUserByUsername(const QString& username); // exact
    std::optional<AppUser> getUserById(qint64 id);
    qint64 insertUser(const AppUser& user); // UNIQUE username
    qint64 setUserActive(qint64 userId, bool active);
    // Whether the account exists and is active (one small query).
    bool isUserActive(qint64 userId);
    // A new password hash and salt for the account, and whether a change is
    // due at its next sign-in; one transaction. Rows changed (0: no such id).
    qint64 setUserPassword(qint64 userId, const QString& passwordHash, const QString& salt, bool changeDue);
    // Whether the account must change its password before using the program.
    bool isPasswordChangeDue(qint64 userId);
    // Any administrator, active or not.
    bool hasAdmin();

    // ---- Sign-in failures (login_failures) -------------------------------------
    // Failed sign-ins in a row for a name key; 0 when none is recorded (or
    // the table is missing).
    int getLoginFailures(const QString& nameKey);
    // One more failure for the key (at most maxFailures), stamped `at`. The
    // table keeps at most maxRows keys: beyond, the keys with the fewest
    // failures go first, the oldest among equals, never this one.
    void recordLoginFailure(const QString& nameKey, const QDateTime& at, int maxFailures, int maxRows);
    void clearLoginFailures(const QString& nameKey);

    // ---- Company profile row (company_settings, id 1) --------------------------
    // The row with id 1, or nothing when the table is empty.
    std::optional<Row> getCompanyProfileRow();
    // Inserts the row when there is none, otherwise updates row 1 with it.
    // The map's keys are company_settings columns (id 1 first).
    void saveCompanyProfileRow(const Row& values);
    // The profile of row 1; without a row, the empty profile (name "",
    // stamped now, nothing else set).
    CompanyProfile getCompanyProfile();
    // Inserts or updates row 1 with profile.toMap().
    void saveCompanyProfile(const CompanyProfile& profile);
    // The stored logo (company_logo, id 1: image, image_type, file_name,
    // updated_at), or nothing when there is none.
    std::optional<Row> getCompanyLogoRow();
    // Replaces the stored logo with these columns (id excluded); an empty
    // map removes it.
    void saveCompanyLogoRow(const Row& values);

    // ---- Warehouses ------------------------------------------------------------
    // Default warehouse first, then by name; only active ones unless
    // activeOnly is false.
    QList<Warehouse> getWarehouses(bool activeOnly = true);
    // The warehouse marked default, else the first warehouse, else nothing;
    // the active flag is not looked at.
    std::optional<Warehouse> getDefaultWarehouse();
    // A default warehouse takes the flag from every other one, in one
    // transaction with the insert: a refused insert (UNIQUE code) changes
    // nothing.
    qint64 insertWarehouse(const Warehouse& warehouse);

    // ---- Per-warehouse stock ---------------------------------------------------
    // What a stock operation on one product reads before it writes.
    struct StockPosition {
        Product product;
        // The warehouse named, or the default one (as getDefaultWarehouse);
        // nothing when it does not exist.
        std::optional<qint64> warehouseId;
        QString warehouseName;
        qint64 inWarehouse = 0; // the product's line there, 0 without one
    };
    // The product with its warehouse and its stock there, in one statement;
    // nothing when the product does not exist.
    std::optional<StockPosition> getStockPosition(qint64 productId, std::optional<qint64> warehouseId);
    // What a transfer reads before it writes, in one statement: whether
    // both warehouses exist, the product's lines in each (0 without one) and
    // its total (nothing when there is no such product).
    struct TransferPosition {
        bool warehousesFound = false;
        qint64 inSource = 0;
        qint64 inDestination = 0;
        std::optional<qint64> total;
    };
    TransferPosition getTransferPosition(qint64 fromWarehouseId, qint64 toWarehouseId, qint64 productId);
    // 0 when there is no row.
    qint64 getWarehouseStock(qint64 warehouseId, qint64 productId);
    // Stores the quantity as given (INSERT OR REPLACE).
    void setWarehouseStock(qint64 warehouseId, qint64 productId, qint64 quantity);
    // Rows with quantity > 0 whose warehouse and product exist, by warehouse
    // name then product name (inactive warehouses included).
    QList<WarehouseStock> getStockByWarehouse();

    // ---- Lots ------------------------------------------------------------------
    qint64 insertBatch(const ProductBatch& batch);
    // The lots follow the stock: for a product in a warehouse, its lots hold
    // at most its warehouse_stock line, the rest being its unlotted
    // remainder (the line minus the lots, never stored). Written only under
    // the product's lock, inside the stock operation's transaction.
    //
    // The product's lots with stock in the warehouse, in the order an
    // operation taking stock out draws on them: earliest expiry first (so
    // expired ones first), lots without a date last, then by lot number.
    QList<ProductBatch> getLotsToDraw(qint64 productId, qint64 warehouseId);
    // The product's lot with this number in the warehouse (the first made
    // when an older base holds several), empty ones included.
    std::optional<ProductBatch> findLot(qint64 productId, qint64 warehouseId, const QString& lotNumber);
    // Adds (or with a negative change, takes) quantity to a lot.
    void addToBatch(qint64 batchId, qint64 change);
    // Adds to the lot `into` what a transfer brought of the lot `from`; the
    // lot keeps the earlier of the two expiry dates (a date before none).
    void mergeTransferredBatch(qint64 into, qint64 from, qint64 quantity);
    // A copy of a lot (number and expiry date as stored) in another
    // warehouse, holding `quantity`. Its id.
    qint64 copyBatchTo(qint64 batchId, qint64 warehouseId, qint64 quantity, const QDateTime& createdAt);
    // Which lot a movement drew on, and how much (stock_movement_lots).
    void insertMovementLot(qint64 movementId, qint64 lotId, qint64 quantity);
    // The sum of the product's lots in the warehouse.
    qint64 getLotTotal(qint64 productId, qint64 warehouseId);
    // Non-empty lots with productCode/productName; earliest expiry first,
    // lots without expiry last, ties by lot number. expiringOnly keeps the
    // lots whose expiry date is at most 30 days after today (already expired
    // ones included), "today" being the Clock's local date.
    QList<ProductBatch> getBatches(bool expiringOnly);

    // ---- Movement journal ------------------------------------------------------
    qint64 insertMovement(const StockMovement& movement);
    // The newest `limit` movements, newest first.
    QList<StockMovement> getMovements(int limit);

    // ---- Transfers -------------------------------------------------------------
    // Inserts the map as given into stock_transfers (keys: number,
    // product_id, from_warehouse_id, to_warehouse_id, quantity, notes,
    // agent_id, agent_name, created_at). Keys must be column names.
    qint64 insertTransfer(const Row& values);
    // The 100 newest transfers, newest first: every stock_transfers column
    // plus product_code, product_name, from_code, to_code.
    QList<Row> getTransfers();

    // ---- Orders ----------------------------------------------------------------
    // prefix "PO" counts purchase orders, anything else sales orders:
    // prefix-YYYYMM-NNNN with the Clock's local date and count + 1.
    QString nextOrderNumber(const QString& prefix);

    qint64 insertPurchaseOrder(const PurchaseOrder& order);
    qint64 insertPurchaseOrderLine(const PurchaseOrderLine& line);
    // Newest first, with supplierName (absent without a supplier).
    QList<PurchaseOrder> getPurchaseOrders();
    // Lines of one order in table order, with product code and name; lines
    // whose product was deleted are left out.
    QList<PurchaseOrderLine> getPurchaseOrderLines(qint64 orderId);
    // The stored status, or nothing when there is no such order.
    std::optional<OrderStatus> getPurchaseOrderStatus(qint64 orderId);
    qint64 updatePurchaseOrderLineReceived(qint64 lineId, qint64 quantityReceived);
    // Sets the status to completed.
    qint64 updatePurchaseOrderStatus(qint64 orderId);

    qint64 insertSalesOrder(const SalesOrder& order);
    qint64 insertSalesOrderLine(const SalesOrderLine& line);
    QList<SalesOrder> getSalesOrders();
    QList<SalesOrderLine> getSalesOrderLines(qint64 orderId);
    std::optional<OrderStatus> getSalesOrderStatus(qint64 orderId);
    qint64 updateSalesOrderLineShipped(qint64 lineId, qint64 quantityShipped);
    qint64 updateSalesOrderStatus(qint64 orderId);

    // ---- Indicators ------------------------------------------------------------
    // Keys: total_products, total_quantity, total_value, total_sale_value
    // (0 on an empty base), low_stock_count, out_of_stock_count (NULL on an
    // empty base).
    Row getStockSummary();
    // The summary followed by customers_count, open_po, open_so (draft,
    // confirmed or partial orders), expiring_lots (as getBatches(true)
    // counts them) and warehouses_count (active ones).
    Row getEnterpriseKpis();

    // ---- Streams for exports -----------------------------------------------------
    // Each hands the records of the list method named after it to f, one at
    // a time and in the same order, without keeping them.
    void forEachProduct(const std::function<void(const Product&)>& f); // getProducts
    void forEachCustomer(const std::function<void(const Customer&)>& f); // getCustomers
    void forEachStockLine(const std::function<void(const WarehouseStock&)>& f); // getStockByWarehouse

    // A read-only connection of its own to the open base, for long reads on a
    // worker thread (exports) while the interface keeps its connection.
    std::unique_ptr<Connection> openReader();

private:
    DatabaseHelper() = default;
    ~DatabaseHelper();
    DatabaseHelper(const DatabaseHelper&) = delete;
    DatabaseHelper& operator=(const DatabaseHelper&) = delete;

    std::unique_ptr<Connection> init();
    // A new connection to the server, its schema created or checked.
    std::unique_ptr<Connection> openServer(bool readOnly) const;
    // Opens a file in WAL mode and creates or upgrades its schema.
    static std::unique_ptr<SqliteDb> openWithSchema(const QString& path, int busyTimeoutMs);
    static void recoverInterruptedRestore(const QString& dbPath, bool dropStaged);
    static void onCreate(Connection& db, int version);
    static void onUpgrade(Connection& db, int oldVersion, int newVersion);
    static void createUsersTable(Connection& db);
    static void createCoreTables(Connection& db);
    static void createCompanySettingsTable(Connection& db);
    static void seedDemoData(Connection& db);
    static void migrateWarehouseStock(Connection& db);
    // Registers the main server connection (see setSeatUser) when it is new
    // or a sign-in or sign-out is waiting to be written.
    void refreshSeat();

    std::unique_ptr<Connection> db_;
    QString openedStore_; // the path or connection text db_ was opened on
    QString serverInfo_;
    int busyTimeoutMs_ = 5000;
    bool installing_ = false;
    std::function<void(const QString&)> afterWriteHook_;
    // The server process the seat row was written for (0: none yet), and
    // the user name to keep there.
    int seatPid_ = 0;
    bool seatPending_ = false;
    QString seatUser_;
};
