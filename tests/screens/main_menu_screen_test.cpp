/*
 * Checks the main menu as a whole: the entries offered to each role, the keys that open them, the
 * dashboard figures, the bar, quitting and signing out. openMenu signs a user in and then starts a
 * fresh menu, so the role is settled before the screen is built. The tests send keys and look at
 * the top screen, the depth of the stack, the focus and the recorded dialogs. Figures read "..."
 * until they are loaded, and they are read again when another screen closes.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include "components/about_dialog.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"

#include "components/dos_menu.h"
#include "components/dos_menu_bar.h"
#include "components/dos_screen.h"
#include "components/dos_status_bar.h"
#include "support/screen_host.h"
#include "screens/agents/agents_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/main_menu_screen.h"
#include "services/company_service.h"
#include "services/stock_service.h"
#include "screens/settings/settings_screen.h"
#include "support/service_fixture.h"

namespace {

using Kind = DosDialog::Kind;

const QString kAgents = QStringLiteral("GESTION DES AGENTS");

// True when every entry, in the list and in the bar, has its screen. The exact counts and the full
// status line hold only then, so the tests check them behind this condition.
bool allModulesExist()
{
    for (const auto& e : MainMenuScreen::entries()) {
        if (!e.available())
            return false;
    }
    return true;
}

MainMenuScreen* openMenu(ScreenHost& host, const QString& user)
{
    // The sign-in comes first because the entries offered by the menu depend on the current user.
    signInAs(user);
    return host.start(new MainMenuScreen);
}

TEST(MainMenuScreen, AnAgentSeesTheSameModulesWithoutTheAgentsEntryNorTheCompanyEntry)
{
    ScreenHost host(HostBase::None);
    host.database();
    // The labels are copied out as a list, so the comparison below does not need the admin's menu
    // once the agent's has taken its place.
    const QStringList admin = openMenu(host, QStringLiteral("admin"))->menuItems();
    auto* agentMenu = openMenu(host, QStringLiteral("agent"));
    const QStringList agent = agentMenu->menuItems();

    QStringList expected = admin;
    expected.removeOne(kAgents);
    // Lists compare in order, so this also shows that the agent's entries keep the admin's
    // sequence.
    EXPECT_EQ(agent, expected);
    EXPECT_TRUE(admin.contains(kAgents));
    EXPECT_EQ(admin.mid(admin.size() - 2), QStringList({ MainMenuScreen::logoutLabel, MainMenuScreen::quitLabel }));
    if (allModulesExist()) {
        EXPECT_EQ(admin.size(), 18);
        EXPECT_EQ(agent.size(), 17);
        // 17 entries with the sign-out last but one: index 15, shown to the user as number 16.
        EXPECT_EQ(agent.indexOf(MainMenuScreen::logoutLabel), 15); // number 16
    }
    EXPECT_FALSE(agentMenu->barItems().contains(QStringLiteral("Société")));
    // The hint line names only the bar entries the agent is offered.
    const QString hotkeys = agentMenu->frame()->statusBar()->lines().value(1);
    EXPECT_EQ(hotkeys, QStringLiteral("Alt+R/Y/A : Restauration / sYstème / À propos"));

    // Alt+S is nobody's hotkey for an agent: nothing opens.
    host.press(Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(host.top(), agentMenu);
    EXPECT_EQ(host.nav()->depth(), 1);
    EXPECT_TRUE(host.spy.empty());
}

TEST(MainMenuScreen, EntriesWithoutAScreenAreNeitherListedNorOfferedByFunctionKeys)
{
    ScreenHost host(HostBase::None);
    host.database();
    auto* menu = openMenu(host, QStringLiteral("admin"));
    const QStringList items = menu->menuItems();
    const QStringList status = menu->frame()->statusBar()->lines();

    for (const auto& e : MainMenuScreen::entries()) {
        // Equality works both ways: an entry with a screen must be listed, and one without must
        // not be.
        if (e.place == MainMenuScreen::Entry::Place::List)
            EXPECT_EQ(items.contains(e.label), e.available()) << e.label.toStdString();
        else
            EXPECT_EQ(menu->barItems().contains(e.label), e.available()) << e.label.toStdString();
    }

    // For each function key: the list label it stands for and the text the status bar shows when
    // that entry exists.
    const struct {
        int key;
        const char* entry;
        const char* offer;
    } fkeys[] = {
        { Qt::Key_F1, "GESTION DES PRODUITS", "F1: Produits" },
        { Qt::Key_F2, "ENTRÉE DE STOCK", "F2: Entrée" },
        { Qt::Key_F3, "SORTIE DE STOCK", "F3: Sortie" },
        { Qt::Key_F4, "RAPPORTS / EXPORT / IMPRESSION", "F4: Rapports" },
    };
    // Entry 1 is highlighted so that the loop can show that a function key neither depends on the
    // highlight nor moves it.
    menu->menu()->setSelectedIndex(1);
    for (const auto& f : fkeys) {
        SCOPED_TRACE(f.entry);
        const bool exists = items.contains(QString::fromUtf8(f.entry));
        EXPECT_EQ(status.join(QLatin1Char('\n')).contains(QString::fromUtf8(f.offer)), exists);
        host.press(f.key);
        if (exists) {
            // Opens its screen whatever entry is highlighted, then back.
            EXPECT_EQ(host.nav()->depth(), 2);
            host.nav()->pop();
            host.settle();
        }
        EXPECT_EQ(host.top(), menu);
        EXPECT_EQ(menu->menu()->selectedIndex(), 1);
    }
    if (allModulesExist()) {
        EXPECT_EQ(status.value(2), QStringLiteral("F1: Produits | F2: Entrée | F3: Sortie | F4: Rapports"));
    }
    EXPECT_TRUE(host.spy.empty());
}

TEST(MainMenuScreen, TwoQuickDigitsOpenAnEntryAboveNineAndPageKeysMove)
{
    ScreenHost host(HostBase::None);
    host.database();
    auto* menu = openMenu(host, QStringLiteral("admin"));
    ASSERT_GE(menu->menuItems().size(), 11);
    ASSERT_EQ(menu->menuItems().value(10), QStringLiteral("COMMANDES D'ACHAT"));
    // The wait must outlast the short pause between the two presses below, yet end within the 250
    // ms given to the single digit.
    menu->menu()->setSecondDigitWait(100);

    host.press(Qt::Key_1);
    host.press(Qt::Key_1);
    // 1 then 1 reads as 11, which is index 10, the purchase orders. The class is compared by name
    // because its header is not included here.
    EXPECT_STREQ(host.top()->metaObject()->className(), "PurchaseOrdersScreen");
    host.nav()->pop();
    host.settle();

    host.press(Qt::Key_1);
    EXPECT_EQ(host.top(), menu); // still waiting for a second digit
    host.settle(250);
    EXPECT_STREQ(host.top()->metaObject()->className(), "ProductsScreen");
    host.nav()->pop();
    // A pause longer than the digit wait, so a digit left over would have opened something by now.
    host.settle(250);
    EXPECT_EQ(host.top(), menu);

    const int last = int(menu->menuItems().size()) - 1;
    host.press(Qt::Key_End);
    EXPECT_EQ(menu->menu()->selectedIndex(), last);
    host.press(Qt::Key_Home);
    EXPECT_EQ(menu->menu()->selectedIndex(), 0);
    host.press(Qt::Key_PageDown);
    EXPECT_EQ(menu->menu()->selectedIndex(), qMin(DosMenu::pageStep, last));
    host.press(Qt::Key_PageUp);
    EXPECT_EQ(menu->menu()->selectedIndex(), 0);
    EXPECT_EQ(host.top(), menu);
    EXPECT_TRUE(host.spy.empty());
}

TEST(MainMenuScreen, TheDashboardShowsDotsUntilLoadedThenTheFiguresWithAlerts)
{
    ScreenHost host(HostBase::None);
    host.database();
    signInAs(QStringLiteral("admin"));
    auto* menu = new MainMenuScreen;
    // Built but not yet shown: nothing has been loaded, so the figure has no value.
    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("..."));
    host.start(menu);

    // Only the low and out-of-stock counts, 2 and 1, raise an alert; expiring_lots is 0 and stays
    // plain. Amounts carry a no-break space before EUR, which an ordinary space would not match.
    const struct {
        const char* key;
        QString text;
        bool alert;
    } expected[] = {
        { "total_products", QStringLiteral("3"), false },
        { "total_quantity", QStringLiteral("55"), false },
        { "total_value", QStringLiteral("127,50\u00A0EUR"), false },
        { "total_sale_value", QStringLiteral("206,00\u00A0EUR"), false },
        { "low_stock_count", QStringLiteral("2"), true },
        { "out_of_stock_count", QStringLiteral("1"), true },
        { "expiring_lots", QStringLiteral("0"), false },
        { "customers_count", QStringLiteral("0"), false },
        { "warehouses_count", QStringLiteral("2"), false },
        { "open_po", QStringLiteral("0"), false },
        { "open_so", QStringLiteral("0"), false },
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(menu->figureText(QString::fromLatin1(e.key)), e.text);
        EXPECT_EQ(menu->figureInAlert(QString::fromLatin1(e.key)), e.alert);
    }
    EXPECT_TRUE(menu->frame()->subtitle().startsWith(QStringLiteral("Connecté: ADMIN PRINCIPAL (ADMINISTRATEUR) — ")));
}

TEST(MainMenuScreen, FiguresThatCannotBeReadAreReportedNotHidden)
{
    ScreenHost host(HostBase::None);
    host.database();
    signInAs(QStringLiteral("admin"));
    // Removing one table makes the query for the figures fail. The next line proves that the
    // service throws, so the menu is the one that must catch it and report it.
    DatabaseHelper::instance().database().exec(QStringLiteral("DROP TABLE customers"));
    EXPECT_THROW(StockService::instance().getEnterpriseKpis(), DatabaseError);
    auto* menu = host.start(new MainMenuScreen);
    host.settle();
    // No partial figures: the product count stays at dots although the dropped table is the
    // customers' one.
    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("..."));
    ASSERT_FALSE(host.spy.empty());
    EXPECT_EQ(host.spy.last().kind, DosDialog::Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Tableau de bord"));
    EXPECT_TRUE(host.spy.last().message.contains(QStringLiteral("La base de données est incomplète")))
        << host.spy.last().message.toStdString();
}

TEST(MainMenuScreen, AnEmptyCatalogueShowsNoAlertAndTheDefaultWarehouse)
{
    ScreenHost host(HostBase::None);
    host.database(false);
    // The unseeded base gets its admin before openMenu signs in with that name.
    host.fx->addUser(QStringLiteral("admin"), UserRole::admin);
    auto* menu = openMenu(host, QStringLiteral("admin"));

    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("0"));
    EXPECT_EQ(menu->figureText(QStringLiteral("warehouses_count")), QStringLiteral("1"));
    EXPECT_EQ(menu->figureText(QStringLiteral("total_value")), QStringLiteral("0,00\u00A0EUR"));
    // With no products the two stock counts stay at dots, while the product total above reads 0
    // and the value 0,00.
    EXPECT_EQ(menu->figureText(QStringLiteral("low_stock_count")), QStringLiteral("..."));
    EXPECT_FALSE(menu->figureInAlert(QStringLiteral("low_stock_count")));
    EXPECT_EQ(menu->figureText(QStringLiteral("out_of_stock_count")), QStringLiteral("..."));
}

TEST(MainMenuScreen, MoneyIsWrittenInTheFrenchCurrencyFormat)
{
    // An invalid QVariant means there is no figure yet; a zero is a real figure and gets its two
    // decimals.
    EXPECT_EQ(MainMenuScreen::formatValue(QVariant()), QStringLiteral("..."));
    EXPECT_EQ(MainMenuScreen::formatValue(qlonglong(0)), QStringLiteral("0,00\u00A0EUR"));
    EXPECT_EQ(MainMenuScreen::formatValue(1234.5), QStringLiteral("1\u202F234,50\u00A0EUR"));
    // Thousands are split by the narrow no-break space and the third decimal is rounded:
    // 1234567.891 ends in 567,89.
    EXPECT_EQ(MainMenuScreen::formatValue(1234567.891), QStringLiteral("1\u202F234\u202F567,89\u00A0EUR"));
}

TEST(MainMenuScreen, EscapeAsksToQuitFromTheListAndFromTheScreen)
{
    ScreenHost host(HostBase::None);
    host.database();
    auto* menu = openMenu(host, QStringLiteral("agent"));

    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_Escape);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Confirm);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Quitter"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Voulez-vous vraiment quitter TAVLO ?"));
    EXPECT_EQ(host.quits, 0);
    EXPECT_EQ(host.top(), menu);

    // The same question when Escape reaches the screen itself.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Handing the event to the frame skips the focused list. True means it was handled; no answer
    // is queued now, so the spy's own reply confirms and quits goes to 1.
    EXPECT_TRUE(menu->frame()->routeKey(&escape));
    EXPECT_EQ(host.spy.count(), 2);
    EXPECT_EQ(host.quits, 1);
}

TEST(MainMenuScreen, TheBarOpensWithF10ClosesOnUpAndRunsHotkeys)
{
    ScreenHost host(HostBase::None);
    host.database();
    auto* menu = openMenu(host, QStringLiteral("admin"));
    DosMenuBar* bar = menu->menuBar();
    EXPECT_EQ(host.focus(), menu->menu());

    host.press(Qt::Key_F10);
    EXPECT_TRUE(bar->isOpen());
    host.press(Qt::Key_F10); // nothing more while open
    EXPECT_TRUE(bar->isOpen());
    host.press(Qt::Key_Up);
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(host.focus(), menu->menu());

    // Alt+Y opens the settings; back on the menu the focus returns to the list.
    menu->menu()->setSelectedIndex(1);
    host.press(Qt::Key_Y, Qt::AltModifier);
    ASSERT_NE(host.topAs<SettingsScreen>(), nullptr);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), menu);
    EXPECT_EQ(host.focus(), menu->menu());
    // Index 1 was set before leaving, so the highlight was kept and not reset to 0.
    EXPECT_EQ(menu->menu()->selectedIndex(), 1);

    // In the open bar a letter alone chooses the entry.
    host.press(Qt::Key_F10);
    host.press(Qt::Key_R);
    EXPECT_STREQ(host.top()->metaObject()->className(), "BackupScreen");
    EXPECT_FALSE(bar->isOpen());
}

TEST(MainMenuScreen, AClosedScreenReloadsTheFiguresAndGivesTheFocusBackToTheList)
{
    ScreenHost host(HostBase::None);
    host.database();
    auto* menu = openMenu(host, QStringLiteral("admin"));
    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("3"));

    const int agents = int(menu->menuItems().indexOf(kAgents));
    // indexOf gives -1 for a missing label, which must not reach setSelectedIndex.
    ASSERT_GE(agents, 0);
    menu->menu()->setSelectedIndex(agents);
    host.press(Qt::Key_Return);
    ASSERT_NE(host.topAs<AgentsScreen>(), nullptr);
    // Added while another screen covers the menu, so the count goes from 3 to 4 only if the menu
    // reads its figures again on return.
    host.fx->addProduct(QStringLiteral("P100"), QStringLiteral("AGRAFES"), 4);
    host.press(Qt::Key_Escape);

    EXPECT_EQ(host.top(), menu);
    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("4"));
    EXPECT_EQ(host.focus(), menu->menu());
    EXPECT_EQ(menu->menu()->selectedIndex(), agents);
}

// A large base has its figures read off the interface thread: the menu is
// back at once, shows "..." rather than the figures from before the screen
// it returns from, then the fresh figures.
TEST(MainMenuScreen, FiguresReadInTheBackgroundAreNeverShownStale)
{
    ScreenHost host(HostBase::None);
    host.database();
    // The limit is static and so shared by later menus; its value is kept to be put back at the
    // end.
    const qint64 limit = MainMenuScreen::synchronousFiguresLimit;
    // At 0 even the fixture's three products are too many for a direct read, so the figures go
    // through the background path.
    MainMenuScreen::synchronousFiguresLimit = 0;
    auto* menu = openMenu(host, QStringLiteral("admin"));
    QTRY_VERIFY_WITH_TIMEOUT(!menu->figuresPending(), 5000);
    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("3"));
    EXPECT_TRUE(menu->figureInAlert(QStringLiteral("low_stock_count")));

    const int agents = int(menu->menuItems().indexOf(kAgents));
    menu->menu()->setSelectedIndex(agents);
    host.press(Qt::Key_Return);
    ASSERT_NE(host.topAs<AgentsScreen>(), nullptr);
    host.fx->addProduct(QStringLiteral("P100"), QStringLiteral("AGRAFES"), 4);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent directly because host.press also waits and runs events, which could let the fresh
    // figures in before the checks below.
    QApplication::sendEvent(QApplication::focusWidget(), &escape);

    // No event has been processed since: the figures cannot have arrived.
    EXPECT_EQ(host.top(), menu);
    ASSERT_TRUE(menu->figuresPending());
    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("..."));
    // The alert is dropped along with the old figure, so the dots are not shown in alert.
    EXPECT_FALSE(menu->figureInAlert(QStringLiteral("low_stock_count")));
    QTRY_VERIFY_WITH_TIMEOUT(!menu->figuresPending(), 5000);
    EXPECT_EQ(menu->figureText(QStringLiteral("total_products")), QStringLiteral("4"));
    // The seeded total of 55 plus the 4 AGRAFES gives 59.
    EXPECT_EQ(menu->figureText(QStringLiteral("total_quantity")), QStringLiteral("59"));
    EXPECT_TRUE(menu->figureInAlert(QStringLiteral("low_stock_count")));
    MainMenuScreen::synchronousFiguresLimit = limit;
}

TEST(MainMenuScreen, SigningOutLeavesOnlyAFreshLoginScreen)
{
    ScreenHost host(HostBase::None);
    host.database();
    auto* menu = openMenu(host, QStringLiteral("admin"));
    // A screen is opened and closed first, so the sign-out is tried on a stack that has already
    // been used.
    host.nav()->push(new QWidget);
    host.nav()->pop();
    host.settle();

    menu->menu()->setSelectedIndex(int(menu->menuItems().indexOf(MainMenuScreen::logoutLabel)));
    host.press(Qt::Key_Return);

    EXPECT_EQ(host.nav()->depth(), 1);
    EXPECT_NE(host.topAs<LoginScreen>(), nullptr);
    EXPECT_FALSE(AuthService::instance().currentUser().has_value());
}

} // namespace

namespace {

// Alt+A: the about box shows the company sheet's own details, without the
// blank ones.
TEST(MainMenuScreen, TheAboutBoxShowsTheCompanySheet)
{
    ScreenHost host(HostBase::None);
    host.database();
    CompanyProfile company = CompanyService::instance().getProfile();
    company.companyName = QStringLiteral("QUINCAILLERIE DUPONT");
    company.website = QStringLiteral("dupont.fr");
    // A phone made of one blank counts as empty: its label must be missing from the box.
    company.phone = QStringLiteral(" ");
    CompanyService::instance().saveProfile(company);
    openMenu(host, QStringLiteral("agent"));

    QStringList shown;
    // Queued before the key press, so it runs once Alt+A has been delivered and events are
    // processed, with the box on screen. It collects the labels, then presses Escape to close the
    // box. If no box is found, shown stays empty and the first checks below fail.
    QTimer::singleShot(0, [&] {
        if (auto* box = DosOverlay::topmost() ? DosOverlay::topmost()->findChild<AboutBox*>() : nullptr) {
            for (auto* label : box->findChildren<DosLabel*>())
                shown << label->text();
        }
        host.press(Qt::Key_Escape);
    });
    host.press(Qt::Key_A, Qt::AltModifier);

    EXPECT_TRUE(shown.contains(QStringLiteral("QUINCAILLERIE DUPONT")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Site web:")));
    EXPECT_TRUE(shown.contains(QStringLiteral("dupont.fr")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Num / WhatsApp:")));
    EXPECT_FALSE(shown.contains(QStringLiteral("E-mail:")));
    EXPECT_EQ(DosOverlay::topmost(), nullptr);
}

} // namespace
