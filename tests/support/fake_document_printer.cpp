/*
 * Stands in for the printer by running the caller's layout function and keeping the resulting PDF,
 * then offers helpers that read such bytes back through external command-line tools. The
 * constructor registers the object as the DocumentPrinter instance and the destructor unregisters
 * it, so printing code reaches layoutAndPrint() without being handed the fake.
 */
#include "fake_document_printer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include "platform/errors.h"

FakeDocumentPrinter::FakeDocumentPrinter()
{
    DocumentPrinter::setInstance(this);
}

FakeDocumentPrinter::~FakeDocumentPrinter()
{
    DocumentPrinter::setInstance(nullptr);
}

PrintOutcome FakeDocumentPrinter::layoutAndPrint(
    const Layout& layout, const QString& jobName, const QPageLayout& initialFormat, const QString& fileName)
{
    if (errorOnNextJob) {
        const QString message = *errorOnNextJob;
        // Cleared before the throw, so only one job fails. That job is neither laid out nor added
        // to jobs or documents.
        errorOnNextJob.reset();
        throw UserError(message);
    }
    lastDocument = layout(formatOverride.value_or(initialFormat));
    if (onShown)
        onShown();
    const QByteArray pdf = pdfBytes(*lastDocument);
    // The job keeps the proposed format even when formatOverride was used for the layout, so a
    // test can check both.
    jobs.append(Job { jobName, initialFormat, pdf, fileName });
    documents.append(pdf);
    return outcome;
}

namespace {
QString runOnPdf(const QString& program, QStringList args, const QByteArray& pdf)
{
    QTemporaryFile file(QStringLiteral("tavlo-test-XXXXXX.pdf"));
    if (!file.open())
        return {};
    file.write(pdf);
    // Flushed because another process opens the file by name and would not see bytes still in the
    // buffer.
    file.flush();
    args << file.fileName();
    // The "-" output name makes pdftotext write to standard output, which is read below. Without
    // it the text would go to a file.
    if (program == QLatin1String("pdftotext"))
        args << QStringLiteral("-");
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}
}

QString pdfToText(const QByteArray& pdf)
{
    return runOnPdf(QStringLiteral("pdftotext"),
        { QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8") }, pdf);
}

PdfInfo pdfInfo(const QByteArray& pdf)
{
    PdfInfo info;
    const QString out = runOnPdf(QStringLiteral("pdfinfo"), {}, pdf);
    // A missing tool or unreadable PDF gives no match, and the fields keep their zero defaults.
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    if (size.hasMatch()) {
        info.widthPt = size.captured(1).toDouble();
        info.heightPt = size.captured(2).toDouble();
    }
    return info;
}
