/*
 * Builds a two-field form in a frame and turns its submitted values into one inserted category.
 * Submitting leads to save(), which does the check and the insert inside saveAndClose, so an
 * exception from either one keeps the screen open. Cancelling closes the screen with an empty
 * result and writes nothing.
 */
#include "screens/categories/category_add_screen.h"

#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "database/database_helper.h"
#include "models/record_rules.h"
#include "platform/clock.h"
#include "screens/common/catalogue_support.h"

using namespace CatalogueSupport;

CategoryAddScreen::CategoryAddScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , form_(nullptr)
{
    form_ = new DosForm({ textField(QStringLiteral("NOM"), QString(), true), textField(QStringLiteral("DESCRIPTION")) },
        QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { save(values); });
    form_->setOnCancel([this] { closeScreen(this); });
    form_->setAskBeforeDiscard(true);

    frame_ = frameForm(this, QStringLiteral("NOUVELLE CATÉGORIE"), QStringLiteral("F10: Valider | ECHAP: Annuler"),
        QStringLiteral("SAISIE"), form_);
}

void CategoryAddScreen::save(const QMap<QString, QString>& values)
{
    saveAndClose(
        this,
        [&] {
            Category category;
            // Put in capitals before the check, so that checkText sees the very text that is
            // stored. When the check throws, the insert below is not reached.
            category.name = values.value(QStringLiteral("NOM")).toUpper();
            category.description = values.value(QStringLiteral("DESCRIPTION"));
            category.createdAt = Clock::currentDateTime();
            RecordRules::checkText(category.name, QStringLiteral("le nom"));
            DatabaseHelper::instance().insertCategory(category);
        },
        QStringLiteral("Impossible d'enregistrer (nom peut-être déjà utilisé)."));
}
