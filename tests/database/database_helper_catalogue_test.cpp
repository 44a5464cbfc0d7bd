/*
 * Checks how the database helper reads, writes and deletes categories, suppliers, customers,
 * products, users, warehouses and the company row. A DbFixture prepares the store, by default with
 * GENERAL, FOURNISSEUR DEMO and the products P001 to P003; the tests then act through helper() and
 * read the records back. Two kinds of refusal are told apart: DatabaseError when a statement
 * fails, as for a duplicate, and UserError when the helper declines a deletion and explains why.
 * Lists are compared in order, so the sorting is tested along with the content.
 */
#include "support/db_fixture.h"
#include "support/service_fixture.h"
#include "db_test_util.h"

namespace {

class CatalogueTest : public DatabaseTest {
protected:
    // Works for each record type with a name field and keeps the list's order.
    template<class T> static QStringList names(const QList<T>& items)
    {
        QStringList out;
        for (const T& item : items)
            out << item.name;
        return out;
    }
};

TEST_F(CatalogueTest, CategoriesAndSuppliers)
{
    DbFixture fx;
    // Added after GENERAL but expected before it: categories come sorted by name.
    helper().insertCategory(Category { .name = "BUREAU", .description = "Fournitures" });
    EXPECT_EQ(names(helper().getCategories()), QStringList({ "BUREAU", "GENERAL" }));
    EXPECT_THROW(helper().insertCategory(Category { .name = "BUREAU" }), DatabaseError);

    // The first category is BUREAU, which no product uses, so its deletion is allowed. Should the
    // id be missing, 0 would match no row and the next check would fail.
    const qint64 unused = helper().getCategories().first().id.value_or(0);
    EXPECT_EQ(helper().deleteCategory(unused), 1);
    EXPECT_EQ(names(helper().getCategories()), QStringList({ "GENERAL" }));

    const qint64 id = helper().insertSupplier(Supplier { .name = "ACME", .phone = "0102" });
    // ACME sorts before FOURNISSEUR DEMO, so the first supplier is the new one.
    const Supplier stored = helper().getSuppliers().first();
    EXPECT_EQ(stored.name, "ACME");
    EXPECT_EQ(stored.id, id);
    // copyWith changes the name and the contact and carries the rest over; the phone and the
    // creation date are checked below for that reason. The 1 is the number of rows changed.
    EXPECT_EQ(helper().updateSupplier(stored.copyWith("ACME SA", QStringLiteral("M. B"))), 1);
    const Supplier updated = helper().getSuppliers().first();
    EXPECT_EQ(updated.name, "ACME SA");
    EXPECT_EQ(updated.contact, "M. B");
    EXPECT_EQ(updated.phone, "0102");
    EXPECT_EQ(updated.createdAt, stored.createdAt);
    EXPECT_EQ(helper().deleteSupplier(id), 1);
    EXPECT_EQ(names(helper().getSuppliers()), QStringList({ "FOURNISSEUR DEMO" }));
}

// A record written with its own id (a copy of another base's) never has
// that id handed out again, nor does a smaller one take the count back.
TEST_F(CatalogueTest, AnIdGivenOnInsertIsNeverHandedOutAgain)
{
    DbFixture fx(false);
    Connection& db = helper().database();
    const auto category = [&](qint64 id, const char* name) {
        // Goes through the connection directly, so that the row carries an id chosen by the test.
        return db.insert("categories", Row { { "id", id }, { "name", name }, { "created_at", now() } });
    };
    EXPECT_EQ(category(50, "FIXE"), 50);
    // The highest id so far is 50, so the next is 51. Inserting 10 afterwards does not lower that
    // mark: the following id is 52, not 11.
    EXPECT_EQ(helper().insertCategory(Category { .name = "SUIVANTE" }), 51);
    EXPECT_EQ(category(10, "PETITE"), 10);
    EXPECT_EQ(helper().insertCategory(Category { .name = "ENCORE" }), 52);
}

TEST_F(CatalogueTest, CustomersKeepTheirCodeOnUpdate)
{
    DbFixture fx;
    helper().insertCustomer(Customer { .code = "CLI-0001", .name = "ZEBRE" });
    const qint64 id = helper().insertCustomer(Customer { .code = "CLI-0002", .name = "ALPHA", .creditLimit = 1500 });
    EXPECT_EQ(names(helper().getCustomers()), QStringList({ "ALPHA", "ZEBRE" }));
    // The code alone must be unique; a different name does not help.
    EXPECT_THROW(helper().insertCustomer(Customer { .code = "CLI-0002", .name = "AUTRE" }), DatabaseError);

    Customer alpha = helper().getCustomers().first();
    // A nullopt keeps the current value, so this changes the name and the city. The code and the
    // credit limit of 1500 must come through untouched.
    helper().updateCustomer(
        alpha.copyWith("ALPHA SARL", std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("LYON")));
    alpha = helper().getCustomers().first();
    EXPECT_EQ(alpha.name, "ALPHA SARL");
    EXPECT_EQ(alpha.code, "CLI-0002");
    EXPECT_EQ(alpha.city, "LYON");
    EXPECT_DOUBLE_EQ(alpha.creditLimit, 1500);
    // No order names this customer, so nothing stands in the way of the deletion.
    EXPECT_EQ(helper().deleteCustomer(id), 1);
    EXPECT_EQ(helper().getCustomers().size(), 1);
}

TEST_F(CatalogueTest, NextCustomerCode)
{
    struct Case {
        const char* name;
        QStringList codes;
        const char* expected;
    };
    // If no code begins with the prefix, the codes are counted: A1, B2 and ZZ give 3 + 1.
    // Otherwise the highest number that can be read is raised by one, and a code without a usable
    // number, such as cli-0041, CLI-ABC or the 20-digit one, leaves it at 0 + 1. Numbers are
    // compared as numbers: as text, CLI-9999 would come after CLI-10000. Four digits are a minimum
    // width, so 10001 is not cut.
    const Case cases[] = {
        { "no customers", {}, "CLI-0001" },
        { "codes of another pattern are only counted", { "A1", "B2", "ZZ" }, "CLI-0004" },
        { "one more than the highest", { "CLI-0007", "CLI-0041", "X-9999" }, "CLI-0042" },
        { "lower-case prefix does not match the pattern", { "cli-0041" }, "CLI-0001" },
        { "prefix without a number", { "CLI-ABC" }, "CLI-0001" },
        { "beyond four digits", { "CLI-9999", "CLI-10000" }, "CLI-10001" },
        { "more digits than a number holds", { "CLI-99999999999999999999" }, "CLI-0001" },
        { "a longer code in lower case is not the highest", { "CLI-0005", "cli-99999" }, "CLI-0006" },
        { "a longer code with letters is not the highest", { "CLI-0005", "CLI-12X45" }, "CLI-0006" },
        { "never a code already used", { "CLI-99999999999999999999", "CLI-0001" }, "CLI-0002" },
    };
    for (const Case& c : cases) {
        // A new fixture for each case clears the customers of the one before; CLI-0005 occurs in
        // two cases and would otherwise be refused as a duplicate.
        DbFixture fx(false);
        int n = 0;
        for (const QString& code : c.codes)
            helper().insertCustomer(Customer { .code = code, .name = QString::number(++n) });
        EXPECT_EQ(helper().nextCustomerCode(), c.expected) << c.name;
    }
}

TEST_F(CatalogueTest, ProductsReadsAndWrites)
{
    DbFixture fx;
    // Sorted by name, not by code: P002 is STYLO, yet it comes last.
    EXPECT_EQ(names(helper().getProducts()), QStringList({ "CAHIER", "GOMME", "STYLO" }));
    EXPECT_EQ(helper().getProductByCode("P002")->name, "STYLO");
    EXPECT_FALSE(helper().getProductByCode("p002")) << "codes compare exactly";
    EXPECT_FALSE(helper().getProductById(9999));
    // The product code is unique, whatever the name.
    EXPECT_THROW(fx.addProduct("P001", "DOUBLON"), DatabaseError);

    // An update writes every column, stock and date included.
    Product p = fx.product("P001");
    p.name = "CAHIER A4";
    p.location = "R1";
    const QDateTime later = clock.now().addSecs(60);
    // The quantity goes from 50 to 48 by the update alone, so a caller holding an old copy of a
    // product would write its old stock back.
    EXPECT_EQ(helper().updateProduct(p.copyWith(48, later)), 1);
    const Product back = *helper().getProductById(*p.id);
    EXPECT_EQ(back.name, "CAHIER A4");
    EXPECT_EQ(back.location, "R1");
    EXPECT_EQ(back.quantity, 48);
    EXPECT_EQ(back.updatedAt, later);
    EXPECT_EQ(back.createdAt, p.createdAt);

    // A product with neither stock nor journal goes.
    const qint64 fresh = fx.addProduct("P020", "NEUF");
    EXPECT_EQ(helper().deleteProduct(fresh), 1);
    EXPECT_FALSE(helper().getProductById(fresh));
}

TEST_F(CatalogueTest, NothingDeletedThatStockHistoryOrOtherRecordsUse)
{
    // GENERAL and FOURNISSEUR DEMO name P001 to P003; P001 holds 50 units.
    DbFixture fx;
    const qint64 customer = helper().insertCustomer(Customer { .code = "CLI-0001", .name = "ALPHA" });
    // Two sales orders for the same customer, which the refusal must count as 2.
    for (const char* number : { "SO-1", "SO-2" })
        helper().insertSalesOrder(SalesOrder { .number = number, .customerId = customer, .agentName = "X" });
    helper().insertPurchaseOrder(PurchaseOrder { .number = "PO-1", .supplierId = fx.supplierId, .agentName = "X" });
    // A supplier with an order but no product: its message must leave out the part about products.
    const qint64 orderOnly = helper().insertSupplier(Supplier { .name = "SANS PRODUIT" });
    helper().insertPurchaseOrder(PurchaseOrder { .number = "PO-2", .supplierId = orderOnly, .agentName = "X" });
    // No stock left, but named by the journal.
    helper().insertMovement(StockMovement { .productId = fx.productIds["P003"],
        .type = MovementType::exit,
        .quantity = 4,
        .quantityBefore = 4,
        .quantityAfter = 0 });
    // A total of zero with the stock still in a lot, or in a warehouse line.
    const qint64 inLot = fx.addProduct("P010", "EN LOT");
    helper().insertBatch(ProductBatch { .productId = inLot, .lotNumber = "L1", .quantity = 2 });
    // addProduct puts new products under the fixture's category and supplier, so P010 and P011
    // raise their count from 3 to 5 in the messages expected below.
    const qint64 inLine = fx.addProduct("P011", "EN LIGNE");
    helper().setWarehouseStock(fx.secondWarehouseId, inLine, 3);

    // One message for three situations: units in the product's own total, in a lot or in a
    // warehouse line. Looking at the total alone would let P010 and P011 be deleted.
    const QString inStock = "Produit en stock : faites d'abord une sortie ou un ajustement.";
    struct Case {
        const char* what;
        std::function<void()> remove;
        QString message;
    };
    // The deletions are wrapped in functions so that they run in the loop, after the snapshot has
    // been taken.
    const Case cases[] = {
        { "category", [&] { helper().deleteCategory(fx.categoryId); }, "Catégorie utilisée par 5 produit(s)." },
        { "supplier", [&] { helper().deleteSupplier(fx.supplierId); },
            "Fournisseur utilisé par 5 produit(s) et 1 commande(s)." },
        { "supplier of orders only", [&] { helper().deleteSupplier(orderOnly); },
            "Fournisseur utilisé par 1 commande(s)." },
        { "customer", [&] { helper().deleteCustomer(customer); }, "Client utilisé par 2 commande(s)." },
        { "product in stock", [&] { helper().deleteProduct(fx.productIds["P001"]); }, inStock },
        { "product in a lot", [&] { helper().deleteProduct(inLot); }, inStock },
        { "product in a warehouse line", [&] { helper().deleteProduct(inLine); }, inStock },
        { "product in the journal", [&] { helper().deleteProduct(fx.productIds["P003"]); },
            "Produit présent dans le journal des mouvements : il ne peut pas être supprimé." },
    };
    const QString before = databaseSnapshot();
    for (const Case& c : cases) {
        try {
            c.remove();
            // Unlike FAIL, ADD_FAILURE does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": deleted";
        } catch (const UserError& e) {
            // Just UserError is caught. A DatabaseError from a constraint would fail the test,
            // because the refusal must come from the helper's own check, with a text the user can
            // read.
            EXPECT_EQ(e.message(), c.message) << c.what;
        }
    }
    // A refused deletion must leave nothing half removed, so the whole content is compared and not
    // just the records named.
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST_F(CatalogueTest, LowStockListsSmallestQuantityFirst)
{
    DbFixture fx;
    // The two numbers are the quantity and the threshold. A product is listed when its quantity
    // does not exceed its threshold: 0 with 0 and 7 with 7 are in, 8 with 7 is out.
    fx.addProduct("P010", "ZERO SANS SEUIL", 0, 0);
    fx.addProduct("P011", "AU SEUIL", 7, 7);
    fx.addProduct("P012", "AU DESSUS", 8, 7);
    QStringList codes;
    for (const Product& p : helper().getLowStockProducts())
        codes << p.code;
    // An assertion that ends the test, because the next line steps two places into the list.
    ASSERT_EQ(codes.size(), 4);
    // The order of these two is not fixed, so they are compared as a set; the two after them have
    // a set order.
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.begin() + 2), QSet<QString>({ "P003", "P010" }));
    EXPECT_EQ(codes.mid(2), QStringList({ "P002", "P011" }));
}

