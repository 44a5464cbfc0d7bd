#pragma once

#include <QMap>
#include <QString>
#include <optional>

#include "database/database_helper.h"
#include "models/app_user.h"
#include "models/product.h"
#include "models/warehouse.h"

// A small, named database for tests.
//
// Construct it while a TempDataDir is alive (the TempDataDir must outlive
// it): it closes any open connection, creates a fresh database in that
// folder and, unless seed is false, adds:
//   - warehouses: PRINCIPAL "ENTREPÔT PRINCIPAL" (default, from the schema)
//                 and ANNEXE "DEPOT ANNEXE" (active, not default);
//   - users:      "admin" ADMIN PRINCIPAL (role admin) and "agent"
//                 AGENT UN (role agent), both active; password hash "hash",
//                 salt "salt" (not a real hash: sign-in tests that need one
//                 set it themselves);
//   - products (all in the seeded category GENERAL and supplier FOURNISSEUR
//               DEMO, whole stock in PRINCIPAL):
//       P001 CAHIER  quantity 50, min 10, purchase 2.50, sale 4.00
//       P002 STYLO   quantity 5,  min 10, purchase 0.50, sale 1.20 (low)
//       P003 GOMME   quantity 0,  min 5,  purchase 0.20, sale 0.60 (out)
// The destructor closes the connection so the folder can go.
//
//   TempDataDir dir;
//   DbFixture fx;
//   qint64 id = fx.addProduct("P010", "RAGE", 7);
//   EXPECT_EQ(fx.db.getWarehouseStock(fx.mainWarehouseId, id), 7);
class DbFixture {
public:
    explicit DbFixture(bool seed = true);
    ~DbFixture();
    DbFixture(const DbFixture&) = delete;
    DbFixture& operator=(const DbFixture&) = delete;

    DatabaseHelper& db;
    qint64 mainWarehouseId = 0; // PRINCIPAL, the default warehouse
    qint64 secondWarehouseId = 0; // ANNEXE (0 when not seeded)
    qint64 adminId = 0; // 0 when not seeded
    qint64 agentId = 0;
    qint64 categoryId = 0; // GENERAL
    qint64 supplierId = 0; // FOURNISSEUR DEMO
    QMap<QString, qint64> productIds; // code -> id of every product added

    // Adds a product whose whole quantity sits in the default warehouse
    // (products.quantity and warehouse_stock agree). Returns its id.
    qint64 addProduct(const QString& code, const QString& name, qint64 quantity = 0, qint64 minStock = 0,
        double purchasePrice = 0.0, double salePrice = 0.0);
    // Same, from a full record (its quantity goes to the default warehouse).
    qint64 addProduct(const Product& product);
    // Adds a warehouse (taking the default flag when isDefault).
    qint64 addWarehouse(
        const QString& code, const QString& name = QString(), bool isDefault = false, bool active = true);
    // Adds an active user; fullName defaults to the user name in capitals.
    qint64 addUser(const QString& username, UserRole role = UserRole::agent, const QString& fullName = QString(),
        bool active = true);

    // The stored records (reloaded from the database).
    Product product(const QString& code) const;
    AppUser user(const QString& username) const;
};

// Removes the product row alone, whatever still names it (its stock, lots,
// journal and order lines stay): what a file written before deletions were
// checked may hold.
void removeProductRow(qint64 productId);
