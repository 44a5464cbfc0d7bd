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
    frame_->setSubtitle(QString::number(movements_.size()) + QStringLiteral(" mouvement(s) récent(s)"));
}

void MovementsScreen::load()
{
    DatabaseHelper& db = DatabaseHelper::instance();
    QList<StockMovement> movements = db.getMovements(movementLimit);
    QHash<qint64, Product> products;
    for (const Product& p : db.getProducts())
        products.insert(p.id.value_or(0), p);

    movements_ = std::move(movements);
    productsById_ = std::move(products);
    QList<QStringList> rows;
    rows.reserve(movements_.size());
    const QString missing = QStringLiteral("-");
    for (const StockMovement& m : movements_) {
        const auto product = productsById_.constFind(m.productId);
        const bool known = product != productsById_.cend();
        rows.append({
            m.createdAt.toString(QStringLiteral("dd/MM/yy HH:mm")),
            m.typeLabel(),
            m.agentName,
            known ? product->code : missing,
            known ? product->name : missing,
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
        PrintService::instance().printMovementsReport(movements_, productsById_);
    } catch (const std::exception& e) {
        if (self)
            DosDialog::error(this, QStringLiteral("Erreur"), errorText(e));
    }
}
