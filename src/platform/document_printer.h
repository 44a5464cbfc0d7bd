#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <functional>

// The print step of the documents: shows the document to the user and hands
// it to the system print dialog. The document comes as a layout callback
// that turns a page format into PDF bytes, because the user may choose
// another printer or paper in the dialog and the document is then laid out
// again for it.
//
// The program installs the interactive implementation (preview, then the
// system dialog) at start-up; tests install a fake that keeps the bytes.
class DocumentPrinter {
public:
    using Layout = std::function<QByteArray(const QPageLayout& format)>;

    virtual ~DocumentPrinter() = default;

    // Lays the document out for `initialFormat`, shows it and prints it
    // under `jobName`. Returns once the user has printed or cancelled.
    // Errors thrown by the layout pass through.
    virtual void layoutAndPrint(const Layout& layout, const QString& jobName,
        const QPageLayout& initialFormat) = 0;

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
    void layoutAndPrint(const Layout& layout, const QString& jobName,
        const QPageLayout& initialFormat) override;
    // The path of the last file written (empty before the first).
    QString lastPath() const { return lastPath_; }

    // Tests: the folder used in place of the user's Documents folder; an
    // empty text goes back to the real one.
    void setDocumentsDir(const QString& path) { documentsOverride_ = path; }

private:
    QString lastPath_;
    QString documentsOverride_;
};
