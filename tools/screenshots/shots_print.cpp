// The company profile screen, the print preview of a report and of a label.
// The shots also leave one PDF of each document next to the pictures.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>

#include "components/navigator.h"
#include "database/database_helper.h"
#include "models/company_profile.h"
#include "platform/clock.h"
#include "components/print_preview.h"
#include "sample_data.h"
#include "screens/main_menu_screen.h"
#include "screens/settings/company_settings_screen.h"
#include "services/company_service.h"
#include "services/print_service.h"
#include "services/stock_service.h"
#include "shots.h"

namespace {

// The folder the pictures go to (the child process gets "--single <dir> <name>").
QString outputDir()
{
    // With arguments "--single /tmp/out print_company" the flag's index plus one gives "/tmp/out".
    // Without the flag indexOf returns -1 and the result is empty.
    const QStringList args = QCoreApplication::arguments();
    const int single = int(args.indexOf(QStringLiteral("--single")));
    // value() yields an empty string when the flag is the last argument, where operator[] would
    // read past the end of the list.
    return single >= 0 ? args.value(single + 1) : QString();
}

// Saves one document in the output folder under the given name. An existing file of that name is
// truncated first, so a repeated run replaces the earlier PDF.
void writePdf(const QString& name, const QByteArray& pdf)
{
    const QString dir = outputDir();
    // QDir treats an empty path as the current directory, so without this test the PDFs would land
    // wherever the program was started.
    if (dir.isEmpty())
        return;
    QFile file(QDir(dir).filePath(name));
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
}

// A sample company with a drawn logo stored through the service.
void fillCompany(ShotContext& ctx)
{
    QImage logo(240, 120, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be filled before drawing. The transparent fill
    // also leaves the area outside the rounded corners see-through.
    logo.fill(Qt::transparent);
    {
        // The inner block destroys the painter, and so ends the drawing, before the image is saved
        // below.
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x00, 0x66, 0xCC));
        p.setPen(Qt::NoPen);
        // The rectangle spans 4 to 236 across and 4 to 116 down, which leaves a margin of 4 pixels
        // on each side of the 240 by 120 image.
        p.drawRoundedRect(QRectF(4, 4, 232, 112), 18, 18);
        p.setPen(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        // A pixel size keeps the letters in proportion to the fixed image size whatever the screen
        // resolution is. A point size would vary with it.
        font.setPixelSize(54);
        font.setBold(true);
        p.setFont(font);
        p.drawText(logo.rect(), Qt::AlignCenter, QStringLiteral("MDL"));
    }
    // The logo service takes a file path, so the drawn image is first written to the data folder
    // of this shot.
    const QString picked = QDir(ctx.dataDir).filePath(QStringLiteral("logo-mdl.png"));
    logo.save(picked);
    CompanyService& company = CompanyService::instance();
    company.saveProfile(CompanyProfile {
        .companyName = QStringLiteral("MAISON DU LITTORAL SARL"),
        .address = QStringLiteral("14 quai des Chartrons"),
        .city = QStringLiteral("33000 Bordeaux / France"),
        .phone = QStringLiteral("05 56 00 12 34"),
        .email = QStringLiteral("contact@maison-littoral.fr"),
        .taxId = QStringLiteral("RCS Bordeaux 812 345 678"),
        .website = QStringLiteral("www.maison-littoral.fr"),
        .updatedAt = Clock::currentDateTime(),
    });
    // The profile literal above sets no logo, so the logo is handed over in this separate call.
    company.setLogoFromFile(picked);
}

// Indexes the products by id for the movements report. A product without an id goes under key 0,
// and a later insert with the same key replaces the earlier one.
QHash<qint64, Product> productMap()
{
    QHash<qint64, Product> map;
    for (const Product& p : DatabaseHelper::instance().getProducts())
        map.insert(p.id.value_or(0), p);
    return map;
}

// Writes the four documents of the sample enterprise.
void writeAllDocuments()
{
    auto& db = DatabaseHelper::instance();
    auto& print = PrintService::instance();
    const QPageLayout a4 = PrintService::defaultPageFormat();
    // One timestamp is taken for the three reports, so they agree even if the clock moves on while
    // they are made.
    const QDateTime now = Clock::currentDateTime();
    writePdf(QStringLiteral("print_stock_report.pdf"),
        print.stockReportPdf(a4, db.getProducts(), db.getStockSummary(), now));
    writePdf(QStringLiteral("print_low_stock_report.pdf"), print.lowStockReportPdf(a4, db.getLowStockProducts(), now));
    writePdf(QStringLiteral("print_movements_report.pdf"),
        print.movementsReportPdf(a4, StockService::instance().getRecentMovements(), productMap(), now));
    const QList<Product> products = db.getProducts();
    // first() must not be called on an empty list. With no products the label PDF is left out and
    // the three reports are still written.
    if (!products.isEmpty())
        writePdf(QStringLiteral("print_product_label.pdf"), print.productLabelPdf(a4, products.first()));
}

// Makes the main menu the base of the navigator and puts the screen, if there is one, on top of
// it. A null screen leaves the menu itself on top, which the preview shots need as they open their
// preview from afterShown. The result is null because the screen has already been pushed here.
QWidget* overMainMenu(ShotContext& ctx, QWidget* screen)
{
    ctx.navigator->replaceAll(new MainMenuScreen);
    ctx.settle(100);
    if (screen)
        ctx.navigator->push(screen);
    return nullptr;
}

// The sample data and the profile are stored before the screen is created, so it finds them
// whenever it reads them.
ShotRegistrar companyScreen("print_company", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    fillCompany(ctx);
    return overMainMenu(ctx, new CompanySettingsScreen);
});

