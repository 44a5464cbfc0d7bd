/*
 * Drives printing through key presses and checks what reaches the printer, what the user is told
 * and what is left on disk. The PrintKeys tests put a FakeDocumentPrinter in place, so F4 leaves
 * recorded jobs to inspect. The PrintPreview tests run previewAndPrint itself and replace the
 * system print step with a hook. That call returns once the preview is closed, so its keys are
 * queued with pressLater beforehand. The hook is static and captures locals of the test by
 * reference, so it has to be cleared before the test ends.
 */
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "components/dos_search_bar.h"
#include "components/dos_status_bar.h"
#include "platform/app_paths.h"
#include "components/print_preview.h"
#include "screens/movements/movements_screen.h"
#include "screens/products/products_screen.h"
#include "services/print_service.h"
#include "services/stock_service.h"
#include "support/screen_host.h"
#include "support/fake_document_printer.h"

namespace {

TEST(PrintKeys, F4OnProductsPrintsTheSelectedLabelAndNothingOnAnEmptyList)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    FakeDocumentPrinter printer;
    auto* screen = host.open(new ProductsScreen);
    EXPECT_EQ(screen->frame()->statusBar()->lines().value(1),
        "ENTREE: Modifier | F2: Nouveau | F3: Supprimer | F4: Étiquette | ECHAP: Retour");

    host.type("STYLO");
    // The fake hands this outcome back for the job, and the path in it is what the "PDF
    // enregistré" message below repeats.
    printer.outcome = PrintOutcome::saved("/tmp/docs/tavlo_etiquette_P002.pdf");
    host.press(Qt::Key_F4);
    ASSERT_EQ(printer.documents.size(), 1);
    EXPECT_TRUE(pdfToText(printer.documents[0]).contains("STYLO"));
    EXPECT_EQ(printer.jobs[0].fileName, "tavlo_etiquette_P002.pdf");
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().title, "Impression");
    EXPECT_EQ(host.spy.last().message, "PDF enregistré : /tmp/docs/tavlo_etiquette_P002.pdf");

    host.type("ZZZZ"); // nothing matches any more
    ASSERT_EQ(screen->table()->table()->rowCount(), 0);
    host.press(Qt::Key_F4);
    // Both counts stay at 1: with no row selected, F4 neither prints nor opens a message.
    EXPECT_EQ(printer.documents.size(), 1);
    EXPECT_EQ(host.spy.count(), 1);
}

TEST(PrintKeys, F4OnTheJournalPrintsItsMovementsAndShowsErrors)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    FakeDocumentPrinter printer;
    // Gives the journal at least one movement of P001, the CAHIER looked for in the printed text.
    StockService::instance().addEntry(host.fx->productIds.value("P001"), 7, QString());
    auto* screen = host.open(new MovementsScreen);
    EXPECT_EQ(screen->frame()->statusBar()->lines(),
        QStringList({ "RECH> : code, produit, réf., agent | F6: Type | F7: Période",
            "F4: Imprimer le journal | F5: Exporter CSV | ECHAP: Retour" }));

    host.press(Qt::Key_F4);
    ASSERT_EQ(printer.documents.size(), 1);
    const QString text = pdfToText(printer.documents[0]);
    EXPECT_TRUE(text.contains("JOURNAL DES MOUVEMENTS"));
    EXPECT_TRUE(text.contains("AGENT UN"));
    EXPECT_TRUE(text.contains("CAHIER"));
    // Matched by shape because the test does not fix the eight digits; the real name is shown on
    // failure.
    EXPECT_TRUE(QRegularExpression("^tavlo_journal_\\d{8}\\.pdf$").match(printer.jobs[0].fileName).hasMatch())
        << printer.jobs[0].fileName.toStdString();
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().message, "Document envoyé à l'imprimante PDF.");

    // Fails the next job with this text, which must come back in an "Erreur" dialog behind
    // "Exception: " and leave the journal open.
    printer.errorOnNextJob = "Imprimante indisponible";
    host.press(Qt::Key_F4);
    ASSERT_EQ(host.spy.count(), 2);
    EXPECT_EQ(host.spy.last().title, "Erreur");
    EXPECT_EQ(host.spy.last().message, "Exception: Imprimante indisponible");
    EXPECT_EQ(host.top(), screen);
}

// Presses keys on whatever holds the focus once the preview is up.
void pressLater(const QList<int>& keys, std::function<void()> check = {})
{
    // The timer fires inside the event loop that previewAndPrint runs, after this function has
    // returned, so keys and check are captured by copy. What check itself refers to stays alive
    // because the calling test is still waiting in previewAndPrint.
    QTimer::singleShot(100, [keys, check] {
        for (int key : keys) {
            // The focus is looked up again for each key, since the key before may have moved it or
            // closed a window.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
            QTest::qWait(10);
            if (key == Qt::Key_PageDown && check)
                check();
        }
    });
}

