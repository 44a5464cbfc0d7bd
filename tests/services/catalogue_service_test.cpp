#include <QScopeGuard>
#include <functional>
#include <gtest/gtest.h>

#include "support/db_fixture.h"
#include "support/service_fixture.h"
#include "support/test_support.h"
#include "database/database_helper.h"
#include "platform/errors.h"
#include "services/auth_service.h"
#include "services/catalogue_service.h"

namespace {

class CatalogueServiceTest : public ::testing::Test {
protected:
    TempDataDir dir;
    DbFixture fx;
    CatalogueService& catalogue = CatalogueService::instance();
    qint64 unusedCategory = fx.db.insertCategory(Category { .name = "VIDE" });
    qint64 unusedSupplier = fx.db.insertSupplier(Supplier { .name = "SANS RIEN" });
    qint64 unusedCustomer = fx.db.insertCustomer(Customer { .code = "CLI-0001", .name = "NOUVEAU" });
    qint64 unusedProduct = fx.addProduct("P050", "JAMAIS STOCKE");

    QList<std::pair<const char*, std::function<void()>>> deletions()
    {
        return {
            { "product", [this] { catalogue.deleteProduct(unusedProduct); } },
            { "category", [this] { catalogue.deleteCategory(unusedCategory); } },
            { "supplier", [this] { catalogue.deleteSupplier(unusedSupplier); } },
            { "customer", [this] { catalogue.deleteCustomer(unusedCustomer); } },
        };
    }
};

TEST_F(CatalogueServiceTest, OnlyAnAdministratorDeletes)
{
    const auto signOut = qScopeGuard([] { AuthService::instance().logout(); });
    signInAs("agent"); // sets the agent's password before the snapshot
    const QString before = databaseSnapshot();
    for (const char* who : { "agent", "" }) {
        if (*who)
            signInAs(who);
        else
            AuthService::instance().logout();
        for (const auto& [what, remove] : deletions()) {
            try {
                remove();
                ADD_FAILURE() << what << " deleted by '" << who << "'";
            } catch (const UserError& e) {
                EXPECT_EQ(e.message(), "Réservé aux administrateurs.") << what;
            }
        }
    }
    EXPECT_EQ(databaseSnapshot(), before);

    signInAs("admin");
    for (const auto& [what, remove] : deletions())
        EXPECT_NO_THROW(remove()) << what;
    EXPECT_FALSE(fx.db.getProductById(unusedProduct));
    EXPECT_EQ(fx.db.getCategories().size(), 1);
    EXPECT_EQ(fx.db.getSuppliers().size(), 1);
    EXPECT_TRUE(fx.db.getCustomers().isEmpty());
}

TEST_F(CatalogueServiceTest, AnAdministratorIsStillRefusedWhatOtherRecordsUse)
{
    const auto signOut = qScopeGuard([] { AuthService::instance().logout(); });
    signInAs("admin");
    const QString before = databaseSnapshot();
    EXPECT_THROW(catalogue.deleteProduct(fx.productIds["P001"]), UserError);
    EXPECT_THROW(catalogue.deleteCategory(fx.categoryId), UserError);
    EXPECT_THROW(catalogue.deleteSupplier(fx.supplierId), UserError);
    EXPECT_EQ(databaseSnapshot(), before);
}

} // namespace
