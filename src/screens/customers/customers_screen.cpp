#include "screens/customers/customers_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "screens/customers/customer_form_screen.h"
#include "screens/products/catalogue_support.h"

using namespace CatalogueSupport;

CustomersScreen::CustomersScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , table_(new DosSearchableTable({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("CONTACT"),
        QStringLiteral("TÉL"), QStringLiteral("VILLE") }))
{
    table_->setSearchHint(QStringLiteral("Code, nom, contact, tél, ville…"));
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setOnChanged([this](const QString&) { updateSubtitle(); });
    table_->setOnActivate([this](int) {
        if (const Customer* c = selectedCustomer())
            openForm(*c);
    });
    table_->setOnEscape([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = QStringLiteral("CLIENTS");
    params.statusLines = {
        QStringLiteral("RECH> : taper | ↓ : tableau | ↑ ligne 1 : recherche"),
        QStringLiteral("ENTREE: Modifier | F2: Nouveau | F3: Supprimer | ECHAP: Retour"),
    };
    params.body = new DosBox(QStringLiteral("LISTE CLIENTS"), table_, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    updateSubtitle();
    load();
}

const Customer* CustomersScreen::selectedCustomer() const
{
    const int source = table_->currentSource();
    return source >= 0 && source < all_.size() ? &all_[source] : nullptr;
}

void CustomersScreen::load()
{
    try {
        all_ = DatabaseHelper::instance().getCustomers();
    } catch (const std::exception&) {
        return; // the previous list stays on screen
    }
    QList<QStringList> rows;
    QList<QStringList> searchFields;
    for (const Customer& c : all_) {
        rows.append({ c.code, c.name, c.contact.value_or(QString()), c.phone.value_or(QString()),
            c.city.value_or(QString()) });
        searchFields.append({ c.code, c.name, c.contact.value_or(QString()), c.phone.value_or(QString()),
            c.email.value_or(QString()), c.city.value_or(QString()), c.address.value_or(QString()) });
    }
    table_->setRecords(std::move(rows), searchFields);
    updateSubtitle();
}

void CustomersScreen::updateSubtitle()
{
    frame_->setSubtitle(QStringLiteral("%1/%2 client(s) — recherche instantanée")
                            .arg(table_->table()->rowCount())
                            .arg(all_.size()));
}

bool CustomersScreen::onKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        openForm(std::nullopt);
        return true;
    case Qt::Key_F3:
        deleteCustomer();
        return true;
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    default:
        return false;
    }
}

void CustomersScreen::openForm(std::optional<Customer> customer)
{
    QPointer<CustomersScreen> self(this);
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new CustomerFormScreen(std::move(customer)), [self](const QVariant&) {
            if (self)
                self->load();
        });
}

void CustomersScreen::deleteCustomer()
{
    const Customer* selected = selectedCustomer();
    if (!selected)
        return;
    const Customer customer = *selected;
    QPointer<CustomersScreen> self(this);
    const bool yes = DosDialog::confirm(this, QStringLiteral("Supprimer"),
        QStringLiteral("Supprimer le client ") + customer.name + QStringLiteral(" (") + customer.code
            + QStringLiteral(") ?"));
    if (!self || !yes)
        return;
    try {
        DatabaseHelper::instance().deleteCustomer(customer.id.value_or(0));
    } catch (const std::exception& e) {
        // A refused deletion is said, as for every other failed action.
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(e));
        return;
    }
    load();
}
