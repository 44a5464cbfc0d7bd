/*
 * Collects a password typed twice for one account and hands both entries to the authentication
 * service. The account comes in through the constructor and is used for the subtitle, the reset
 * and the closing message. Cancelling and a successful reset both end in the same pop of the
 * navigator, whereas a failed reset shows its error and leaves the form in place for another try.
 */
#include "screens/agents/agent_password_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "screens/common/screen_support.h"
#include "services/auth_service.h"
#include "theme/dos_theme.h"

// The account is copied into the screen, so a later reload of the caller's list cannot change
// whose password is being set.
AgentPasswordScreen::AgentPasswordScreen(const AppUser& agent, QWidget* parent)
    : QWidget(parent)
    , agent_(agent)
{
    form_ = new DosForm(ScreenSupport::passwordFields({ newLabel, confirmLabel }), QStringLiteral("VALIDER [F10]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { close(); });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new DosLabel(QStringLiteral("L'agent devra le changer à sa prochaine connexion."), DosTheme::dim()));
    column->addSpacing(16);
    column->addWidget(form_);
    column->addStretch(1);

    DosScreen::Params params;
    params.title = QStringLiteral("NOUVEAU MOT DE PASSE");
    params.subtitle = agent_.fullName + QStringLiteral(" (") + agent_.username + QLatin1Char(')');
    params.statusLines = { QStringLiteral("F10: Valider | ECHAP: Annuler") };
    params.body = new DosBox(QStringLiteral("MOT DE PASSE DE L'AGENT"), content, true);
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

void AgentPasswordScreen::submit(const QMap<QString, QString>& values)
{
    QPointer<AgentPasswordScreen> self(this);
    try {
        // The two entries are not compared here: both go to the service, and whatever it throws
        // becomes the error text. An account without an id is passed as 0.
        AuthService::instance().resetPassword(
            agent_.id.value_or(0), values.value(newLabel), values.value(confirmLabel));
    } catch (...) {
        const QString text = ScreenSupport::errorText(std::current_exception());
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), text);
        // Without this return a failed reset would run on into the success message and close the
        // screen.
        return;
    }
    if (!self)
        return;
    DosDialog::success(this, QStringLiteral("Mot de passe"),
        QStringLiteral("Nouveau mot de passe enregistré pour ") + agent_.fullName + QLatin1Char('.'));
    // Tested a second time because the success dialog also ran an event loop.
    if (self)
        close();
}

void AgentPasswordScreen::close()
{
    if (auto* nav = Navigator::of(this))
        nav->pop();
}
