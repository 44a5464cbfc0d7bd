#include <gtest/gtest.h>

#include "components/dos_label.h"
#include "components/dos_pick_list.h"
#include "components/dos_search_bar.h"
#include "components/dos_searchable_table.h"
#include "screens/batches/batch_entry_screen.h"
#include "screens/batches/batches_screen.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/products/products_screen.h"
#include "screens/common/product_finder.h"
#include "screens/stock/returns_screen.h"
#include "screens/stock/stock_entry_screen.h"
#include "screens/stock/stock_exit_screen.h"
#include "screens/stock/transfer_screen.h"
#include "support/screen_host.h"

namespace {

const QString kCode = QStringLiteral("CODE PRODUIT");

// What the five stock screens show of their product side.
struct StockScreen {
    const char* name;
    std::function<QWidget*(ScreenHost&)> open;
    std::function<ProductFinder*(QWidget*)> finder;
    std::function<DosForm*(QWidget*)> form;
    std::function<DosLabel*(QWidget*)> productLine;
};

template<class S> StockScreen screen(const char* name)
{
    return {
        name,
        [](ScreenHost& host) -> QWidget* { return host.open(new S); },
        [](QWidget* w) { return static_cast<S*>(w)->finder(); },
        [](QWidget* w) { return static_cast<S*>(w)->form(); },
        [](QWidget* w) { return static_cast<S*>(w)->productLine(); },
    };
}

const StockScreen kScreens[] = {
    screen<StockEntryScreen>("entrée"),
    screen<StockExitScreen>("sortie"),
    screen<TransferScreen>("transfert"),
    screen<ReturnsScreen>("retours"),
    screen<InventoryScreen>("inventaire"),
};

QStringList names(DosTable* table)
{
    QStringList shown;
    for (const QStringList& row : table->rows())
        shown << row.value(1);
    return shown;
}

// Every stock screen: the search line filters the table as the products
// screen's does, and Enter (in the line or on a row) chooses the product.
TEST(ProductFinder, TheSearchLineOfEachStockScreenFiltersAndChooses)
{
    for (const StockScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        QWidget* w = s.open(host);
        ProductFinder* finder = s.finder(w);
        DosForm* form = s.form(w);
        EXPECT_EQ(QApplication::focusWidget(), form->editor(kCode)) << "the form starts with the focus";

        finder->widget()->focusSearch();
        host.type(QStringLiteral("o"));
        EXPECT_EQ(names(finder->table()), QStringList({ "GOMME", "STYLO" }));
        host.press(Qt::Key_Down);
        host.press(Qt::Key_Down);
        host.press(Qt::Key_Return);
        EXPECT_EQ(form->value(kCode), QStringLiteral("P002"));
        EXPECT_TRUE(s.productLine(w)->text().contains(QStringLiteral("STYLO")))
            << s.productLine(w)->text().toStdString();

        // Enter in the line on text that is no code: the highlighted row.
        finder->widget()->searchBar()->clearQuery();
        finder->widget()->focusSearch();
        host.type(QStringLiteral("gom"));
        EXPECT_EQ(names(finder->table()), QStringList({ "GOMME" }));
        host.press(Qt::Key_Return);
        EXPECT_EQ(form->value(kCode), QStringLiteral("P003"));
        EXPECT_TRUE(s.productLine(w)->text().contains(QStringLiteral("GOMME")));
        // Escape from the search line closes the screen.
        host.press(Qt::Key_Escape);
        EXPECT_EQ(host.top(), host.home);
    }
}

// A barcode scanner types a code and Enter, wherever the caret is: in the
// search line the product is shown alone and chosen; in CODE PRODUIT it is
// chosen. The next code scanned replaces the last instead of joining it.
TEST(ProductFinder, ScansChooseTheProductAndTheNextScanReplacesTheLast)
{
    for (const StockScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        QWidget* w = s.open(host);
        ProductFinder* finder = s.finder(w);
        DosForm* form = s.form(w);
        DosSearchBar* bar = finder->widget()->searchBar();

        finder->widget()->focusSearch();
        host.type(QStringLiteral("p001"));
        host.press(Qt::Key_Return);
        EXPECT_EQ(names(finder->table()), QStringList({ "CAHIER" }));
        EXPECT_EQ(form->value(kCode), QStringLiteral("P001"));
        host.type(QStringLiteral("P003"));
        EXPECT_EQ(bar->query(), QStringLiteral("P003"));
        host.press(Qt::Key_Return);
        EXPECT_EQ(names(finder->table()), QStringList({ "GOMME" }));
        EXPECT_EQ(form->value(kCode), QStringLiteral("P003"));
        EXPECT_TRUE(s.productLine(w)->text().contains(QStringLiteral("GOMME")));
        // Editing the text (a key that moves the caret) is not a new scan.
        host.press(Qt::Key_End);
        host.type(QStringLiteral("9"));
        EXPECT_EQ(bar->query(), QStringLiteral("P0039"));

        // CODE PRODUIT after a choice: the code typed replaces it.
        form->focusField(0);
        host.type(QStringLiteral("P002"));
        EXPECT_EQ(form->value(kCode), QStringLiteral("P002"));
        EXPECT_TRUE(s.productLine(w)->text().contains(QStringLiteral("STYLO")));
        // Enter on an exact code keeps it chosen, and the next scan replaces it.
        host.press(Qt::Key_Return);
        form->focusField(0);
        host.type(QStringLiteral("p001"));
        EXPECT_EQ(form->value(kCode), QStringLiteral("p001"));
        EXPECT_TRUE(s.productLine(w)->text().contains(QStringLiteral("CAHIER")));
        // Without a product chosen, typing goes on the end of the text.
        form->focusField(0);
        host.retype(QStringLiteral("P00"));
        host.press(Qt::Key_Return);
        form->focusField(0);
        host.type(QStringLiteral("2"));
        EXPECT_EQ(form->value(kCode), QStringLiteral("P002"));
    }
}

TEST(ProductsScreen, AScanOpensTheProductsRowAndTheNextScanReplacesIt)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    // P002's code also sits in another product's description: the scan
    // shows the product whose code it is, alone.
    Product p;
    p.code = QStringLiteral("X100");
    p.name = QStringLiteral("ARDOISE");
    p.description = QStringLiteral("remplace P002");
    host.fx->addProduct(p);
    auto* screen = host.open(new ProductsScreen);
    DosSearchableTable* list = screen->table();
    ASSERT_EQ(QApplication::focusWidget(), list->searchBar()->field());

