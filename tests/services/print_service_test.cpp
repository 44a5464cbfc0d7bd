/*
 * Prints stock reports, movement journals and product labels through PrintService, then reads the
 * finished PDFs back with command-line tools to check their text, page count, images and barcodes.
 * Most fixture tests go through a fake printer that keeps each job's bytes, while others ask the
 * service for PDF bytes or a paged document directly. Expected figures rest on the fixture's
 * seeded products and on a clock the test sets, so both must exist before anything is printed. Two
 * small wrappers around a paged document check that pages painted separately carry the same text
 * as those painted in one go.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/db_fixture.h"
#include "support/pg_cluster.h"
#include "support/fake_document_printer.h"
#include "support/full_disk.h"
#include "support/test_support.h"
#include "database/database_helper.h"
#include "models/company_profile.h"
#include "platform/errors.h"
#include "platform/document_printer.h"
#include "components/print_preview.h"
#include "services/company_service.h"
#include "services/print_service.h"

namespace {

// Amounts are compared character by character, so the expected strings need the exact no-break
// spaces: U+202F between thousands and U+00A0 before the currency. A plain space would not match.
const QString nbsp = QString(QChar(0x00A0));
const QString narrowNbsp = QString(QChar(0x202F));

// The pages of a PDF as text, one entry per page.
QStringList pagesOf(const QByteArray& pdf)
{
    // With a form feed after each page, two pages come as "A\fB\f" and split into A, B and an
    // empty piece. Only that one last piece is dropped, so the size of the list can serve as the
    // page count.
    QStringList pages = pdfToText(pdf).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The text with its no-break spaces made plain and every run of blanks
// made one space: pdftotext lays the columns out with spaces of its own.
QString flat(QString text)
{
    // simplified() also turns line breaks into a single space and trims both ends, so an expected
    // phrase still matches when the layout spread it over columns or lines.
    text.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
    return text.simplified();
}

// Runs a poppler or zbar tool on a PDF written to a temporary folder.
QString run(const QString& program, const QStringList& args)
{
    // Arguments go to the program as a list with no shell between, so paths need no quoting. Only
    // standard output is returned: a tool that cannot start gives an empty string, and the
    // caller's comparison then sees no result.
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A listing with one image has three lines, and 3 - 2 gives 1. Trimming first matters, since the
// last line break would otherwise count as one more line. Empty output still splits into one
// piece, and 1 - 2 = -1 is raised to 0.
int imageCount(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.pdf");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    // Closing flushes the buffered bytes to disk; the tool is another process and would otherwise
    // read a short file. The folder is deleted when the function returns, after the tool has
    // finished.
    f.close();
    // Two header lines, then one line per image.
    return std::max(0, int(run("pdfimages", { "-list", path }).trimmed().split('\n').size()) - 2);
}

// The barcodes zbarimg reads on the first page rendered at 300 dpi.
QString decodeBarcodes(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("label.pdf");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    // With -singlefile the image is named label.png without a page number, which is the name the
    // next call opens. At 300 dpi a label 320 points wide becomes about 1333 pixels, as 320 / 72 x
    // 300.
    run("pdftoppm", { "-r", "300", "-png", "-singlefile", path, dir.filePath("label") });
    // Each symbol found gives one line of the form TYPE:data. Comparing the whole trimmed output
    // therefore checks the kind of symbol, its content and that no second symbol was read.
    return run("zbarimg", { "-q", dir.filePath("label.png") }).trimmed();
}

class PrintServiceTest : public ::testing::Test {
protected:
    void setProfile(const CompanyProfile& profile) { CompanyService::instance().saveProfile(profile); }

    // Uses EXPECT because ASSERT cannot return from a function that gives a value. value(0) yields
    // an empty array when nothing was printed, so the test fails on its checks instead of indexing
    // past the end. Tests that print more than once read printer.documents themselves.
    QByteArray onlyDocument() const
    {
        EXPECT_EQ(printer.documents.size(), 1);
        return printer.documents.value(0);
    }

    // Members are built in this order and destroyed in reverse, so the folder and the clock exist
    // before the database fixture and outlast it. Keep them ahead of fx.
    TempDataDir dir;
    // Reports show this moment as "05/03/2025 14:07", without the seconds. The seconds do count
    // where documents are saved as files named after the time.
    FakeClock clock { QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)) };
    DbFixture fx;
    // Keeps the proposed format and name of each job in jobs and the finished PDF in documents. A
    // test can also make it choose another paper or fail the next job.
    FakeDocumentPrinter printer;
    PrintService& service = PrintService::instance();
};

TEST(PrintFormatsTest, ClipAndMoney)
{
    struct Case {
        std::optional<QString> value;
        int max;
        QString expected;
    };
    // Text is trimmed first and kept if it fits. Otherwise the ellipsis takes one of the max
    // places and the rest is shared, the odd character going to the front: "RETOUR CLIENT" has 13
    // characters, so a limit of 12 keeps 11, six in front and five behind. No text gives an empty
    // string, and a limit of 0 still gives the lone ellipsis.
    const QList<Case> cases {
        { std::nullopt, 5, "" },
        { "  ABC  ", 5, "ABC" },
        { "ABCDE", 5, "ABCDE" },
        // Cut in the middle, so that the end stays.
        { "ABCDEF", 5, "AB…EF" },
        { "ABCDEFG", 5, "AB…FG" },
        { "ABCDEF", 2, "A…" },
        { "ABCDEF", 1, "…" },
        { "ABCDEF", 0, "…" },
        { "RETOUR CLIENT", 12, "RETOUR…LIENT" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintService::clip(c.value, c.max), c.expected) << c.value.value_or("<none>").toStdString();
    EXPECT_EQ(PrintService::clip(QString(50, 'N'), 36).size(), 36);

    EXPECT_EQ(PrintService::formatMoney(1234.5), "1" + narrowNbsp + "234,50" + nbsp + "EUR");
    EXPECT_EQ(PrintService::formatMoney(0), "0,00" + nbsp + "EUR");
    EXPECT_EQ(PrintService::formatDate(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5))), "02/01/2025 03:04");
}

TEST(PrintFormatsTest, ScaleFollowsTheAvailableWidth)
{
    const QPageLayout format = PrintService::defaultPageFormat();
    const PdfScale a4 = PdfScale::forFormat(format);
    const QMarginsF m = format.margins(QPageLayout::Point);
    // The factor is the width between the margins over 515 points. A4 with 20 mm margins leaves
    // about 482 points, so the factor is about 0.94 and the 14 point title comes out near 13.1.
    const double s = (format.fullRect(QPageLayout::Point).width() - m.left() - m.right()) / 515.0;
    EXPECT_NEAR(a4.titleSize, 14 * s, 0.01);
    EXPECT_NEAR(a4.smallSize, 7.5 * s, 0.01);
    EXPECT_NEAR(a4.margin, 36 * s, 0.01);
    // 100 / 515 is about 0.19, below the lowest factor of 0.72, so sizes stop shrinking there.
    const PdfScale narrow = PdfScale::forAvailableWidth(100);
    EXPECT_NEAR(narrow.bodySize, 8.5 * 0.72, 1e-9);
    EXPECT_DOUBLE_EQ(narrow.logoSize, 48 * 0.72);
    EXPECT_DOUBLE_EQ(narrow.margin, 36 * 0.72);
    // 2000 / 515 is about 3.9, held at the highest factor of 1.35: 48 x 1.35 = 64.8. A width of
    // 10000 gives the same factor.
    const PdfScale wide = PdfScale::forAvailableWidth(2000);
    EXPECT_DOUBLE_EQ(wide.logoSize, 64.8);
    EXPECT_DOUBLE_EQ(PdfScale::forAvailableWidth(10000).margin, 36 * 1.35);
}

TEST_F(PrintServiceTest, StockReportWithoutProfileCarriesTheBrandHeader)
{
    service.printStockReport();

    // ASSERT ends the test here when no job arrived, before jobs[0] would read outside the list.
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_EQ(printer.jobs[0].jobName, "Document");
    // This is only what the service proposes. The printer may answer with another format, and the
    // document is then laid out for that one.
    const QPageLayout proposed = printer.jobs[0].proposedFormat;
    EXPECT_EQ(proposed.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(proposed.margins(QPageLayout::Millimeter), QMarginsF(20, 20, 20, 20));

    const QStringList pages = pagesOf(onlyDocument());
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages[0];
    for (const QString expected : { "TAVLO", "Gestion de stock professionnelle", "Stock Management System",
             "RAPPORT DE STOCK", "05/03/2025 14:07", "CODE", "NOM", "QTÉ", "MIN", "UNITÉ", "EMPL.", "P.ACHAT", "VALEUR",
             "CAHIER", "STYLO", "GOMME", "Page 1 / 1" })
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // CAHIER brings 50 of the 55 pieces and 125,00 of the value. STYLO and GOMME share the other 5
    // pieces and 2,50, and they are the two alerts.
    EXPECT_TRUE(flat(text).contains("Produits: 3 | Qté: 55 | Valeur: 127,50 EUR | Alertes: 2")) << text.toStdString();
    EXPECT_TRUE(flat(text).contains("CAHIER 50 10 UN 2,50 EUR 125,00 EUR")); // 50 x 2,50
    EXPECT_EQ(imageCount(onlyDocument()), 1); // the brand logo
}

TEST_F(PrintServiceTest, HeaderShowsTheCompanyAndOnlyFiveContactLines)
{
    // Address, city, phone, email and tax number fill the five contact lines, so the website, the
    // sixth, is left out. The company name stands apart and does not count among them.
    setProfile(CompanyProfile { .companyName = "ACME DISTRIBUTION",
        .address = "12 RUE DES OLIVIERS",
        .city = "ALGER / ALGERIE",
        .phone = "021 00 00 00",
        .email = "contact@acme.dz",
        .taxId = "RC 16/00-123",
        .website = "www.acme.dz",
        .updatedAt = clock.now() });

    service.printLowStockReport();

    const QString text = pagesOf(onlyDocument()).value(0);
    for (const QString expected : { "ACME DISTRIBUTION", "12 RUE DES OLIVIERS", "ALGER / ALGERIE", "Tél: 021 00 00 00",
             "Email: contact@acme.dz", "NIF/RC: RC 16/00-123", "ALERTES STOCK BAS" })
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    EXPECT_FALSE(text.contains("www.acme.dz"));
    EXPECT_FALSE(text.contains("Gestion de stock professionnelle"));
    EXPECT_EQ(imageCount(onlyDocument()), 1); // no company logo: the brand logo
}

TEST_F(PrintServiceTest, AMissingLogoFileFallsBackToTheBrandLogoAndName)
{
    // The profile has no company name and points to a file that was never created. The brand name
    // and logo stand in, but a saved profile is enough to drop the tagline and subtitle that
    // appear when there is none.
    setProfile(CompanyProfile { .logoPath = QDir(dir.path()).filePath("gone.png"), .updatedAt = clock.now() });

    service.printStockReport();

    const QString text = pagesOf(onlyDocument()).value(0);
    EXPECT_TRUE(text.contains("TAVLO"));
    EXPECT_FALSE(text.contains("Gestion de stock professionnelle"));
    EXPECT_FALSE(text.contains("Stock Management System"));
    EXPECT_EQ(imageCount(onlyDocument()), 1);
}

TEST_F(PrintServiceTest, ACompanyLogoTakesThePlaceOfTheBrandLogo)
{
    const QString logo = QDir(dir.path()).filePath("acme.png");
    // The size of 40 by 20 pixels is how the image is recognised later in the tool's width and
    // height columns. Together with a count of one, it shows that the brand logo was replaced and
    // not just joined by another.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(logo));
    setProfile(CompanyProfile { .logoPath = logo, .updatedAt = clock.now() });

    // No products and an empty summary are passed, since only the header matters here.
    const QByteArray pdf = service.stockReportPdf(PrintService::defaultPageFormat(), {}, Row {}, clock.now());

    EXPECT_EQ(imageCount(pdf), 1);
    const QString list = [&] {
        QTemporaryDir tmp;
        QFile f(tmp.filePath("d.pdf"));
        f.open(QIODevice::WriteOnly);
        f.write(pdf);
        f.close();
        return run("pdfimages", { "-list", tmp.filePath("d.pdf") });
    }();
    EXPECT_TRUE(list.contains(QRegularExpression("\\s40\\s+20\\s"))) << list.toStdString();
}

TEST_F(PrintServiceTest, EmptyCatalogueGivesZeroSummaryAndAHeaderOnlyTable)
{
    for (qint64 id : fx.productIds)
        removeProductRow(id);

    service.printStockReport();

    const QString text = pagesOf(onlyDocument()).value(0);
    // With nothing to add up, each figure must still print as 0 and not as a blank. The table
    // keeps its header row, unlike the low-stock report, which puts a sentence in its place.
    EXPECT_TRUE(flat(text).contains("Produits: 0 | Qté: 0 | Valeur: 0,00 EUR | Alertes: 0")) << text.toStdString();
    EXPECT_TRUE(text.contains("P.ACHAT"));
    EXPECT_FALSE(text.contains("CAHIER"));
}

TEST_F(PrintServiceTest, LowStockReportListsAlertsOrSaysThereAreNone)
{
    service.printLowStockReport();
    QString text = pagesOf(printer.documents.value(0)).value(0);
    EXPECT_TRUE(text.contains("STYLO"));
    EXPECT_TRUE(text.contains("GOMME"));
    EXPECT_FALSE(text.contains("CAHIER"));
    EXPECT_FALSE(text.contains("Aucune alerte."));

    // A minimum of -1 lies below any stock of zero or more, so no product is an alert any longer.
    // The second print lands at index 1 of the fake's documents.
    fx.db.database().execute("UPDATE products SET min_stock = -1");
    service.printLowStockReport();
    text = pagesOf(printer.documents.value(1)).value(0);
    EXPECT_TRUE(text.contains("Aucune alerte."));
    EXPECT_FALSE(text.contains("CODE"));
    EXPECT_TRUE(text.contains("Page 1 / 1"));
}

TEST_F(PrintServiceTest, LongJournalFlowsOverPagesWithCompactTitleAndPageCount)
{
    QList<StockMovement> movements;
    const QList<MovementType> types { MovementType::returnIn, MovementType::returnOut, MovementType::entry };
    for (int i = 0; i < 150; ++i) {
        StockMovement m;
        // Product 9999 is not in the map passed to the report, so the first movement has nothing
        // to look its code and name up with. The report must still print that row.
        m.productId = i == 0 ? 9999 : fx.productIds.value("P001");
        m.type = types[i % 3];
        m.quantity = i + 1;
        m.quantityBefore = 100;
        m.quantityAfter = 100 + i + 1;
        m.agentName = "ADMINISTRATEUR PRINCIPAL DU DEPOT";
        m.createdAt = QDateTime(QDate(2025, 2, 1), QTime(9, 30));
        movements << m;
    }
    QHash<qint64, Product> products;
    products.insert(fx.productIds.value("P001"), fx.product("P001"));

    service.printMovementsReport(movements, products);

    const QStringList pages = pagesOf(onlyDocument());
    ASSERT_GE(pages.size(), 2);
    // Compares the page count stored in the PDF with the number of pages found in its text, so the
    // loop below covers the whole document.
    EXPECT_EQ(pdfInfo(onlyDocument()).pages, pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Page %1 / %2").arg(i + 1).arg(pages.size())));
        // The first page has the full header and later pages the compact title in its place, so
        // these two checks must turn out opposite on every page.
        EXPECT_EQ(pages[i].contains("JOURNAL DES MOUVEMENTS — suite"), i > 0);
        EXPECT_EQ(pages[i].contains("Stock Management System"), i == 0);
        // Every page repeats the table's column headers.
        EXPECT_TRUE(pages[i].contains("APRÈS"));
        EXPECT_EQ(pages[i].count("APRÈS"), 1);
    }
    const QString first = pages[0];
    // The movement types are cut to 12 characters, six before the ellipsis and five after. The two
    // kinds of return differ only in what follows "RETOUR", so it is the kept end that tells them
    // apart.
    EXPECT_TRUE(first.contains("RETOUR…LIENT"));
    EXPECT_TRUE(first.contains("RETOUR…OURN."));
    EXPECT_TRUE(first.contains("01/02/2025 09:30"));
    // Agent names are clipped to 18 characters on A4 (available width / 28),
    // in the middle; the cell wraps them over two lines.
    EXPECT_TRUE(first.contains("ADMINISTR…")) << first.toStdString();
    // A limit of 18 leaves 17 characters beside the ellipsis: nine in front, "ADMINISTR", and
    // eight behind, "DU DEPOT". "PRINCIPAL" falls in the part cut out.
    EXPECT_TRUE(first.contains("DEPOT"));
    EXPECT_FALSE(first.contains("PRINCIPAL"));
    // The first movement's product is gone: no code, no name on its line.
    const QString firstLine = first.split('\n').filter("RETOUR…LIENT").value(0);
    // Later movements of the same type do belong to P001, so only the first matching line is
    // looked at. If there were no such line the string would be empty and this would pass, but the
    // check for the same label above has already covered that.
    EXPECT_FALSE(firstLine.contains("P001"));
    EXPECT_FALSE(firstLine.contains("CAHIER"));
}

// A code up to 20 characters prints whole; a longer one and a long name
// are cut in the middle, so names that differ at their end stay apart.
TEST_F(PrintServiceTest, LongCodesAndNamesStayReadableInTheProductTable)
{
    // Both codes have exactly 20 characters, the longest that prints whole, and the names differ
    // only in their last word. A stock of 1 under a minimum of 5 puts the products in the
    // low-stock list too, so both reports can be checked alike.
    fx.addProduct("P-LONG-CODE-00000001", QString("AMPOULE LED E14 BLANC CHAUD DIMMABLE VERRE DEPOLI 10W"), 1, 5, 1.0);
    fx.addProduct("P-LONG-CODE-00000002", QString("AMPOULE LED E14 BLANC CHAUD DIMMABLE VERRE DEPOLI 13W"), 1, 5, 1.0);
    fx.addProduct("CODE-TROP-LONG-POUR-LA-COLONNE", QString("BOBINE"), 1, 5, 1.0);

    for (bool fromList : { false, true }) {
        SCOPED_TRACE(fromList ? "low-stock list" : "whole catalogue");
        fromList ? service.printLowStockReport() : service.printStockReport();
        const QString text = pdfToText(printer.documents.last());
        EXPECT_TRUE(text.contains("P-LONG-CODE-00000001")) << text.toStdString();
        EXPECT_TRUE(text.contains("P-LONG-CODE-00000002"));
        // The code has 30 characters. A limit of 20 keeps 19 of them: ten in front, "CODE-TROP-",
        // and nine behind, "A-COLONNE".
        EXPECT_TRUE(text.contains("CODE-TROP-…A-COLONNE"));
        EXPECT_TRUE(text.contains("10W"));
        EXPECT_TRUE(text.contains("13W"));
        EXPECT_FALSE(text.contains("DIMMABLE"));
    }
}

TEST_F(PrintServiceTest, EveryPageOfTheStockReportRepeatsTheColumnHeaders)
{
    for (int i = 0; i < 120; ++i)
        fx.addProduct(
            QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("ROULEAU %1").arg(i), 1, 0, 1.0);

    service.printStockReport();

    const QStringList pages = pagesOf(onlyDocument());
    // Three pages or more give a first, a middle and a last one. The count of exactly one per page
    // catches a header that is missing as well as one drawn twice.
    ASSERT_GE(pages.size(), 3);
    for (int i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].count("P.ACHAT"), 1);
    }
}

TEST_F(PrintServiceTest, AChosenPaperLaysTheDocumentOutAgain)
{
    printer.formatOverride = QPageLayout(
        QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);

    service.printStockReport();

    const PdfInfo info = pdfInfo(onlyDocument());
    EXPECT_NEAR(info.widthPt, 595.3, 1);
    // The height is the telling value: A5 on its side is 210 by 148 mm, so its width equals that
    // of upright A4, but A4 would be about 842 points high.
    EXPECT_NEAR(info.heightPt, 419.5, 1);
}

TEST_F(PrintServiceTest, LabelOnA4IsA320By200PageWithAScannableCode)
{
    service.printProductLabel(fx.product("P001"));

    const QByteArray pdf = onlyDocument();
    const PdfInfo info = pdfInfo(pdf);
    EXPECT_EQ(info.pages, 1);
    // A label does not fill the paper it is given: on A4 the page itself is cut down to the
    // largest label size, 320 by 200 points.
    EXPECT_NEAR(info.widthPt, 320, 0.5);
    EXPECT_NEAR(info.heightPt, 200, 0.5);
    const QString text = pdfToText(pdf);
    for (const QString expected : { "TAVLO", "Gestion de stock professionnelle", "P001", "CAHIER", "Qté: 50 UN" })
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_EQ(decodeBarcodes(pdf), "CODE-128:P001");
}

TEST_F(PrintServiceTest, LabelSizesAreClampedAndNamesTheCompany)
{
    setProfile(CompanyProfile { .companyName = "ACME", .updatedAt = clock.now() });
    // Works on a copy in memory, so the code below is printed without being stored in the
    // database.
    Product product = fx.product("P002");
    product.code = "STY-2025-BLEU";

    const QByteArray small = service.productLabelPdf(
        QPageLayout(QPageSize(QSizeF(50, 30), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()), product);

    const PdfInfo info = pdfInfo(small);
    EXPECT_NEAR(info.widthPt, 141.7, 1.5); // 50 x 30 mm, inside the bounds
    EXPECT_NEAR(info.heightPt, 85.0, 1.5);
    const QString text = pdfToText(small);
    EXPECT_TRUE(text.contains("ACME"));
    EXPECT_FALSE(text.contains("TAVLO"));
    EXPECT_FALSE(text.contains("Gestion de stock professionnelle"));

    const QByteArray tiny = service.productLabelPdf(
        QPageLayout(QPageSize(QSizeF(20, 10), QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF()), product);
    // 20 by 10 mm is about 57 by 28 points, under the smallest label, so both sides are raised to
    // 140 by 80.
    EXPECT_NEAR(pdfInfo(tiny).widthPt, 140, 0.5);
    EXPECT_NEAR(pdfInfo(tiny).heightPt, 80, 0.5);

    const QByteArray a4 = service.productLabelPdf(PrintService::defaultPageFormat(), product);
    EXPECT_EQ(decodeBarcodes(a4), "CODE-128:STY-2025-BLEU");
}

// A product's barcode is what the label's symbol encodes: the symbol retail
// scanners expect for an EAN or UPC, Code 128 for any other code; the
// product code as Code 128 without a barcode. Its text is under the bars.
TEST_F(PrintServiceTest, LabelPrintsTheBarcodeInItsOwnSymbology)
{
    // The decoded value starts with the kind of symbol read, while text is what a person reads
    // under the bars. For 03600029145 the UPC check digit is 2: the digits in odd places add up to
    // 14, times 3 is 42, plus 16 from the even places makes 58, and 2 more reaches 60. A final 3
    // therefore makes it an ordinary code.
    const struct {
        std::optional<QString> barcode;
        QString decoded;
        QString text;
    } cases[] = {
        { "3017620422003", "EAN-13:3017620422003", "3017620422003" },
        { "96385074", "EAN-8:96385074", "96385074" },
        { "036000291452", "EAN-13:0036000291452", "036000291452" }, // UPC-A, read as an EAN-13 with a 0 in front
        { "CAISSE-12/B", "CODE-128:CAISSE-12/B", "CAISSE-12/B" },
        // Twelve digits whose check digit does not hold: no UPC-A.
        { "036000291453", "CODE-128:036000291453", "036000291453" },
        { std::nullopt, "CODE-128:P001", "P001" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barcode.value_or("none").toStdString());
        // Fetched again for each case, so no barcode is carried over from the one before.
        Product product = fx.product("P001");
        product.barcode = c.barcode;
        const QByteArray pdf = service.productLabelPdf(PrintService::defaultPageFormat(), product);
        EXPECT_EQ(decodeBarcodes(pdf), c.decoded);
        // The code stays above, the symbol's text comes under the bars.
        QStringList lines;
        // Blank lines are dropped so that lines next to each other on the label are also
        // neighbours in the list, which the position checks below rely on.
        for (const QString& line : pdfToText(pdf).split('\n'))
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        const qsizetype code = lines.indexOf("P001");
        const qsizetype quantity = lines.indexOf("Qté: 50 UN");
        ASSERT_GE(code, 0) << lines.join('|').toStdString();
        // The symbol's text must be the line just above the quantity. With a barcode the search
        // starts after the product code. Without one the text equals the code and P001 appears
        // twice, so the last occurrence is taken. A missing quantity gives -1 - 1 = -2, which no
        // search returns, so that fails too.
        if (c.barcode)
            EXPECT_EQ(lines.indexOf(c.text, code + 1), quantity - 1) << lines.join('|').toStdString();
        else
            EXPECT_EQ(lines.lastIndexOf(c.text), quantity - 1) << lines.join('|').toStdString();
    }
}

// The pages of a document painted one by one, as the preview asks for them.
class PageByPage : public PagedDocument {
public:
    // The wrapped document is reached only through the four calls below, so it can only be painted
    // one page at a time, even by code that would otherwise go through it in one pass.
    explicit PageByPage(PagedDocument& document)
        : document_(document)
    {
    }
    QPageLayout pageLayout() const override { return document_.pageLayout(); }
    int pageCount() const override { return document_.pageCount(); }
    bool isLaidOutFor(const QPageLayout& format) const override { return document_.isLaidOutFor(format); }
    void paintPage(QPainter& painter, int index) override { document_.paintPage(painter, index); }

private:
    // Held by reference and not owned: the wrapped document must outlive this object.
    PagedDocument& document_;
};

TEST_F(PrintServiceTest, ThePrinterThePreviewAndThePdfGetTheSameStreamedPages)
{
    for (int i = 0; i < 130; ++i)
        fx.addProduct(QStringLiteral("RAP-%1").arg(i, 3, 10, QChar('0')), QStringLiteral("ARTICLE %1").arg(i), i);
    const Row summary = DatabaseHelper::instance().getStockSummary();
    const QPageLayout a4 = PrintService::defaultPageFormat();
    // No product list is passed here, only the summary. The document reads its rows itself while
    // it is being painted.
    const auto streamed = service.stockReportDocument(a4, summary, clock.now());

    // Read from the database as a stream, the rows print as from the list.
    const QByteArray pdf = pdfBytes(*streamed);
    const QStringList pages = pagesOf(pdf);
    ASSERT_GE(pages.size(), 3);
    EXPECT_EQ(streamed->pageCount(), pages.size());
    // Both versions get the same summary and time, so headers and footers match as well and whole
    // pages can be compared.
    EXPECT_EQ(
        pages, pagesOf(service.stockReportPdf(a4, DatabaseHelper::instance().getProducts(), summary, clock.now())));
    EXPECT_TRUE(pages.last().contains("STYLO")); // the last by name
    EXPECT_TRUE(pages.last().contains(QStringLiteral("Page %1 / %1").arg(pages.size())));

    // Page by page (the preview), each page reads its own rows.
    PageByPage pageByPage(*streamed);
    EXPECT_EQ(pagesOf(pdfBytes(pageByPage)), pages);

    // A printer: the same text, drawn as text (the logo is the one image).
    QTemporaryDir out;
    // This local printer hides the fixture's fake of the same name for the rest of the test. It
    // writes a PDF file through Qt's own printing path, so the result can be read back like the
    // others.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath("printed.pdf"));
    printer.setPageLayout(a4);
    paintOnPrinter(*streamed, printer);
    QFile printed(out.filePath("printed.pdf"));
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const QByteArray printedPdf = printed.readAll();
    EXPECT_EQ(pagesOf(printedPdf), pages);
    EXPECT_EQ(imageCount(printedPdf), 1);

    // Keeping the paper keeps the document; another paper needs a new one.
    EXPECT_TRUE(streamed->isLaidOutFor(printer.pageLayout()));
    EXPECT_FALSE(streamed->isLaidOutFor(QPageLayout(
        QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter)));
    // Size and margins are the same as before and only the orientation differs, yet the line
    // widths change, so the layout cannot be reused.
    EXPECT_FALSE(streamed->isLaidOutFor(QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter)));
}

TEST_F(PrintServiceTest, PrintStepErrorsReachTheCaller)
{
    // The failure comes from the printer and not from building the report. The service must let it
    // through so that the caller can tell the user.
    printer.errorOnNextJob = "Imprimante indisponible";
    EXPECT_THROW(service.printStockReport(), UserError);
}

TEST_F(PrintServiceTest, APdfFileOnAFullDiskIsRefusedAndTheEarlierFileKept)
{
    // The fallback printer saves each document as a file named after the second.
    QTemporaryDir documents;
    PdfFileDocumentPrinter toFile;
    toFile.setDocumentsDir(documents.path());
    DocumentPrinter::setInstance(&toFile);
    // Puts the fake back as the installed printer however the test ends, including a failed
    // ASSERT. It is declared after toFile and so destroyed before it, which means the installed
    // pointer never refers to a dead object.
    struct Reinstall {
        FakeDocumentPrinter& fake;
        ~Reinstall() { DocumentPrinter::setInstance(&fake); }
    } reinstall { printer };
    for (int i = 0; i < 40; ++i)
        fx.addProduct(QStringLiteral("RAP-%1").arg(i), QStringLiteral("PRODUIT %1").arg(i), i);
    service.printStockReport();
    const QString folder = QFileInfo(toFile.lastPath()).absolutePath();
    // The file must take several writes, so that a failure can also strike once part of it has
    // been written.
    ASSERT_GT(QFileInfo(toFile.lastPath()).size(), 20000); // several writes long
    const QDateTime earlier = clock.now();

    for (const FullDiskCase& c : fullDiskCases()) {
        for (const qint64 later : { 0, 1 }) { // the same name as the file there, or a new one
            SCOPED_TRACE(std::string(c.what) + (later ? ", new file" : ", earlier file"));
            // Counted from the fixed starting time, not from the previous round. Adding 0 gives
            // the name of the file already there, which would be replaced; adding 1 moves to the
            // next second and so to a new name.
            clock.set(earlier.addSecs(later));
            const auto before = folderContents(folder);
            // The simulated failure lasts until the end of this round, so each case starts with a
            // working disk.
            SimulatedFullDisk disk(c.failingWrite);
            expectDiskFullRefusal([&] { service.printStockReport(); });
            // Equal contents before and after mean that the earlier file is intact and that no
            // partial or temporary file was left behind.
            EXPECT_EQ(folderContents(folder), before);
        }
    }
}

} // namespace

TEST(PrintServiceFileNames, NameTheDocumentAndKeepOnlySafeCharactersOfACode)
{
    // The name holds the date but not the time, so two reports from the same day get the same
    // name.
    EXPECT_EQ(PrintService::fileName("rapport_stock", QDateTime(QDate(2026, 3, 5), QTime(14, 7))),
        "tavlo_rapport_stock_20260305.pdf");
    // Each character outside the accepted set becomes one underscore: "../" gives three, which
    // follow the one that ends the prefix. A code that is blank after trimming falls back to a
    // fixed word, so the name never ends in nothing.
    const std::pair<QString, QString> labels[] = {
        { "P-001", "tavlo_etiquette_P-001.pdf" },
        { "../x/y", "tavlo_etiquette____x_y.pdf" }, // no way out of the folder
        { "CAFÉ 2", "tavlo_etiquette_CAF__2.pdf" },
        { "  ", "tavlo_etiquette_produit.pdf" },
    };
    for (const auto& [code, name] : labels)
        EXPECT_EQ(PrintService::labelFileName(code), name) << code.toStdString();
}

namespace {

// One page of a document, alone.
class OnlyPage : public PagedDocument {
public:
    // The index must be a valid page of the wrapped document, which is not owned and has to
    // outlive this object.
    OnlyPage(PagedDocument& document, int index)
        : document_(document)
        , index_(index)
    {
    }
    QPageLayout pageLayout() const override { return document_.pageLayout(); }
    int pageCount() const override { return 1; }
    bool isLaidOutFor(const QPageLayout& format) const override { return document_.isLaidOutFor(format); }
    // The index asked for is ignored. Callers see a document of one page and ask for page 0, and
    // the chosen page is painted in its place.
    void paintPage(QPainter& painter, int) override { document_.paintPage(painter, index_); }

private:
    PagedDocument& document_;
    int index_;
};

// A page deep in a large report starts reading from a kept row, not from the
// first product; many products share a name, and the order stays the same.
TEST_F(PrintServiceTest, ADeepPageReadsFromAKeptRowAndShowsTheSameRows)
{
    Connection& db = fx.db.database();
    // Inserts 2600 products coded D0001 to D2600 in one statement; the code is formatted by the
    // expression that suits the database in use. The remainder by 400 gives each name six or seven
    // products, so the name alone cannot settle the order or mark where a page begins.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2600) "
                           "INSERT INTO products(code, name, sort_key, created_at, updated_at) "
                           "SELECT %1, 'ARTICLE ' || (i % 400), 'article ' || (i % 400), '2026-01-01T00:00:00.000', "
                           "'2026-01-01T00:00:00.000' FROM n")
                .arg(db.pick("printf('D%04d', i)", "'D' || lpad(i::text, 4, '0')")));
    const Row summary = DatabaseHelper::instance().getStockSummary();
    const QPageLayout a4 = PrintService::defaultPageFormat();
    // Then again with products an older program wrote (no sort key yet):
    // only a file can hold such rows; the server gets every key on its way
    // in (an open, a restore).
    for (const bool withoutKeys : { false, true }) {
        if (withoutKeys && TestStore::onServer())
            continue;
        SCOPED_TRACE(withoutKeys ? "some without sort key" : "every sort key");
        // This change is not undone, so the round with every key must come first. Taking every
        // third id mixes rows with and without a key throughout the report.
        if (withoutKeys)
            fx.db.database().exec("UPDATE products SET sort_key = NULL WHERE id % 3 = 0");
        const QStringList pages
            = pagesOf(service.stockReportPdf(a4, DatabaseHelper::instance().getProducts(), summary, clock.now()));
        // More than 40 pages put the middle one at least 20 pages in, far enough to need a
        // starting row other than the first.
        ASSERT_GT(pages.size(), 40);

        const auto streamed = service.stockReportDocument(a4, summary, clock.now());
        ASSERT_EQ(streamed->pageCount(), pages.size());
        // The last page is painted first, then the middle one, then the second, so none of them
        // can lean on the page before it having just been painted. With 42 pages the indexes are
        // 41, 21 and 1.
        for (const int index : { int(pages.size()) - 1, int(pages.size()) / 2, 1 }) {
            OnlyPage page(*streamed, index);
            const QStringList alone = pagesOf(pdfBytes(page));
            ASSERT_EQ(alone.size(), 1);
            // The footer says "Page 1 / 1" for the lone page: compare the rows.
            const auto rows = [](QString text) { return text.section(QStringLiteral("Page "), 0, 0); };
            // Everything before the first "Page " is compared, so rows that are skipped, repeated
            // or in another order show up as a difference.
            EXPECT_EQ(rows(alone[0]), rows(pages[index])) << "page " << index + 1;
        }
    }
}

} // namespace
