#include <functional>
#include <gtest/gtest.h>

#include "screens/inventory/inventory_screen.h"
#include "screens/stock/returns_screen.h"
#include "screens/stock/stock_entry_screen.h"
#include "screens/stock/transfer_screen.h"
#include "support/screen_host.h"

namespace {

using Kind = DosDialog::Kind;

// A code typed before its product exists (recorded meanwhile at another
// seat, say) selects nothing; the validation looks the code up again and
// acts on the product, on every screen that picks one.
TEST(ProductStockScreen, AValidationFindsAProductRecordedAfterItsCodeWasTyped)
{
    const struct {
        const char* screen;
        std::function<ProductStockScreen*()> open;
        QString count; // typed in NOUVELLE QUANTITE when set
        qint64 inMainWarehouse;
    } cases[] = {
        { "entry", [] { return new StockEntryScreen; }, {}, 9 },
        { "transfer", [] { return new TransferScreen; }, {}, 7 },
        { "returns", [] { return new ReturnsScreen; }, {}, 9 },
        { "inventory", [] { return new InventoryScreen; }, QStringLiteral("3"), 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
        auto* screen = host.open(c.open());
        host.type(QStringLiteral("P100"));
        EXPECT_FALSE(screen->selectedProduct().has_value());

        const qint64 id = host.fx->addProduct(QStringLiteral("P100"), QStringLiteral("VIS"), 8);
        if (!c.count.isEmpty())
            host.retypeField(screen->form(), QStringLiteral("NOUVELLE QUANTITE"), c.count);
        host.press(Qt::Key_F10);
        ASSERT_FALSE(host.spy.empty());
        EXPECT_EQ(host.spy.last().kind, Kind::Success) << host.spy.last().message.toStdString();
        EXPECT_EQ(host.fx->db.getWarehouseStock(host.fx->mainWarehouseId, id), c.inMainWarehouse);
    }
}

} // namespace
