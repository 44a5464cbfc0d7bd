/*
 * Shows the sign-in form with an optional notice above it and moves the window on once the
 * credentials are accepted. The constructor stores the notice in a label, which notice() later
 * reads back, so the text has no second copy. On submission the service signs the user in, a
 * welcome dialog is shown, and this screen is then replaced by the next one. A refused sign-in
 * shows the error and keeps the form open.
 */
#include "screens/auth/login_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "screens/auth/change_password_screen.h"
#include "screens/common/screen_support.h"
#include "screens/main_menu_screen.h"
#include "services/auth_service.h"
#include "theme/dos_theme.h"

namespace {
const QString kUser = QStringLiteral("IDENTIFIANT");
const QString kPassword = QStringLiteral("MOT DE PASSE");
}

LoginScreen::LoginScreen(const QString& notice, QWidget* parent)
    : QWidget(parent)
{
    DosFormField user;
    user.label = kUser;
    user.required = true;
    DosFormField password;
    password.label = kPassword;
    password.required = true;
    password.obscure = true;
    form_ = new DosForm({ user, password }, QStringLiteral("SE CONNECTER [F10]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { quit(); });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new DosLabel(QStringLiteral("Système sécurisé — traçabilité des mouvements par agent."), DosTheme::dim()));
    column->addSpacing(16);
    // The label is created even for an empty notice, so notice() can read it without a null check.
    notice_ = new DosLabel(notice, DosTheme::text(DosTheme::accent, 16, QFont::Bold));
    notice_->setVisible(!notice.isEmpty());
    column->addWidget(notice_);
    // A hidden label takes no height in the layout but a spacer does. Without a notice the form
    // therefore sits 16 pixels below the first line; with one, there are 16 pixels on either side
    // of the notice.
    if (!notice.isEmpty())
        column->addSpacing(16);
    column->addWidget(form_);
    column->addStretch(1);

    DosScreen::Params params;
    params.title = QStringLiteral("CONNEXION TAVLO");
    params.subtitle = QStringLiteral("Authentification requise");
    params.statusLines = { QStringLiteral("Saisissez vos identifiants | F10: Connexion | ECHAP: Quitter TAVLO") };
    params.body = new DosBox(QStringLiteral("IDENTIFICATION"), content, true);
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

// Sign-in comes first because the choice of the next screen depends on passwordChangeDue() for the
// new session. That choice casts one branch to QWidget*, since pointers to two unrelated screen
// classes have no common type in a conditional expression.
void LoginScreen::submit(const QMap<QString, QString>& values)
{
    QPointer<LoginScreen> self(this);
    try {
        const AppUser user = AuthService::instance().login(values.value(kUser), values.value(kPassword));
        // The pointer is tested after the service call and again after the welcome dialog, as
        // either may outlast the screen.
        if (!self)
            return;
        DosDialog::info(this, QStringLiteral("Connexion"),
            QStringLiteral("Bienvenue ") + user.fullName + QStringLiteral(" (") + user.roleLabel() + QLatin1Char(')'));
        if (!self)
            return;
        // A password an administrator set is changed before anything else.
        if (auto* nav = Navigator::of(this))
            nav->replace(AuthService::instance().passwordChangeDue()
                    ? static_cast<QWidget*>(new ChangePasswordScreen(true))
                    : new MainMenuScreen);
    } catch (...) {
        // The text is built before the pointer is tested because it needs nothing from the screen;
        // only the dialog needs a living parent.
        const QString text = ScreenSupport::errorText(std::current_exception());
        if (self)
            DosDialog::error(this, QStringLiteral("Connexion"), text);
    }
}

QString LoginScreen::notice() const
{
    return notice_->text();
}

void LoginScreen::quit()
{
    ScreenSupport::confirmQuit(
        this, QStringLiteral("Quitter TAVLO"), QStringLiteral("Voulez-vous vraiment quitter le logiciel ?"));
}
