#include <gtest/gtest.h>

#include "screens/movements/movements_screen.h"
#include "services/stock_service.h"
#include "stock_test_host.h"

namespace {

TEST(MovementsScreen, ShowsEachTypeWithItsLabelAndADashForADeletedProduct)
{
    StockHost host;
    FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 5)));
    StockService& stock = StockService::instance();
    const qint64 cahier = host.fx.productIds.value(QStringLiteral("P001"));
    const qint64 gone = host.fx.addProduct(QStringLiteral("P900"), QStringLiteral("RETIRÉ"), 3);

    const struct {
        std::function<void()> act;
        QStringList row; // TYPE .. APRÈS
    } steps[] = {
        { [&] { stock.addEntry(cahier, 5, QString()); }, { "ENTREE", "AGENT UN", "P001", "CAHIER", "5", "50", "55" } },
        { [&] { stock.addExit(cahier, 2, QString()); }, { "SORTIE", "AGENT UN", "P001", "CAHIER", "2", "55", "53" } },
        { [&] { stock.adjustStock(cahier, 60); }, { "AJUSTEMENT", "AGENT UN", "P001", "CAHIER", "7", "53", "60" } },
        { [&] { stock.transferStock(host.fx.mainWarehouseId, host.fx.secondWarehouseId, cahier, 4); },
            { "TRANSFERT", "AGENT UN", "P001", "CAHIER", "4", "60", "60" } },
        { [&] { stock.addReturnIn(cahier, 1); }, { "RETOUR CLIENT", "AGENT UN", "P001", "CAHIER", "1", "60", "61" } },
        { [&] { stock.addReturnOut(gone, 2); }, { "RETOUR FOURN.", "AGENT UN", "-", "-", "2", "3", "1" } },
    };
    for (const auto& step : steps) {
        step.act();
        clock.advanceSecs(60); // newest first needs distinct times
    }
    removeProductRow(gone);

    auto* screen = host.open(new MovementsScreen);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("6 mouvement(s) récent(s)"));
    const QList<QStringList> rows = screen->table()->rows();
    ASSERT_EQ(rows.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QStringList& row = rows[5 - i];
        EXPECT_EQ(row.mid(1), steps[i].row) << i;
        EXPECT_EQ(row.value(0), QStringLiteral("10/03/26 09:%1").arg(5 + i, 2, 10, QLatin1Char('0')));
    }
}

TEST(MovementsScreen, ListsOnlyThe200NewestAndClosesWithEscape)
{
    StockHost host;
    FakeClock clock(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    const qint64 cahier = host.fx.productIds.value(QStringLiteral("P001"));
    for (int i = 0; i < 205; ++i) {
        StockMovement m;
        m.productId = cahier;
        m.type = MovementType::entry;
        m.quantity = i;
        m.createdAt = clock.now().addSecs(i);
        host.fx.db.insertMovement(m);
    }
    auto* screen = host.open(new MovementsScreen);
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("200 mouvement(s) récent(s)"));
    EXPECT_EQ(screen->table()->rowCount(), 200);
    EXPECT_EQ(screen->table()->rows().first().value(5), QStringLiteral("204"));
    EXPECT_EQ(screen->table()->rows().last().value(5), QStringLiteral("5"));

    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);
}

} // namespace
