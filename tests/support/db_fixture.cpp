/*
 * Builds the database each test starts from, on a server or in a local file depending on
 * TestStore::onServer(). The constructor works in a fixed order: close, choose an empty store,
 * open it, look up the ids of rows already there, then add the sample rows through the same add
 * methods that tests call. All access goes through the one shared DatabaseHelper, so two live
 * fixtures would act on the same connection.
 */
#include "support/db_fixture.h"

#include <QFile>
#include <stdexcept>

#include "platform/clock.h"
#include "support/pg_cluster.h"

DbFixture::DbFixture(bool seed)
    : db(DatabaseHelper::instance())
{
    // The helper outlives each fixture, so a connection left from before is closed before the
    // store is switched and the old files are removed.
    db.closeDatabase();
    if (TestStore::onServer()) {
        db.useServer(TestStore::freshServerDatabase());
    } else {
        db.useLocalFile();
        const QString path = db.getDatabasePath();
        // SQLite keeps its write-ahead log and shared memory beside the main file. All three go
        // together, since an old log must not be paired with a new database.
        for (const char* suffix : { "", "-wal", "-shm" })
            QFile::remove(path + QLatin1String(suffix));
    }
    db.database();

    mainWarehouseId = db.getDefaultWarehouse()->id.value();
    // If no category has this name, categoryId stays 0 and addProduct() stores the product without
    // a category. The supplier lookup below follows the same rule.
    for (const Category& c : db.getCategories())
        if (c.name == QStringLiteral("GENERAL"))
            categoryId = c.id.value();
    for (const Supplier& s : db.getSuppliers())
        if (s.name == QStringLiteral("FOURNISSEUR DEMO"))
            supplierId = s.id.value();
    if (!seed)
        return;

    secondWarehouseId = addWarehouse(QStringLiteral("ANNEXE"), QStringLiteral("DEPOT ANNEXE"));
    adminId = addUser(QStringLiteral("admin"), UserRole::admin, QStringLiteral("ADMIN PRINCIPAL"));
    agentId = addUser(QStringLiteral("agent"), UserRole::agent, QStringLiteral("AGENT UN"));
    addProduct(QStringLiteral("P001"), QStringLiteral("CAHIER"), 50, 10, 2.50, 4.00);
    addProduct(QStringLiteral("P002"), QStringLiteral("STYLO"), 5, 10, 0.50, 1.20);
    addProduct(QStringLiteral("P003"), QStringLiteral("GOMME"), 0, 5, 0.20, 0.60);
}

DbFixture::~DbFixture()
{
    // The hook is dropped before closing, so a function that captured a test's local variables
    // can't be called after the test ends.
    db.setAfterWriteHook({});
    db.closeDatabase();
}

qint64 DbFixture::addProduct(
    const QString& code, const QString& name, qint64 quantity, qint64 minStock, double purchasePrice, double salePrice)
{
    const QDateTime now = Clock::currentDateTime();
    return addProduct(Product {
        .code = code,
        .name = name,
        .categoryId = categoryId ? std::optional<qint64>(categoryId) : std::nullopt,
        .supplierId = supplierId ? std::optional<qint64>(supplierId) : std::nullopt,
        .purchasePrice = purchasePrice,
        .salePrice = salePrice,
        .quantity = quantity,
        .minStock = minStock,
        .createdAt = now,
        .updatedAt = now,
    });
}

qint64 DbFixture::addProduct(const Product& product)
{
    const qint64 id = db.insertProduct(product);
    // The row must exist first because the stock entry needs its id. A quantity of 50 is also
    // written as stock in the default warehouse, while 0 writes no stock entry.
    if (product.quantity != 0)
        db.setWarehouseStock(mainWarehouseId, id, product.quantity);
    productIds.insert(product.code, id);
    return id;
}

qint64 DbFixture::addWarehouse(const QString& code, const QString& name, bool isDefault, bool active)
{
    const qint64 id = db.insertWarehouse(Warehouse {
        .code = code,
        .name = name.isEmpty() ? code : name,
        .isDefault = isDefault,
        .active = active,
    });
    // Later addProduct() calls then put their stock in this new default warehouse.
    if (isDefault)
        mainWarehouseId = id;
    return id;
}

qint64 DbFixture::addUser(const QString& username, UserRole role, const QString& fullName, bool active)
{
    return db.insertUser(AppUser {
        .username = username,
        .fullName = fullName.isEmpty() ? username.toUpper() : fullName,
        .role = role,
        .passwordHash = QStringLiteral("hash"),
        .salt = QStringLiteral("salt"),
        .active = active,
    });
}

Product DbFixture::product(const QString& code) const
{
    const auto p = db.getProductByCode(code);
    // A missing record throws with its code, so the test stops here and not on an empty product.
    if (!p)
        throw std::runtime_error("no product " + code.toStdString());
    return *p;
}

AppUser DbFixture::user(const QString& username) const
{
    const auto u = db.getUserByUsername(username);
    if (!u)
        throw std::runtime_error("no user " + username.toStdString());
    return *u;
}

void removeProductRow(qint64 productId)
{
    DatabaseHelper::instance().database().execute(
        QStringLiteral("DELETE FROM products WHERE id = ?"), { qlonglong(productId) });
}
