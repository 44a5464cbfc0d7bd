#include <gtest/gtest.h>

#include "screens/products/product_form_screen.h"
#include "services/catalogue_service.h"
#include "support/screen_host.h"

namespace {

TEST(ProductFormScreen, AnEditOverAnotherSeatsChangeIsRefusedThenF5ReloadsTheProduct)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    const Product opened = host.fx->product(QStringLiteral("P001"));
    auto* screen = host.open(new ProductFormScreen(opened));
    DosForm* form = screen->form();

    // Another seat renames the product while this form is open.
    Product other = opened;
    other.name = QStringLiteral("AUTRE POSTE");
    CatalogueService::instance().updateProduct(other, opened);

    form->setValue(QStringLiteral("PRIX VENTE"), QStringLiteral("9"));
    host.press(Qt::Key_F10);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().message,
        QStringLiteral("Exception: Ce produit a été modifié sur un autre poste : rechargez-le (F5)."));
    EXPECT_EQ(host.top(), screen);
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).name, QStringLiteral("AUTRE POSTE"));
    EXPECT_TRUE(screen->awaitsReload());

    // F5 reads the stored product again: what was typed is dropped.
    form->focusField(0);
    host.press(Qt::Key_F5);
    EXPECT_FALSE(screen->awaitsReload());
    EXPECT_EQ(form->value(QStringLiteral("DESIGNATION")), QStringLiteral("AUTRE POSTE"));
    EXPECT_EQ(form->value(QStringLiteral("PRIX VENTE")), ProductFormScreen::priceText(opened.salePrice));
    EXPECT_FALSE(form->isModified());

    // The edit made on what was reloaded goes through.
    form->setValue(QStringLiteral("PRIX VENTE"), QStringLiteral("9"));
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.spy.count(), 1);
    EXPECT_NE(host.top(), screen);
    const Product stored = host.fx->product(QStringLiteral("P001"));
    EXPECT_EQ(stored.name, QStringLiteral("AUTRE POSTE"));
    EXPECT_EQ(stored.salePrice, 9.0);
}

// The barcode is edited in the form's CODE-BARRES field: a wrong check digit
// is refused with the catalogue's message, a sound one is stored.
TEST(ProductFormScreen, TheBarcodeFieldIsCheckedAndSaved)
{
    ScreenHost host(HostBase::Seeded, QStringLiteral("agent"));
    auto* screen = host.open(new ProductFormScreen(host.fx->product(QStringLiteral("P001"))));
    DosForm* form = screen->form();
    form->setValue(QStringLiteral("CODE-BARRES"), QStringLiteral("3017620422004"));
    host.press(Qt::Key_F10);
    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Code-barres invalide : clé de contrôle incorrecte."));
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).barcode, std::nullopt);

    form->setValue(QStringLiteral("CODE-BARRES"), QStringLiteral("3017620422003"));
    host.press(Qt::Key_F10);
    EXPECT_NE(host.top(), screen);
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).barcode, QStringLiteral("3017620422003"));
}

} // namespace
