#include <QHash>
#include <algorithm>
#include <gtest/gtest.h>

#include "components/dos_search_bar.h"
#include "database/movement_journal.h"
#include "database/product_catalogue.h"
#include "db_test_util.h"
#include "support/db_fixture.h"

namespace {

class ProductCatalogueTest : public DatabaseTest {
protected:
    ProductCatalogueTest()
    {
        // Names chosen so that name order differs from id and code order,
        // with accents in both cases, blanks and characters that mean
        // something to the index's query language.
        add("Z001", "ÉLÉPHANT EN BOIS", "PCS", "A-01", "Jouet");
        add("E002", "élan de course", "pcs", std::nullopt, std::nullopt);
        add("A003", "ELEVE Cahier", "UN", "B 12", "Pointes tête plate galvanisées");
        add("M004", "Mètre ruban 5m", "UN", "R%_1", "mesure \"pro\" 100% acier");
        add("K005", "Clous acier", "KG", "C-2", "boîte  de 1kg");
        add("Q006", "Agrafes", "BTE", std::nullopt, "tête*plate");
        // Letters whose lower case is plain ASCII: the Kelvin sign and the
        // dotted capital I.
        add("T007", "Thermomètre 300\u212A", "PCS", std::nullopt, "\u0130ZMIR");
    }

    void add(const char* code, const char* name, const char* unit, std::optional<QString> location,
        std::optional<QString> description)
    {
        Product p;
        p.code = QString::fromUtf8(code);
        p.name = QString::fromUtf8(name);
        p.unit = QString::fromUtf8(unit);
        p.location = std::move(location);
        p.description = std::move(description);
        fx.addProduct(p);
    }

    // Every product in list order: by sort key, then id.
    QList<Product> inListOrder()
    {
        QList<Product> products = helper().getProducts();
        std::stable_sort(products.begin(), products.end(), [](const Product& a, const Product& b) {
            const QString ka = ProductCatalogue::sortKey(a.name);
            const QString kb = ProductCatalogue::sortKey(b.name);
            return ka != kb ? ka < kb : *a.id < *b.id;
        });
        return products;
    }

    // The ids the list screens' rule gives, in list order.
    QList<qint64> byRule(const QString& query)
    {
        QList<qint64> ids;
        for (const Product& p : inListOrder())
            if (dosMatchesQuery(query, ProductCatalogue::searchFields(p)))
                ids << *p.id;
        return ids;
    }

    QList<qint64> searched(
        const QString& query, int sliceRows, qint64 nameOrderRows = ProductSearch::defaultNameOrderRows)
    {
        ProductSearch search(helper().database());
        search.setNameOrderRows(nameOrderRows);
        search.start(query);
        while (!search.step(sliceRows)) { }
        return search.ids();
    }

