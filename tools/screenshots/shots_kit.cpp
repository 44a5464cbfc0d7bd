// The gallery of the text-mode kit itself.
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app.h"
#include "components/about_dialog.h"
#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "components/dos_menu_bar.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_table.h"
#include "shots.h"

namespace {

// Fixed labels in the order in which the menu numbers them. The kit shots use no database, so all
// their content is written out here.
QStringList sampleModules()
{
    return {
        QStringLiteral("GESTION DES PRODUITS"),
        QStringLiteral("CATÉGORIES"),
        QStringLiteral("FOURNISSEURS"),
        QStringLiteral("CLIENTS"),
        QStringLiteral("ENTREPÔTS / EMPLACEMENTS"),
        QStringLiteral("ENTRÉE DE STOCK"),
        QStringLiteral("SORTIE DE STOCK"),
        QStringLiteral("DÉCONNEXION"),
        QStringLiteral("QUITTER TAVLO"),
    };
}

// A screen with a menu bar, a numbered menu and a side panel.
QWidget* menuScreen(DosMenuBar** barOut = nullptr)
{
    auto* screen = new QWidget;
    // The bar's actions do nothing: the shots only need the bar to open and move, not to lead
    // anywhere.
    auto* bar = new DosMenuBar(
        {
            { QStringLiteral("Société"), [] {}, QStringLiteral("S") },
            { QStringLiteral("Restauration"), [] {}, QStringLiteral("R") },
            { QStringLiteral("Système"), [] {}, QStringLiteral("Y") },
            { QStringLiteral("À propos"), [] {}, QStringLiteral("A") },
        },
        QStringLiteral("F10: barre | ←→ Entrée | Alt+lettre"));
    // Callers that want to drive the bar can ask for it; with the default null pointer nothing is
    // stored.
    if (barOut)
        *barOut = bar;

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Choosing an entry or leaving the menu has no effect here, for the same reason as in the bar.
    auto* menu = new DosMenu(
        sampleModules(), [](int) {}, [] {});
    // The stretch of 3 here and of 2 for the side panel share the width: of 1000 pixels, the menu
    // gets about 600 and the panel about 400.
    row->addWidget(new DosBox(QStringLiteral("GESTIONNAIRE DE STOCK"), menu, true), 3);
    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    const QList<QPair<QString, QString>> figures {
        { QStringLiteral("Produits"), QStringLiteral("128") },
        { QStringLiteral("Stock bas"), QStringLiteral("3") },
        { QStringLiteral("Ruptures"), QStringLiteral("0") },
    };
    for (const auto& [name, value] : figures) {
        auto* line = new QHBoxLayout;
        line->addWidget(new DosLabel(name + QLatin1Char(':'), DosTheme::text(DosTheme::foreground, 13)));
        // The value is chosen by its label: only "Stock bas" takes the accent colour, the other
        // two keep the foreground. Renaming that label in the list above means changing this
        // comparison too.
        auto* v = new DosLabel(value,
            DosTheme::text(
                name == QStringLiteral("Stock bas") ? DosTheme::accent : DosTheme::foreground, 13, QFont::Bold));
        v->setAlignment(Qt::AlignRight);
        line->addWidget(v);
        sideLayout->addLayout(line);
    }
    // A rule drawn as text: 36 horizontal box-drawing characters.
    sideLayout->addWidget(new DosLabel(QString(36, QChar(0x2500)), DosTheme::dim(12)));
    sideLayout->addWidget(new DosLabel(QStringLiteral("TAVLO Enterprise v2.0"), DosTheme::dim()));
    // Takes up the height left over, so the lines stay at the top of the panel.
    sideLayout->addStretch(1);
    row->addWidget(new DosBox(QStringLiteral("TABLEAU DE BORD"), side, true), 2);

    DosScreen::Params params;
    params.title = QStringLiteral("Menu principal TAVLO");
    params.subtitle = QStringLiteral("Connecté: ADMIN (ADMINISTRATEUR) — 01/03/2025 09:30:00");
    params.body = body;
    params.statusLines = {
        QStringLiteral("↑↓ : Modules | ENTREE : Ouvrir | ECHAP : Quitter | F10 : Barre BIOS"),
        QStringLiteral("Alt+S/R/Y/A : Société / Restauration / sYstème / À propos"),
    };
    params.menuBar = bar;
    params.captureKeys = true;
    // Returning true tells the frame that the key was used. F10 gives the focus to the bar only
    // while the bar is closed; once it is open, F10 goes to handleKey() like the other keys, and
    // its result decides.
    params.onKey = [bar](QKeyEvent* e) {
        if (!bar->isOpen() && e->key() == Qt::Key_F10) {
            bar->focusBar();
            return true;
        }
        return bar->handleKey(e);
    };
    // The frame is built last, since it takes the parameters as they stand at this point. The
    // plain outer widget only gives the shot one widget to place, with no margin around the frame.
    auto* frame = new DosScreen(params);
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    return screen;
}

// Builds n rows by formula, so that each run gives the same picture. The five names repeat, the
// quantity runs from 0 to 249 and the location from A-1 to A-12. For i = 7: P0008, the third name
// (7 % 5 = 2), 259 % 250 = 9, A-8. With n = 0 the list is empty.
QList<QStringList> sampleRows(int n)
{
    static const QStringList names { QStringLiteral("Vis inox 4x40"), QStringLiteral("Écrou M8"),
        QStringLiteral("Rondelle plate 10 mm"), QStringLiteral("Câble électrique 2,5 mm² rouge (rouleau de 100 m)"),
        QStringLiteral("Gants de protection") };
    QList<QStringList> rows;
    for (int i = 0; i < n; ++i) {
        // The cells follow the column order given in tableScreen(): code, name, stock, unit,
        // location. A column added there needs a cell here.
        rows << QStringList { QStringLiteral("P%1").arg(i + 1, 4, 10, QLatin1Char('0')), names[i % names.size()],
            QString::number((i * 37) % 250), QStringLiteral("pièce"), QStringLiteral("A-%1").arg(i % 12 + 1) };
    }
    return rows;
}

QWidget* tableScreen()
{
    auto* screen = new QWidget;
    auto* table = new DosSearchableTable({ QStringLiteral("CODE"), QStringLiteral("NOM"), QStringLiteral("STOCK"),
        QStringLiteral("UNITÉ"), QStringLiteral("EMPLACEMENT") });
    table->setSearchHint(QStringLiteral("Code, nom, emplacement…"));
    // The subtitle below is fixed text that repeats this count of 30, so the two have to change
    // together.
    table->setRecords(sampleRows(30));
    DosScreen::Params params;
    params.title = QStringLiteral("Gestion des produits");
    params.subtitle = QStringLiteral("30/30 produit(s)");
    params.body = new DosBox(QStringLiteral("LISTE DES PRODUITS"), table, true);
    params.statusLines = { QStringLiteral("RECH> : taper | ↓ : tableau | ↑ ligne 1 : recherche"),
        QStringLiteral("ENTREE: Modifier | F2: Nouveau | F3: Supprimer | F4: Étiquette | ECHAP: Retour") };
    params.captureKeys = true;
    // Returns false for each key, so none is used up here and the table gets to handle them.
    params.onKey = [](QKeyEvent*) { return false; };
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DosScreen(params));
    return screen;
}

