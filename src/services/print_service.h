#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/product.h"
#include "models/row.h"
#include "database/movement_journal.h"
#include "models/stock_movement.h"
#include "platform/background_work.h"
#include "platform/document_printer.h"
#include "platform/paged_document.h"

// The sizes of one document, in points, derived from its page width:
// s = (page width - left and right margins) / 515, clamped to 0.72 .. 1.35.
struct PdfScale {
    double titleSize = 14;
    double headingSize = 10;
    double bodySize = 8.5;
    double smallSize = 7.5;
    double logoSize = 48;
    double margin = 36;

    // From a page format (its width and its own margins).
    static PdfScale forFormat(const QPageLayout& format);
    // From an available width in points.
    static PdfScale forAvailableWidth(double availableWidth);
};

// The printable documents: the full stock report, the low-stock report, the
// movement journal and the product label. Each print* operation reads what
// the document needs, then hands a layout callback to
// DocumentPrinter::instance() under the job name "Document", proposing A4
// with 2 cm margins and a named file for printing to a file; it returns,
// once the print step is over, what became of the document. Errors of the
// data store and of the print step pass to the caller.
//
// The *Document builders lay a document out for one page format (its pages
// counted once, then painted on demand on any device); the *Pdf builders
// give the same document's PDF bytes. The print* operations use the first,
// tests and tools may call either.
class PrintService {
public:
    static PrintService& instance();

    // Runs a long layout work off the interface thread (`expectedTotal`:
    // the rows it will read, when known); false when it stopped on Escape.
    using LayoutRunner
        = std::function<bool(const std::function<void(BackgroundWork::Progress&)>& work, qint64 expectedTotal)>;
    // The plain runner: a worker thread, no progress shown.
    static bool runInBackground(const std::function<void(BackgroundWork::Progress&)>& work, qint64 expectedTotal);

    // "RAPPORT DE STOCK": every product with the stock summary. The
    // products are read from the database as the pages are laid out and
    // painted, never all held at once.
    // Laying the report out reads the whole catalogue: `runLayout` runs that
    // work off the interface thread (the screen's LongWork, which shows how
    // many products were read); when it answers false (Escape), nothing is
    // printed and the outcome is Cancelled.
    PrintOutcome printStockReport(const LayoutRunner& runLayout = runInBackground);
    // "ALERTES STOCK BAS": products whose quantity is at most their minimum.
    // Read and laid out through `runLayout` as the stock report is.
    PrintOutcome printLowStockReport(const LayoutRunner& runLayout = runInBackground);
    // "JOURNAL DES MOUVEMENTS": the movements in the order given; products
    // are looked up by id (a missing one prints empty code and name).
    PrintOutcome printMovementsReport(
        const QList<StockMovement>& movements, const QHash<qint64, Product>& productsById);
    // The same for the movements of a journal filter, newest first, at most
    // journalLineLimit of them.
    static constexpr int journalLineLimit = 5000;
    PrintOutcome printMovementsReport(const JournalFilter& filter);
    // One label for the product, with a barcode symbol and its text under
    // it: the product's barcode as EAN-13, EAN-8 or UPC-A when it is one
    // (its check digit holding), any other barcode as Code 128, and the
    // product code as Code 128 when the product has no barcode.
    PrintOutcome printProductLabel(const Product& product);

    // ---- Documents -------------------------------------------------------------
    using Document = std::shared_ptr<PagedDocument>;
    // The stock report of every product in the database, by name.
    Document stockReportDocument(const QPageLayout& format, const Row& summary, const QDateTime& printedAt) const;
    // The stock report of the products given, in that order.
    Document stockReportDocument(const QPageLayout& format, const QList<Product>& products, const Row& summary,
        const QDateTime& printedAt) const;
    Document lowStockReportDocument(
        const QPageLayout& format, const QList<Product>& products, const QDateTime& printedAt) const;
    Document movementsReportDocument(const QPageLayout& format, const QList<StockMovement>& movements,
        const QHash<qint64, Product>& productsById, const QDateTime& printedAt) const;
    Document productLabelDocument(const QPageLayout& format, const Product& product) const;

    // ---- Documents as PDF bytes ------------------------------------------------
    QByteArray stockReportPdf(const QPageLayout& format, const QList<Product>& products, const Row& summary,
        const QDateTime& printedAt) const;
    QByteArray lowStockReportPdf(
        const QPageLayout& format, const QList<Product>& products, const QDateTime& printedAt) const;
    QByteArray movementsReportPdf(const QPageLayout& format, const QList<StockMovement>& movements,
        const QHash<qint64, Product>& productsById, const QDateTime& printedAt) const;
    QByteArray productLabelPdf(const QPageLayout& format, const Product& product) const;

    // ---- Shared formats ----------------------------------------------------------
    // The print job name, "Document".
    static QString jobName();
    // The file proposed when printing to a file: "tavlo_<document>_yyyyMMdd.pdf".
    static QString fileName(const QString& document, const QDateTime& printedAt);
    // "tavlo_etiquette_<code>.pdf", the code's characters other than ASCII
    // letters, digits and "-" replaced by "_".
    static QString labelFileName(const QString& code);
    // A4 portrait with 2 cm margins on each side.
    static QPageLayout defaultPageFormat();
    // The value trimmed; longer than `max` characters: cut in the middle,
    // its first and last characters around "…" (max in all).
    static QString clip(const std::optional<QString>& value, int max);
    // "1 234,50 EUR" (fr_FR grouping, decimal comma, two decimals).
    static QString formatMoney(double value);
    // "dd/MM/yyyy HH:mm".
    static QString formatDate(const QDateTime& value);

    // The brand logo: the resource ":/logo.png", else "logo.png" in the
    // current folder; a null image when neither loads.
    static QImage brandLogo();

private:
    PrintService() = default;
};
