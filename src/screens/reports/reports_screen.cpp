/*
 * Offers a menu of reports, exports and stock commands and runs the chosen one through a shared
 * runner. The menu gives an index, which is turned back into its text and matched to a command;
 * each command calls a service, then shows a dialog, a list or another screen. Services and
 * dialogs can let events run while they work, so commands hold a QPointer to the screen and test
 * it before touching members again. Leaving is refused while the runner is busy.
 */
#include "screens/reports/reports_screen.h"

#include <QDir>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "components/dos_box.h"
#include "components/dos_dialog.h"
#include "components/dos_keys.h"
#include "components/dos_menu.h"
#include "components/dos_screen.h"
#include "components/dos_status_bar.h"
#include "components/long_work.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "database/movement_journal.h"
#include "screens/common/busy_runner.h"
#include "screens/common/catalogue_support.h"
#include "screens/reports/import_file_picker.h"
#include "screens/reports/product_import_screen.h"
#include "screens/reports/reorder_list_dialog.h"
#include "services/auth_service.h"
#include "services/export_service.h"
#include "services/print_service.h"
#include "services/product_import_service.h"
#include "services/stock_service.h"

QStringList ReportsScreen::menuItems()
{
    QStringList items { itemStockReport, itemLowStockReport, itemMovementsReport, itemExportProducts,
        itemExportMovements, itemExportCustomers, itemExportWarehouseStock, itemReorder };
    // The import goes last, so the other items keep the same positions for every user. The
    // constructor reads this list once, so a later change of user does not alter a menu already
    // built.
    if (AuthService::instance().isAdmin())
        items << itemImportProducts;
    return items;
}

QString ReportsScreen::suggestionLine(const QString& code, const QString& name, qint64 quantity, qint64 minStock)
{
    // The amount uses the same formula as ReorderListDialog::toOrder; change both together, or the
    // short message and the long list will disagree. With a minimum of 10 and a stock of 4 it
    // gives 2 × 10 − 4 = 16.
    return code + QStringLiteral(" — ") + name + QStringLiteral(": stock ") + QString::number(quantity)
        + QStringLiteral(" / min ") + QString::number(minStock) + QStringLiteral(" (à commander ")
        + QString::number(2 * minStock - quantity) + QLatin1Char(')');
}

ReportsScreen::ReportsScreen(QWidget* parent)
    : QWidget(parent)
    , runner_(this)
{
    menu_ = new DosMenu(
        menuItems(), [this](int index) { onSelect(index); }, [this] { close(); });

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->addWidget(new DosBox(QStringLiteral("OPTIONS"), menu_, true), 1);

    DosScreen::Params params;
    params.title = QStringLiteral("RAPPORTS / EXPORT / IMPRESSION");
    // The exports folder of this computer, with its own separators.
    params.subtitle = QStringLiteral("PDF imprimables et exports CSV (Enregistrer sous / %1)")
                          .arg(QDir::toNativeSeparators(ExportService::instance().exportsFolder()));
    params.statusLines = { QStringLiteral("ENTREE: Lancer | ECHAP: Retour") };
    params.captureKeys = true;
    params.onKey = [this](QKeyEvent* event) { return handleKey(event); };
    params.body = body;
    frame_ = new DosScreen(params, this);
    CatalogueSupport::fillWith(this, frame_);
}