QWidget* formScreen()
{
    auto* screen = new QWidget;
    // Four fields that differ in their options: the first two start without a value, while the
    // reference and the password field come with a text. The error shot depends on the quantity
    // being left empty.
    auto* form = new DosForm(
        {
            { QStringLiteral("CODE PRODUIT"), true, false, 0, DosFormField::Keyboard::Text, false,
                QStringLiteral("ex: P0001"), QString() },
            { QStringLiteral("QUANTITE"), true, false, 0, DosFormField::Keyboard::Number, true, QString(), QString() },
            { QStringLiteral("REFERENCE"), false, false, 20, DosFormField::Keyboard::Text, false, QString(),
                QStringLiteral("BL-2025-014") },
            { QStringLiteral("MOT DE PASSE"), false, true, 0, DosFormField::Keyboard::Text, false, QString(),
                QStringLiteral("secret") },
        },
        QStringLiteral("VALIDER [ENTRÉE]"));
    DosScreen::Params params;
    params.title = QStringLiteral("Entrée de stock");
    params.subtitle = QStringLiteral("Réception de marchandise");
    params.body = new DosBox(QStringLiteral("SAISIE"), form);
    params.statusLines = { QStringLiteral("ENTREE sur produit: Sélectionner | F10: Valider entrée | ECHAP: Retour") };
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    // No key handler is given, unlike in the other two sample screens, so keys are left to the
    // form.
    layout->addWidget(new DosScreen(params));
    return screen;
}

