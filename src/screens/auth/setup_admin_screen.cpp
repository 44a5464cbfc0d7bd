/*
 * Creates the first administrator account from a four-field form and then opens the main menu.
 * Submission first compares the two passwords locally, then calls the service, greets the new user
 * by name and replaces this screen. Errors from the service are shown in a dialog and leave the
 * form open. Unlike a screen opened over another, cancelling has nothing to go back to, so it asks
 * whether to quit the program.
 */
#include "screens/auth/setup_admin_screen.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "screens/common/screen_support.h"
#include "screens/main_menu_screen.h"
#include "services/auth_service.h"
#include "theme/dos_theme.h"

namespace {
const QString kUser = QStringLiteral("IDENTIFIANT");
const QString kFullName = QStringLiteral("NOM COMPLET");
const QString kPassword = QStringLiteral("MOT DE PASSE");
const QString kConfirm = QStringLiteral("CONFIRMER");
const QString kError = QStringLiteral("Erreur");
}

SetupAdminScreen::SetupAdminScreen(QWidget* parent)
    : QWidget(parent)
{
    DosFormField user;
    user.label = kUser;
    user.required = true;
    // Of the four fields, this is the only one given a length limit here.
    user.maxLength = 30;
    DosFormField fullName;
    fullName.label = kFullName;
    fullName.required = true;
    DosFormField password;
    password.label = kPassword;
    password.required = true;
    password.obscure = true;
    // Copying the password field carries over its required and obscured settings, so the two
    // entries behave alike and differ only in their label. The label must differ, because it is
    // the key under which the value comes back.
    DosFormField confirm = password;
    confirm.label = kConfirm;
    form_ = new DosForm({ user, fullName, password, confirm }, QStringLiteral("CRÉER L'ADMINISTRATEUR [F10]"));
    form_->setOnSubmit([this](QMap<QString, QString> values) { submit(values); });
    form_->setOnCancel([this] { quit(); });

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new DosLabel(QStringLiteral("Aucun utilisateur détecté. Créez l'administrateur principal."), DosTheme::text()));
    column->addSpacing(16);
    column->addWidget(form_);
    column->addStretch(1);

    // The box scrolls when the window is too low for the whole form.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area stretch the form to the available width and height. Otherwise the
    // content would keep its own size however large the window is.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area itself out of the focus chain, so Tab does not stop on it between the
    // fields.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The scroll area takes ownership of the content here, and the box below then receives the
    // scroll area rather than the form's own container.
    scroll->setWidget(content);

    DosScreen::Params params;
    params.title = QStringLiteral("PREMIER LANCEMENT");
    params.subtitle = QStringLiteral("Création du compte administrateur TAVLO");
    params.statusLines = {
        QStringLiteral("Ce compte aura tous les droits (agents, paramètres, stock)."),
        QStringLiteral("F10: Créer | ECHAP: Quitter"),
    };
    params.body = new DosBox(QStringLiteral("NOUVEL ADMINISTRATEUR"), scroll, true);
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

void SetupAdminScreen::submit(const QMap<QString, QString>& values)
{
    // A mismatch is reported before any rule of the account itself.
    if (values.value(kPassword) != values.value(kConfirm)) {
        DosDialog::error(this, kError, QStringLiteral("Les mots de passe ne correspondent pas."));
        return;
    }
    QPointer<SetupAdminScreen> self(this);
    try {
        auto& auth = AuthService::instance();
        // Three strings in another order than the fields on screen: full name, password, user
        // name. A swap would still compile.
        auth.createAdmin(values.value(kFullName), values.value(kPassword), values.value(kUser));
        if (!self)
            return;
        // The greeting takes the full name, or the user name if that is empty. The placeholder
        // remains only when the service reports no current user after the creation.
        QString name = QStringLiteral("INCONNU");
        if (const auto user = auth.currentUser())
            name = user->fullName.isEmpty() ? user->username : user->fullName;
        DosDialog::success(this, QStringLiteral("Administrateur créé"),
            QStringLiteral("Compte administrateur créé avec succès.\nBienvenue, ") + name + QLatin1Char('.'));
        // The success dialog ran an event loop, so the screen may be gone before the main menu can
        // take its place.
        if (!self)
            return;
        if (auto* nav = Navigator::of(this))
            nav->replace(new MainMenuScreen);
    } catch (...) {
        const QString text = ScreenSupport::errorText(std::current_exception());
        if (self)
            DosDialog::error(this, kError, text);
    }
}

void SetupAdminScreen::quit()
{
    ScreenSupport::confirmQuit(
        this, QStringLiteral("Quitter TAVLO"), QStringLiteral("Voulez-vous vraiment quitter le logiciel ?"));
}
