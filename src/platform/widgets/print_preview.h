#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <functional>

#include "platform/document_printer.h"

class DosOverlay;
class QPrinter;
class QWidget;

// The interactive print step: a full-window preview of the document's pages
// in the program's text-mode frame (PgUp/PgDn pages, "+"/"-" zoom, arrows
// move a zoomed page, Enter or F10 print, Escape back), then the system
// print dialog drawn in the program's dark style. A printer or paper chosen
// in the dialog lays the document out again before it is printed.
class PreviewDocumentPrinter : public DocumentPrinter {
public:
    PrintOutcome layoutAndPrint(const Layout& layout, const QString& jobName,
        const QPageLayout& initialFormat, const QString& fileName) override;
};

// The preview alone, over the window of `context`.
class PrintPreview {
public:
    enum class Answer { Back, Print };
    // Shows the pages of `pdf` under `title` until the user prints or goes back.
    static Answer show(QWidget* context, const QByteArray& pdf, const QString& title);
    // The same without waiting: `done` gets the answer when the layer closes.
    static DosOverlay* open(QWidget* context, const QByteArray& pdf, const QString& title,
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
PrintOutcome previewAndPrint(QWidget* context, const DocumentPrinter::Layout& layout,
    const QString& jobName, const QPageLayout& initialFormat, const QString& fileName = QString());

// Sends PDF pages to a printer: a PDF file printer gets the bytes as they
// are, written whole or not at all, any other printer the pages drawn at its
// resolution. Throws UserError when the file cannot be written (a full disk
// included; an earlier file of that name is kept) or the printer cannot
// start.
void printPdf(const QByteArray& pdf, QPrinter& printer);

// Installs PreviewDocumentPrinter as DocumentPrinter::instance(). Call once
// from main().
void installPreviewDocumentPrinter();
