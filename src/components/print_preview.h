#pragma once

#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>

#include "platform/document_printer.h"

class DosOverlay;
class QPrinter;
class QWidget;

// The interactive print step: a full-window preview of the document's pages
// in the program's text-mode frame (PgUp/PgDn pages, "+"/"-" zoom, arrows
// move a zoomed page, Enter or F10 print, Escape back), then the system
// print dialog drawn in the program's dark style. Another paper chosen in
// the dialog lays the document out again before it is printed; the printer
// then receives the same vector text and lines as a PDF file.
class PreviewDocumentPrinter : public DocumentPrinter {
public:
    PrintOutcome layoutAndPrint(const Layout& layout, const QString& jobName, const QPageLayout& initialFormat,
        const QString& fileName) override;
};

// The preview alone, over the window of `context`.
class PrintPreview {
public:
    enum class Answer { Back, Print };
    // Shows the pages of `document`, each drawn when it comes into view,
    // under `title` until the user prints or goes back.
    static Answer show(QWidget* context, std::shared_ptr<PagedDocument> document, const QString& title);
    // The same without waiting: `done` gets the answer when the layer closes.
    static DosOverlay* open(QWidget* context, std::shared_ptr<PagedDocument> document, const QString& title,
        std::function<void(Answer)> done = {});
    // The keys, as the preview's status line lists them.
    static QString statusLine();

    // Tests: replaces the system print dialog. The step receives the printer
    // set up with the job name and the proposed format, may change it as a
    // user would, and answers whether the user printed.
    using SystemPrintStep = std::function<bool(QPrinter& printer)>;
    static void setSystemPrintStepForTests(SystemPrintStep step);
};

// The whole step for a caller that holds the layout itself: the preview over
// the window of `context` (the active window when null) and, when the user
// asks to print, the system print dialog (a file proposed as `fileName` in
// Documents). Tells what became of the document.
PrintOutcome previewAndPrint(QWidget* context, const DocumentPrinter::Layout& layout, const QString& jobName,
    const QPageLayout& initialFormat, const QString& fileName = QString());

// Sends a document to a printer: a PDF file printer gets the document's PDF,
// written whole or not at all, any other printer the pages painted on it
// (text as text, from the top-left corner of its paper). Throws UserError
// when the file cannot be written (a full disk included; an earlier file of
// that name is kept) or the printer cannot start.
void printDocument(PagedDocument& document, QPrinter& printer);
// What a printer other than a PDF file gets: the pages painted on it.
// Throws UserError when the printer cannot start.
void paintOnPrinter(PagedDocument& document, QPrinter& printer);

// Installs PreviewDocumentPrinter as DocumentPrinter::instance(). Call once
// from main().
void installPreviewDocumentPrinter();
