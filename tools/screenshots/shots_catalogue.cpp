// The catalogue and partner screens with the sample enterprise.
#include "components/dos_dialog.h"
#include "components/dos_form.h"
#include "components/dos_overlay.h"
#include "components/dos_pick_list.h"
#include "components/navigator.h"
#include "database/database_helper.h"
#include "sample_data.h"
#include "screens/categories/categories_screen.h"
#include "screens/categories/category_add_screen.h"
#include "screens/customers/customer_form_screen.h"
#include "screens/customers/customers_screen.h"
#include "screens/products/product_form_screen.h"
#include "screens/products/products_screen.h"
#include "screens/suppliers/supplier_form_screen.h"
#include "screens/suppliers/suppliers_screen.h"
#include "screens/warehouses/warehouse_add_screen.h"
#include "screens/warehouses/warehouses_screen.h"
#include "shots.h"

namespace {

// The factory returned here does its work only when the shot runs. It fills the database first, so
// that the constructor of S already finds the sample rows, then hands the hook to the context and
// returns the screen. S must be a QWidget that can be built with no arguments; shots that need an
// argument or more preparation write their own factory below.
template<class S> ShotFactory withSample(std::function<void(ShotContext&)> afterShown = {})
{
    // The hook is captured by copy because the factory outlives this call. With no argument given,
    // the copy is empty and so is the context's hook.
    return [afterShown](ShotContext& ctx) -> QWidget* {
        SampleData::fillSampleData();
        ctx.afterShown = afterShown;
        return new S;
    };
}

// Takes the first product, in the order the database returns them, that has a non-empty location
// and a purchase price above zero, so that an edit form has something in those fields. It reads
// the database, so fillSampleData() has to run before it.
Product sampleProduct()
{
    for (const Product& p : DatabaseHelper::instance().getProducts())
        if (p.location && !p.location->isEmpty() && p.purchasePrice > 0)
            return p;
    // When no product qualifies, the first one is used; value(0) gives a default-constructed
    // Product if the list is empty instead of failing.
    return DatabaseHelper::instance().getProducts().value(0);
}

// These objects are not read again: constructing them during static initialisation is what
// registers the shots.
ShotRegistrar products("products", withSample<ProductsScreen>());
ShotRegistrar productsSearch(
    "products_search", withSample<ProductsScreen>([](ShotContext& c) { c.type(QStringLiteral("pap")); }));
ShotRegistrar productsTable("products_table", withSample<ProductsScreen>([](ShotContext& c) {
    for (int i = 0; i < 5; ++i)
        c.press(Qt::Key_Down);
}));
// F3 would wait for the answer; the shot opens the same question without waiting.
ShotRegistrar productsDelete("products_delete", withSample<ProductsScreen>([](ShotContext& c) {
    // The key presses come before the dialog, because they go to whichever widget holds the focus.
    c.press(Qt::Key_Down);
    c.press(Qt::Key_Down);
    auto* screen = qobject_cast<ProductsScreen*>(c.navigator->top());
    // Without a ProductsScreen on top or without a selected row, the name stays empty and the
    // question is shown with nothing between the quotes.
    const QString name = screen && screen->selectedProduct() ? screen->selectedProduct()->name : QString();
    DosDialog::open(c.app, DosDialog::Kind::Confirm, QStringLiteral("Supprimer"),
        QStringLiteral("Supprimer le produit \"") + name + QStringLiteral("\" ?\nCette action est irréversible."));
}));

ShotRegistrar productNew("product_form_new", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        c.type(QStringLiteral("ram-500"));
        // Return sits between the two values because type() writes into the focused widget: the
        // focus has to move on before the name is typed.
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("RAMETTE RECYCLEE"));
        c.press(Qt::Key_Return);
    };
    return new ProductFormScreen;
});
ShotRegistrar productEdit("product_form_edit", [](ShotContext&) -> QWidget* {
    SampleData::fillSampleData();
    // The argument is read back from the database, so the sample data must be in place first.
    return new ProductFormScreen(sampleProduct());
});
ShotRegistrar productDuplicate("product_form_duplicate", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    // Nothing is typed, so the form behind the error is untouched. The code in the message comes
    // from the database when the hook runs, so it is one that exists.
    ctx.afterShown = [](ShotContext& c) {
        DosDialog::open(c.app, DosDialog::Kind::Error, QStringLiteral("Erreur"),
            QStringLiteral("Le code \"") + sampleProduct().code + QStringLiteral("\" existe déjà."));
    };
    return new ProductFormScreen;
});

// Real reference lists: 25 categories and 25 suppliers more, at 1280x720.
void addManyReferences()
{
    auto& db = DatabaseHelper::instance();
    for (int i = 1; i <= 25; ++i) {
        Category c;
        // The number is padded to two digits: i = 3 gives "CATEGORIE NUMERO 03" and i = 12 gives
        // "CATEGORIE NUMERO 12", so that sorting by name follows the number.
        c.name = QStringLiteral("CATEGORIE NUMERO %1").arg(i, 2, 10, QLatin1Char('0'));
        db.insertCategory(c);
        Supplier s;
        s.name = QStringLiteral("FOURNISSEUR NUMERO %1").arg(i, 2, 10, QLatin1Char('0'));
        db.insertSupplier(s);
    }
}