TEST_F(CatalogueTest, UserAccounts)
{
    DbFixture fx(false);
    EXPECT_FALSE(helper().hasAdmin());
    // The accounts are added in an order that differs from the expected one, which puts the
    // administrator first and then sorts by full name.
    fx.addUser("alain", UserRole::agent, "ALAIN");
    fx.addUser("zoe", UserRole::admin, "ZOE");
    fx.addUser("bea", UserRole::agent, "BEA");
    QStringList order;
    for (const AppUser& u : helper().getAllUsers())
        order << u.fullName;
    EXPECT_EQ(order, QStringList({ "ZOE", "ALAIN", "BEA" })) << "administrators first";

    const auto zoe = helper().getUserByUsername("zoe");
    ASSERT_TRUE(zoe);
    EXPECT_EQ(zoe->role, UserRole::admin);
    EXPECT_FALSE(helper().getUserByUsername("ZOE")) << "the name is looked up as given";
    // User names are unique, and the attempt leaves the first zoe as she was.
    EXPECT_THROW(fx.addUser("zoe"), DatabaseError);

    // An inactive administrator still counts.
    EXPECT_EQ(helper().setUserActive(*zoe->id, false), 1);
    // An inactive account is still found by its name, so a caller that wants to shut it out must
    // look at active itself.
    EXPECT_FALSE(helper().getUserByUsername("zoe")->active);
    EXPECT_TRUE(helper().hasAdmin());
    helper().setUserActive(*zoe->id, true);
    EXPECT_TRUE(helper().getUserByUsername("zoe")->active);
}

