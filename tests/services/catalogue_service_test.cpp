/*
 * Runs the catalogue service against a temporary database and checks both what it writes and what
 * it refuses. A refusal is expected as a UserError whose French message is compared, and a
 * snapshot of the database taken before and after shows that nothing was written. The service
 * objects and the signed-in session are singletons that outlive a test, so the tests that sign
 * someone in also sign out at the end. Stock movements made through the stock service are mixed in
 * to check that edits of a product leave its quantity alone and that the journal agrees with it.
 */
#include <QScopeGuard>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

#include "support/db_fixture.h"
#include "support/refusal.h"
#include "support/service_fixture.h"
#include "support/test_support.h"
#include "database/database_helper.h"
#include "models/record_rules.h"
#include "platform/errors.h"
#include "services/auth_service.h"
#include "services/catalogue_service.h"
#include "services/stock_service.h"

namespace {

class CatalogueServiceTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the data directory exists before
    // the database fixture and outlasts it. The rows inserted below need fx, so they must stay
    // after it.
    TempDataDir dir;
    DbFixture fx;
    CatalogueService& catalogue = CatalogueService::instance();
    qint64 unusedCategory = fx.db.insertCategory(Category { .name = "VIDE" });
    qint64 unusedSupplier = fx.db.insertSupplier(Supplier { .name = "SANS RIEN" });
    qint64 unusedCustomer = fx.db.insertCustomer(Customer { .code = "CLI-0001", .name = "NOUVEAU" });
    qint64 unusedProduct = fx.addProduct("P050", "JAMAIS STOCKE");

    // Each entry targets a row that nothing else uses, so a refusal can come only from the role of
    // the signed-in user. The lambdas delete nothing until they are called, and they capture this,
    // so they must not outlive the fixture.
    QList<std::pair<const char*, std::function<void()>>> deletions()
    {
        return {
            { "product", [this] { catalogue.deleteProduct(unusedProduct); } },
            { "category", [this] { catalogue.deleteCategory(unusedCategory); } },
            { "supplier", [this] { catalogue.deleteSupplier(unusedSupplier); } },
            { "customer", [this] { catalogue.deleteCustomer(unusedCustomer); } },
        };
    }
};

TEST_F(CatalogueServiceTest, OnlyAnAdministratorDeletes)
{
    // The guard signs out on every way out of the test, including an unexpected exception, so that
    // no session leaks into the next test.
    const auto signOut = qScopeGuard([] { AuthService::instance().logout(); });
    signInAs("agent"); // sets the agent's password before the snapshot
    const QString before = databaseSnapshot();
    // The empty name stands for nobody signed in. Both callers must get the same message for the
    // four deletions.
    for (const char* who : { "agent", "" }) {
        if (*who)
            signInAs(who);
        else
            AuthService::instance().logout();
        for (const auto& [what, remove] : deletions()) {
            // Only UserError is caught, so any other exception still fails the test. ADD_FAILURE
            // does not stop the loop, and the remaining combinations are still tried.
            try {
                remove();
                ADD_FAILURE() << what << " deleted by '" << who << "'";
            } catch (const UserError& e) {
                EXPECT_EQ(e.message(), "Réservé aux administrateurs.") << what;
            }
        }
    }
    EXPECT_EQ(databaseSnapshot(), before);

    signInAs("admin");
    // The same four calls now succeed, which shows that the refusals above came from the role and
    // not from the rows.
    for (const auto& [what, remove] : deletions())
        EXPECT_NO_THROW(remove()) << what;
    EXPECT_FALSE(fx.db.getProductById(unusedProduct));
    // One category and one supplier remain, those of the database fixture. The only customer was
    // the one inserted by this class.
    EXPECT_EQ(fx.db.getCategories().size(), 1);
    EXPECT_EQ(fx.db.getSuppliers().size(), 1);
    EXPECT_TRUE(fx.db.getCustomers().isEmpty());
}

