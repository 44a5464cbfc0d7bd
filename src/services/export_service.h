#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include "database/movement_journal.h"
#include "platform/background_work.h"

class Connection;

// Writes lists of the database to CSV files that open directly in a
// spreadsheet set to French conventions: UTF-8 with a byte order mark, ";"
// between cells, LF after every line, the header first. Text cells that a
// spreadsheet would take for a formula ("=2+3", "-x", "@x") are written
// with a leading apostrophe; numbers are written as they are.
//
// Each export proposes "tavlo_<name>_yyyyMMdd_HHmmss.csv" in
// Documents/TAVLO_Exports through the save dialog and returns the written
// path, or none when the user cancelled (nothing is written). When the
// dialog cannot be shown the file goes to the proposed path. The file is
// written beside its target under a temporary name and renamed once every
// write succeeded, so a failed export (a full disk included) never leaves a
// half file under the chosen name nor touches an earlier file of that name.
// Database errors pass through; file system errors throw UserError (the
// full-disk message, or one naming the path).
class ExportService {
public:
    static ExportService& instance();

    static constexpr int movementLimit = 5000;

    enum class Kind { Products, Movements, Customers, WarehouseStock };

    // The save dialog, on the interface thread: the path to write (".csv"
    // added when missing, its folder created), or none when cancelled.
    std::optional<QString> chooseTarget(Kind kind);
    // Writes the export to `target`, reading through `db` (the interface's
    // connection, or DatabaseHelper::openReader's on a worker thread) block by
    // block: memory holds one block, not the file. Reports the lines written;
    // stops with Cancelled once Escape was pressed. A cancelled or failed write
    // leaves no file and an earlier file of that name as it was.
    static void writeExport(Kind kind, Connection& db, const QString& target, BackgroundWork::Progress& progress);
    // The same export as a job for a worker thread: the connection it reads
    // through is opened here, on the calling (interface) thread.
    //   const auto job = ExportService::prepareExport(kind, path);
    //   BackgroundWork::runWithProgress(job, showProgress);
    static std::function<void(BackgroundWork::Progress&)> prepareExport(Kind kind, const QString& target);
    // The movement export of the journal screen: every movement of its
    // filter, newest first, in the same columns (no 5000 limit: the filter
    // bounds it, and the work runs off the interface thread).
    static std::function<void(BackgroundWork::Progress&)> prepareMovementsExport(
        const JournalFilter& filter, const QString& target);

    // Every product by name:
    // CODE;NOM;QUANTITE;MIN;UNITE;PRIX_ACHAT;PRIX_VENTE;EMPLACEMENT;CODE_BARRE
    // (the barcode empty when none; a name the import takes).
    std::optional<QString> exportProductsCsv();
    // The 5000 newest movements, newest first:
    // DATE;TYPE;AGENT;CODE;PRODUIT;QTE;AVANT;APRES;REF;LOT
    std::optional<QString> exportMovementsCsv();
    // Every customer by name: CODE;NOM;CONTACT;TELEPHONE;EMAIL;VILLE
    std::optional<QString> exportCustomersCsv();
    // Every stock line above 0, by warehouse then product name:
    // ENTREPOT;CODE;PRODUIT;QUANTITE
    std::optional<QString> exportWarehouseStockCsv();

    // The content of each export (without the byte order mark), as written.
    static QByteArray productsContent();
    static QByteArray movementsContent();
    static QByteArray movementsContent(const JournalFilter& filter);
    static QByteArray customersContent();
    static QByteArray warehouseStockContent();

    // Documents/TAVLO_Exports, created with its parents (UserError when it
    // cannot be).
    QString defaultDir() const;
    // The same path, without creating anything.
    QString exportsFolder() const;
    // "tavlo_" + baseName + "_" + now as yyyyMMdd_HHmmss + ".csv".
    static QString suggestedFileName(const QString& baseName);

    // One cell: the value's text (null gives ""), CR LF then LF turned into
    // a space, and quoted (inner quotes doubled) when it holds ";", '"', ","
    // or a CR. Integers in decimal, reals as realText, date-times as stored;
    // a text that would read as a formula gets an apostrophe in front (see
    // CsvReader::startsLikeFormula).
    static QString csvCell(const QVariant& value);
    static QString csvLine(const QStringList& cells);
    // The shortest text that reads back to the same double, with a point
    // and at least one decimal (1500.0, 0.1); exponent form from 1e21 up and
    // below 1e-6 (1e+21, 1.5e-7).
    static QString realText(double value);

    // Tests: the folder used in place of the user's Documents folder; an
    // empty text goes back to the real one.
    void setDocumentsDir(const QString& path) { documentsOverride_ = path; }

private:
    ExportService() = default;

    std::optional<QString> exportInPlace(Kind kind);

    QString documentsOverride_;
};
