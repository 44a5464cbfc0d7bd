/*
 * Presses keys on a ScreenHost and compares what the warehouse screen shows with what the
 * fixture's database holds. Tab flips one screen object between the warehouse list and the stock
 * lines; F2 puts an add form on top of it and F10 submits that form. A saved form closes and the
 * list below is read again, while a refused one stays open with its text and leaves an error in
 * host.spy. Each test works on its own host.
 */
#include <gtest/gtest.h>

#include "support/screen_host.h"
#include "components/dos_box.h"
#include "screens/warehouses/stock_line_rows.h"
#include "screens/warehouses/warehouse_add_screen.h"
#include "screens/warehouses/warehouses_screen.h"

namespace {

using Kind = DosDialog::Kind;

TEST(WarehousesScreen, ListsEveryWarehouseAndTabSwitchesToStock)
{
    ScreenHost host;
    host.fx->addWarehouse(QStringLiteral("OLD"), QStringLiteral("ANCIEN DEPOT"), false, false);
    auto* screen = host.open(new WarehousesScreen);

    EXPECT_EQ(screen->box()->title(), QStringLiteral("ENTREPÔTS"));
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("3 entrepôt(s)"));
    // The default warehouse leads, then the names decide: ANCIEN DEPOT comes before DEPOT ANNEXE
    // although the code ANNEXE sorts before OLD. An inactive warehouse keeps its place and is
    // marked NON.
    EXPECT_EQ(screen->table()->rows(),
        QList<QStringList>({
            { QStringLiteral("PRINCIPAL"), QStringLiteral("ENTREPÔT PRINCIPAL"), QStringLiteral("OUI"),
                QStringLiteral("OUI") },
            { QStringLiteral("OLD"), QStringLiteral("ANCIEN DEPOT"), QString(), QStringLiteral("NON") },
            { QStringLiteral("ANNEXE"), QStringLiteral("DEPOT ANNEXE"), QString(), QStringLiteral("OUI") },
        }));

    host.press(Qt::Key_Tab);
    EXPECT_EQ(screen->view(), WarehousesScreen::View::Stock);
    EXPECT_EQ(screen->box()->title(), QStringLiteral("STOCK PAR ENTREPÔT"));
    // GOMME has no stock: only lines above 0.
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("2 ligne(s) de stock"));
    EXPECT_EQ(screen->table()->columns(),
        QStringList(
            { QStringLiteral("ENTREPÔT"), QStringLiteral("CODE"), QStringLiteral("PRODUIT"), QStringLiteral("QTÉ") }));
    EXPECT_EQ(screen->table()->rows().first(),
        QStringList(
            { QStringLiteral("PRINCIPAL"), QStringLiteral("P001"), QStringLiteral("CAHIER"), QStringLiteral("50") }));

    host.press(Qt::Key_Tab);
    EXPECT_EQ(screen->box()->title(), QStringLiteral("ENTREPÔTS"));
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("3 entrepôt(s)"));

    host.press(Qt::Key_Return); // nothing to activate
    EXPECT_EQ(host.top(), screen);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);
}

TEST(WarehousesScreen, AddsWithCodeInUpperCaseAndNameAsTypedAndReportsARefusedCode)
{
    ScreenHost host;
    auto* screen = host.open(new WarehousesScreen);

    host.press(Qt::Key_F2);
    auto* add = host.topAs<WarehouseAddScreen>();
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->frame()->title(), QStringLiteral("NOUVEL ENTREPÔT"));
    host.type(QStringLiteral("dep2"));
    // Return moves from the code to the name, so the next text lands in NOM.
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("Dépôt Nord"));
    host.press(Qt::Key_F10);

    EXPECT_TRUE(host.spy.empty());
    // A save is told by one beep and no dialog; the form is gone and the list is on top again.
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(host.top(), screen);
    const QList<Warehouse> all = host.fx->db.getWarehouses(false);
    auto it = std::find_if(all.begin(), all.end(), [](const Warehouse& w) { return w.code == QStringLiteral("DEP2"); });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->name, QStringLiteral("Dépôt Nord"));
    // The address left blank is stored as an empty string, not as a missing value. QString
    // compares null and empty as equal, so only the optional's presence is decided here.
    EXPECT_EQ(it->address, std::optional<QString>(QString()));
    EXPECT_TRUE(it->active);
    EXPECT_FALSE(it->isDefault);
    // Two fixture warehouses plus DEP2: the list was read again when the form closed.
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("3 entrepôt(s)"));
    EXPECT_EQ(host.fx->db.getDefaultWarehouse()->code, QStringLiteral("PRINCIPAL"));

    host.press(Qt::Key_F2);
    add = host.topAs<WarehouseAddScreen>();
    ASSERT_NE(add, nullptr);
    // Another spelling of the same code: it becomes DEP2 as well and meets the row saved above.
    host.type(QStringLiteral("Dep2"));
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("Doublon"));
    host.press(Qt::Key_F10);

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Impossible d'enregistrer (code peut-être déjà utilisé)."));
    EXPECT_EQ(host.top(), add);
    EXPECT_EQ(add->form()->value(QStringLiteral("NOM")), QStringLiteral("Doublon"));
    EXPECT_EQ(host.fx->db.getWarehouses(false).size(), 3);
}

