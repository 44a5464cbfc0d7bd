/*
 * Builds a three-field form, nests it in a box and a frame, and turns its submission into one
 * account creation. The constructor wires the form's submit and cancel callbacks to the private
 * methods. Submitted values come back in a map keyed by field label, so the label constants are
 * both caption and lookup key. A successful creation ends by leaving the screen; an exception is
 * shown in a dialog and leaves it open.
 */
#include "screens/agents/agent_add_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "screens/common/screen_support.h"
#include "services/auth_service.h"

namespace {
const QString kUser = QStringLiteral("IDENTIFIANT");
const QString kFullName = QStringLiteral("NOM COMPLET");
const QString kPassword = QStringLiteral("MOT DE PASSE");
}

AgentAddScreen::AgentAddScreen(QWidget* parent)
    : QWidget(parent)
{
    DosFormField user;
    user.label = kUser;
    user.required = true;
    DosFormField fullName;
    fullName.label = kFullName;
    fullName.required = true;
    DosFormField password;
    password.label = kPassword;
    password.required = true;
    password.obscure = true;
    form_ = new DosForm({ user, fullName, password }, QStringLiteral("VALIDER [ENTRÉE]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { close(); });
    form_->setAskBeforeDiscard(true);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(form_);
    column->addStretch(1);

    DosScreen::Params params;
    params.title = QStringLiteral("NOUVEL AGENT");
    params.statusLines = { QStringLiteral("F10: Créer | ECHAP: Annuler") };
    params.body = new DosBox(QStringLiteral("COMPTE AGENT"), content, true);
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

void AgentAddScreen::submit(const QMap<QString, QString>& values)
{
    // A dialog runs its own event loop, during which this screen can be deleted. The guarded
    // pointer then turns null, so it is tested before `this` is used again.
    QPointer<AgentAddScreen> self(this);
    try {
        // The arguments are three strings in another order than the form's fields: full name,
        // password, user name. The compiler cannot catch a swap.
        AuthService::instance().createAgent(values.value(kFullName), values.value(kPassword), values.value(kUser));
        if (!self)
            return;
        DosDialog::success(this, QStringLiteral("Agent créé"),
            QStringLiteral("Agent ") + values.value(kFullName) + QStringLiteral(" ajouté."));
        if (self)
            close();
    } catch (...) {
        // The exception has to be taken inside the handler: outside it std::current_exception()
        // returns null.
        const QString text = ScreenSupport::errorText(std::current_exception());
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), text);
    }
}

void AgentAddScreen::close()
{
    if (auto* nav = Navigator::of(this))
        nav->pop();
}
