#include "screens/warehouses/warehouse_add_screen.h"

#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "database/database_helper.h"
#include "platform/clock.h"
#include "screens/products/catalogue_support.h"
#include "services/sound_service.h"

using namespace CatalogueSupport;

WarehouseAddScreen::WarehouseAddScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , form_(nullptr)
{
    DosFormField code;
    code.label = QStringLiteral("CODE");
    code.required = true;
    DosFormField name;
    name.label = QStringLiteral("NOM");
    name.required = true;
    DosFormField address;
    address.label = QStringLiteral("ADRESSE");
    form_ = new DosForm({ code, name, address }, QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { save(values); });
    form_->setOnCancel([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = QStringLiteral("NOUVEL ENTREPÔT");
    params.statusLines = { QStringLiteral("F10: Enregistrer | ECHAP: Annuler") };
    params.body = new DosBox(QStringLiteral("SAISIE"), form_);
    frame_ = new DosScreen(params);
    fillWith(this, frame_);
}

void WarehouseAddScreen::save(const QMap<QString, QString>& values)
{
    QPointer<WarehouseAddScreen> self(this);
    try {
        Warehouse warehouse;
        warehouse.code = values.value(QStringLiteral("CODE")).toUpper();
        warehouse.name = values.value(QStringLiteral("NOM"));
        warehouse.address = values.value(QStringLiteral("ADRESSE"));
        warehouse.isDefault = false;
        warehouse.active = true;
        warehouse.createdAt = Clock::currentDateTime();
        DatabaseHelper::instance().insertWarehouse(warehouse);
        SoundService::instance().playSuccess();
        if (self)
            closeScreen(this, true);
    } catch (const std::exception&) {
        // Say so: a silent refusal would let the user believe the warehouse exists.
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"),
                QStringLiteral("Impossible d'enregistrer (code peut-être déjà utilisé)."));
    }
}
