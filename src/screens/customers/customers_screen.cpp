/*
 * Lists the customers, filters them by the typed search and opens the form or the deletion for the
 * selected one. load() fills all_ and hands the base class display rows and search texts in the
 * same order, so the index it returns points back into all_. The list is read again after the form
 * closes and after a confirmed deletion.
 */
#include "screens/customers/customers_screen.h"

#include <QPointer>

#include "components/dos_dialog.h"
#include "database/database_helper.h"
#include "screens/customers/customer_form_screen.h"
#include "screens/common/catalogue_support.h"
#include "services/catalogue_service.h"

CustomersScreen::CustomersScreen(QWidget* parent)
    : CatalogueListScreen(
        {
            .title = QStringLiteral("CLIENTS"),
            .countSuffix = QStringLiteral(" client(s) — recherche instantanée"),
            .actionLine = QStringLiteral("ENTREE: Modifier | F2: Nouveau | F3: Supprimer | ECHAP: Retour"),
            .boxTitle = QStringLiteral("LISTE CLIENTS"),
            .searchHint = QStringLiteral("Code, nom, contact, tél, ville…"),
            .columns = { QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("CONTACT"),
                QStringLiteral("TÉL"), QStringLiteral("VILLE") },
        },
        parent)
{
    load();
}

const Customer* CustomersScreen::selectedCustomer() const
{
    const int source = currentIndex();
    // The pointer leads into all_ and is valid only until the next load(); the range test covers
    // an empty list and no selection.
    return source >= 0 && source < all_.size() ? &all_[source] : nullptr;
}

void CustomersScreen::load()
{
    try {
        // A throw here happens before the assignment, so all_ still matches the rows on screen.
        all_ = DatabaseHelper::instance().getCustomers();
    } catch (const std::exception&) {
        return; // the previous list stays on screen
    }
    QList<QStringList> rows;
    QList<QStringList> searchFields;
    for (const Customer& c : all_) {
        const QString contact = c.contact.value_or(QString());
        const QString phone = c.phone.value_or(QString());
        const QString city = c.city.value_or(QString());
        rows.append({ c.code, c.name, contact, phone, city });
        // The e-mail and address are searchable though they have no column. One entry must be
        // added for each row, in the same order.
        searchFields.append(
            { c.code, c.name, contact, phone, c.email.value_or(QString()), city, c.address.value_or(QString()) });
    }
    showRecords(std::move(rows), searchFields);
}

void CustomersScreen::openForm(std::optional<Customer> customer)
{
    // The result is ignored, so the list is also read again when the form was cancelled.
    openOver(new CustomerFormScreen(std::move(customer)), [this](const QVariant&) { load(); });
}

void CustomersScreen::activateRecord()
{
    if (const Customer* c = selectedCustomer())
        openForm(*c);
}

void CustomersScreen::deleteRecord()
{
    const Customer* selected = selectedCustomer();
    if (!selected)
        return;
    // A copy is taken because a reload while the confirmation is open would replace all_ and leave
    // the pointer dangling.
    const Customer customer = *selected;
    const qint64 id = customer.id.value_or(0);
    if (CatalogueSupport::confirmAndDelete(this,
            QStringLiteral("Supprimer le client ") + customer.name + QStringLiteral(" (") + customer.code
                + QStringLiteral(") ?"),
            [id] { CatalogueService::instance().deleteCustomer(id); }))
        load();
}
