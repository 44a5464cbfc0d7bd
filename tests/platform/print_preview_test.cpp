#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/background_work.h"
#include "platform/paged_document.h"
#include "components/print_preview.h"
#include "support/fake_document_printer.h"
#include "support/full_disk.h"

namespace {

// Numbered lines of text on A5 pages.
class LinesDocument : public PagedDocument {
public:
    explicit LinesDocument(int pages)
        : pages_(pages)
    {
    }
    QPageLayout pageLayout() const override
    {
        QPageLayout page(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
        page.setMode(QPageLayout::FullPageMode);
        return page;
    }
    int pageCount() const override { return pages_; }
    bool isLaidOutFor(const QPageLayout&) const override { return true; }
    void paintPage(QPainter& painter, int index) override
    {
        QFont font(QStringLiteral("Liberation Mono"));
        font.setPointSizeF(9);
        painter.setFont(deviceFont(font, painter));
        for (int line = 0; line < 40; ++line)
            painter.drawText(
                QPointF(600, 800 + line * 200), QStringLiteral("PAGE %1 LIGNE %2 ÉTÉ").arg(index + 1).arg(line));
    }

private:
    int pages_;
};

// Saving from the print dialog ("print to file"): the document's PDF goes
// to the file whole, or nothing changes.
TEST(PrintPreviewTest, APdfFileOnAFullDiskIsRefusedAndTheEarlierFileKept)
{
    QTemporaryDir dir;
    LinesDocument document(60);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);

    printer.setOutputFileName(dir.filePath("journal.pdf"));
    printDocument(document, printer);
    QFile written(dir.filePath("journal.pdf"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray pdf = written.readAll();
    ASSERT_GT(pdf.size(), 20000); // several writes long
    EXPECT_EQ(pdfInfo(pdf).pages, 60);
    EXPECT_TRUE(pdfToText(pdf).contains("PAGE 60 LIGNE 39 ÉTÉ"));

    LinesDocument longer(61);
    for (const FullDiskCase& c : fullDiskCases()) {
        for (const char* name : { "journal.pdf", "nouveau.pdf" }) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            printer.setOutputFileName(dir.filePath(name));
            const auto before = folderContents(dir.path());
            SimulatedFullDisk disk(c.failingWrite);
            expectDiskFullRefusal([&] { printDocument(longer, printer); });
            EXPECT_EQ(folderContents(dir.path()), before);
        }
    }
}

// A printer receives the pages painted as vector text, like the PDF, and
// the preview draws any page on its own.
TEST(PrintPreviewTest, APrinterGetsTextAndThePreviewDrawsEachPage)
{
    QTemporaryDir dir;
    LinesDocument document(3);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    printer.setResolution(600); // the painter is scaled to the printer
    paintOnPrinter(document, printer);
    QFile printed(dir.filePath("printed.pdf"));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QByteArray bytes = printed.readAll();
    EXPECT_EQ(pdfInfo(bytes).pages, 3);
    EXPECT_EQ(pdfToText(bytes), pdfToText(pdfBytes(document)));

    const QImage blank = renderPage(document, 5, QSize(100, 140));
    EXPECT_EQ(blank.size(), QSize(100, 140));
    for (int page : { 0, 2 }) {
        const QImage image = renderPage(document, page, QSize(420, 595));
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(dark, 500) << page;
        EXPECT_EQ(qGray(image.pixel(image.width() - 2, image.height() - 2)), 255); // paper white
    }
}

// Painted inside a long work, the pages are counted as they go, and Escape
// stops the painting between two pages.
TEST(PrintPreviewTest, EscapeStopsThePaintingBetweenTwoPages)
{
    struct StopsAtPage3 : LinesDocument {
        using LinesDocument::LinesDocument;
        void paintPage(QPainter& painter, int index) override
        {
            LinesDocument::paintPage(painter, index);
            painted = index + 1;
            if (index == 2)
                BackgroundWork::currentProgress()->cancel(); // as Escape does
        }
        int painted = 0;
    } document(10);

    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    const bool done = BackgroundWork::runWithProgress(
        [&](BackgroundWork::Progress&) { paintOnPrinter(document, printer); }, [](qint64, qint64) {});
    EXPECT_FALSE(done);
    EXPECT_EQ(document.painted, 3);
    // This printer cannot drop a started job (nor can a CUPS queue): it
    // ends with the three pages painted, and no more.
    EXPECT_NE(printer.printerState(), QPrinter::Aborted);
    QFile printed(dir.filePath("printed.pdf"));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfInfo(printed.readAll()).pages, 3);
    EXPECT_EQ(PrintOutcome::interrupted("HP", 3, 10).message(),
        "Impression interrompue : 3 pages sur 10 envoyées à l'imprimante HP.");
    EXPECT_EQ(PrintOutcome::interrupted("HP", 1, 10).message(),
        "Impression interrompue : 1 page sur 10 envoyée à l'imprimante HP.");

    // Not cancelled: every page reported.
    LinesDocument whole(4);
    QPrinter second(QPrinter::HighResolution);
    second.setOutputFormat(QPrinter::PdfFormat);
    second.setOutputFileName(dir.filePath("whole.pdf"));
    QList<qint64> seen;
    EXPECT_TRUE(BackgroundWork::runWithProgress([&](BackgroundWork::Progress&) { paintOnPrinter(whole, second); },
        [&](qint64 pages, qint64) { seen << pages; }));
    EXPECT_EQ(seen.last(), 4);
    EXPECT_NE(second.printerState(), QPrinter::Aborted);
}

} // namespace
