#pragma once

#include <QString>
#include <QtGlobal>

#include "models/product.h"

// The catalogue's writes. Products are created, edited and deleted here
// only: the product form, the products list and the CSV import all come
// through, so that one set of checks (RecordRules) guards every product
// written. Categories, suppliers and customers are deleted here too.
// A refusal throws UserError and writes nothing; database errors pass
// through.
class CatalogueService {
public:
    static CatalogueService& instance();

    // A new product (its id is ignored), checked by
    // RecordRules::checkNewProduct: a code or a name holding a control or
    // direction character ("Caractère non autorisé dans le code." / "... le
    // nom."), a price that is negative, not a number or infinite ("Prix
    // invalide.") or above RecordRules::maxPrice ("Prix trop grand."), a
    // negative or too large quantity or minimum are refused, and so is a
    // code already used ("Le code \"X\" existe déjà."). Its quantity is the
    // initial stock, put in the default warehouse so that the total and the
    // warehouse rows agree, and journalled as an adjustment noted `notes`
    // stamped with the agent, in the same transaction. Returns the new id.
    qint64 createProduct(const Product& product, const QString& notes = QStringLiteral("Stock initial"));
    // Rewrites every column of a product but its quantity and created_at,
    // in one statement, so that stock changed meanwhile is kept. Same checks
    // (RecordRules::checkProductDetails); "Produit introuvable" when it was
    // deleted.
    void updateProduct(const Product& product);

    // Only an administrator deletes ("Réservé aux administrateurs."); the
    // database layer then refuses a record that stock, the journal or other
    // records still use.
    void deleteProduct(qint64 id);
    void deleteCategory(qint64 id);
    void deleteSupplier(qint64 id);
    void deleteCustomer(qint64 id);

private:
    CatalogueService() = default;
};