TEST(PrintPreview, PagesZoomAndPrintingToAFileLaysTheDocumentOutForTheChosenPaper)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    QList<StockMovement> many;
    // Enough rows to run past one page: Page Down needs a second page, and the A5 file must have
    // at least two.
    for (int i = 0; i < 150; ++i) {
        StockMovement m;
        m.productId = host.fx->productIds.value("P001");
        m.quantity = i;
        many << m;
    }
    int layouts = 0;
    // Counts each layout request, which tells whether printing reused the previewed document or
    // laid it out again.
    const DocumentPrinter::Layout layout = [&](const QPageLayout& format) {
        ++layouts;
        return PrintService::instance().movementsReportDocument(format, many, {}, QDateTime::currentDateTime());
    };

    // Back: no system dialog.
    int systemSteps = 0;
    PrintPreview::setSystemPrintStepForTests([&](QPrinter&) {
        ++systemSteps;
        return false;
    });
    QString subtitle;
    QImage shown;
    // The check runs right after Page Down, so the subtitle and picture are those of page 2 before
    // the zoom key.
    pressLater({ Qt::Key_PageDown, Qt::Key_Plus, Qt::Key_Escape }, [&] {
        if (auto* frame = DosScreen::of(QApplication::focusWidget()))
            subtitle = frame->subtitle();
        shown = QApplication::focusWidget()->grab().toImage();
    });
    const PrintOutcome back = previewAndPrint(host.top(), layout, "Document", PrintService::defaultPageFormat());
    EXPECT_EQ(back.kind, PrintOutcome::Kind::Cancelled);
    EXPECT_EQ(back.message(), "Impression annulée : rien n'a été imprimé.");
    EXPECT_TRUE(subtitle.startsWith("Page 2 / ")) << subtitle.toStdString();
    // The page is drawn: paper white with dark grey text on it (the frame
    // around it is blue).
    int white = 0, black = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb p = shown.pixel(x, y);
            // Skips pixels whose red, green and blue differ, such as the blue frame, so that paper
            // and text alone are counted.
            if (qRed(p) != qBlue(p) || qGreen(p) != qBlue(p))
                continue;
            // Adds 1 or 0 per pixel. Pure white counts as paper and greys under 200 as text; greys
            // from 200 to 254, as on smoothed letter edges, count as neither.
            white += qGray(p) == 255;
            black += qGray(p) < 200;
        }
    }
    EXPECT_GT(white, shown.width() * shown.height() / 10);
    EXPECT_GT(black, 1000);
    EXPECT_EQ(systemSteps, 0);
    // Turning the page and zooming reuse the first layout.
    EXPECT_EQ(layouts, 1);

    // Print: the dialog proposes the format; the user picks A5 and a PDF file.
    QTemporaryDir out;
    const QString file = out.filePath("journal.pdf");
    QString proposed;
    // Plays the user in the dialog: true means print, false cancel. The proposals are read first,
    // because the setters below overwrite the file name and the paper.
    PrintPreview::setSystemPrintStepForTests([&](QPrinter& printer) {
        ++systemSteps;
        proposed = printer.outputFileName();
        EXPECT_EQ(printer.docName(), "Document");
        EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        printer.setPageSize(QPageSize(QPageSize::A5));
        return true;
    });
    pressLater({ Qt::Key_F10 });
    const PrintOutcome saved = previewAndPrint(
        host.top(), layout, "Document", PrintService::defaultPageFormat(), "tavlo_journal_20260310.pdf");
    EXPECT_EQ(saved.kind, PrintOutcome::Kind::Saved);
    EXPECT_EQ(saved.message(), "PDF enregistré : " + QDir::toNativeSeparators(file));
    EXPECT_EQ(QFileInfo(proposed).fileName(), "tavlo_journal_20260310.pdf");
    EXPECT_EQ(QFileInfo(proposed).absolutePath(), QDir(AppPaths::documentsDir()).absolutePath());
    EXPECT_TRUE(QFileInfo(QFileInfo(proposed).absolutePath()).isDir())
        << "the dialog refuses a name in a missing folder";
    // Still 1 in total, as the cancelled preview never got to this step.
    EXPECT_EQ(systemSteps, 1);
    EXPECT_EQ(layouts, 3); // preview, then again for the chosen paper
    EXPECT_TRUE(host.spy.empty()); // a new file: no question

    // The same file again: replaced only once the user agrees.
    const qint64 firstSize = QFileInfo(file).size();
    // Queued before the call, because the question comes up while previewAndPrint is running. The
    // hook set above stays installed and picks the same file.
    host.spy.answerNext(DosDialog::Answer::No);
    pressLater({ Qt::Key_F10 });
    EXPECT_EQ(previewAndPrint(host.top(), layout, "Document", PrintService::defaultPageFormat()).kind,
        PrintOutcome::Kind::Cancelled);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().message, "Le fichier existe déjà. Le remplacer ?");
    EXPECT_EQ(QFileInfo(file).size(), firstSize);
    // 3 + 1: the refusal comes before the layout for A5, which would have made it 5.
    EXPECT_EQ(layouts, 4); // the preview only

    // Cut to one byte so that a larger size afterwards proves the file was written again; an
    // unchanged size would prove nothing.
    QFile::resize(file, 1);
    pressLater({ Qt::Key_F10 });
    EXPECT_EQ(previewAndPrint(host.top(), layout, "Document", PrintService::defaultPageFormat()).kind,
        PrintOutcome::Kind::Saved);
    // The question was asked again. No answer is queued this time, and the spy's own reply lets
    // the replacement through.
    EXPECT_EQ(host.spy.count(), 2);
    EXPECT_GT(QFileInfo(file).size(), 1);
    PrintPreview::setSystemPrintStepForTests({});
    QFile printed(file);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const PdfInfo info = pdfInfo(printed.readAll());
    // A5 is 148 mm wide: 148 / 25.4 × 72 = 419.5 points. The paper picked in the dialog wins over
    // the A4 of the preview.
    EXPECT_NEAR(info.widthPt, 419.5, 1);
    EXPECT_GE(info.pages, 2);

    // The proposed paper kept: the document shown is the one printed.
    const QString kept = out.filePath("a4.pdf");
    PrintPreview::setSystemPrintStepForTests([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(kept);
        return true;
    });
    const int before = layouts;
    pressLater({ Qt::Key_F10 });
    EXPECT_EQ(previewAndPrint(host.top(), layout, "Document", PrintService::defaultPageFormat()).kind,
        PrintOutcome::Kind::Saved);
    PrintPreview::setSystemPrintStepForTests({});
    // One layout, for the preview: the paper did not change, so no second one is made as it was
    // for A5.
    EXPECT_EQ(layouts, before + 1);
    QFile a4(kept);
    ASSERT_TRUE(a4.open(QIODevice::ReadOnly));
    // A4 is 210 mm wide: 210 / 25.4 × 72 = 595.3 points.
    EXPECT_NEAR(pdfInfo(a4.readAll()).widthPt, 595.3, 1);
}

