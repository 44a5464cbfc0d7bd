// The main menu's way into the catalogue and partner screens.
#include <gtest/gtest.h>

#include <QTest>

#include "support/screen_host.h"
#include "components/dos_menu.h"
#include "screens/categories/categories_screen.h"
#include "screens/customers/customers_screen.h"
#include "screens/main_menu_screen.h"
#include "screens/products/products_screen.h"
#include "screens/suppliers/suppliers_screen.h"
#include "screens/warehouses/warehouses_screen.h"

namespace {

// Opens each screen from the same menu and returns with Escape, so every pass also proves that the
// one before left the menu usable.
TEST(CatalogueMenu, EntriesOneToFiveAndF1OpenTheirScreensAndEscapeComesBack)
{
    ScreenHost host;
    auto* menu = host.open(new MainMenuScreen);
    // More entries may follow; only the first five and their order are fixed here.
    ASSERT_GE(menu->menuItems().size(), 5);
    EXPECT_EQ(menu->menuItems().mid(0, 5),
        QStringList({ QStringLiteral("GESTION DES PRODUITS"), QStringLiteral("CATÉGORIES"),
            QStringLiteral("FOURNISSEURS"), QStringLiteral("CLIENTS"), QStringLiteral("ENTREPÔTS / EMPLACEMENTS") }));

    struct Case {
        int key;
        const char* className;
    };
    // Key 1 and F1 lead to the same screen. The names come from the classes themselves, so
    // renaming a class needs no change to a string.
    const QList<Case> cases = {
        { Qt::Key_1, ProductsScreen::staticMetaObject.className() },
        { Qt::Key_2, CategoriesScreen::staticMetaObject.className() },
        { Qt::Key_3, SuppliersScreen::staticMetaObject.className() },
        { Qt::Key_4, CustomersScreen::staticMetaObject.className() },
        { Qt::Key_5, WarehousesScreen::staticMetaObject.className() },
        { Qt::Key_F1, ProductsScreen::staticMetaObject.className() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        host.press(c.key);
        if (c.key == Qt::Key_1)
            QTest::qWait(DosMenu::secondDigitWaitMs + 100); // "1" waits for a possible "11"
        // Stops here if nothing opened, since the Escape below would otherwise go to the menu
        // itself.
        ASSERT_NE(host.top(), menu);
        EXPECT_STREQ(host.top()->metaObject()->className(), c.className);
        host.press(Qt::Key_Escape);
        EXPECT_EQ(host.top(), menu);
    }
    // Checked once at the end: none of the six trips may have shown a dialog.
    EXPECT_TRUE(host.spy.empty());
}

} // namespace
