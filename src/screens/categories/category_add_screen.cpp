#include "screens/categories/category_add_screen.h"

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

CategoryAddScreen::CategoryAddScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , form_(nullptr)
{
    DosFormField name;
    name.label = QStringLiteral("NOM");
    name.required = true;
    DosFormField description;
    description.label = QStringLiteral("DESCRIPTION");
    form_ = new DosForm({ name, description }, QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { save(values); });
    form_->setOnCancel([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = QStringLiteral("NOUVELLE CATÉGORIE");
    params.statusLines = { QStringLiteral("F10: Valider | ECHAP: Annuler") };
    params.body = new DosBox(QStringLiteral("SAISIE"), form_);
    frame_ = new DosScreen(params);
    fillWith(this, frame_);
}

void CategoryAddScreen::save(const QMap<QString, QString>& values)
{
    QPointer<CategoryAddScreen> self(this);
    try {
        Category category;
        category.name = values.value(QStringLiteral("NOM")).toUpper();
        category.description = values.value(QStringLiteral("DESCRIPTION"));
        category.createdAt = Clock::currentDateTime();
        DatabaseHelper::instance().insertCategory(category);
        SoundService::instance().playSuccess();
        if (self)
            closeScreen(this, true);
    } catch (const std::exception&) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"),
                QStringLiteral("Impossible d'enregistrer (nom peut-être déjà utilisé)."));
    }
}
