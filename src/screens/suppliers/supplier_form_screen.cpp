/*
 * Turns an optional supplier into a form, and the submitted form back into a record to insert or
 * update. supplier_ decides the mode throughout: the constructor takes the shown values from it,
 * and save takes the id and creation date that the form does not show.
 */
#include "screens/suppliers/supplier_form_screen.h"

#include <QPointer>

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "database/database_helper.h"
#include "models/record_rules.h"
#include "platform/clock.h"
#include "screens/common/catalogue_support.h"

using namespace CatalogueSupport;

SupplierFormScreen::SupplierFormScreen(std::optional<Supplier> supplier, QWidget* parent)
    : QWidget(parent)
    , supplier_(std::move(supplier))
    , frame_(nullptr)
    , form_(nullptr)
{
    const Supplier shown = supplier_.value_or(Supplier {});
    // Each label is a key that save reads back; a mismatch would read as empty and clear an
    // optional field.
    form_ = new DosForm({ textField(QStringLiteral("NOM"), shown.name, true),
                            textField(QStringLiteral("CONTACT"), shown.contact.value_or(QString())),
                            textField(QStringLiteral("TELEPHONE"), shown.phone.value_or(QString())),
                            textField(QStringLiteral("EMAIL"), shown.email.value_or(QString())),
                            textField(QStringLiteral("ADRESSE"), shown.address.value_or(QString())) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { save(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    form_->setAskBeforeDiscard(true);

    frame_ = frameForm(this, isEdit() ? QStringLiteral("MODIFIER FOURNISSEUR") : QStringLiteral("NOUVEAU FOURNISSEUR"),
        QStringLiteral("F10: Valider | ECHAP: Annuler"), QStringLiteral("FICHE FOURNISSEUR"), form_);
}

void SupplierFormScreen::save(const QMap<QString, QString>& values)
{
    saveAndClose(this, [&] {
        // Starts from an empty record, not a copy of supplier_: a member added to Supplier must be
        // set here too, or an update would pass its default value.
        Supplier s;
        if (isEdit()) {
            s.id = supplier_->id;
            s.createdAt = supplier_->createdAt;
        } else {
            s.createdAt = Clock::currentDateTime();
        }
        s.name = values.value(QStringLiteral("NOM")).trimmed();
        s.contact = nullIfEmpty(values.value(QStringLiteral("CONTACT")));
        s.phone = nullIfEmpty(values.value(QStringLiteral("TELEPHONE")));
        s.email = nullIfEmpty(values.value(QStringLiteral("EMAIL")));
        s.address = nullIfEmpty(values.value(QStringLiteral("ADRESSE")));
        // Comes after the trim, so a name of blanks is checked as an empty one, and before the
        // write.
        RecordRules::checkText(s.name, QStringLiteral("le nom"));
        if (isEdit())
            DatabaseHelper::instance().updateSupplier(s);
        else
            DatabaseHelper::instance().insertSupplier(s);
    });
}
