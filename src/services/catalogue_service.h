#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

#include "models/customer.h"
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
    // stamped with the agent, in the same transaction. Its barcode is
    // stored trimmed (empty: none) and checked by ProductBarcode::check; a
    // barcode another product has is refused ("Le code-barres X est déjà
    // utilisé."). Returns the new id.
    qint64 createProduct(const Product& product, const QString& notes = QStringLiteral("Stock initial"));
    // Rewrites every column of a product but its quantity and created_at,
    // in one statement, so that stock changed meanwhile is kept. Same checks
    // (RecordRules::checkProductDetails, the barcode's as above);
    // "Produit introuvable" when it was deleted.
    // With `asRead`, the product as the form read it: when the columns an
    // edit writes have changed in the store since (another seat's edit; a
    // stock change does not count), the edit is refused with
    // staleProductMessage and nothing is written.
    void updateProduct(const Product& product, const std::optional<Product>& asRead = std::nullopt);
    static inline const QString staleProductMessage
        = QStringLiteral("Ce produit a été modifié sur un autre poste : rechargez-le (F5).");

    // A new customer (its id is ignored). Without a code, it takes the next
    // free one (DatabaseHelper::nextCustomerCode), chosen in the insert's
    // transaction under a lock of the numbering, so that two seats adding
    // customers at once get two codes. A code already used is refused
    // ("Le code \"X\" existe déjà."). Returns the customer as stored.
    Customer createCustomer(const Customer& customer);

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