TEST_F(CatalogueTest, CompanyRowIsReadWithoutBeingCreated)
{
    DbFixture fx(false);
    // Removes a row that may already be there, so the reads below meet an empty table.
    helper().database().execute("DELETE FROM company_settings");
    EXPECT_FALSE(helper().getCompanyProfileRow());
    EXPECT_FALSE(helper().getCompanyProfileRow()) << "reading did not create it";

    // Several columns are null on purpose: the row read back is compared as a whole, so a null
    // must not come back as something else.
    Row values { { "id", 1 }, { "company_name", "ACME" }, { "address", QVariant() }, { "city", "PARIS" },
        { "phone", QVariant() }, { "email", QVariant() }, { "tax_id", QVariant() }, { "website", QVariant() },
        { "logo_path", QVariant() }, { "updated_at", now() } };
    helper().saveCompanyProfileRow(values);
    EXPECT_EQ(helper().getCompanyProfileRow(), values);
    values.insert("company_name", "ACME SA");
    // The second save has the same id and must replace the first, which is why the count below
    // stays at 1.
    helper().saveCompanyProfileRow(values);
    EXPECT_EQ(helper().getCompanyProfileRow()->value("company_name"), QVariant("ACME SA"));
    EXPECT_EQ(countOf(helper().database(), "company_settings"), 1);
}

