/*
 * Walks through the stock and order entries of the main menu and checks that each opens the
 * expected screen and that Escape returns to the same menu object. Entries are found by their
 * text, so their position in the menu is free to change. F2 and F3 are tried afterwards as
 * shortcuts to stock entry and stock exit.
 */
#include <gtest/gtest.h>

#include "components/dos_menu.h"
#include "support/screen_host.h"
#include "screens/main_menu_screen.h"
#include "support/service_fixture.h"

namespace {

// The main menu entries of the stock and order screens, and F2 / F3.
TEST(StockMenuEntries, EachEntryOpensItsScreenAndEscapeComesBack)
{
    ScreenHost host(HostBase::None);
    host.database();
    signInAs(QStringLiteral("agent"));
    auto* menu = host.start(new MainMenuScreen);

    const struct {
        const char* entry;
        const char* screen;
    } entries[] = {
        { "ENTRÉE DE STOCK", "StockEntryScreen" },
        { "SORTIE DE STOCK", "StockExitScreen" },
        { "TRANSFERT INTER-ENTREPÔTS", "TransferScreen" },
        { "RETOURS CLIENT / FOURNISSEUR", "ReturnsScreen" },
        { "LOTS / PÉREMPTION", "BatchesScreen" },
        { "COMMANDES D'ACHAT", "PurchaseOrdersScreen" },
        { "COMMANDES DE VENTE", "SalesOrdersScreen" },
        { "INVENTAIRE / AJUSTEMENT", "InventoryScreen" },
        { "JOURNAL DES MOUVEMENTS", "MovementsScreen" },
    };
    for (const auto& e : entries) {
        SCOPED_TRACE(e.entry);
        const int index = int(menu->menuItems().indexOf(QString::fromUtf8(e.entry)));
        // indexOf gives -1 for an entry that is missing or renamed; stopping here avoids selecting
        // an invalid row.
        ASSERT_GE(index, 0);
        menu->menu()->setSelectedIndex(index);
        host.press(Qt::Key_Return);
        // The class name comes from Qt's meta-object, so this test needs no header of the nine
        // screens.
        EXPECT_STREQ(host.top()->metaObject()->className(), e.screen);
        host.press(Qt::Key_Escape);
        EXPECT_EQ(host.top(), menu);
    }

    menu->menu()->setSelectedIndex(0);
    host.press(Qt::Key_F2);
    EXPECT_STREQ(host.top()->metaObject()->className(), "StockEntryScreen");
    host.press(Qt::Key_Escape);
    host.press(Qt::Key_F3);
    EXPECT_STREQ(host.top()->metaObject()->className(), "StockExitScreen");
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), menu);
    // The session lives in a shared service that outlasts this test, so it is closed explicitly.
    AuthService::instance().logout();
}

} // namespace