    host.type(QStringLiteral("p002"));
    EXPECT_EQ(names(list->table()), QStringList({ "!ARDOISE", "!STYLO" })) << "typing filters as always";
    host.press(Qt::Key_Return);
    EXPECT_EQ(names(list->table()), QStringList({ "!STYLO" }));
    EXPECT_EQ(screen->selectedProduct()->code, QStringLiteral("P002"));
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("1/4 produit(s)"));
    EXPECT_EQ(QApplication::focusWidget(), list->searchBar()->field());

    host.type(QStringLiteral("P001"));
    EXPECT_EQ(list->query(), QStringLiteral("P001"));
    host.press(Qt::Key_Return);
    EXPECT_EQ(screen->selectedProduct()->code, QStringLiteral("P001"));
    EXPECT_EQ(names(list->table()), QStringList({ "CAHIER" }));

    // Enter on a text that is no code changes nothing; typing goes on.
    list->searchBar()->clearQuery();
    host.type(QStringLiteral("ar"));
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("d"));
    EXPECT_EQ(list->query(), QStringLiteral("ard"));
    EXPECT_EQ(names(list->table()), QStringList({ "!ARDOISE" }));
    EXPECT_EQ(host.top(), screen);
}

// The F5 product list of a form has the search line too: typed on the list,
// the letters filter the catalogue, and Enter takes the highlighted product.
TEST(ProductPicker, TheF5ListSearchesTheCatalogue)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    host.open(new BatchesScreen);
    host.press(Qt::Key_F2);
    auto* entry = host.topAs<BatchEntryScreen>();
    ASSERT_NE(entry, nullptr);
    DosForm* form = entry->form();
    host.retypeField(form, kCode, QString());
    QStringList seen;
    QTimer::singleShot(0, [&seen] {
        auto* list = qobject_cast<DosPickList*>(QApplication::focusWidget()->parentWidget());
        ASSERT_NE(list, nullptr);
        for (const QChar c : QStringLiteral("yl"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::qWait(30);
        seen = names(list->table());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    host.press(Qt::Key_F5);
    EXPECT_EQ(seen, QStringList({ "STYLO" }));
    EXPECT_EQ(form->value(kCode), QStringLiteral("P002"));
}

} // namespace

namespace {

// A product's barcode scanned finds it as its code does: in the products
// list's search line and in a stock screen's CODE PRODUIT field.
TEST(ProductsScreen, AScannedBarcodeFindsTheProductLikeItsCode)
{
    Product p;
    p.code = QStringLiteral("X200");
    p.name = QStringLiteral("ARDOISE");
    p.barcode = QStringLiteral("3017620422003");
    {
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        host.fx->addProduct(p);
        auto* screen = host.open(new ProductsScreen);
        host.type(QStringLiteral("3017620422003"));
        host.press(Qt::Key_Return);
        ASSERT_TRUE(screen->selectedProduct());
        EXPECT_EQ(screen->selectedProduct()->code, QStringLiteral("X200"));
        EXPECT_EQ(names(screen->table()->table()), QStringList({ "!ARDOISE" }));
    }
    for (const StockScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        host.fx->addProduct(p);
        QWidget* w = s.open(host);
        DosForm* form = s.form(w);
        form->focusField(0);
        host.type(QStringLiteral("3017620422003"));
        EXPECT_TRUE(s.productLine(w)->text().contains(QStringLiteral("ARDOISE")));
    }
}

}

namespace {

// Typed into a search line (no Enter), a barcode lists its product first,
// ahead of the products whose texts hold it: in the products list and in
// each stock screen's list.
TEST(ProductFinder, ATypedBarcodeListsItsProductFirst)
{
    const auto giveStyloTheBarcodeGomme = [](ScreenHost& host) {
        Product stylo = host.fx->product(QStringLiteral("P002"));
        stylo.barcode = QStringLiteral("GOMME");
        host.fx->db.updateProduct(stylo);
    };
    {
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        giveStyloTheBarcodeGomme(host);
        auto* screen = host.open(new ProductsScreen);
        host.type(QStringLiteral("GOMME"));
        QStringList codes;
        for (const Product& p : screen->filtered())
            codes << p.code;
        EXPECT_EQ(codes, QStringList({ QStringLiteral("P002"), QStringLiteral("P003") }));
        screen->table()->searchBar()->clearQuery();
        host.type(QStringLiteral("GOMM")); // not the whole barcode: the text matches only
        ASSERT_EQ(screen->filtered().size(), 1);
        EXPECT_EQ(screen->filtered().first().code, QStringLiteral("P003"));
    }
    for (const StockScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        giveStyloTheBarcodeGomme(host);
        QWidget* w = s.open(host);
        ProductFinder* finder = s.finder(w);
        finder->widget()->focusSearch();
        host.type(QStringLiteral("GOMME"));
        EXPECT_EQ(names(finder->table()), QStringList({ "STYLO", "GOMME" }));
    }
}

}
