#include "screens/reports/product_import_screen.h"

#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_label.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "components/long_work.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "screens/common/busy_runner.h"
#include "screens/common/catalogue_support.h"
#include "theme/dos_theme.h"

ProductImportScreen::ProductImportScreen(ProductImportService::Plan plan, QWidget* parent)
    : QWidget(parent)
    , plan_(std::move(plan))
    , runner_(this)
{
    auto* summary = new QWidget;
    auto* column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const QString& line : summaryLines())
        column->addWidget(new DosLabel(line, DosTheme::text().bolded()));
    if (const QStringList changes = changeLines(); !changes.isEmpty()) {
        column->addSpacing(12);
        auto* list = new DosLabel(changes.join(QLatin1Char('\n')), DosTheme::text(DosTheme::foreground, 14));
        // A narrow window cuts rows instead of widening the box.
        list->setElide(true);
        column->addWidget(list);
    }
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
    QStringList lines {
        QStringLiteral("Nouveaux produits : %1").arg(plan_.newCount()),
        QStringLiteral("Produits à mettre à jour (même code) : %1").arg(plan_.updateCount()),
        QStringLiteral("Lignes refusées : %1").arg(plan_.refusals.size()),
        QStringLiteral("Encodage : %1").arg(CsvReader::encodingName(plan_.encoding)),
    };
    if (!plan_.unknown.categories.isEmpty())
        lines << QStringLiteral("Catégories à créer : %1").arg(plan_.unknown.categories.size());
    if (!plan_.unknown.suppliers.isEmpty())
        lines << QStringLiteral("Fournisseurs à créer : %1").arg(plan_.unknown.suppliers.size());
    return lines;
}

namespace {

// Characters in a row of the changes in the summary box (it fits a
// 1024 x 768 screen), and rows of the first updated lines shown (five
// products with a long name, or one with every column changed).
constexpr int rowLength = 44;
constexpr int rowBudget = 15;
constexpr int shownProducts = 5;
// Names of new categories or suppliers shown in the question and the final
// message.
constexpr int shownNames = 5;

// "A, B, C" or "A, B, C, D, E… (12 en tout)".
QString nameList(const QStringList& names)
{
    if (names.size() <= shownNames)
        return names.join(QStringLiteral(", "));
    return names.first(shownNames).join(QStringLiteral(", ")) + QStringLiteral("… (%1 en tout)").arg(names.size());
}

// "Fournisseur créé : A" or "Fournisseurs créés : A, B", with an empty list
// giving no line.
QString namesLine(const QStringList& names, const QString& one, const QString& many)
{
    if (names.isEmpty())
        return QString();
    return (names.size() == 1 ? one : many) + QStringLiteral(" : ") + nameList(names);
}

QString shown(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("(vide)") : value;
}

// At most `length` characters of the value, taken around `from` (where it
// starts to differ from the other value), with "…" where text is left out.
QString cutAround(const QString& value, qsizetype from, qsizetype length)
{
    if (value.size() <= length)
        return value;
    const QString dots = QStringLiteral("…");
    const qsizetype start = std::max<qsizetype>(0, std::min(from - 4, value.size() - length));
    QString out = start > 0 ? dots + value.mid(start + 1, length - 1) : value.left(length);
    if (start + length < value.size())
        out = out.left(length - 1) + dots;
    return out;
}

// The rows of one change: "COL : old → new" on one row when it fits;
// otherwise old and new on a row each, cut around where they differ so that
// two long names never read the same.
QStringList changeRows(const ProductImportService::Change& change)
{
    const QString before = shown(change.before);
    const QString after = shown(change.after);
    const QString head = QStringLiteral("  %1 : ").arg(change.column);
    const QString one = head + before + QStringLiteral(" → ") + after;
    if (one.size() <= rowLength)
        return { one };
    qsizetype differ = 0;
    while (differ < before.size() && differ < after.size() && before[differ] == after[differ])
        ++differ;
    // The new value right under the old one.
    const QString arrow = QString(head.size() - 2, QLatin1Char(' ')) + QStringLiteral("→ ");
    return { head + cutAround(before, differ, rowLength - head.size()),
        arrow + cutAround(after, differ, rowLength - arrow.size()) };
}

} // namespace

