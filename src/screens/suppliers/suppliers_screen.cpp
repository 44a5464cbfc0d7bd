#include "screens/suppliers/suppliers_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "screens/products/catalogue_support.h"
#include "screens/suppliers/supplier_form_screen.h"

using namespace CatalogueSupport;

SuppliersScreen::SuppliersScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , table_(new DosSearchableTable({ QStringLiteral("ID"), QStringLiteral("NOM"), QStringLiteral("CONTACT"),
        QStringLiteral("TÉLÉPHONE"), QStringLiteral("EMAIL") }))
{
    table_->setSearchHint(QStringLiteral("Nom, contact, tél, email…"));
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setOnChanged([this](const QString&) { updateSubtitle(); });
    table_->setOnActivate([this](int) {
        if (const Supplier* s = selectedSupplier())
            openForm(*s);
    });
    table_->setOnEscape([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = QStringLiteral("FOURNISSEURS");
    params.statusLines = {
        QStringLiteral("RECH> : taper | ↓ : tableau | ↑ ligne 1 : recherche"),
        QStringLiteral("ENTREE: Modifier | F2: Nouveau | F3: Supprimer | ECHAP: Retour"),
    };
    params.body = new DosBox(QStringLiteral("LISTE"), table_, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    updateSubtitle();
    load();
}

const Supplier* SuppliersScreen::selectedSupplier() const
{
    const int source = table_->currentSource();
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
    for (const Supplier& s : all_) {
        const QString id = QString::number(s.id.value_or(0));
        rows.append({ id, s.name, s.contact.value_or(QString()), s.phone.value_or(QString()),
            s.email.value_or(QString()) });
        searchFields.append({ id, s.name, s.contact.value_or(QString()), s.phone.value_or(QString()),
            s.email.value_or(QString()), s.address.value_or(QString()) });
    }
    table_->setRecords(std::move(rows), searchFields);
    updateSubtitle();
}

void SuppliersScreen::updateSubtitle()
{
    frame_->setSubtitle(QStringLiteral("%1/%2 fournisseur(s)").arg(table_->table()->rowCount()).arg(all_.size()));
}

bool SuppliersScreen::onKey(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F2:
        openForm(std::nullopt);
        return true;
    case Qt::Key_F3:
        deleteSupplier();
        return true;
    case Qt::Key_Escape:
        closeScreen(this);
        return true;
    default:
        return false;
    }
}

void SuppliersScreen::openForm(std::optional<Supplier> supplier)
{
    QPointer<SuppliersScreen> self(this);
    if (Navigator* navigator = Navigator::of(this))
        navigator->push(new SupplierFormScreen(std::move(supplier)), [self](const QVariant&) {
            if (self)
                self->load();
        });
}

void SuppliersScreen::deleteSupplier()
{
    const Supplier* selected = selectedSupplier();
    if (!selected)
        return;
    const Supplier supplier = *selected;
    QPointer<SuppliersScreen> self(this);
    const bool yes = DosDialog::confirm(this, QStringLiteral("Supprimer"),
        QStringLiteral("Supprimer le fournisseur \"") + supplier.name + QStringLiteral("\" ?"));
    if (!self || !yes)
        return;
    try {
        DatabaseHelper::instance().deleteSupplier(supplier.id.value_or(0));
    } catch (const std::exception&) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"),
                QStringLiteral("Impossible de supprimer (fournisseur peut-être utilisé)."));
        return;
    }
    load();
}
