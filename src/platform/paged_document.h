#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QIODevice;
class QPagedPaintDevice;
class QPainter;

// A document laid out for one page format: its pages are counted once, and
// each is painted on demand, on any device (a PDF writer, a printer, an
// image for the preview). Coordinates are layout units, 1200 to the inch,
// from the page's top-left corner; the painting helpers below scale the
// painter to the device, so every device receives the same vector text and
// lines, one page at a time.
class PagedDocument {
public:
    static constexpr double unitsPerInch = 1200.0;

    virtual ~PagedDocument() = default;

    // The document's own page (its size; no margins, full-page mode).
    virtual QPageLayout pageLayout() const = 0;
    virtual int pageCount() const = 0;
    // Whether laying the document out for `format` would give this same
    // document (another printer with the same paper: no second layout).
    virtual bool isLaidOutFor(const QPageLayout& format) const = 0;
    // The title written in a PDF's properties.
    virtual QString title() const { return {}; }
    // Paints page `index` (0-based) with `painter` in layout units.
    virtual void paintPage(QPainter& painter, int index) = 0;
    // Paints every page in order, `newPage` called between two pages. A
    // document that reads its content as a stream overrides it to read once.
    virtual void paintAll(QPainter& painter, const std::function<void()>& newPage);
    // What the document needs to be painted on the calling thread when that
    // is not the interface thread (a document that reads its rows from the
    // database opens a connection of that thread's own), held while it paints.
    virtual std::shared_ptr<void> openOnThisThread() { return {}; }

    // `font` (sized in points) as it must be set on `painter` so that its
    // glyphs keep their size in layout units whatever the device's resolution.
    static QFont deviceFont(const QFont& font, const QPainter& painter);
    // A 1200-dpi device for measuring text in layout units.
    static QPaintDevice* measuringDevice();
};

// Paints the document on `device` (already begun pages or not): the painter
// is scaled from layout units to the device's resolution. False when the
// device cannot start painting. Inside a long work (BackgroundWork), each
// page painted is reported and Escape stops the painting between two pages:
// `abort` is then called while the device is still open (a printer drops
// the job instead of printing half of it; it answers whether it could) and
// Cancelled passes through, as any other exception of the document does. A
// device that could not drop its job ends it with the pages painted so far.
bool paintDocument(PagedDocument& document, QPagedPaintDevice& device, const std::function<bool()>& abort = {});

// The document as PDF bytes (its own page size, text kept as text).
QByteArray pdfBytes(PagedDocument& document);
// The document as a PDF file, written whole or not at all (see
// CheckedFileWriter: UserError on any failure, the full-disk message
// included; an earlier file of that name is kept).
void savePdf(PagedDocument& document, const QString& path);

// Page `index` drawn on white at `size` pixels (for the preview).
QImage renderPage(PagedDocument& document, int index, const QSize& size);