// A long document is painted off the interface thread: the status band
// counts the pages, and Escape stops it with no file left behind.
TEST(PrintPreview, TheWindowCountsThePagesWhilePrintingAndEscapeStopsIt)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ProductsScreen);
    // Kept to check that the band gets its own text back once the job has stopped.
    const QStringList ownLines = screen->frame()->statusBar()->lines();
    // At 5 ms a page, 400 pages take at least 2 seconds, so an Escape sent after 300 ms lands in
    // the middle of the job. It accepts whatever paper is chosen.
    struct SlowDocument : PagedDocument {
        QPageLayout pageLayout() const override { return PrintService::defaultPageFormat(); }
        int pageCount() const override { return 400; }
        bool isLaidOutFor(const QPageLayout&) const override { return true; }
        void paintPage(QPainter& painter, int) override
        {
            painter.drawLine(0, 0, 100, 100);
            QThread::msleep(5);
        }
    };
    const auto document = std::make_shared<SlowDocument>();
    const DocumentPrinter::Layout layout = [&](const QPageLayout&) { return document; };

    QTemporaryDir out;
    const QString file = out.filePath("long.pdf");
    QString during;
    PrintPreview::setSystemPrintStepForTests([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // Started from the hook, so the 300 ms count from the moment the dialog is accepted. The
        // band is read before Escape, while it still shows the count.
        QTimer::singleShot(300, [&] {
            during = screen->frame()->statusBar()->lines().join(" | ");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        return true;
    });
    pressLater({ Qt::Key_F10 });
    const PrintOutcome outcome = previewAndPrint(host.top(), layout, "Document", PrintService::defaultPageFormat());
    PrintPreview::setSystemPrintStepForTests({});
    EXPECT_EQ(outcome.kind, PrintOutcome::Kind::Cancelled);
    // The number of pages done depends on timing, so any number passes, but the total must be 400.
    EXPECT_TRUE(QRegularExpression("^Impression : \\d+ / 400 pages… \\| ECHAP : Annuler$").match(during).hasMatch())
        << during.toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    // The whole folder is listed, so a partial file left under another name would fail the test
    // too.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    EXPECT_EQ(screen->frame()->statusBar()->lines(), ownLines);
}

} // namespace