bool ReportsScreen::handleKey(QKeyEvent* event)
{
    // Escape can arrive through the menu's own handler or through the frame; both end in close, so
    // the busy test there covers the two paths.
    if (DosKeys::isPress(event) && event->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

void ReportsScreen::onSelect(int index)
{
    // Commands are matched by text, not by position, so items can be reordered in menuItems
    // without touching this chain. An index out of range gives an empty text, which matches no
    // item and runs nothing. A new item needs a branch here as well as its entry in the menu.
    const QString item = menu_->items().value(index);
    if (item == itemStockReport)
        runner_.run([this] { printStockReport(); });
    else if (item == itemLowStockReport)
        runner_.run([this] { printLowStockReport(); });
    else if (item == itemMovementsReport)
        runner_.run([this] { printMovementsReport(); });
    else if (item == itemExportProducts)
        runner_.run([this] { exportCsv(ExportService::Kind::Products, QStringLiteral("produits")); });
    else if (item == itemExportMovements)
        runner_.run([this] { exportCsv(ExportService::Kind::Movements, QStringLiteral("mouvements")); });
    else if (item == itemExportCustomers)
        runner_.run([this] { exportCsv(ExportService::Kind::Customers, QStringLiteral("clients")); });
    else if (item == itemExportWarehouseStock)
        runner_.run([this] { exportCsv(ExportService::Kind::WarehouseStock, QStringLiteral("lignes")); });
    else if (item == itemReorder)
        runner_.run([this] { showReorderSuggestions(); });
    else if (item == itemImportProducts)
        runner_.run([this] { importProducts(); });
}

void ReportsScreen::showPrinted(const PrintOutcome& outcome)
{
    DosDialog::info(this, QStringLiteral("Impression"), outcome.message());
}

PrintService::LayoutRunner ReportsScreen::layoutRunner()
{
    // Laying out a large catalogue takes a while; the window keeps drawing
    // its progress until the preview opens, and Escape stops it.
    return [self = QPointer<ReportsScreen>(this)](
               const std::function<void(BackgroundWork::Progress&)>& work, qint64 expectedTotal) {
        // The runner may be called after the screen has gone, so it holds a guarded pointer and
        // passes a null frame in that case.
        return LongWork::run(
            self ? self->frame_ : nullptr, QStringLiteral("Rapport"), QStringLiteral("produits"), work, expectedTotal);
    };
}

void ReportsScreen::printStockReport()
{
    // The layout keeps the window alive while it works, so the screen can be destroyed before the
    // call returns. The outcome is a local value and the guard is tested before showPrinted, which
    // needs this screen as the dialog's parent.
    QPointer<ReportsScreen> self(this);
    const PrintOutcome outcome = PrintService::instance().printStockReport(layoutRunner());
    if (self)
        showPrinted(outcome);
}

void ReportsScreen::printLowStockReport()
{
    // Tested first so that an empty alert report is never laid out; the user gets a message
    // instead.
    if (!StockService::instance().hasLowStock()) {
        DosDialog::info(this, QStringLiteral("Alertes"), QStringLiteral("Aucun produit en stock bas."));
        return;
    }
    QPointer<ReportsScreen> self(this);
    const PrintOutcome outcome = PrintService::instance().printLowStockReport(layoutRunner());
    if (self)
        showPrinted(outcome);
}

void ReportsScreen::printMovementsReport()
{
    QPointer<ReportsScreen> self(this);
    // The 500 newest movements with their products, in one read that does
    // not grow with the catalogue.
    constexpr int reportedMovements = 500;
    const QList<JournalLine> lines = MovementJournal(DatabaseHelper::instance().database()).recent(reportedMovements);
    // The movements and their products both come from the lines already read, so the two lists
    // match each other.
    const PrintOutcome outcome = PrintService::instance().printMovementsReport(
        MovementJournal::movementsOf(lines), MovementJournal::productsOf(lines));
    if (self)
        showPrinted(outcome);
}

void ReportsScreen::exportCsv(ExportService::Kind kind, const QString& unit)
{
    // The lambda captures only the kind, by value, so it stays valid whatever happens to this
    // screen.
    CatalogueSupport::exportCsv(
        this, frame_, kind, unit, [kind](const QString& path) { return ExportService::prepareExport(kind, path); });
}

void ReportsScreen::showReorderSuggestions()
{
    QPointer<ReportsScreen> self(this);
    const QList<Product> products = StockService::instance().getReorderSuggestions();
    if (!self)
        return;
    if (products.isEmpty()) {
        DosDialog::info(this, QStringLiteral("Réappro"), QStringLiteral("Aucun produit sous le seuil min."));
        return;
    }
    // Exactly 12 products still fit the message; the 13th switches to the scrolling table.
    if (products.size() > maxSuggestionLines) {
        ReorderListDialog::show(this, products);
        return;
    }
    QStringList lines;
    for (const Product& p : products)
        lines << suggestionLine(p.code, p.name, p.quantity, p.minStock);
    DosDialog::info(this, QStringLiteral("Suggestions réappro"), lines.join(QLatin1Char('\n')));
}

void ReportsScreen::importProducts()
{
    // The item may have been offered before a change of user.
    if (!AuthService::instance().isAdmin())
        return;
    QPointer<ReportsScreen> self(this);
    const std::optional<QString> path = ImportFilePicker::pick();
    if (!self || !path)
        return;
    // Reading the file only builds a plan. The import screen takes that plan over and does the
    // writing after the user confirms, so leaving this method early, with no navigator for
    // instance, changes no product.
    ProductImportService::Plan plan = ProductImportService::instance().readFile(*path);
    Navigator* nav = Navigator::of(this);
    if (!self || !nav)
        return;
    // ProductImportScreen pops without a value when the user cancels, which arrives here as a null
    // result and shows nothing. After a completed import the value is the text from its
    // doneMessage.
    nav->push(new ProductImportScreen(std::move(plan)), [self](const QVariant& result) {
        if (!self || result.isNull())
            return;
        // After the summary screen has gone, from the event loop.
        QTimer::singleShot(0, self, [self, message = result.toString()] {
            if (self)
                DosDialog::success(self, QStringLiteral("Import CSV"), message);
        });
    });
}

void ReportsScreen::close()
{
    // The running command still uses this screen and its frame, so leaving has to wait until it
    // ends.
    if (runner_.isBusy())
        return;
    if (auto* nav = Navigator::of(this))
        nav->pop();
}
