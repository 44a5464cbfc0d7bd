/*
 * Builds a three-field form inside a framed screen and turns a submission into one new warehouse
 * record. Submitting passes the values to save, which fills the record, checks it and inserts it
 * within saveAndClose. Cancelling closes the screen without writing anything.
 */
#include "screens/warehouses/warehouse_add_screen.h"

#include <QPointer>

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "database/database_helper.h"
#include "models/record_rules.h"
#include "platform/clock.h"
#include "screens/common/catalogue_support.h"

using namespace CatalogueSupport;

WarehouseAddScreen::WarehouseAddScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , form_(nullptr)
{
    // These labels are also the keys save looks the values up by, so a label changed here must
    // change there too.
    form_ = new DosForm({ textField(QStringLiteral("CODE"), QString(), true),
                            textField(QStringLiteral("NOM"), QString(), true), textField(QStringLiteral("ADRESSE")) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { save(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    form_->setAskBeforeDiscard(true);

    frame_ = frameForm(this, QStringLiteral("NOUVEL ENTREPÔT"), QStringLiteral("F10: Enregistrer | ECHAP: Annuler"),
        QStringLiteral("SAISIE"), form_);
}

void WarehouseAddScreen::save(const QMap<QString, QString>& values)
{
    // A failure is said: a silent refusal would let the user believe the warehouse exists.
    saveAndClose(
        this,
        [&] {
            Warehouse warehouse;
            // "ab1" is stored as "AB1", so codes that differ only in case become the same code.
            warehouse.code = values.value(QStringLiteral("CODE")).toUpper();
            warehouse.name = values.value(QStringLiteral("NOM"));
            warehouse.address = values.value(QStringLiteral("ADRESSE"));
            warehouse.isDefault = false;
            warehouse.active = true;
            warehouse.createdAt = Clock::currentDateTime();
            // Both checks come before the insert, so a text they refuse never reaches the
            // database.
            RecordRules::checkText(warehouse.code, QStringLiteral("le code"));
            RecordRules::checkText(warehouse.name, QStringLiteral("le nom"));
            DatabaseHelper::instance().insertWarehouse(warehouse);
        },
        QStringLiteral("Impossible d'enregistrer (code peut-être déjà utilisé)."));
}
