#pragma once

#include <QByteArray>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/document_printer.h"

// A print step that shows nothing: each document is laid out for the
// proposed format (or `formatOverride`) and its PDF bytes are kept, with
// the last document itself.
// Installed for the fake's lifetime.
//
//   FakeDocumentPrinter printer;
//   PrintService::instance().printStockReport();
//   ASSERT_EQ(printer.documents.size(), 1);
//   QString text = pdfToText(printer.documents[0]);
class FakeDocumentPrinter : public DocumentPrinter {
public:
    FakeDocumentPrinter();
    ~FakeDocumentPrinter() override;

    struct Job {
        QString jobName;
        QPageLayout proposedFormat;
        QByteArray pdf;
        QString fileName;
    };
    QList<Job> jobs;
    // The PDF bytes of each job, in order.
    QList<QByteArray> documents;
    std::shared_ptr<PagedDocument> lastDocument;
    // Lay out for this format instead of the proposed one (a printer or
    // paper chosen in the dialog).
    std::optional<QPageLayout> formatOverride;
    // When set, the next job throws UserError with this message instead.
    std::optional<QString> errorOnNextJob;

    // Called once the document is laid out, where the preview would open.
    std::function<void()> onShown;

    // What each job answers (a printer named "PDF" unless set).
    PrintOutcome outcome = PrintOutcome::printed(QStringLiteral("PDF"));

    PrintOutcome layoutAndPrint(const Layout& layout, const QString& jobName, const QPageLayout& initialFormat,
        const QString& fileName) override;
};

// Text of a PDF through `pdftotext -layout` (empty when it fails).
QString pdfToText(const QByteArray& pdf);
// Number of pages and the first page's size in points, from `pdfinfo`.
struct PdfInfo {
    int pages = 0;
    double widthPt = 0;
    double heightPt = 0;
};
PdfInfo pdfInfo(const QByteArray& pdf);