TEST_F(CatalogueServiceTest, AnAdministratorIsStillRefusedWhatOtherRecordsUse)
{
    const auto signOut = qScopeGuard([] { AuthService::instance().logout(); });
    signInAs("admin");
    const QString before = databaseSnapshot();
    EXPECT_THROW(catalogue.deleteProduct(fx.productIds["P001"]), UserError);
    EXPECT_THROW(catalogue.deleteCategory(fx.categoryId), UserError);
    EXPECT_THROW(catalogue.deleteSupplier(fx.supplierId), UserError);
    EXPECT_EQ(databaseSnapshot(), before);
}

// Products are created and edited through the catalogue alone.
class CatalogueProductTest : public ::testing::Test {
protected:
    // The body runs once all the members are built, so the fixture's database is there to sign in
    // against. In the same way the destructor signs out before any member is destroyed.
    CatalogueProductTest() { signInAs("admin"); }
    ~CatalogueProductTest() override { AuthService::instance().logout(); }

    // Turns a refusal into a value that can be compared. The marker returned when nothing was
    // thrown makes a missing refusal show up as a plain text mismatch, and it also lets a test
    // expect success. Exceptions other than UserError pass through.
    QString refusal(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const UserError& e) {
            return e.message();
        }
        return "<no refusal>";
    }

    TempDataDir dir;
    FakeClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123)) };
    DbFixture fx;
    CatalogueService& catalogue = CatalogueService::instance();
    StockService& stock = StockService::instance();
};

