#include "screens/reports/product_import_screen.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "components/navigator.h"
#include "screens/auth/screen_support.h"
#include "screens/products/catalogue_support.h"
#include "theme/dos_theme.h"

ProductImportScreen::ProductImportScreen(ProductImportService::Plan plan, QWidget* parent)
    : QWidget(parent)
    , plan_(std::move(plan))
{
    auto* summary = new QWidget;
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const QString& line : summaryLines())
        column->addWidget(new DosLabel(line, DosTheme::text().bolded()));
    column->addSpacing(12);
    auto* note = new DosLabel(QStringLiteral("Rien n'est écrit avant F10.\n"
                                             "Tout ou rien : une erreur pendant l'écriture\n"
                                             "n'enregistre aucune ligne.\n\n"
                                             "Nouveaux produits : leur quantité entre dans\n"
                                             "l'entrepôt par défaut (mouvement AJUSTEMENT,\n"
                                             "note \"Import CSV\").\n"
                                             "Produits existants : stock conservé, autres\n"
                                             "colonnes mises à jour."),
        DosTheme::dim());
    column->addWidget(note);
    column->addStretch(1);

    refusals_ = new DosTable({ QStringLiteral("LIGNE"), QStringLiteral("MOTIF") });
    refusals_->setEmptyText(QStringLiteral("Aucune ligne refusée."));
    QList<QStringList> rows;
    for (const auto& r : plan_.refusals)
        rows << QStringList { QString::number(r.line), r.reason };
    refusals_->setRows(rows);
    refusals_->setAutofocus(true);
    refusals_->setOnEscape([this] { cancel(); });

    auto* body = new QWidget;
    auto* boxes = new QHBoxLayout(body);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(0);
    boxes->addWidget(new DosBox(QStringLiteral("RÉSUMÉ"), summary, true), 2);
    boxes->addWidget(new DosBox(QStringLiteral("LIGNES REFUSÉES"), refusals_, true), 3);

    DosScreen::Params params;
    params.title = QStringLiteral("IMPORT DE PRODUITS (CSV)");
    params.subtitle = QStringLiteral("Fichier: ") + QDir::toNativeSeparators(plan_.path);
    params.statusLines = { QStringLiteral("F10: Importer | ↑↓ : Lignes refusées | ECHAP: Annuler") };
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    params.body = body;
    frame_ = new DosScreen(params, this);
    CatalogueSupport::fillWith(this, frame_);
}

QStringList ProductImportScreen::summaryLines() const
{
    return {
        QStringLiteral("Nouveaux produits : %1").arg(plan_.newCount()),
        QStringLiteral("Produits à mettre à jour (même code) : %1").arg(plan_.updateCount()),
        QStringLiteral("Lignes refusées : %1").arg(plan_.refusals.size()),
    };
}

QString ProductImportScreen::doneMessage(const ProductImportService::Result& result)
{
    return QStringLiteral("Import terminé.\nProduits créés : %1\nProduits mis à jour : %2 (dont %3 sans changement)")
        .arg(result.created)
        .arg(result.updated)
        .arg(result.unchanged);
}

bool ProductImportScreen::handleKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    switch (event->key()) {
    case Qt::Key_F10:
        confirm();
        return true;
    case Qt::Key_Escape:
        cancel();
        return true;
    default:
        return false;
    }
}

void ProductImportScreen::confirm()
{
    // A second F10 while writing, or after, never writes again.
    if (busy_ || done_)
        return;
    busy_ = true;
    QPointer<ProductImportScreen> self(this);
    try {
        const ProductImportService::Result result = ProductImportService::instance().apply(plan_);
        done_ = true;
        if (auto* nav = Navigator::of(this))
            nav->pop(doneMessage(result));
    } catch (...) {
        const QString text = ScreenSupport::errorText(std::current_exception());
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), text);
    }
    if (self)
        busy_ = false;
}

void ProductImportScreen::cancel()
{
    if (busy_ || done_)
        return;
    done_ = true;
    if (auto* nav = Navigator::of(this))
        nav->pop();
}
