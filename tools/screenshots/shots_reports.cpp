// The reports screen, its long reorder list and the summary of a product
// import.
#include "components/dos_menu.h"
#include "database/database_helper.h"
#include "sample_data.h"
#include "screens/main_menu_screen.h"
#include "screens/reports/product_import_screen.h"
#include "screens/reports/reorder_list_dialog.h"
#include "screens/reports/reports_screen.h"
#include "services/product_import_service.h"
#include "services/stock_service.h"
#include "shots.h"

namespace {

// Puts the screen over a fresh main menu and returns null since the screen is already pushed. The
// pointer goes to push() without a test, so callers must pass a real screen.
QWidget* overMainMenu(ShotContext& ctx, QWidget* screen)
{
    ctx.navigator->replaceAll(new MainMenuScreen);
    ctx.settle(100);
    ctx.navigator->push(screen);
    return nullptr;
}

ShotRegistrar reports("reports_menu", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    auto* screen = new ReportsScreen;
    // The pointer is captured by value because the callback runs after this factory has returned,
    // when its local variables are gone.
    ctx.afterShown = [screen](ShotContext& c) {
        screen->menu()->setSelectedIndex(3);
        c.settle(50);
    };
    return overMainMenu(ctx, screen);
});

ShotRegistrar reorderList("reports_reorder_list", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    // Enough products under their minimum to need the scrolling list.
    auto& db = DatabaseHelper::instance();
    const QStringList names { "VIS INOX M6", "ECROU M8", "RONDELLE 10", "CHEVILLE 6", "FORET 8MM", "COLLIER 40",
        "JOINT 20", "TUYAU PVC 32", "COUDE 90", "MANCHON 40", "TE EGAL 32", "BOUCHON 50", "RACCORD 3/4", "ROBINET 1/2",
        "SIPHON 40", "FLEXIBLE 50CM" };
    for (int i = 0; i < names.size(); ++i) {
        Product p;
        // The number is padded with zeros to three digits, so the codes run from QN001 to QN016.
        p.code = QStringLiteral("QN%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        p.name = names[i];
        p.quantity = i % 4;
        // The quantity runs from 0 to 3 and the minimum from 5 to 11, so each product is short by
        // at least 2. The closest case is i = 7, with quantity 3 and minimum 5.
        p.minStock = 5 + i % 7;
        db.insertProduct(p);
    }
    auto* screen = new ReportsScreen;
    ctx.afterShown = [screen](ShotContext& c) {
        // The suggestions are read when the callback runs, after the inserts above, so they take
        // the new products into account.
        ReorderListDialog::open(screen, StockService::instance().getReorderSuggestions());
        c.settle(50);
    };
    return overMainMenu(ctx, screen);
});

ShotRegistrar importSummary("reports_import_summary", [](ShotContext& ctx) {
    SampleData::fillSampleData();
    // The rows mix plain products with awkward ones: a missing code, a quantity of -4, the word
    // "douze" as a quantity and the code NV-002 used twice. Semicolons separate the columns, which
    // leaves the comma free for decimals such as 6,90.
    const QByteArray file = "CODE;NOM;QUANTITE;MIN;UNITE;PRIX_ACHAT;PRIX_VENTE;EMPLACEMENT\r\n"
                            "NV-001;Gants nitrile T8 (boîte 100);40;10;BOITE;6,90;11,50;A-02\r\n"
                            "NV-002;Masque FFP2;200;50;UN;0,45;0,95;A-03\r\n"
                            ";Ligne sans code;3;1;UN;1;2;\r\n"
                            "NV-003;Lunettes de protection;-4;2;UN;3,20;5,90;A-04\r\n"
                            "NV-004;Casque anti-bruit;douze;2;UN;14,00;24,00;A-05\r\n"
                            "NV-002;Masque FFP2 (doublon);10;5;UN;0,45;0,95;A-03\r\n"
                            "NV-005;Bouchons d'oreille (paire);500;100;UN;0,08;0,20;A-05\r\n"
                            "PAP-A4-80;RAMETTE PAPIER A4 80G;120;40;PAQ;3,35;6,20;A-01\r\n"
                            "CAH-24-SEY;CAHIER 24X32 SEYES 96P COUVERTURE POLYPRO;200;50;UN;1,10;2,40;A-03\r\n"
                            "STY-BL-50;STYLO BILLE BLEU BOITE 50;25;10;BTE;7,90;14,90;B-02\r\n";
    // The plan is read from memory, so no file is needed on disk. The path is then set by hand to
    // give the plan a file name.
    ProductImportService::Plan plan = ProductImportService::instance().readBytes(file);
    plan.path = QStringLiteral("/home/claire/Documents/catalogue_fournisseur.csv");
    return overMainMenu(ctx, new ProductImportScreen(plan));
});

}
