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

} // namespace

CatalogueService& CatalogueService::instance()
{
    static CatalogueService service;
    return service;
}

qint64 CatalogueService::createProduct(const Product& product, const QString& notes)
{
    RecordRules::checkNewProduct(product);
    DatabaseHelper& db = DatabaseHelper::instance();
    return db.transaction([&] {
        if (db.getProductByCode(product.code))
            refuse(RecordRules::codeTakenMessage(product.code));
        Product stored = product;
        stored.id = std::nullopt;
        const qint64 id = db.insertProduct(stored);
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

void CatalogueService::updateProduct(const Product& product)
{
    RecordRules::checkProductDetails(product);
    if (!product.id)
        refuse(QStringLiteral("Produit introuvable"));
    DatabaseHelper& db = DatabaseHelper::instance();
    db.transaction([&] {
        // One statement that leaves the stock alone: a stock operation made
        // since the form was opened is kept.
        if (db.updateProductDetails(product) == 0)
            refuse(QStringLiteral("Produit introuvable"));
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