ShotRegistrar companyLogoMenu("print_company_logo_menu", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    fillCompany(ctx);
    // The key is sent from afterShown because the settings screen is not on the navigator yet at
    // this point. The callback uses the context it is handed instead of capturing ctx.
    ctx.afterShown = [](ShotContext& c) { c.press(Qt::Key_F2); };
    return overMainMenu(ctx, new CompanySettingsScreen);
});

ShotRegistrar reportPreview("print_preview_stock_report", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    fillCompany(ctx);
    // This is the one shot that writes the PDFs. The company is filled in first, so the documents
    // are made with the profile and logo in place.
    writeAllDocuments();
    ctx.afterShown = [](ShotContext& c) {
        auto& db = DatabaseHelper::instance();
        const auto document = PrintService::instance().stockReportDocument(
            PrintService::defaultPageFormat(), db.getProducts(), db.getStockSummary(), Clock::currentDateTime());
        // No screen was pushed for this shot, so the top of the navigator is the main menu and the
        // preview opens over it.
        PrintPreview::open(c.navigator->top(), document, QStringLiteral("APERÇU AVANT IMPRESSION"));
    };
    return overMainMenu(ctx, nullptr);
});

ShotRegistrar journalPreview("print_preview_journal_page2", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        QList<StockMovement> movements = StockService::instance().getRecentMovements();
        // Doubles the list until it has at least 120 rows, to fill more than one page: 50 rows
        // become 100, then 200. Doubling an empty list leaves it empty, so the loop relies on the
        // sample data holding at least one movement.
        while (movements.size() < 120)
            movements += movements;
        const auto document = PrintService::instance().movementsReportDocument(
            PrintService::defaultPageFormat(), movements, productMap(), Clock::currentDateTime());
        PrintPreview::open(c.navigator->top(), document, QStringLiteral("APERÇU AVANT IMPRESSION"));
        // The preview gets time to settle before Page Down, so the key reaches it and turns to the
        // second page.
        c.settle(100);
        c.press(Qt::Key_PageDown);
    };
    return overMainMenu(ctx, nullptr);
});

ShotRegistrar labelPreview("print_preview_label", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    fillCompany(ctx);
    ctx.afterShown = [](ShotContext& c) {
        const QList<Product> products = DatabaseHelper::instance().getProducts();
        // value(0) returns a default Product when the list is empty, where first() would be
        // invalid.
        const auto document
            = PrintService::instance().productLabelDocument(PrintService::defaultPageFormat(), products.value(0));
        PrintPreview::open(c.navigator->top(), document, QStringLiteral("APERÇU AVANT IMPRESSION"));
    };
    return overMainMenu(ctx, nullptr);
});

} // namespace
