/*
 * Shows a fixed panel of facts about the program and turns three keys into navigation. The
 * constructor wraps the panel in a DosScreen whose key callback is handleKey(), which opens the
 * backup or password screen on top of this one, or leaves it. Nothing is loaded or saved here.
 */
#include "screens/settings/settings_screen.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/navigator.h"
#include "screens/auth/change_password_screen.h"
#include "screens/backup/backup_screen.h"
#include "theme/dos_theme.h"

namespace {

// Every text is a literal, including the version, so a new release has to be entered here by hand.
QWidget* buildInformation()
{
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    const QList<QPair<QString, QString>> facts {
        { QStringLiteral("Application"), QStringLiteral("TAVLO") },
        { QStringLiteral("Version"), QStringLiteral("2.0.0") },
        { QStringLiteral("Mode affichage"), QStringLiteral("Plein écran") },
        { QStringLiteral("Navigation"), QStringLiteral("Clavier uniquement") },
    };
    for (int row = 0; row < facts.size(); ++row) {
        auto* label = new DosLabel(facts[row].first + QLatin1Char(':'), DosTheme::text());
        // The same width on each row keeps the values aligned; the stretch on column 1 below gives
        // them the remaining space.
        label->setFixedWidth(180);
        grid->addWidget(label, row, 0);
        grid->addWidget(new DosLabel(facts[row].second, DosTheme::text().bolded()), row, 1);
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addSpacing(12);
    column->addWidget(new DosLabel(QStringLiteral("Menus système : barre en haut du menu principal\n"
                                                  "Société │ Restauration │ Système │ À propos  (touche F10)"),
        DosTheme::dim()));
    // Takes up the spare height so that the rows stay packed at the top.
    column->addStretch(1);
    return panel;
}

} // namespace

SettingsScreen::SettingsScreen(QWidget* parent)
    : QWidget(parent)
{
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(new DosBox(QStringLiteral("INFORMATIONS"), buildInformation(), true), 1);

    DosScreen::Params params;
    params.title = QStringLiteral("PARAMÈTRES SYSTÈME");
    params.subtitle = QStringLiteral("Configuration de l'application");
    params.statusLines = {
        QStringLiteral("Société / Sauvegarde / À propos : barre menus du menu principal (F10)"),
        QStringLiteral("F3: Sauvegarde | F4: Mot de passe | ECHAP: Retour au menu"),
    };
    params.captureKeys = true;
    // Capturing this is sound because the frame holding the callback is a child of this screen and
    // goes with it.
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    params.body = body;
    frame_ = new DosScreen(params, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
}

// Returns true for a key it has dealt with, false to let others have it. F3, F4 and Escape count
// as handled even when the screen sits in no navigator and nothing happens.
bool SettingsScreen::handleKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    switch (event->key()) {
    case Qt::Key_F3:
        openBackup();
        return true;
    case Qt::Key_F4:
        if (auto* nav = Navigator::of(this))
            nav->push(new ChangePasswordScreen);
        return true;
    case Qt::Key_Escape:
        if (auto* nav = Navigator::of(this))
            nav->pop();
        return true;
    default:
        return false;
    }
}

void SettingsScreen::openBackup()
{
    if (auto* nav = Navigator::of(this))
        nav->push(new BackupScreen);
}