TEST_F(CatalogueTest, WarehousesAndTheDefaultOne)
{
    DbFixture fx;
    // The two flags are the default one and the active one, so this warehouse is neither. It sorts
    // before ANNEXE by name, which shows in the full list further down.
    fx.addWarehouse("AAA", "AAA FERME", false, false);
    QStringList codes;
    for (const Warehouse& w : helper().getWarehouses())
        codes << w.code;
    EXPECT_EQ(codes, QStringList({ "PRINCIPAL", "ANNEXE" })) << "default first, inactive hidden";
    codes.clear();
    for (const Warehouse& w : helper().getWarehouses(false))
        codes << w.code;
    EXPECT_EQ(codes, QStringList({ "PRINCIPAL", "AAA", "ANNEXE" }));

    // A non-default insert leaves the default alone; a default one takes it.
    EXPECT_EQ(helper().getDefaultWarehouse()->code, "PRINCIPAL");
    // Here the default flag is set, and the insert must take it away from PRINCIPAL. The count
    // that follows proves that one warehouse is flagged, not two.
    fx.addWarehouse("NORD", "NORD", true);
    EXPECT_EQ(helper().getDefaultWarehouse()->code, "NORD");
    EXPECT_EQ(helper().database().scalar("SELECT COUNT(*) FROM warehouses WHERE is_default = 1").toLongLong(), 1);

    // Without a flagged warehouse, the first row; without any, nothing.
    helper().database().execute("UPDATE warehouses SET is_default = 0");
    // By name AAA would come first, so this fallback does not follow the sorting of the lists
    // above.
    EXPECT_EQ(helper().getDefaultWarehouse()->code, "PRINCIPAL");
    // An empty table gives an empty result, so callers must be ready for having no default
    // warehouse.
    helper().database().execute("DELETE FROM warehouses");
    EXPECT_FALSE(helper().getDefaultWarehouse());
}

TEST_F(CatalogueTest, ValuesNeverChangeTheStatements)
{
    DbFixture fx;
    // If this text were pasted into a statement, the quote would close the string and the rest
    // would run as SQL. Bound as a value, it is stored and found again letter for letter.
    const QString hostile = "x'); DROP TABLE products; --";
    fx.addProduct(hostile, hostile);
    EXPECT_EQ(helper().getProductByCode(hostile)->name, hostile);
    EXPECT_FALSE(helper().getUserByUsername("' OR '1'='1"));
    // The three products of the fixture and the one just added, so the table is still there and
    // complete.
    EXPECT_EQ(helper().getProducts().size(), 4);
    // Transfer maps carry column names: anything else is refused.
    EXPECT_THROW(helper().insertTransfer(Row { { "number) VALUES (1); DROP TABLE products; --", 1 } }), DatabaseError);
    EXPECT_EQ(helper().getProducts().size(), 4);
}

}
