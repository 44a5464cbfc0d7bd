/*
 * Keeps the supplier records in all_ and shows them through the base class as rows of text. The
 * base's current index leads back from a row to its record; opening a form or confirming a
 * deletion ends in load, which replaces the records and the rows together.
 */
#include "screens/suppliers/suppliers_screen.h"

#include <QPointer>

#include "components/dos_dialog.h"
#include "database/database_helper.h"
#include "screens/common/catalogue_support.h"
#include "screens/suppliers/supplier_form_screen.h"
#include "services/catalogue_service.h"

SuppliersScreen::SuppliersScreen(QWidget* parent)
    : CatalogueListScreen(
        {
            .title = QStringLiteral("FOURNISSEURS"),
            .countSuffix = QStringLiteral(" fournisseur(s)"),
            .actionLine = QStringLiteral("ENTREE: Modifier | F2: Nouveau | F3: Supprimer | ECHAP: Retour"),
            .boxTitle = QStringLiteral("LISTE"),
            .searchHint = QStringLiteral("Nom, contact, tél, email…"),
            .columns = { QStringLiteral("ID"), QStringLiteral("NOM"), QStringLiteral("CONTACT"),
                QStringLiteral("TÉLÉPHONE"), QStringLiteral("EMAIL") },
        },
        parent)
{
    load();
}

// Points into all_, so the pointer is good until the next load. With three suppliers, indexes 0 to
// 2 give a record, -1 or 3 give null.
const Supplier* SuppliersScreen::selectedSupplier() const
{
    const int source = currentIndex();
    return source >= 0 && source < all_.size() ? &all_[source] : nullptr;
}

void SuppliersScreen::load()
{
    try {
        all_ = DatabaseHelper::instance().getSuppliers();
    } catch (const std::exception&) {
        return; // the previous list stays on screen
    }
    QList<QStringList> rows;
    QList<QStringList> searchFields;
    // Rows and search fields follow the order of all_, which selectedSupplier relies on. The
    // address can be searched though it has no column.
    for (const Supplier& s : all_) {
        const QString id = QString::number(s.id.value_or(0));
        const QString contact = s.contact.value_or(QString());
        const QString phone = s.phone.value_or(QString());
        const QString email = s.email.value_or(QString());
        rows.append({ id, s.name, contact, phone, email });
        searchFields.append({ id, s.name, contact, phone, email, s.address.value_or(QString()) });
    }
    showRecords(std::move(rows), searchFields);
}

void SuppliersScreen::openForm(std::optional<Supplier> supplier)
{
    openOver(new SupplierFormScreen(std::move(supplier)), [this](const QVariant&) { load(); });
}

void SuppliersScreen::activateRecord()
{
    // The form gets a copy, not the pointer into all_.
    if (const Supplier* s = selectedSupplier())
        openForm(*s);
}

void SuppliersScreen::deleteRecord()
{
    const Supplier* selected = selectedSupplier();
    if (!selected)
        return;
    // A copy, since a load while the question is open would leave the pointer dangling.
    const Supplier supplier = *selected;
    const qint64 id = supplier.id.value_or(0);
    if (CatalogueSupport::confirmAndDelete(
            this, QStringLiteral("Supprimer le fournisseur \"") + supplier.name + QStringLiteral("\" ?"),
            [id] { CatalogueService::instance().deleteSupplier(id); },
            QStringLiteral("Impossible de supprimer (fournisseur peut-être utilisé).")))
        load();
}