TEST_F(CatalogueProductTest, ANewProductsStockIsInTheDefaultWarehouseAndAnEditKeepsTheStock)
{
    Product p;
    p.code = "NEUF";
    p.name = "NOUVEAU";
    p.quantity = 20;
    p.purchasePrice = 1.5;
    p.createdAt = p.updatedAt = clock.now();
    const qint64 id = catalogue.createProduct(p);
    EXPECT_EQ(fx.db.getWarehouseStock(fx.mainWarehouseId, id), 20);
    // Its first exit is not refused for want of warehouse stock.
    stock.addExit(id, 5, {}, {});
    EXPECT_EQ(fx.db.getProductById(id)->quantity, 15);

    // A form opened before that exit still shows 20: saving it keeps 15.
    Product edited = *fx.db.getProductById(id);
    // Puts the outdated 20 back into the object, as the form would hold it, while the database has
    // 20 - 5 = 15.
    edited = edited.copyWith(20, clock.now());
    edited.name = "RENOMME";
    catalogue.updateProduct(edited);
    EXPECT_EQ(fx.db.getProductById(id)->quantity, 15);
    EXPECT_EQ(fx.db.getProductById(id)->name, "RENOMME");

    // Refusals: nothing written.
    const QString before = databaseSnapshot();
    struct Case {
        const char* name;
        std::function<void(Product&)> change;
        const char* message;
    };
    // Each row spoils one field of an otherwise valid product. NaN compares false with everything,
    // so a test for a negative price would let it through. Infinity must be called invalid rather
    // than too large, so it has to be told apart before the upper bound is applied. The NUL is
    // added as a QChar because a C string literal would end there. U+202E reverses the display of
    // what follows: the name would read CAHIEREXE.JPG. The unit has 13 letters, one over the
    // limit.
    const Case cases[] = {
        { "code taken", [](Product& x) { x.code = "P001"; }, "Le code \"P001\" existe déjà." },
        { "NaN price", [](Product& x) { x.salePrice = std::nan(""); }, "Prix invalide." },
        { "infinite price", [](Product& x) { x.purchasePrice = std::numeric_limits<double>::infinity(); },
            "Prix invalide." },
        { "negative price", [](Product& x) { x.salePrice = -5; }, "Prix invalide." },
        { "price 1e300", [](Product& x) { x.salePrice = 1e300; }, "Prix trop grand." },
        { "price above the bound", [](Product& x) { x.purchasePrice = 1000000000000.0; }, "Prix trop grand." },
        { "NUL in the code", [](Product& x) { x.code = QString("A") + QChar(0) + "B"; },
            "Caractère non autorisé dans le code." },
        { "override in the name", [](Product& x) { x.name = QString("CAHIER") + QChar(0x202E) + "GPJ.EXE"; },
            "Caractère non autorisé dans le nom." },
        { "negative quantity", [](Product& x) { x.quantity = -1; }, "Quantité invalide." },
        { "huge quantity", [](Product& x) { x.quantity = std::numeric_limits<qint64>::max(); },
            "Quantité trop grande." },
        // A minimum has the bounds of a stock, as the form and the import read it.
        { "negative minimum", [](Product& x) { x.minStock = -1; }, "Quantité invalide." },
        { "minimum above the bound", [](Product& x) { x.minStock = RecordRules::maxQuantity + 1; },
            "Quantité trop grande." },
        { "unit too long", [](Product& x) { x.unit = "ABCDEFGHIJKLM"; }, "Unité trop longue (12 caractères au plus)." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Product x = p;
        // NEUF was already created above, so keeping it could get the code refused and hide the
        // fault under test. The first case then overwrites this with P001, which is taken.
        x.code = "AUTRE";
        c.change(x);
        EXPECT_EQ(refusal([&] { catalogue.createProduct(x); }), c.message);
    }
    // Edits must meet the same checks as creations. The product is read again for each case, so
    // that one bad value does not carry over to the next.
    Product badEdit = *fx.db.getProductById(id);
    badEdit.purchasePrice = std::nan("");
    EXPECT_EQ(refusal([&] { catalogue.updateProduct(badEdit); }), "Prix invalide.");
    badEdit = *fx.db.getProductById(id);
    badEdit.salePrice = 1e300;
    EXPECT_EQ(refusal([&] { catalogue.updateProduct(badEdit); }), "Prix trop grand.");
    badEdit = *fx.db.getProductById(id);
    badEdit.name = QString("NOM") + QChar(0x2066);
    EXPECT_EQ(refusal([&] { catalogue.updateProduct(badEdit); }), "Caractère non autorisé dans le nom.");
    EXPECT_EQ(databaseSnapshot(), before);

    // The bound itself is a price.
    Product dearest = p;
    // Done after the snapshot comparison because this one does write. The limit is inclusive, and
    // the refusal of 1000000000000.0 above puts it below that amount.
    dearest.code = "CHER";
    dearest.salePrice = RecordRules::maxPrice;
    EXPECT_NO_THROW(catalogue.createProduct(dearest));
}

TEST_F(CatalogueProductTest, AnInitialStockIsExplainedByTheJournal)
{
    // Replaces the administrator signed in by the constructor: an agent may create products, and
    // the movement must bear that agent's name.
    signInAs("agent");
    Product p;
    p.code = "NEUF";
    p.name = "NOUVEAU";
    p.quantity = 20;
    p.createdAt = p.updatedAt = clock.now();
    const qint64 id = catalogue.createProduct(p);

    const QList<StockMovement> atCreation = fx.db.getMovements(10);
    // An assertion that stops the test, since first() may not be called on an empty list. The size
    // of 1 also shows that the fixture's own stock has no movement.
    ASSERT_EQ(atCreation.size(), 1);
    const StockMovement& initial = atCreation.first();
    EXPECT_EQ(initial.productId, id);
    EXPECT_EQ(initial.type, MovementType::adjustment);
    EXPECT_EQ(initial.quantity, 20);
    EXPECT_EQ(initial.quantityBefore, 0);
    EXPECT_EQ(initial.quantityAfter, 20);
    EXPECT_EQ(initial.notes, QString("Stock initial"));
    EXPECT_EQ(initial.warehouseId, fx.mainWarehouseId);
    EXPECT_EQ(initial.agentId, AuthService::instance().agentId());
    EXPECT_EQ(initial.agentName, "AGENT UN");
    // Holds because the clock is a fake one.
    EXPECT_EQ(initial.createdAt, clock.now());

    // The journal adds up to the stock, also after the next operations.
    stock.addExit(id, 5, {}, {});
    stock.addEntry(id, 2, {}, {});
    // Summing after minus before gives each movement its sign, whatever the form of its quantity:
    // (20 - 0) + (15 - 20) + (17 - 15) = 17. COALESCE turns the NULL of a sum over no rows into 0.
    const qint64 journal = fx.db.database()
                               .scalar("SELECT COALESCE(SUM(quantity_after - quantity_before), 0) FROM stock_movements "
                                       "WHERE product_id = ?",
                                   { id })
                               .toLongLong();
    EXPECT_EQ(journal, 17);
    EXPECT_EQ(fx.db.getProductById(id)->quantity, 17);

    // Nothing to explain for a product created without stock.
    const qsizetype movements = fx.db.getMovements(100).size();
    p.code = "VIDE";
    p.quantity = 0;
    catalogue.createProduct(p);
    EXPECT_EQ(fx.db.getMovements(100).size(), movements);
}

} // namespace

