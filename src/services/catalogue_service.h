#pragma once

#include <QtGlobal>

// Deletion of the catalogue's records: products, categories, suppliers and
// customers. Only an administrator deletes ("Réservé aux administrateurs.");
// the database layer then refuses a record that stock, the journal or other
// records still use. A refusal throws UserError and deletes nothing.
class CatalogueService {
public:
    static CatalogueService& instance();

    void deleteProduct(qint64 id);
    void deleteCategory(qint64 id);
    void deleteSupplier(qint64 id);
    void deleteCustomer(qint64 id);

private:
    CatalogueService() = default;
};