    DbFixture fx { false };
};

const QStringList kQueries = {
    "",
    "   ",
    "e",
    "E",
    "é",
    "É",
    "l",
    "ÉL",
    "él",
    "el",
    " el ",
    "ele",
    "élé",
    "ÉLÉPHANT",
    "elephant",
    "pcs",
    "PCS",
    "tête pl",
    "tête  pl",
    "tête*plate",
    "  GALVANIS ",
    "de 1kg",
    "de  1kg",
    "100%",
    "%",
    "_",
    "r%_",
    "\"pro\"",
    "\"",
    "a\"b",
    "*",
    "5m",
    "b 1",
    "introuvable",
    "z001",
    "001",
    "k",
    "0k",
    "i",
    "zm",
};

TEST_F(ProductCatalogueTest, SearchGivesWhatTheListRuleGivesInNameOrder)
{
    // With the trigram index, then walking the catalogue (a store where the
    // index could not be made), in slices of two products and in one slice;
    // walking in name order all along, from the start in the two passes (id
    // order, then the marked ids in name order), or changing over midway.
    // A file may hold ids of 0 and below (written by hand or by another tool).
    Product odd;
    odd.id = -3;
    odd.code = "N000";
    odd.name = "Écrou négatif";
    fx.addProduct(odd);
    for (const bool indexed : { true, false }) {
        if (!indexed) {
            Connection& db = helper().database();
            db.exec(db.pick(
                "DROP TRIGGER product_search_insert; DROP TABLE product_search;", "DROP INDEX idx_products_search"));
        }
        ASSERT_EQ(ProductCatalogue::hasSearchIndex(helper().database()), indexed);
        for (const QString& query : kQueries) {
            SCOPED_TRACE((indexed ? "indexed: [" : "walked: [") + query.toStdString() + "]");
            const QList<qint64> expected = byRule(query);
            EXPECT_EQ(searched(query, 2), expected);
            EXPECT_EQ(searched(query, 5000), expected);
            for (const qint64 nameOrderRows : { 0, 1, 4 }) {
                EXPECT_EQ(searched(query, 2, nameOrderRows), expected) << nameOrderRows;
                EXPECT_EQ(searched(query, 5000, nameOrderRows), expected) << nameOrderRows;
            }
        }
    }
    EXPECT_FALSE(byRule("e").isEmpty());
    EXPECT_EQ(byRule("elephant"), QList<qint64>()); // no accent folding
}

TEST_F(ProductCatalogueTest, LongQueriesUseTheIndexWhichFollowsEveryChange)
{
    Connection& db = helper().database();
    ProductSearch search(db);
    search.start("ÉLÉ");
    EXPECT_TRUE(search.usedIndex());
    EXPECT_TRUE(search.done());
    EXPECT_EQ(search.ids(), byRule("ÉLÉ"));
    search.start("él");
    EXPECT_FALSE(search.usedIndex()); // two letters: walked

    Product renamed = fx.product("K005");
    renamed.name = "Pointes inox";
    helper().updateProduct(renamed);
    removeProductRow(*fx.product("Z001").id);
    add("N007", "Nouveauté", "UN", std::nullopt, std::nullopt);
    for (const QString& query : { QString("clous"), QString("inox"), QString("éléphant"), QString("nouveauté") }) {
        SCOPED_TRACE(query.toStdString());
        search.start(query);
        EXPECT_TRUE(search.usedIndex());
        EXPECT_EQ(search.ids(), byRule(query));
    }
    EXPECT_TRUE(byRule("clous").isEmpty());
    EXPECT_EQ(byRule("inox").size(), 1);

    // A stock write does not change the searched fields.
    helper().transaction([&] { db.execute("UPDATE products SET quantity = quantity + 5"); });
    search.start("inox");
    EXPECT_EQ(search.ids(), byRule("inox"));
}

TEST_F(ProductCatalogueTest, AnExactBarcodeFindsItsProductFirst)
{
    // The barcode is no searched text: only the whole code, as scanned,
    // finds its product, ahead of the text matches and not twice.
    const auto giveBarcode = [&](const char* code, const char* barcode) {
        Product p = fx.product(code);
        p.barcode = QString::fromUtf8(barcode);
        helper().updateProduct(p);
        return *p.id;
    };
    const qint64 agrafes = giveBarcode("Q006", "3017620422003");
    const qint64 elan = giveBarcode("E002", "PCS");
    const qint64 elephant = giveBarcode("Z001", "Jouet");
    const auto minus = [](QList<qint64> ids, qint64 id) {
        ids.removeAll(id);
        return ids;
    };
    const struct {
        QString query;
        QList<qint64> expected;
    } cases[] = {
        { "3017620422003", { agrafes } },
        { "  3017620422003 ", { agrafes } },
        { "301762042200", {} }, // a part of a code finds nothing
        { "PCS", QList<qint64> { elan } + minus(byRule("PCS"), elan) },
        { "pcs", byRule("pcs") }, // case is kept, as a scan gives it
        { "Jouet", { elephant } }, // also its own text match: listed once
        { "A003", byRule("A003") },
    };
    ASSERT_EQ(byRule("PCS").size(), 3);
    for (const bool indexed : { true, false }) {
        if (!indexed) {
            Connection& db = helper().database();
            db.exec(db.pick(
                "DROP TRIGGER product_search_insert; DROP TABLE product_search;", "DROP INDEX idx_products_search"));
        }
        for (const auto& c : cases) {
            SCOPED_TRACE((indexed ? "indexed: [" : "walked: [") + c.query.toStdString() + "]");
            EXPECT_EQ(searched(c.query, 5000), c.expected);
            EXPECT_EQ(searched(c.query, 1, 0), c.expected); // by slices, in the two passes
        }
    }

    // One lookup in the unique index, whatever the catalogue's size.
    Connection& db = helper().database();
    if (db.isServer())
        db.exec(QStringLiteral("SET enable_seqscan = off; SET enable_bitmapscan = off"));
    QString plan;
    for (const Row& r : db.query(db.pick(QStringLiteral("EXPLAIN QUERY PLAN "), QStringLiteral("EXPLAIN "))
                 + ProductCatalogue::barcodeLookup,
             { QStringLiteral("3017620422003") }))
        plan += r.value(db.pick(QStringLiteral("detail"), QStringLiteral("QUERY PLAN"))).toString() + '\n';
    EXPECT_TRUE(plan.contains(db.pick(
        QStringLiteral("INDEX idx_products_barcode (barcode=?)"), QStringLiteral("using idx_products_barcode"))))
        << plan.toStdString();
    EXPECT_EQ(ProductCatalogue(db).idByBarcode(QStringLiteral("3017620422003")), agrafes);
    EXPECT_EQ(ProductCatalogue(db).idByBarcode(QString()), std::nullopt);
}

TEST_F(ProductCatalogueTest, WindowedReadsFollowTheNameOrder)
{
    ProductCatalogue catalogue(helper().database());
    QList<qint64> byName;
    for (const Product& p : inListOrder())
        byName << *p.id;
    EXPECT_EQ(catalogue.allIds(), byName);
    EXPECT_EQ(catalogue.count(), 7);
    EXPECT_EQ(catalogue.firstByName()->code, "Q006"); // Agrafes

    const QList<qint64> some = { byName[4], 999, byName[1] };
    const QList<Product> read = catalogue.productsByIds(some);
    ASSERT_EQ(read.size(), 2); // the missing id is left out
    EXPECT_EQ(read[0].id, byName[4]);
    EXPECT_EQ(read[1].id, byName[1]);
    EXPECT_EQ(read[0], helper().getProductById(byName[4]).value());

    // A large catalogue (judged by its highest id) gets its whole list by
    // slices, in the same order.
    Product far;
    far.id = ProductSearch::wholeListLimit + 1;
    far.code = "F999";
    far.name = "Ficelle";
    fx.addProduct(far);
    ProductSearch all(helper().database());
    all.start("  ");
    EXPECT_FALSE(all.done());
    while (!all.step(1)) { }
    EXPECT_EQ(all.ids(), catalogue.allIds());
    EXPECT_EQ(all.ids().size(), 8);
    // So is a search: on the server such a catalogue is sampled before its
    // index is asked, and the answers stay the rule's.
    for (const QString& query : { QString("ele"), QString("ÉLÉ"), QString("f99"), QString("introuvable") })
        EXPECT_EQ(searched(query, 5000), byRule(query)) << query.toStdString();
}

// The lists follow a French dictionary: accents, ligatures and case do not
// move a name away from its letter; digits come before letters; equal keys
// keep the order of their ids. Checked on the whole list at once and on the
// list walked by slices of one product (the way a large catalogue comes).
TEST(ProductSortKey, ListsFollowFrenchOrder)
{
    TempDataDir dir;
    DbFixture fx { false };
    // In the expected order; inserted in another.
    const QStringList expected = {
        "10 vis",
        "2e rayon",
        "Abricot",
        "Ça va",
        "Cacao",
        "cerise",
        "Crème",
        "Ecrou",
        "Écrou",
        "ÉCROU 6",
        "éponge",
        "Étau",
        "Oeillet",
        "Œuf",
        "oignon",
        "Straße",
        "Strasse",
        "White-spirit",
        "Zèbre",
    };
    QList<int> insertOrder;
    for (int i = 0; i < expected.size(); ++i)
        insertOrder << (i * 7) % int(expected.size()); // 19 is prime: a permutation
    QHash<qint64, QString> names;
    for (int i : std::as_const(insertOrder)) {
        Product p;
        // Ties (Ecrou and Écrou, Straße and Strasse) go by id: give the
        // first of each pair the lower one.
        const bool tieSecond = expected[i] == "Écrou" || expected[i] == "Strasse";
        p.id = (tieSecond ? 2000 : 1000) + i;
        p.code = QStringLiteral("P%1").arg(i);
        p.name = expected[i];
        names.insert(fx.addProduct(p), expected[i]);
    }
    const auto namesOf = [&names](const QList<qint64>& ids) {
        QStringList shown;
        for (const qint64 id : ids)
            shown << names.value(id);
        return shown;
    };
    Connection& db = fx.db.database();
    EXPECT_EQ(namesOf(ProductCatalogue(db).allIds()), expected);
    EXPECT_EQ(ProductCatalogue(db).firstByName()->name, "10 vis");

    Product far; // past the whole-list limit: the empty query walks by slices
    far.id = ProductSearch::wholeListLimit + 1;
    far.code = "FAR";
    far.name = "éclair";
    names.insert(fx.addProduct(far), far.name);
    QStringList withFar = expected;
    withFar.insert(withFar.indexOf("Ecrou"), "éclair");
    ProductSearch walk(db);
    walk.start(QString());
    ASSERT_FALSE(walk.done());
    while (!walk.step(1)) { }
    EXPECT_EQ(namesOf(walk.ids()), withFar);
    // A search walked in name order keeps it too.
    ProductSearch found(db);
    found.setNameOrderRows(3);
    found.start("c");
    found.finish();
    // (the search itself folds no accent: "Ça va" does not hold a c)
    EXPECT_EQ(namesOf(found.ids()),
        QStringList({ "Abricot", "Cacao", "cerise", "Crème", "éclair", "Ecrou", "Écrou", "ÉCROU 6" }));

    // A rename moves the product to its new place.
    Product renamed = fx.db.getProductByCode("P0").value(); // "10 vis"
    renamed.name = "Zinc";
    fx.db.updateProductDetails(renamed);
    const QList<qint64> after = ProductCatalogue(db).allIds();
    EXPECT_EQ(after.size(), withFar.size());
    EXPECT_EQ(after.last(), *renamed.id);
}

// Every write of a product's name stores the key of that name.
TEST_F(ProductCatalogueTest, EveryWriteOfANameStoresItsKey)
{
    const auto storedKey = [this](const QString& code) {
        return helper().database().scalar("SELECT sort_key FROM products WHERE code = ?", { code }).toString();
    };
    EXPECT_EQ(storedKey("Z001"), "elephant en bois"); // inserted
    Product p = fx.product("E002");
    p.name = "Œillet";
    helper().updateProduct(p);
    EXPECT_EQ(storedKey("E002"), "oeillet");
    p.name = "Ébauchoir";
    helper().updateProductDetails(p);
    EXPECT_EQ(storedKey("E002"), "ebauchoir");
}

TEST(ProductSortKey, KeysFoldAccentsLigaturesAndCase)
{
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        { "Écrou", "ecrou" },
        { "ŒUF", "oeuf" },
        { "Cæsar", "caesar" },
        { "Garçon", "garcon" },
        { "STRAßE", "strasse" },
        { "Ø 12", "o 12" },
        { "ﬁl", "fil" },
        { "White-spirit 5L", "white-spirit 5l" },
        { "Łódź", "lodz" },
        { "Ελιά", "ελια" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProductCatalogue::sortKey(QString::fromUtf8(c.name)), QString::fromUtf8(c.key)) << c.name;
}

TEST_F(ProductCatalogueTest, JournalReadsProductsWithTheMovements)
{
    const qint64 gone = *fx.product("E002").id;
    const qint64 kept = *fx.product("A003").id;
    for (int i = 0; i < 5; ++i) {
        StockMovement m;
        m.productId = i == 2 ? gone : kept;
        m.type = MovementType::entry;
        m.quantity = i + 1;
        m.createdAt = QDateTime(QDate(2026, 2, 1 + i), QTime(9, 0));
        helper().insertMovement(m);
    }
    removeProductRow(gone);

    const QList<JournalLine> lines = MovementJournal(helper().database()).recent(4);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].movement.quantity, 5); // newest first
    EXPECT_EQ(lines[0].productCode, "A003");
    EXPECT_EQ(lines[0].productName, "ELEVE Cahier");
    EXPECT_EQ(lines[2].movement.quantity, 3);
    EXPECT_FALSE(lines[2].productCode.has_value());
    EXPECT_FALSE(lines[2].productName.has_value());
    EXPECT_EQ(lines[3].movement.quantity, 2);
}

} // namespace