namespace {

TEST_F(CatalogueProductTest, AnEditOfAProductChangedElsewhereSinceItWasReadIsRefused)
{
    signInAs("agent");
    const qint64 id = fx.productIds.value("P001");
    const Product opened = *fx.db.getProductById(id); // the form reads it

    // Meanwhile: stock moves (not a change of the details), then another
    // seat renames the product.
    stock.addEntry(id, 5, {});
    // Read after the stock entry, so this seat's edit is based on the current state. The second
    // argument of updateProduct is the product as it was read, against which the stored details
    // are compared.
    const Product otherRead = *fx.db.getProductById(id);
    Product otherSeat = otherRead;
    otherSeat.name = "AUTRE POSTE";
    catalogue.updateProduct(otherSeat, otherRead);

    // This copy still has the old name. Saving it whole would silently undo the other seat's
    // renaming.
    Product mine = opened;
    mine.salePrice = 9.0;
    const QString before = databaseSnapshot();
    EXPECT_EQ(refusal([&] { catalogue.updateProduct(mine, opened); }),
        "Ce produit a été modifié sur un autre poste : rechargez-le (F5).");
    EXPECT_EQ(databaseSnapshot(), before);

    // Read again, the edit goes through; a stock entry made between reading
    // and saving does not make it stale, and its stock is kept.
    const Product reread = *fx.db.getProductById(id);
    stock.addEntry(id, 3, {});
    // The form holds a quantity of 55 while the stock is already 58, and saving must leave 58.
    mine = reread;
    mine.salePrice = 9.0;
    EXPECT_EQ(refusal([&] { catalogue.updateProduct(mine, reread); }), "<no refusal>");
    const Product stored = *fx.db.getProductById(id);
    EXPECT_EQ(stored.name, "AUTRE POSTE");
    EXPECT_EQ(stored.salePrice, 9.0);
    EXPECT_EQ(stored.quantity, 50 + 5 + 3);

    // A product deleted meanwhile is not found.
    catalogue.updateProduct(stored, stored);
    removeProductRow(id);
    EXPECT_EQ(refusal([&] { catalogue.updateProduct(stored, stored); }), "Produit introuvable");
}

TEST_F(CatalogueServiceTest, ANewCustomerTakesTheNextFreeCodeAndATakenCodeIsRefused)
{
    Customer c;
    c.name = "DUPONT";
    // An empty code asks the service to choose one. The returned customer carries the code and the
    // id, while c itself keeps its empty code and can be used again for the next call.
    const Customer first = catalogue.createCustomer(c);
    EXPECT_EQ(first.code, "CLI-0002"); // after the fixture's CLI-0001
    EXPECT_EQ(catalogue.createCustomer(c).code, "CLI-0003");
    EXPECT_TRUE(first.id.has_value());

    // A code given explicitly is kept as it is: when taken, it is refused rather than replaced by
    // the next free one.
    c.code = "CLI-0002";
    const QString before = databaseSnapshot();
    EXPECT_EQ(refusal([&] { catalogue.createCustomer(c); }), "Le code \"CLI-0002\" existe déjà.");
    EXPECT_EQ(databaseSnapshot(), before);
}

} // namespace