TEST(WarehousesScreen, ACodeOrNameWithAControlCharacterIsRefusedWithItsReason)
{
    ScreenHost host;
    host.open(new WarehousesScreen);
    const struct {
        const char* field;
        const char* message;
    } cases[] = {
        { "CODE", "Exception: Caractère non autorisé dans le code." },
        { "NOM", "Exception: Caractère non autorisé dans le nom." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        host.press(Qt::Key_F2);
        auto* add = host.topAs<WarehouseAddScreen>();
        ASSERT_NE(add, nullptr);
        // Both fields are valid at first and then just one is spoilt, so the message can only be
        // about that field.
        add->form()->setValues({ { QStringLiteral("CODE"), QStringLiteral("DEP3") },
            { QStringLiteral("NOM"), QStringLiteral("Dépôt Sud") } });
        add->form()->setValue(QString::fromLatin1(c.field), QStringLiteral("X") + QChar(0) + QStringLiteral("Y"));
        host.press(Qt::Key_F10);
        ASSERT_EQ(host.spy.count(Kind::Error), 1);
        EXPECT_EQ(host.spy.last().message, QString::fromUtf8(c.message));
        // The next round counts errors from zero again, and the form left open by the refusal has
        // to close before F2 can reach the list.
        host.spy.clear();
        host.press(Qt::Key_Escape);
    }
    EXPECT_EQ(host.fx->db.getWarehouses(false).size(), 2);
}

TEST(WarehousesScreen, TheStockViewReadsItsLinesAsTheyAreShown)
{
    ScreenHost host;
    // More products than one window of the table, in two warehouses.
    host.fx->db.transaction([&] {
        for (int i = 0; i < 300; ++i) {
            // Codes rise while names fall (R000 is ROULEAU 299), so ordering by the wrong one
            // shows. Stock runs 0, 1, 2: of 300 products 200 are above 0, and the fixture's own
            // lines take the total past 200.
            const qint64 id = host.fx->addProduct(QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')),
                QStringLiteral("ROULEAU %1").arg(299 - i, 3, 10, QLatin1Char('0')), i % 3);
            host.fx->db.setWarehouseStock(i % 2 ? host.fx->secondWarehouseId : host.fx->mainWarehouseId, id, i % 3);
        }
    });
    auto* screen = host.open(new WarehousesScreen);
    host.press(Qt::Key_Tab);
    // Lines are loaded as the table needs them; the rest must be in before all rows are compared.
    screen->stockLines()->finish();

    QList<QStringList> expected;
    for (const WarehouseStock& s : host.fx->db.getStockByWarehouse())
        expected.append({ *s.warehouseCode, *s.productCode, *s.productName, QString::number(s.quantity) });
    ASSERT_GT(expected.size(), 200);
    EXPECT_EQ(screen->table()->rows(), expected);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("%1 ligne(s) de stock").arg(expected.size()));

    // Back to the list and again to the stock: read afresh.
    host.press(Qt::Key_Tab);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("2 entrepôt(s)"));
    // Changed while the list is shown: lines kept from the first visit would still give the old
    // count instead of one less.
    host.fx->db.setWarehouseStock(host.fx->mainWarehouseId, host.fx->productIds.value(QStringLiteral("P001")), 0);
    host.press(Qt::Key_Tab);
    screen->stockLines()->finish();
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("%1 ligne(s) de stock").arg(expected.size() - 1));
}

} // namespace