QStringList ProductImportScreen::changeLines() const
{
    QStringList rows;
    int products = 0;
    int changed = 0;
    bool full = false;
    for (const ProductImportService::Line& line : plan_.lines) {
        if (line.changes.isEmpty())
            continue;
        ++changed;
        if (full)
            continue;
        QStringList block { QStringLiteral("Ligne %1 — %2").arg(line.line).arg(line.code) };
        for (const ProductImportService::Change& change : line.changes)
            block << changeRows(change);
        if (products == shownProducts || (products > 0 && rows.size() + block.size() > rowBudget)) {
            full = true;
            continue;
        }
        rows << block;
        ++products;
    }
    if (changed == 0)
        return plan_.updateCount() > 0 ? QStringList { QStringLiteral("Produits existants : aucun changement.") }
                                       : QStringList();
    rows.prepend(QStringLiteral("Changements (avant → après) :"));
    if (const int rest = changed - products; rest == 1)
        rows << QStringLiteral("… et 1 autre ligne modifiée.");
    else if (rest > 1)
        rows << QStringLiteral("… et %1 autres lignes modifiées.").arg(rest);
    return rows;
}

QString ProductImportScreen::doneMessage(const ProductImportService::Result& result)
{
    QString message
        = QStringLiteral("Import terminé.\nProduits créés : %1\nProduits mis à jour : %2 (dont %3 sans changement)")
              .arg(result.created)
              .arg(result.updated)
              .arg(result.unchanged);
    for (const QString& line : { namesLine(result.createdRecords.categories, QStringLiteral("Catégorie créée"),
                                     QStringLiteral("Catégories créées")),
             namesLine(result.createdRecords.suppliers, QStringLiteral("Fournisseur créé"),
                 QStringLiteral("Fournisseurs créés")) }) {
        if (!line.isEmpty())
            message += QLatin1Char('\n') + line;
    }
    return message;
}

QString ProductImportScreen::creationQuestion(const ProductImportService::NewRecords& records)
{
    QStringList lines;
    for (const QString& line :
        { namesLine(records.suppliers, QStringLiteral("Fournisseur inconnu"), QStringLiteral("Fournisseurs inconnus")),
            namesLine(
                records.categories, QStringLiteral("Catégorie inconnue"), QStringLiteral("Catégories inconnues")) }) {
        if (!line.isEmpty())
            lines << line;
    }
    lines << QString() << QStringLiteral("Les créer et importer le fichier ?")
          << QStringLiteral("(NON : rien n'est importé)");
    return lines.join(QLatin1Char('\n'));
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
    if (done_ || runner_.isBusy())
        return;
    // Nothing is created without the user's word, and without it nothing
    // is imported: the file's lines need these records.
    const ProductImportService::NewRecords create = plan_.unknown;
    if (!create.isEmpty()) {
        QPointer<ProductImportScreen> self(this);
        const bool yes = DosDialog::confirm(this, QStringLiteral("Nouvelles fiches"), creationQuestion(create));
        if (!self || done_)
            return;
        if (!yes) {
            done_ = true;
            if (auto* nav = Navigator::of(this))
                nav->pop();
            return;
        }
    }
    runner_.run([this, create] {
        QPointer<ProductImportScreen> self(this);
        // Written off the interface thread, through a connection of its own:
        // the window keeps drawing the progress line, and Escape rolls the
        // whole import back.
        std::optional<ProductImportService::Result> result;
        const bool written = LongWork::run(
            frame_, QStringLiteral("Import"), QStringLiteral("lignes"), [&](BackgroundWork::Progress& progress) {
                DatabaseHelper::WorkerConnection own;
                result = ProductImportService::instance().apply(plan_, create, &progress);
            });
        if (!self)
            return;
        if (!written || !result) {
            DosDialog::info(this, QStringLiteral("Import annulé"), QStringLiteral("Aucun produit n'a été importé."));
            return;
        }
        done_ = true;
        if (auto* nav = Navigator::of(this))
            nav->pop(doneMessage(*result));
    });
}

void ProductImportScreen::cancel()
{
    if (runner_.isBusy() || done_)
        return;
    done_ = true;
    if (auto* nav = Navigator::of(this))
        nav->pop();
}