TEST_F(CatalogueProductTest, ABarcodeIsCheckedStoredTrimmedAndUniqueWhenPresent)
{
    const auto product = [this](const char* code, std::optional<QString> barcode) {
        Product p;
        p.code = code;
        p.name = code;
        p.barcode = barcode;
        p.createdAt = p.updatedAt = clock.now();
        return p;
    };
    const qint64 first = catalogue.createProduct(product("EAN1", " 3017620422003 "));
    EXPECT_EQ(fx.db.getProductById(first)->barcode, "3017620422003");
    EXPECT_EQ(fx.db.getProductByBarcode("3017620422003")->id, first);
    // Without a barcode (absent or blank), any number of products.
    const qint64 none = catalogue.createProduct(product("SANS1", std::nullopt));
    // A blank barcode must be stored as NULL, not as empty text, or the second product without one
    // would clash with the first. The count below therefore expects both SANS1 and SANS2.
    catalogue.createProduct(product("SANS2", "   "));
    EXPECT_EQ(fx.db.getProductById(none)->barcode, std::nullopt);
    EXPECT_EQ(fx.db.database()
                  .scalar("SELECT COUNT(*) FROM products WHERE barcode IS NULL AND code LIKE 'SANS%'")
                  .toLongLong(),
        2);

    const QString before = databaseSnapshot();
    struct Case {
        const char* name;
        std::optional<QString> barcode;
        const char* message;
    };
    // Codes of 13, 8 and 12 digits are held to their check digit. For 9638507 the weights 3 and 1
    // alternate: 27 + 6 + 9 + 8 + 15 + 0 + 21 = 86, so the last digit must be 4 and the 3 is
    // refused. The tab sits inside the text, where trimming the ends cannot remove it.
    const Case cases[] = {
        { "taken", "3017620422003", "Le code-barres 3017620422003 est déjà utilisé." },
        { "EAN-13 check digit", "3017620422004", "Code-barres invalide : clé de contrôle incorrecte." },
        { "EAN-8 check digit", "96385073", "Code-barres invalide : clé de contrôle incorrecte." },
        { "UPC-A check digit", "036000291453", "Code-barres invalide : clé de contrôle incorrecte." },
        { "too long", QString(33, u'A'), "Code-barres trop long (32 caractères au plus)." },
        { "control character", "AB\tC", "Caractère non autorisé dans le code-barres." },
    };
    // Each barcode is tried on a creation and on an edit of the product that has none, so neither
    // path can skip a check.
    for (const Case& c : cases) {
        EXPECT_EQ(refusal([&] { catalogue.createProduct(product("NOUVEAU", c.barcode)); }), c.message) << c.name;
        Product edited = *fx.db.getProductById(none);
        edited.barcode = c.barcode;
        EXPECT_EQ(refusal([&] { catalogue.updateProduct(edited); }), c.message) << c.name;
    }
    EXPECT_EQ(databaseSnapshot(), before);

    // Any other code up to 32 characters, and the product's own barcode
    // kept on an edit.
    const qint64 other = catalogue.createProduct(product("INTERNE", QString(32, u'Z')));
    EXPECT_EQ(fx.db.getProductById(other)->barcode, QString(32, u'Z'));
    Product kept = *fx.db.getProductById(first);
    kept.name = "RENOMME";
    // The uniqueness check must leave out the product being saved, or no product with a barcode
    // could be renamed.
    catalogue.updateProduct(kept, *fx.db.getProductById(first));
    EXPECT_EQ(fx.db.getProductById(first)->name, "RENOMME");
    // An edit may give a barcode, take another or drop it.
    Product given = *fx.db.getProductById(none);
    given.barcode = "96385074";
    catalogue.updateProduct(given);
    EXPECT_EQ(fx.db.getProductByBarcode("96385074")->id, none);
    // Emptying the field frees the barcode: the column goes back to NULL and a search for it finds
    // nothing.
    given.barcode = "";
    catalogue.updateProduct(given);
    EXPECT_EQ(fx.db.getProductById(none)->barcode, std::nullopt);
    EXPECT_FALSE(fx.db.getProductByBarcode("96385074"));
}
