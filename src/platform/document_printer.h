#pragma once

#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>

#include "platform/paged_document.h"

// What became of a document after the print step: nothing (the user went
// back or cancelled), sent to a printer, or saved as a PDF file.
// Interrupted: Escape stopped the printing, and the printer could not drop
// the job, so the pages painted until then were printed.
struct PrintOutcome {
    enum class Kind { Cancelled, Printed, Saved, Interrupted };
    Kind kind = Kind::Cancelled;
    // The printer's name, or the path of the file.
    QString target;
    // Interrupted: the pages sent, out of how many.
    qint64 pagesSent = 0;
    qint64 pages = 0;

    static PrintOutcome printed(const QString& printerName) { return { Kind::Printed, printerName }; }
    static PrintOutcome saved(const QString& path) { return { Kind::Saved, path }; }
    static PrintOutcome interrupted(const QString& printerName, qint64 sent, qint64 pages)
    {
        return { Kind::Interrupted, printerName, sent, pages };
    }
    // The line told to the user afterwards.
    QString message() const;
};

// The print step of the documents: shows the document to the user and hands
// it to the system print dialog. The document comes as a layout callback
// that lays it out for a page format, because the user may choose another
// paper in the dialog and the document is then laid out again for it (the
// same paper on another printer keeps the document as it is).
//
// The program installs the interactive implementation (preview, then the
// system dialog) at start-up; tests install a fake that keeps the bytes.
class DocumentPrinter {
public:
    using Layout = std::function<std::shared_ptr<PagedDocument>(const QPageLayout& format)>;

    virtual ~DocumentPrinter() = default;

    // Lays the document out for `initialFormat`, shows it and prints it
    // under `jobName`; printing to a file proposes `fileName` in the user's
    // Documents folder. Returns once the user has printed or cancelled, with
    // what was done. Errors thrown by the layout pass through.
    virtual PrintOutcome layoutAndPrint(
        const Layout& layout, const QString& jobName, const QPageLayout& initialFormat, const QString& fileName)
        = 0;

    // The printer in use. Until one is installed, a printer that saves the
    // document as a PDF file in the user's Documents folder
    // (TAVLO_Impressions/<job>_yyyyMMdd_HHmmss.pdf).
    static DocumentPrinter& instance();
    // Installs a printer (not owned); nullptr goes back to the default.
    static void setInstance(DocumentPrinter* printer);
};

// The fallback printer: writes the PDF into the Documents folder, whole or
// not at all (UserError, the full-disk message included; an earlier file
// of that name is kept).
class PdfFileDocumentPrinter : public DocumentPrinter {
public:
    PrintOutcome layoutAndPrint(const Layout& layout, const QString& jobName, const QPageLayout& initialFormat,
        const QString& fileName) override;
    // The path of the last file written (empty before the first).
    QString lastPath() const { return lastPath_; }

    // Tests: the folder used in place of the user's Documents folder; an
    // empty text goes back to the real one.
    void setDocumentsDir(const QString& path) { documentsOverride_ = path; }

private:
    QString lastPath_;
    QString documentsOverride_;
};
