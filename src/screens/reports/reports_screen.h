#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "screens/common/busy_runner.h"
#include "services/export_service.h"
#include "services/print_service.h"

class DosMenu;
struct PrintOutcome;
class DosScreen;
class QKeyEvent;

// The single place for the printed reports, the CSV exports and the reorder
// suggestions; administrators also import products from a CSV file. Each
// command runs at once and reports its outcome in a dialog; an error is
// shown whole in "Erreur" and the screen stays as it was.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString itemStockReport = QStringLiteral("IMPRIMER RAPPORT STOCK COMPLET");
    static inline const QString itemLowStockReport = QStringLiteral("IMPRIMER ALERTES STOCK BAS");
    static inline const QString itemMovementsReport = QStringLiteral("IMPRIMER JOURNAL DES MOUVEMENTS");
    static inline const QString itemExportProducts = QStringLiteral("EXPORT CSV PRODUITS");
    static inline const QString itemExportMovements = QStringLiteral("EXPORT CSV MOUVEMENTS");
    static inline const QString itemExportCustomers = QStringLiteral("EXPORT CSV CLIENTS");
    static inline const QString itemExportWarehouseStock = QStringLiteral("EXPORT CSV STOCK ENTREPÔTS");
    static inline const QString itemReorder = QStringLiteral("SUGGESTIONS DE RÉAPPROVISIONNEMENT");
    static inline const QString itemImportProducts = QStringLiteral("IMPORTER DES PRODUITS (CSV)");

    // Up to this many suggestions are listed in a message; more go to a
    // scrolling list.
    static constexpr int maxSuggestionLines = 12;

    explicit ReportsScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosMenu* menu() const { return menu_; }
    bool isBusy() const { return runner_.isBusy(); }

    // The items offered to the signed-in user, in order.
    static QStringList menuItems();

    // One suggestion line: code — name: stock q / min m (à commander 2m − q).
    static QString suggestionLine(const QString& code, const QString& name, qint64 quantity, qint64 minStock);

private:
    bool handleKey(QKeyEvent* event);
    void onSelect(int index);
    // Runs a report's layout with its progress in the status band.
    PrintService::LayoutRunner layoutRunner();
    void printStockReport();
    void printLowStockReport();
    void printMovementsReport();
    void showPrinted(const PrintOutcome& outcome);
    void exportCsv(ExportService::Kind kind, const QString& unit);
    void showReorderSuggestions();
    void importProducts();
    void close();

    DosScreen* frame_;
    DosMenu* menu_;
    // One command at a time; errors end in "Erreur".
    BusyRunner runner_;
};
