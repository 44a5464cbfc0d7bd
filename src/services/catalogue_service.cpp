#include "services/catalogue_service.h"

#include "database/database_helper.h"
#include "services/auth_service.h"

CatalogueService& CatalogueService::instance()
{
    static CatalogueService service;
    return service;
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
