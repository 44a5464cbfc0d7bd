/*
 * Takes the current password and a new one typed twice, and passes them to the authentication
 * service for the signed-in user. The `forced_` flag, fixed at construction, selects the
 * explanatory line, the wording of the status line and where the screen leads. Unforced, success
 * and cancel both pop back to the screen below. Forced, success puts the main menu in this
 * screen's place, and cancelling leads to the login screen through a confirmed sign-out.
 */
#include "screens/auth/change_password_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "screens/auth/login_screen.h"
#include "screens/common/screen_support.h"
#include "screens/main_menu_screen.h"
#include "services/auth_service.h"
#include "theme/dos_theme.h"

namespace {
const QString kTitle = QStringLiteral("Changer le mot de passe");
}

ChangePasswordScreen::ChangePasswordScreen(bool forced, QWidget* parent)
    : QWidget(parent)
    , forced_(forced)
{
    form_ = new DosForm(
        ScreenSupport::passwordFields({ oldLabel, newLabel, confirmLabel }), QStringLiteral("VALIDER [F10]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { cancel(); });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Both the notice and its gap are added only in the forced case, since a spacer on its own
    // would still push the form down 16 pixels.
    if (forced_) {
        column->addWidget(new DosLabel(
            QStringLiteral("Votre mot de passe a été réinitialisé : choisissez-en un nouveau pour continuer."),
            DosTheme::dim()));
        column->addSpacing(16);
    }
    column->addWidget(form_);
    column->addStretch(1);

    DosScreen::Params params;
    params.title = QStringLiteral("CHANGER LE MOT DE PASSE");
    // Without a signed-in user the subtitle is simply left unset.
    if (const auto user = AuthService::instance().currentUser())
        params.subtitle = user->fullName;
    params.statusLines = { forced_ ? QStringLiteral("F10: Valider | ECHAP: Se déconnecter")
                                   : QStringLiteral("F10: Valider | ECHAP: Retour") };
    params.body = new DosBox(QStringLiteral("MOT DE PASSE"), content, true);
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

void ChangePasswordScreen::submit(const QMap<QString, QString>& values)
{
    QPointer<ChangePasswordScreen> self(this);
    try {
        // Only the service call is inside the try block, so the error dialog speaks for the change
        // itself and not for the navigation after it. The new password and its confirmation are
        // passed on without being compared here.
        AuthService::instance().changePassword(
            values.value(oldLabel), values.value(newLabel), values.value(confirmLabel));
    } catch (...) {
        const QString text = ScreenSupport::errorText(std::current_exception());
        if (self)
            DosDialog::error(this, kTitle, text);
        return;
    }
    if (!self)
        return;
    DosDialog::success(this, kTitle, QStringLiteral("Mot de passe modifié."));
    if (!self)
        return;
    if (auto* nav = Navigator::of(this)) {
        // In the forced case the login screen was replaced by this one, so there is no earlier
        // screen of the session to pop back to.
        if (forced_)
            nav->replace(new MainMenuScreen);
        else
            nav->pop();
    }
}

void ChangePasswordScreen::cancel()
{
    if (!forced_) {
        if (auto* nav = Navigator::of(this))
            nav->pop();
        return;
    }
    // The change cannot be skipped: the only other way is out.
    QPointer<ChangePasswordScreen> self(this);
    const bool yes = DosDialog::confirm(this, QStringLiteral("Déconnexion"),
        QStringLiteral("Le mot de passe doit être changé pour continuer.\nVoulez-vous vous déconnecter ?"));
    // Declining keeps the screen and the session. If the screen was deleted while the question was
    // open, nobody is signed out from here.
    if (!self || !yes)
        return;
    // The session ends before the login screen is built, and the whole stack is replaced so that
    // no screen of the old session stays beneath it.
    AuthService::instance().logout();
    if (auto* nav = Navigator::of(this))
        nav->replaceAll(new LoginScreen);
}
