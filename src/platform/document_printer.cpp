/*
 * Picks the printer in use, words the result of a print step and provides a fallback that needs no
 * dialog. The fallback lays the document out once, for the initial format, makes sure the folder
 * exists, then writes a time-stamped PDF and reports its path.
 */
#include "platform/document_printer.h"

#include <QDir>

#include "platform/errors.h"
#include "platform/app_paths.h"
#include "platform/clock.h"

namespace {
DocumentPrinter* installed = nullptr;
}

DocumentPrinter& DocumentPrinter::instance()
{
    if (installed)
        return *installed;
    static PdfFileDocumentPrinter fallback;
    return fallback;
}

void DocumentPrinter::setInstance(DocumentPrinter* printer)
{
    installed = printer;
}

QString PrintOutcome::message() const
{
    switch (kind) {
    case Kind::Printed:
        return QStringLiteral("Document envoyé à l'imprimante %1.").arg(target);
    case Kind::Saved:
        return QStringLiteral("PDF enregistré : %1").arg(QDir::toNativeSeparators(target));
    case Kind::Interrupted:
        // One page of five reads "1 page sur 5 envoyée", three read "3 pages sur 5 envoyées". The
        // last two values go in together, so a %4 inside a printer name is not taken for a
        // placeholder.
        return QStringLiteral("Impression interrompue : %1 sur %2 envoyée%3 à l'imprimante %4.")
            .arg(pagesSent == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pagesSent))
            .arg(pages)
            .arg(pagesSent == 1 ? QString() : QStringLiteral("s"), target);
    case Kind::Cancelled:
        break;
    }
    return QStringLiteral("Impression annulée : rien n'a été imprimé.");
}

PrintOutcome PdfFileDocumentPrinter::layoutAndPrint(
    const Layout& layout, const QString& jobName, const QPageLayout& initialFormat, const QString&)
{
    // Laying out first means an error thrown there leaves no new folder behind.
    const std::shared_ptr<PagedDocument> document = layout(initialFormat);
    const QString documents = documentsOverride_.isEmpty() ? AppPaths::documentsDir() : documentsOverride_;
    const QString dir = QDir(documents).filePath(QStringLiteral("TAVLO_Impressions"));
    if (!QDir().mkpath(dir))
        throw UserError(QStringLiteral("Impossible de créer le dossier %1").arg(dir));
    const QString path = QDir(dir).filePath(
        QStringLiteral("%1_%2.pdf").arg(jobName, Clock::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    savePdf(*document, path);
    // Reached only when savePdf() returns, so a throw keeps the previous path.
    lastPath_ = path;
    return PrintOutcome::saved(path);
}
