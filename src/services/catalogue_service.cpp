#include "services/catalogue_service.h"

#include "database/database_helper.h"
#include "models/record_rules.h"
#include "models/stock_movement.h"
#include "models/warehouse.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "services/auth_service.h"

namespace {

[[noreturn]] void refuse(const QString& message)
{
    throw UserError(message);
}

// Runs one write whose code may already be used (another seat may have
// taken it since the check): the refusal is the catalogue's French one.
// The write has a savepoint of its own, as a failed statement ends the
// whole transaction on the server.
template<class F>
auto writeWithCode(
    const QString& table, const QString& code, F&& write, const std::optional<QString>& barcode = std::nullopt)
{
    try {
        return DatabaseHelper::instance().transaction(std::forward<F>(write));
    } catch (const DatabaseError& error) {
        // Both stores name the column the same way ("UNIQUE constraint
        // failed: products.code").
        const bool unique = error.message().contains(QStringLiteral("UNIQUE"));
        if (unique && error.message().contains(table + QStringLiteral(".code")))
            refuse(RecordRules::codeTakenMessage(code));
        if (unique && barcode && error.message().contains(table + QStringLiteral(".barcode")))
            refuse(ProductBarcode::takenMessage(*barcode));
        throw;
    }
}

// An edit's write: a barcode taken past the check (another seat) gets the
// catalogue's refusal; any other store error passes through as before.
qint64 updateWithBarcode(const Product& product)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    try {
        return db.transaction([&] { return db.updateProductDetails(product); });
    } catch (const DatabaseError& error) {
        if (product.barcode && error.message().contains(QStringLiteral("UNIQUE"))
            && error.message().contains(QStringLiteral("products.barcode")))
            refuse(ProductBarcode::takenMessage(*product.barcode));
        throw;
    }
}

// The barcode as it will be stored, checked (see ProductBarcode::check).
Product withCheckedBarcode(const Product& product)
{
    Product checked = product;
    checked.barcode = ProductBarcode::normalised(product.barcode);
    ProductBarcode::check(checked.barcode);
    return checked;
}

// Another product holding this barcode (read in the write's transaction).
void refuseTakenBarcode(const Product& product)
{
    if (!product.barcode)
        return;
    const std::optional<Product> holder = DatabaseHelper::instance().getProductByBarcode(*product.barcode);
    if (holder && holder->id != product.id)
        refuse(ProductBarcode::takenMessage(*product.barcode));
}

} // namespace

CatalogueService& CatalogueService::instance()
{
    static CatalogueService service;
    return service;
}

qint64 CatalogueService::createProduct(const Product& given, const QString& notes)
{
    RecordRules::checkNewProduct(given);
    const Product product = withCheckedBarcode(given);
    DatabaseHelper& db = DatabaseHelper::instance();
    return db.transaction([&] {
        AuthService::instance().requireActiveSession();
        if (db.getProductByCode(product.code))
            refuse(RecordRules::codeTakenMessage(product.code));
        Product stored = product;
        stored.id = std::nullopt;
        refuseTakenBarcode(stored);
        const qint64 id = writeWithCode(
            QStringLiteral("products"), product.code, [&] { return db.insertProduct(stored); }, stored.barcode);
        // The initial stock is in a warehouse like any other stock, and the
        // journal explains it like any other change, so that the movements
        // of a product always add up to its stock.
        if (product.quantity > 0) {
            const std::optional<Warehouse> warehouse = db.getDefaultWarehouse();
            if (!warehouse || !warehouse->id)
                refuse(QStringLiteral("Aucun entrepôt configuré."));
            const qint64 warehouseId = *warehouse->id;
            db.setWarehouseStock(warehouseId, id, product.quantity);
            const AuthService& auth = AuthService::instance();
            StockMovement movement;
            movement.productId = id;
            movement.type = MovementType::adjustment;
            movement.quantity = product.quantity;
            movement.quantityBefore = 0;
            movement.quantityAfter = product.quantity;
            movement.notes = notes;
            movement.agentId = auth.agentId();
            movement.agentName = auth.agentName();
            movement.warehouseId = warehouseId;
            movement.createdAt = Clock::instance().now();
            db.insertMovement(movement);
        }
        return id;
    });
}

void CatalogueService::updateProduct(const Product& given, const std::optional<Product>& asRead)
{
    RecordRules::checkProductDetails(given);
    const Product product = withCheckedBarcode(given);
    if (!product.id)
        refuse(QStringLiteral("Produit introuvable"));
    DatabaseHelper& db = DatabaseHelper::instance();
    db.transaction([&] {
        AuthService::instance().requireActiveSession();
        if (asRead) {
            // Compared under the row's lock, so that no other seat writes
            // between the comparison and the update. Only what an edit
            // writes counts: stock moved meanwhile leaves the edit sound.
            db.lockProduct(*product.id);
            const std::optional<Product> stored = db.getProductById(*product.id);
            if (!stored)
                refuse(QStringLiteral("Produit introuvable"));
            if (!DatabaseHelper::sameDetails(*stored, *asRead))
                refuse(staleProductMessage);
        }
        refuseTakenBarcode(product);
        // One statement that leaves the stock alone: a stock operation made
        // since the form was opened is kept.
        if (updateWithBarcode(product) == 0)
            refuse(QStringLiteral("Produit introuvable"));
    });
}

Customer CatalogueService::createCustomer(const Customer& customer)
{
    DatabaseHelper& db = DatabaseHelper::instance();
    return db.transaction([&] {
        AuthService::instance().requireActiveSession();
        Customer stored = customer;
        stored.id = std::nullopt;
        if (stored.code.isEmpty()) {
            // The next code is read and taken under one lock: the other
            // seat's customer is committed before this one counts.
            db.lockSerial(DatabaseHelper::SerialLock::CustomerCodes);
            stored.code = db.nextCustomerCode();
        }
        stored.id = writeWithCode(QStringLiteral("customers"), stored.code, [&] { return db.insertCustomer(stored); });
        return stored;
    });
}

void CatalogueService::deleteProduct(qint64 id)
{
    AuthService::instance().requireAdmin();
    DatabaseHelper::instance().deleteProduct(id);
}

void CatalogueService::deleteCategory(qint64 id)
{
    AuthService::instance().requireAdmin();
    DatabaseHelper::instance().deleteCategory(id);
}

void CatalogueService::deleteSupplier(qint64 id)
{
    AuthService::instance().requireAdmin();
    DatabaseHelper::instance().deleteSupplier(id);
}

void CatalogueService::deleteCustomer(qint64 id)
{
    AuthService::instance().requireAdmin();
    DatabaseHelper::instance().deleteCustomer(id);
}