ShotRegistrar menuShot("kit_menu", [](ShotContext& ctx) {
    ctx.afterShown = [](ShotContext& c) { c.press(Qt::Key_Down); };
    return menuScreen();
});

ShotRegistrar barShot("kit_menu_bar_open", [](ShotContext& ctx) {
    // F10 has to come first: it opens the bar through the handler in menuScreen(), and only then
    // do the two Rights move along its entries.
    ctx.afterShown = [](ShotContext& c) {
        c.press(Qt::Key_F10);
        c.press(Qt::Key_Right);
        c.press(Qt::Key_Right);
    };
    return menuScreen();
});

ShotRegistrar tableShot("kit_searchable_table", [](ShotContext& ctx) {
    ctx.afterShown = [](ShotContext& c) {
        c.press(Qt::Key_Down);
        c.press(Qt::Key_Down);
        c.press(Qt::Key_Down);
        // Gives the table time to finish moving after the last press.
        c.settle(200);
    };
    return tableScreen();
});

ShotRegistrar searchShot("kit_search_typed", [](ShotContext& ctx) {
    // Typed in lower case, while the sample name is "Écrou M8". That name stands on six of the
    // thirty rows: i = 1, 6, 11, 16, 21 and 26.
    ctx.afterShown = [](ShotContext& c) { c.type(QStringLiteral("écrou")); };
    return tableScreen();
});

ShotRegistrar formShot("kit_form_error", [](ShotContext& ctx) {
    ctx.afterShown = [](ShotContext& c) {
        // Only the code is filled in, so the quantity is still empty when F10 asks the form to
        // validate.
        c.type(QStringLiteral("p0042"));
        c.press(Qt::Key_F10);
    };
    return formScreen();
});

// Sets the hook that opens the dialog over whatever screen the factory returns next. It replaces a
// hook set earlier in the same factory, so a shot that also needs key presses has to write its
// own.
void dialogShot(ShotContext& ctx, DosDialog::Kind kind, const QString& title, const QString& message)
{
    // The title and message are copied into the hook, because the references passed in are gone by
    // the time it runs.
    ctx.afterShown = [=](ShotContext& c) { DosDialog::open(c.app, kind, title, message); };
}

ShotRegistrar confirmShot("kit_dialog_confirm", [](ShotContext& ctx) {
    dialogShot(ctx, DosDialog::Kind::Confirm, QStringLiteral("Quitter"),
        QStringLiteral("Voulez-vous vraiment quitter TAVLO ?"));
    return menuScreen();
});

ShotRegistrar errorShot("kit_dialog_error", [](ShotContext& ctx) {
    dialogShot(ctx, DosDialog::Kind::Error, QStringLiteral("Erreur"),
        QStringLiteral("Exception: Stock insuffisant pour ce produit dans l'entrepôt par défaut (disponible: 3)."));
    return tableScreen();
});

ShotRegistrar infoShot("kit_dialog_info", [](ShotContext& ctx) {
    // The line break in the message splits it into two lines of text in the dialog.
    dialogShot(ctx, DosDialog::Kind::Info, QStringLiteral("Enregistré"),
        QStringLiteral("Informations société mises à jour.\nElles apparaîtront sur les documents imprimés."));
    return formScreen();
});

ShotRegistrar successShot("kit_dialog_success", [](ShotContext& ctx) {
    dialogShot(ctx, DosDialog::Kind::Success, QStringLiteral("Succès"), QStringLiteral("Entrée de stock enregistrée."));
    return formScreen();
});

ShotRegistrar aboutShot("kit_about", [](ShotContext& ctx) {
    // Opened on the window without extra lines, so the dialog shows its default content.
    ctx.afterShown = [](ShotContext& c) { TavloAboutDialog::open(c.app); };
    return menuScreen();
});

ShotRegistrar aboutFallbackShot("kit_about_no_logo", [](ShotContext& ctx) {
    // The path names a resource that does not exist, and it is set before the hook opens the
    // dialog, so that the dialog has to do without its logo.
    TavloAboutDialog::setLogoPathForTests(QStringLiteral(":/missing.png"));
    ctx.afterShown = [](ShotContext& c) { TavloAboutDialog::open(c.app); };
    return menuScreen();
});

} // namespace