ShotRegistrar productManyRefs("product_form_many_refs_720", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    addManyReferences();
    // The window starts 800 pixels high; it is lowered to 720 before the form is built.
    ctx.app->resize(1280, 720);
    ctx.afterShown = [](ShotContext& c) {
        c.type(QStringLiteral("ram-500"));
        // The 3 goes into whichever field has the focus after five Returns, so adding or
        // reordering fields in the form changes what this shot shows.
        for (int i = 0; i < 5; ++i)
            c.press(Qt::Key_Return);
        c.type(QStringLiteral("3"));
    };
    return new ProductFormScreen;
});
ShotRegistrar productPick("product_form_pick_720", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    addManyReferences();
    ctx.app->resize(1280, 720);
    ctx.afterShown = [](ShotContext& c) {
        // The list F5 opens in ID FOURNISSEUR, shown without waiting on it.
        QList<QStringList> rows;
        // One row per supplier, id then name, in the same order as the two headings passed to the
        // list. A supplier without an id would show 0.
        for (const Supplier& sup : DatabaseHelper::instance().getSuppliers())
            rows << QStringList { QString::number(sup.id.value_or(0)), sup.name };
        auto* overlay = new DosOverlay(c.app);
        overlay->setContent(
            new DosPickList(QStringLiteral("Fournisseurs"), { QStringLiteral("ID"), QStringLiteral("NOM") }, rows, 2));
        overlay->open();
    };
    return new ProductFormScreen;
});
ShotRegistrar supplierDeleteWrap("supplier_delete_wrapped", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    addManyReferences();
    // The name in this question is fixed text that matches the supplier addManyReferences()
    // inserts for i = 1; change the two together.
    ctx.afterShown = [](ShotContext& c) {
        DosDialog::open(c.app, DosDialog::Kind::Confirm, QStringLiteral("Supprimer"),
            QStringLiteral("Supprimer le fournisseur \"FOURNISSEUR NUMERO 01\" ?\nCette action est irréversible."));
    };
    return new SuppliersScreen;
});

ShotRegistrar categories("categories", withSample<CategoriesScreen>());
ShotRegistrar categoriesSearch(
    "categories_search", withSample<CategoriesScreen>([](ShotContext& c) { c.type(QStringLiteral("bur")); }));
ShotRegistrar categoryAdd("category_add", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) { c.type(QStringLiteral("outillage")); };
    return new CategoryAddScreen;
});

ShotRegistrar warehouses("warehouses", withSample<WarehousesScreen>());
ShotRegistrar warehousesStock(
    "warehouses_stock", withSample<WarehousesScreen>([](ShotContext& c) { c.press(Qt::Key_Tab); }));
ShotRegistrar warehouseAddError("warehouse_add_error", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        // Both values are typed before the dialog opens, since typing follows the focus. No Return
        // follows the second value: the error is opened directly, not obtained by submitting the
        // form.
        c.type(QStringLiteral("principal"));
        c.press(Qt::Key_Return);
        c.type(QStringLiteral("Second principal"));
        DosDialog::open(c.app, DosDialog::Kind::Error, QStringLiteral("Erreur"),
            QStringLiteral("Impossible d'enregistrer (code peut-être déjà utilisé)."));
    };
    return new WarehouseAddScreen;
});

ShotRegistrar suppliers("suppliers", withSample<SuppliersScreen>());
ShotRegistrar supplierEdit("supplier_form_edit", [](ShotContext&) -> QWidget* {
    SampleData::fillSampleData();
    // The first supplier the database returns, or a default-constructed one if there is none.
    return new SupplierFormScreen(DatabaseHelper::instance().getSuppliers().value(0));
});

ShotRegistrar customers("customers", withSample<CustomersScreen>());
ShotRegistrar customersSearch(
    "customers_search", withSample<CustomersScreen>([](ShotContext& c) { c.type(QStringLiteral("lyon")); }));
ShotRegistrar customerNew("customer_form_new", [](ShotContext&) -> QWidget* {
    SampleData::fillSampleData();
    return new CustomerFormScreen;
});
ShotRegistrar customerCreated("customer_created", [](ShotContext& ctx) -> QWidget* {
    SampleData::fillSampleData();
    ctx.afterShown = [](ShotContext& c) {
        // No customer is saved by this shot. The code is asked for when the hook runs, after the
        // sample customers are in, so it is the next one the database would give.
        DosDialog::open(c.app, DosDialog::Kind::Success, QStringLiteral("Client créé"),
            QStringLiteral("Client enregistré sous le code ") + DatabaseHelper::instance().nextCustomerCode()
                + QStringLiteral("."));
    };
    return new CustomerFormScreen;
});
ShotRegistrar customerEdit("customer_form_edit", [](ShotContext&) -> QWidget* {
    SampleData::fillSampleData();
    return new CustomerFormScreen(DatabaseHelper::instance().getCustomers().value(0));
});

} // namespace
