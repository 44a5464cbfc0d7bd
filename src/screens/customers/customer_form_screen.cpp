/*
 * Builds the customer form and stores what it returns, either as a new customer or over an
 * existing one. Whether customer_ holds a value decides the mode for the titles, the code line and
 * the path taken in save(). The form calls save() on submit, and a successful save closes the
 * screen with a true result. An exception during the save is shown as an error and leaves the
 * screen open with the typed values.
 */
#include "screens/customers/customer_form_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "database/database_helper.h"
#include "models/record_rules.h"
#include "platform/clock.h"
#include "screens/common/catalogue_support.h"
#include "platform/sound_service.h"
#include "services/catalogue_service.h"

using namespace CatalogueSupport;

CustomerFormScreen::CustomerFormScreen(std::optional<Customer> customer, QWidget* parent)
    : QWidget(parent)
    , customer_(std::move(customer))
    , frame_(nullptr)
    , form_(nullptr)
    , codeLine_(nullptr)
{
    if (isEdit()) {
        code_ = customer_->code;
    } else {
        try {
            // If this throws, code_ stays empty and the form opens all the same.
            code_ = DatabaseHelper::instance().nextCustomerCode();
        } catch (const std::exception&) {
            // Only a proposal: the code is computed again when saving.
        }
    }

    // A new customer starts from a default record, so one set of field definitions serves both
    // modes.
    const Customer shown = customer_.value_or(Customer {});
    form_ = new DosForm({ textField(QStringLiteral("NOM"), shown.name, true),
                            textField(QStringLiteral("CONTACT"), shown.contact.value_or(QString())),
                            textField(QStringLiteral("TELEPHONE"), shown.phone.value_or(QString())),
                            textField(QStringLiteral("EMAIL"), shown.email.value_or(QString())),
                            textField(QStringLiteral("VILLE"), shown.city.value_or(QString())),
                            textField(QStringLiteral("ADRESSE"), shown.address.value_or(QString())) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    // The labels given to the fields above are the keys of this map, and save() looks the values
    // up by them; a label changed in one place must be changed in the other.
    form_->setOnSubmit([this](QMap<QString, QString> values) { save(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    form_->setAskBeforeDiscard(true);

    QString codeText = QStringLiteral("CODE CLIENT: ") + code_;
    if (!isEdit())
        codeText += QStringLiteral(" (généré automatiquement)");
    codeLine_ = new DosLabel(codeText, DosTheme::text(DosTheme::foreground, 16, QFont::Bold));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(codeLine_);
    layout->addWidget(form_);

    frame_ = frameForm(this, isEdit() ? QStringLiteral("MODIFIER CLIENT") : QStringLiteral("NOUVEAU CLIENT"),
        QStringLiteral("F10: Enregistrer | ECHAP: Annuler"), QStringLiteral("FICHE CLIENT"), content,
        isEdit() ? QStringLiteral("Code client: ") + code_ : QStringLiteral("Code automatique attribué: ") + code_);
}

void CustomerFormScreen::save(const QMap<QString, QString>& values)
{
    // The screen can be destroyed while a dialog is open, so this pointer is tested before the
    // screen is used again.
    QPointer<CustomerFormScreen> self(this);
    try {
        auto& db = DatabaseHelper::instance();
        Customer c;
        // Trimming comes before the check, so a name made only of blanks is checked as an empty
        // one.
        c.name = values.value(QStringLiteral("NOM")).trimmed();
        c.contact = nullIfEmpty(values.value(QStringLiteral("CONTACT")));
        c.phone = nullIfEmpty(values.value(QStringLiteral("TELEPHONE")));
        c.email = nullIfEmpty(values.value(QStringLiteral("EMAIL")));
        c.city = nullIfEmpty(values.value(QStringLiteral("VILLE")));
        c.address = nullIfEmpty(values.value(QStringLiteral("ADRESSE")));
        // The check stands ahead of both write paths, so a name refused by an exception reaches
        // neither of them.
        RecordRules::checkText(c.name, QStringLiteral("le nom"));
        if (isEdit()) {
            // The form has no field for these four values. They are copied from the record being
            // edited, otherwise the update would carry their defaults instead.
            c.id = customer_->id;
            c.code = customer_->code;
            c.creditLimit = customer_->creditLimit;
            c.createdAt = customer_->createdAt;
            db.updateCustomer(c);
            SoundService::instance().playSuccess();
            if (self)
                closeScreen(this, true);
            return;
        }
        // The code shown is a proposal: the service takes the next free one
        // in the insert's transaction (another seat may have taken this one).
        c.creditLimit = 0.0;
        c.createdAt = Clock::currentDateTime();
        // The returned record replaces the local one, so the message below names the code really
        // stored, which may differ from the one on the form.
        c = CatalogueService::instance().createCustomer(c);
        DosDialog::success(this, QStringLiteral("Client créé"),
            QStringLiteral("Client enregistré sous le code ") + c.code + QStringLiteral("."));
        if (self)
            closeScreen(this, true);
    } catch (const std::exception& e) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(e));
    }
}
