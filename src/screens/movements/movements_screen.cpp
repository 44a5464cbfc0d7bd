#include "screens/movements/movements_screen.h"

#include <QKeyEvent>
#include <QPointer>

#include "components/dos_box.h"
#include "components/dos_keys.h"
#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "database/database_helper.h"
#include "components/dos_dialog.h"
#include "screens/products/catalogue_support.h"
#include "services/print_service.h"

using namespace CatalogueSupport;

MovementsScreen::MovementsScreen(QWidget* parent)
    : QWidget(parent)
{
    table_ = new DosTable({ QStringLiteral("DATE"), QStringLiteral("TYPE"), QStringLiteral("AGENT"),
        QStringLiteral("CODE"), QStringLiteral("PRODUIT"), QStringLiteral("QTÉ"), QStringLiteral("AVANT"),
        QStringLiteral("APRÈS") });
    table_->setEmptyText(QStringLiteral("Aucune donnée."));
    table_->setAutofocus(true);
    table_->setOnEscape([this] { closeScreen(this); });

    DosScreen::Params params;
    params.title = QStringLiteral("JOURNAL DES MOUVEMENTS");
    params.statusLines = { QStringLiteral("F4: Imprimer le journal | ECHAP: Retour") };
    params.body = new DosBox(QStringLiteral("HISTORIQUE"), table_, true);
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return onKey(event); };
    frame_ = new DosScreen(params);
    fillWith(this, frame_);

    try {
        load();
    } catch (const std::exception&) {
        // an empty journal; the screen shows what it could read
    }
    frame_->setSubtitle(QString::number(lines_.size()) + QStringLiteral(" mouvement(s) récent(s)"));
}

void MovementsScreen::load()
{
    lines_ = MovementJournal(DatabaseHelper::instance().database()).recent(movementLimit);
    QList<QStringList> rows;
    rows.reserve(lines_.size());
    const QString missing = QStringLiteral("-");
    for (const JournalLine& line : std::as_const(lines_)) {
        const StockMovement& m = line.movement;
        rows.append({
            m.createdAt.toString(QStringLiteral("dd/MM/yy HH:mm")),
            m.typeLabel(),
            m.agentName,
            line.productCode.value_or(missing),
            line.productName.value_or(missing),
            QString::number(m.quantity),
            QString::number(m.quantityBefore),
            QString::number(m.quantityAfter),
        });
    }
    table_->setRows(std::move(rows));
}

bool MovementsScreen::onKey(QKeyEvent* event)
{
    if (!DosKeys::isPress(event))
        return false;
    if (event->key() == Qt::Key_Escape) {
        closeScreen(this);
        return true;
    }
    if (event->key() == Qt::Key_F4) {
        printJournal();
        return true;
    }
    return false;
}

void MovementsScreen::printJournal()
{
    QPointer<MovementsScreen> self(this);
    try {
        const PrintOutcome outcome = PrintService::instance().printMovementsReport(
            MovementJournal::movementsOf(lines_), MovementJournal::productsOf(lines_));
        if (self)
            DosDialog::info(this, QStringLiteral("Impression"), outcome.message());
    } catch (const std::exception& e) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(e));
    }
}
