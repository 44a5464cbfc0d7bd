/*
 * Drives the product list and the product form from the keyboard, then checks the result twice: on
 * the screen (rows, subtitle, dialogs, beeps) and in the data store. A test builds its own host on
 * a seeded base of three products, CAHIER (P001, 50 units), GOMME (P003, none in stock) and STYLO
 * (P002, 5 units), so counts such as 3/3 or 4/4 depend on that seed. Products a test adds must be
 * stored before the list opens, because the list shows what it loaded until it reloads. Dialogs
 * are caught by a spy that records them and answers for the user, yes unless told otherwise.
 */
#include <gtest/gtest.h>

#include "components/dos_label.h"
#include "components/dos_status_bar.h"
#include "components/header.h"

#include "support/screen_host.h"
#include "components/dos_search_bar.h"
#include "support/service_fixture.h"
#include "screens/products/product_form_screen.h"
#include "screens/products/products_screen.h"
#include "services/product_import_service.h"

namespace {

using Kind = DosDialog::Kind;

// Finds a row by its first cell, the code. An unknown code gives an empty list, and value(n) on
// that gives an empty string instead of failing, so a test that expects an empty cell must first
// show that the row exists.
QStringList rowByCode(const ProductsScreen* screen, const QString& code)
{
    for (const QStringList& row : ScreenHost::rows(screen->table()))
        if (row.value(0) == code)
            return row;
    return {};
}

TEST(ProductsScreen, ListShowsAlertMarkerAtOrBelowMinimumAndCounts)
{
    // P010 sits exactly on its minimum (5 for 5) and gets the "!" before its name; P011, one unit
    // above its own (6 for 5), does not. Together they pin the comparison as "at or below".
    ScreenHost host;
    Product p;
    p.code = QStringLiteral("P010");
    p.name = QStringLiteral("AGRAFES");
    p.quantity = 5;
    p.minStock = 5;
    p.unit = QStringLiteral("BTE");
    p.purchasePrice = 1234.5;
    p.location = QStringLiteral("A-01");
    host.fx->addProduct(p);
    host.fx->addProduct(QStringLiteral("P011"), QStringLiteral("BROSSE"), 6, 5);

    auto* screen = host.open(new ProductsScreen);

    // The whole row is compared, so the column order is checked too. The price 1234.5 is shown
    // with a narrow no-break space (U+202F) between thousands, a comma, two decimals and a
    // no-break space (U+00A0) before EUR; ordinary blanks here would make the comparison fail.
    EXPECT_EQ(rowByCode(screen, QStringLiteral("P010")),
        QStringList({ QStringLiteral("P010"), QStringLiteral("!AGRAFES"), QStringLiteral("5"), QStringLiteral("5"),
            QStringLiteral("BTE"), QStringLiteral("1\u202F234,50\u00A0EUR"), QStringLiteral("A-01") }));
    EXPECT_EQ(rowByCode(screen, QStringLiteral("P011")).value(1), QStringLiteral("BROSSE"));
    // A product without a location shows an empty cell. The check just before has found the row,
    // so the empty string does come from the cell.
    EXPECT_EQ(rowByCode(screen, QStringLiteral("P011")).value(6), QString());
    EXPECT_EQ(rowByCode(screen, QStringLiteral("P002")).value(1), QStringLiteral("!STYLO")); // 5 under 10
    // Ordered by name, as the data store gives them.
    EXPECT_EQ(ScreenHost::rows(screen->table()).first().value(0), QStringLiteral("P010"));
    // Rows shown over products loaded: the three seeded ones and the two added here.
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("5/5 produit(s)"));
}

TEST(ProductsScreen, SearchMatchesUnitInAnyCaseAndDescriptionWords)
{
    ScreenHost host;
    Product kg;
    kg.code = QStringLiteral("V001");
    kg.name = QStringLiteral("VIS");
    kg.unit = QStringLiteral("KG");
    host.fx->addProduct(kg);
    // The same object is reused, so CLOUS keeps the unit KG; that is why "kg" finds two products.
    // The description is set after VIS was stored and belongs to CLOUS alone.
    kg.code = QStringLiteral("C001");
    kg.name = QStringLiteral("CLOUS");
    kg.description = QStringLiteral("Pointes tête plate galvanisées");
    host.fx->addProduct(kg);

    auto* screen = host.open(new ProductsScreen);
    // The search line must have the focus as soon as the list opens: the test types at once, with
    // no key to get there.
    ASSERT_TRUE(screen->table()->searchBar()->isFocused());

    host.type(QStringLiteral("kg"));
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("2/5 produit(s)"));
    QStringList codes;
    // filtered() follows the order by name, CLOUS before VIS, and not the order of insertion.
    for (const Product& p : screen->filtered())
        codes << p.code;
    EXPECT_EQ(codes, QStringList({ QStringLiteral("C001"), QStringLiteral("V001") }));

    // Typing adds to what the line already holds, so it is emptied between two searches.
    screen->table()->searchBar()->clearQuery();
    // Blanks around the query are ignored and part of a word is enough: GALVANIS finds
    // "galvanisées" in the description.
    host.type(QStringLiteral("  GALVANIS "));
    ASSERT_EQ(screen->filtered().size(), 1);
    EXPECT_EQ(screen->filtered().first().code, QStringLiteral("C001"));

    screen->table()->searchBar()->clearQuery();
    host.type(QStringLiteral("introuvable"));
    EXPECT_TRUE(ScreenHost::rows(screen->table()).isEmpty());
    EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("0/5 produit(s)"));
}

// What the search line shows is what the list rule gives, in list order,
// for short and long queries, accents, capitals and blanks.
TEST(ProductsScreen, SearchShowsWhatTheListRuleGives)
{
    ScreenHost host;
    Product p;
    p.code = QStringLiteral("E010");
    p.name = QStringLiteral("ÉTAGÈRE métal");
    p.unit = QStringLiteral("PCS");
    p.location = QStringLiteral("Allée 3");
    host.fx->addProduct(p);
    p.code = QStringLiteral("E011");
    p.name = QStringLiteral("etagere bois");
    // Without this reset the second product would inherit "Allée 3", and the queries "allée" and
    // "e 3" would no longer tell the two apart. The double blank in the description below is there
    // for "ne  ma" against "ne ma".
    p.location.reset();
    p.description = QStringLiteral("chêne  massif");
    host.fx->addProduct(p);

    auto* screen = host.open(new ProductsScreen);
    // List order is French order: ÉTAGÈRE among the E's, case ignored.
    QList<Product> all;
    // By name: CAHIER, etagere bois, ÉTAGÈRE métal, GOMME, STYLO. Accents do not separate the two
    // E names, so "bois" comes before "métal". This order is written by hand because the expected
    // codes are taken from it.
    for (const char* code : { "P001", "E011", "E010", "P003", "P002" })
        all << host.fx->product(QString::fromLatin1(code));
    for (const QString query : { "", "  ", "e", "É", "é", "ét", "ÉTA", "eta", "étagère", "ETAGERE", "allée", "e 3",
             "ne  ma", "ne ma", "p0", "P00", "gomme", "  STYLO  ", "zz" }) {
        SCOPED_TRACE(query.toStdString());
        screen->table()->searchBar()->clearQuery();
        host.type(query);
        // The query must have arrived exactly as typed, blanks included; otherwise the screen and
        // the rule below would be answering different texts.
        ASSERT_EQ(screen->table()->query(), query);
        // The expected codes come from dosMatchesQuery itself, applied to the five searchable
        // texts, with an absent location or description counted as empty. A field added to the
        // search has to be added here too.
        QStringList expected;
        for (const Product& product : all)
            if (dosMatchesQuery(query,
                    QStringList { product.code, product.name, product.unit, product.location.value_or(QString()),
                        product.description.value_or(QString()) }))
                expected << product.code;
        QStringList shown;
        for (const QStringList& row : ScreenHost::rows(screen->table()))
            shown << row.value(0);
        // Both lists keep their order, so a right set of products in the wrong order fails as
        // well.
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(screen->frame()->subtitle(), QStringLiteral("%1/5 produit(s)").arg(expected.size()));
    }
}

TEST(ProductsScreen, CreatesProductFromTheKeyboardWithItsInitialStockJournalled)
{
    ScreenHost host;
    auto* list = host.open(new ProductsScreen);

    host.press(Qt::Key_F2);
    auto* form = host.topAs<ProductFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->title(), QStringLiteral("NOUVEAU PRODUIT"));

    // Return moves to the next field, so the texts below must follow the order of the form: code,
    // name, initial quantity, minimum, unit, category, supplier, purchase price. The code typed as
    // p100 is stored as P100, while the name keeps its case.
    host.type(QStringLiteral("p100"));
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("Rallonge 5m"));
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("12")); // initial quantity
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("3")); // minimum
    host.press(Qt::Key_Return);
    host.type(QStringLiteral("m")); // unit
    host.press(Qt::Key_Return);
    host.press(Qt::Key_Return); // category stays 1
    // The supplier field starts with 1. Emptying it stores no supplier at all, where leaving it
    // alone would have stored 1.
    host.retype(QString()); // no supplier
    host.press(Qt::Key_Return);
    host.retype(QStringLiteral("12.50"));
    // Saved from the purchase price: the fields after it keep their initial texts, which gives a
    // sale price of 0 and an empty location.
    host.press(Qt::Key_F10);

    // A successful save shows no dialog: it beeps once, closes the form and returns to the list.
    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(host.top(), list);
    const Product stored = host.fx->product(QStringLiteral("P100"));
    EXPECT_EQ(stored.name, QStringLiteral("Rallonge 5m"));
    EXPECT_EQ(stored.quantity, 12);
    EXPECT_EQ(stored.minStock, 3);
    EXPECT_EQ(stored.unit, QStringLiteral("M"));
    EXPECT_EQ(stored.categoryId, std::optional<qint64>(1));
    EXPECT_EQ(stored.supplierId, std::nullopt);
    EXPECT_DOUBLE_EQ(stored.purchasePrice, 12.5);
    EXPECT_DOUBLE_EQ(stored.salePrice, 0.0);
    // An untouched location is stored as an empty text, not as an absent value; comparing with
    // std::nullopt would fail.
    EXPECT_EQ(stored.location, std::optional<QString>(QString()));
    // The initial quantity is in the default warehouse, and the journal explains it.
    EXPECT_EQ(host.fx->db.getWarehouseStock(host.fx->mainWarehouseId, *stored.id), 12);
    // Exactly one movement is expected, which also relies on the seeded base having an empty
    // journal. It goes from 0 to 12 for a quantity of 12, so the journal accounts for the whole
    // stock of the new product.
    const QList<StockMovement> journal = host.fx->db.getMovements(10);
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].productId, *stored.id);
    EXPECT_EQ(journal[0].type, MovementType::adjustment);
    EXPECT_EQ(journal[0].quantity, 12);
    EXPECT_EQ(journal[0].quantityBefore, 0);
    EXPECT_EQ(journal[0].quantityAfter, 12);
    EXPECT_EQ(journal[0].notes, std::optional<QString>(QStringLiteral("Stock initial")));
    EXPECT_EQ(journal[0].warehouseId, std::optional<qint64>(host.fx->mainWarehouseId));
    // The list reloaded.
    EXPECT_EQ(rowByCode(list, QStringLiteral("P100")).value(5), QStringLiteral("12,50\u00A0EUR"));
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("4/4 produit(s)"));
}

// How the typed texts become a product (each case starts from a new form
// with its initial texts, changes some fields and saves with F10).
TEST(ProductsScreen, FormReadsTypedTexts)
{
    struct Case {
        const char* what;
        // Field label to typed text. A map hands its entries over in label order, not in the order
        // written, so a case must not depend on which field is filled first.
        QMap<QString, QString> typed;
        std::function<void(const Product&)> check;
    };
    // The supplier id 9223372036854775808 is one more than a qint64 can hold. It is saved as no
    // supplier, without a dialog, whereas a quantity that is too large stops the save.
    const QList<Case> cases = {
        { "comma and point both read as the decimal separator",
            { { "PRIX ACHAT", "12,50" }, { "PRIX VENTE", "1 234.75" } },
            [](const Product& p) {
                EXPECT_DOUBLE_EQ(p.purchasePrice, 12.5);
                // The ordinary blank in "1 234.75" is read as a thousands separator.
                EXPECT_DOUBLE_EQ(p.salePrice, 1234.75);
            } },
        { "empty prices are 0", { { "PRIX ACHAT", "" }, { "PRIX VENTE", " " } },
            [](const Product& p) {
                EXPECT_DOUBLE_EQ(p.purchasePrice, 0.0);
                // A price made of one blank counts as empty, so it gives 0 and not an error.
                EXPECT_DOUBLE_EQ(p.salePrice, 0.0);
            } },
        { "blank unit gives UN, typed unit goes upper case", { { "UNITE", "   " } },
            [](const Product& p) { EXPECT_EQ(p.unit, QStringLiteral("UN")); } },
        { "lower-case unit", { { "UNITE", "pcs" } },
            [](const Product& p) { EXPECT_EQ(p.unit, QStringLiteral("PCS")); } },
        { "empty category, supplier left at 1", { { "ID CATEGORIE", "" } },
            [](const Product& p) {
                EXPECT_EQ(p.categoryId, std::nullopt);
                // The supplier was not touched: emptying the category must leave its initial 1 in
                // place.
                EXPECT_EQ(p.supplierId, std::optional<qint64>(1));
            } },
        { "unknown ids are kept unchecked", { { "ID CATEGORIE", "77" } },
            [](const Product& p) { EXPECT_EQ(p.categoryId, std::optional<qint64>(77)); } },
        { "an id too large to hold is unreadable, never wrapped", { { "ID FOURNISSEUR", "9223372036854775808" } },
            [](const Product& p) { EXPECT_EQ(p.supplierId, std::nullopt); } },
        { "prices as a spreadsheet shows them",
            { { "PRIX ACHAT", "1\u202F234,50\u00A0€" }, { "PRIX VENTE", "12,50 EUR" } },
            [](const Product& p) {
                // The no-break spaces and the currency, sign or letters, are dropped before the
                // number is read, so a price copied from a formatted cell keeps its value.
                EXPECT_DOUBLE_EQ(p.purchasePrice, 1234.5);
                EXPECT_DOUBLE_EQ(p.salePrice, 12.5);
            } },
        { "the largest stock is kept", { { "QUANTITE INITIALE", "999999999" } },
            [](const Product& p) { EXPECT_EQ(p.quantity, 999999999); } },
        { "name with quotes and SQL is stored as typed",
            { { "DESIGNATION", "Câble \"2m\"; DROP TABLE products; --'" }, { "EMPLACEMENT", "R'1" },
                { "DESCRIPTION", "a;b" } },
            [](const Product& p) {
                EXPECT_EQ(p.name, QStringLiteral("Câble \"2m\"; DROP TABLE products; --'"));
                EXPECT_EQ(p.location, std::optional<QString>(QStringLiteral("R'1")));
                EXPECT_EQ(p.description, std::optional<QString>(QStringLiteral("a;b")));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case: they all save under the code X1, which would otherwise be
        // refused as a duplicate from the second case on.
        ScreenHost host;
        host.open(new ProductsScreen);
        host.press(Qt::Key_F2);
        auto* form = host.topAs<ProductFormScreen>();
        ASSERT_NE(form, nullptr);
        form->form()->setValue(QStringLiteral("CODE"), QStringLiteral("x1"));
        form->form()->setValue(QStringLiteral("DESIGNATION"), QStringLiteral("ESSAI"));
        // The texts of the case come after the two defaults above and may replace them, as the
        // case with quotes does for DESIGNATION.
        for (auto it = c.typed.begin(); it != c.typed.end(); ++it)
            form->form()->setValue(it.key(), it.value());
        host.press(Qt::Key_F10);
        // A dialog here means the form refused the case, and its message is printed. The assertion
        // ends the test, so the cases after it are not run.
        ASSERT_TRUE(host.spy.empty()) << host.spy.last().message.toStdString();
        const auto stored = host.fx->db.getProductByCode(QStringLiteral("X1"));
        ASSERT_TRUE(stored.has_value());
        c.check(*stored);
    }
}

TEST(ProductsScreen, APriceThatIsNoPriceIsRefusedAndNothingIsStored)
{
    // One sample for each way of being wrong: a stray letter, a negative amount, a number beyond
    // what a double holds, two decimal commas, a text that some number readers accept, and an
    // amount over the limit.
    for (const QString& price : { QStringLiteral("12,5x"), QStringLiteral("-3"), QStringLiteral("1e999"),
             QStringLiteral("12,50,1"), QStringLiteral("NaN"), QStringLiteral("1000000000000000") }) {
        SCOPED_TRACE(price.toStdString());
        ScreenHost host;
        host.open(new ProductsScreen);
        host.press(Qt::Key_F2);
        auto* form = host.topAs<ProductFormScreen>();
        ASSERT_NE(form, nullptr);
        form->form()->setValue(QStringLiteral("CODE"), QStringLiteral("x1"));
        form->form()->setValue(QStringLiteral("DESIGNATION"), QStringLiteral("ESSAI"));
        form->form()->setValue(QStringLiteral("PRIX VENTE"), price);
        // Taken after the form is filled and just before F10, so that a difference can only come
        // from the attempt to save.
        const QString before = databaseSnapshot();
        host.press(Qt::Key_F10);
        ASSERT_EQ(host.spy.count(), 1);
        EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
        // The message repeats the text as typed, and the form stays open so that it can be
        // corrected.
        EXPECT_EQ(host.spy.last().message, QStringLiteral("Prix invalide: ") + price);
        EXPECT_EQ(databaseSnapshot(), before);
        EXPECT_EQ(host.top(), form);
    }
}

TEST(ProductsScreen, DeletingTheLastRowOfASearchGivesTheSearchLineBack)
{
    ScreenHost host;
    host.fx->addProduct(QStringLiteral("C010"), QStringLiteral("COLLE BLANCHE"));
    // Deletion is reserved for administrators; signed in as an agent, F3 would be refused before
    // asking.
    signInAs("admin");
    auto* list = host.open(new ProductsScreen);
    host.type(QStringLiteral("colle"));
    // Down goes from the search line into the table, on the one row that "colle" leaves. F3 then
    // asks, and the spy answers yes.
    host.press(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), list->table()->table());
    host.press(Qt::Key_F3);
    ASSERT_FALSE(host.fx->db.getProductByCode(QStringLiteral("C010")).has_value());
    // The emptied list hands the focus to the search line: the stale filter
    // can be cleared and the keys act again.
    EXPECT_EQ(QApplication::focusWidget(), list->table()->searchBar()->field());
    // Five Backspaces, one for each letter of "colle". They reach the query only because the focus
    // has come back to the search line.
    for (int i = 0; i < 5; ++i)
        host.press(Qt::Key_Backspace);
    EXPECT_EQ(list->table()->query(), QString());
    EXPECT_EQ(ScreenHost::rows(list->table()).size(), 3);
    host.press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), list->table()->table());
    // Moving the focus on with Tab must not trap the user: Escape still leaves the list for the
    // home screen.
    host.press(Qt::Key_Tab);
    host.press(Qt::Key_Tab);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);
}

// The bounds are the ones the import applies; a number too large to hold
// is refused too, never read as 0.
TEST(ProductsScreen, QuantitiesBeyondTheLargestStockAreRefused)
{
    // 1000000000 is one above the largest stock. 5000000000 fits in 64 bits but not in 32, where
    // it would wrap to 705032704 and pass the bound. 18446744073709551617 is 2^64 + 1, which would
    // wrap to 1 in 64 bits. The refusal must therefore come before any narrowing.
    const QList<std::pair<QString, QString>> cases {
        { "QUANTITE INITIALE", "1000000000" },
        { "QUANTITE INITIALE", "99999999999999999999" },
        { "STOCK MINIMUM", "5000000000" },
        { "STOCK MINIMUM", "18446744073709551617" },
    };
    for (const auto& [field, typed] : cases) {
        SCOPED_TRACE(typed.toStdString());
        ScreenHost host;
        host.open(new ProductsScreen);
        host.press(Qt::Key_F2);
        auto* form = host.topAs<ProductFormScreen>();
        ASSERT_NE(form, nullptr);
        form->form()->setValue(QStringLiteral("CODE"), QStringLiteral("x1"));
        form->form()->setValue(QStringLiteral("DESIGNATION"), QStringLiteral("ESSAI"));
        form->form()->setValue(field, typed);
        host.press(Qt::Key_F10);
        ASSERT_EQ(host.spy.count(), 1);
        // Both fields and all four sizes give the same message, whether the number is merely over
        // the bound or too large to hold.
        EXPECT_EQ(host.spy.last().message, QStringLiteral("Exception: Quantité trop grande."));
        EXPECT_FALSE(host.fx->db.getProductByCode(QStringLiteral("X1")).has_value());
        EXPECT_EQ(host.top(), form);
    }
}

// The form and the import apply the same product rules: a value one of
// them takes is taken by the other and stored alike, a value one refuses is
// refused by the other (each with its own words).
TEST(ProductsScreen, TheFormAndTheImportTakeAndRefuseTheSameValues)
{
    struct Case {
        const char* field; // in the form
        const char* column; // in the file
        QString text;
        bool accepted;
    };
    // Limits come in pairs, the last value taken and the first one refused: 999999999 and
    // 1000000000 for stock, 999999999999.99 and 1000000000000 for prices. U+202E, which reverses
    // the display of the text after it, and the tab are refused inside a name or a code. The
    // barcode has a wrong check digit: the first twelve digits, weighted 1 and 3 in turn, add up
    // to 57, which calls for a final 3 and not 4.
    const QList<Case> cases {
        { "QUANTITE INITIALE", "QUANTITE", "999999999", true },
        { "QUANTITE INITIALE", "QUANTITE", "1000000000", false },
        { "STOCK MINIMUM", "MIN", "999999999", true },
        { "STOCK MINIMUM", "MIN", "1000000000", false },
        { "STOCK MINIMUM", "MIN", "-1", false },
        { "PRIX ACHAT", "PRIX_ACHAT", "999999999999.99", true },
        { "PRIX ACHAT", "PRIX_ACHAT", "1\u202F234,50\u00A0€", true },
        { "PRIX ACHAT", "PRIX_ACHAT", "1000000000000", false },
        { "PRIX VENTE", "PRIX_VENTE", "-0,01", false },
        { "UNITE", "UNITE", "ABCDEFGHIJKL", true },
        { "DESIGNATION", "NOM", "CAHIER\u202EGPJ.EXE", false },
        { "CODE", "CODE", "A\tB", false },
        { "CODE-BARRES", "EAN", "3017620422004", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text.toStdString());
        ScreenHost host;
        signInAs("admin");
        host.open(new ProductsScreen);
        host.press(Qt::Key_F2);
        auto* form = host.topAs<ProductFormScreen>();
        ASSERT_NE(form, nullptr);
        // The form writes F1 and the file I1, so both products can stand in the same base and be
        // compared.
        form->form()->setValue(QStringLiteral("CODE"), QStringLiteral("F1"));
        form->form()->setValue(QStringLiteral("DESIGNATION"), QStringLiteral("ESSAI"));
        // Set last, so that a case on CODE or DESIGNATION replaces the good value given above.
        form->form()->setValue(QString::fromLatin1(c.field), c.text);
        host.press(Qt::Key_F10);
        // The absence of a dialog is what tells that the form took the value. It is kept now
        // because the last step needs it again.
        const bool formTook = host.spy.empty();
        EXPECT_EQ(formTook, c.accepted) << (formTook ? "" : host.spy.last().message.toStdString());

        // The same value in a file, on a line whose other cells are fine.
        ProductImportService& importer = ProductImportService::instance();
        const QString column = QString::fromLatin1(c.column);
        QStringList header { QStringLiteral("CODE"), QStringLiteral("NOM") };
        QStringList cells { QStringLiteral("I1"), QStringLiteral("ESSAI") };
        // A case on CODE or NOM replaces the cell already there, since a second column of the same
        // name would be another test. Other columns are appended: for QUANTITE the file reads
        // CODE;NOM;QUANTITE, then I1;ESSAI;999999999.
        if (const qsizetype at = header.indexOf(column); at >= 0) {
            cells[at] = c.text;
        } else {
            header << column;
            cells << c.text;
        }
        const QString file = header.join(QLatin1Char(';')) + QLatin1Char('\n') + cells.join(QLatin1Char(';'));
        // Reading gives a plan of accepted lines and refusals; the products are stored by apply(),
        // further down. With a single data line, one planned line means the value was taken.
        const ProductImportService::Plan plan = importer.readBytes(file.toUtf8());
        EXPECT_EQ(plan.lines.size() == 1, c.accepted)
            << (plan.refusals.isEmpty() ? "" : plan.refusals.first().reason.toStdString());
        // There are two products to compare only when both sides took the value. The checks above
        // do not stop the test, so a case that failed them also has to be skipped here.
        if (!c.accepted || !formTook || plan.lines.size() != 1)
            continue;
        importer.apply(plan);
        Product fromForm = host.fx->product(QStringLiteral("F1"));
        Product fromFile = host.fx->product(QStringLiteral("I1"));
        // These two differ by construction, one product having been saved under F1 and the other
        // under I1.
        fromFile.id = fromForm.id;
        fromFile.code = fromForm.code;
        // What the form sets that the file does not say.
        fromFile.categoryId = fromForm.categoryId;
        fromFile.supplierId = fromForm.supplierId;
        fromFile.location = fromForm.location;
        fromFile.description = fromForm.description;
        fromFile.createdAt = fromForm.createdAt;
        fromFile.updatedAt = fromForm.updatedAt;
        // What was not copied over must be equal: name, unit, quantity, minimum and prices among
        // the rest. This also compares the defaults, such as the unit of a file without a UNITE
        // column and that of a form left blank.
        EXPECT_EQ(fromFile, fromForm);
    }
}

TEST(ProductsScreen, DuplicateCodeIsRefusedOnTheFormInUpperCase)
{
    ScreenHost host;
    host.open(new ProductsScreen);
    host.press(Qt::Key_F2);
    auto* form = host.topAs<ProductFormScreen>();
    ASSERT_NE(form, nullptr);
    // Typed in lower case on purpose: the message names P001, so the code is put in upper case
    // before it is looked up.
    form->form()->setValue(QStringLiteral("CODE"), QStringLiteral("p001"));
    form->form()->setValue(QStringLiteral("DESIGNATION"), QStringLiteral("AUTRE CAHIER"));

    host.press(Qt::Key_F10);

    ASSERT_EQ(host.spy.count(), 1);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Erreur"));
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Le code \"P001\" existe déjà."));
    // After a refusal the form stays open with its texts, the existing product is untouched and
    // there is no beep, the beep being kept for a save that worked.
    EXPECT_EQ(host.top(), form);
    EXPECT_EQ(form->form()->value(QStringLiteral("DESIGNATION")), QStringLiteral("AUTRE CAHIER"));
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).name, QStringLiteral("CAHIER"));
    EXPECT_EQ(host.beeps, 0);
}

TEST(ProductsScreen, EditsTheSelectedProductKeepingItsStock)
{
    ScreenHost host;
    Product p;
    p.code = QStringLiteral("A100");
    p.name = QStringLiteral("AGENDA");
    p.quantity = 8;
    p.minStock = 2;
    p.purchasePrice = 10;
    p.salePrice = 12.5;
    p.location = QStringLiteral("B2");
    const qint64 id = host.fx->addProduct(p);
    auto* list = host.open(new ProductsScreen);

    host.press(Qt::Key_Down); // into the table, AGENDA is first by name
    host.press(Qt::Key_Return);
    auto* form = host.topAs<ProductFormScreen>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->frame()->title(), QStringLiteral("MODIFIER PRODUIT"));
    EXPECT_TRUE(form->frame()->subtitle().startsWith(QStringLiteral("Stock actuel: 8 UN\nCatégories: ")));
    // An existing product has no initial quantity to enter: the field is missing from the form,
    // and its stock is shown in the subtitle instead.
    EXPECT_EQ(form->form()->editor(QStringLiteral("QUANTITE INITIALE")), nullptr);
    // The form writes prices with a point and at least one decimal, 10 becoming "10.0", unlike the
    // list with its comma and currency.
    EXPECT_EQ(form->form()->value(QStringLiteral("PRIX ACHAT")), QStringLiteral("10.0"));
    EXPECT_EQ(form->form()->value(QStringLiteral("PRIX VENTE")), QStringLiteral("12.5"));
    EXPECT_EQ(form->form()->value(QStringLiteral("EMPLACEMENT")), QStringLiteral("B2"));

    // Stock moved meanwhile (another screen): the form must not undo it.
    host.fx->db.updateProduct(host.fx->product(QStringLiteral("A100")).copyWith(20, p.updatedAt));
    // The form opens with the focus on the code, so this replaces A100.
    host.retype(QStringLiteral("a101"));
    host.press(Qt::Key_F10);

    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(host.top(), list);
    // Looked up by id, since the code has just changed.
    const auto stored = host.fx->db.getProductById(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->code, QStringLiteral("A101"));
    // 20 is the quantity set while the form was open; 8, the one the form had loaded, would mean
    // that saving had undone the movement.
    EXPECT_EQ(stored->quantity, 20);
    EXPECT_DOUBLE_EQ(stored->purchasePrice, 10.0);
    EXPECT_EQ(stored->createdAt, p.createdAt);
    EXPECT_EQ(rowByCode(list, QStringLiteral("A101")).value(1), QStringLiteral("AGENDA"));
}

TEST(ProductsScreen, EditToAnExistingCodeShowsTheStoreRefusal)
{
    ScreenHost host;
    host.open(new ProductsScreen);
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Return); // CAHIER (P001)
    auto* form = host.topAs<ProductFormScreen>();
    ASSERT_NE(form, nullptr);
    form->form()->setValue(QStringLiteral("CODE"), QStringLiteral("P002"));

    host.press(Qt::Key_F10);

    ASSERT_EQ(host.spy.count(Kind::Error), 1);
    // When editing, the duplicate is caught by the uniqueness rule of the database and not by the
    // form's own message, so just one word of the text is checked.
    EXPECT_TRUE(host.spy.last().message.contains(QStringLiteral("UNIQUE"))) << host.spy.last().message.toStdString();
    EXPECT_EQ(host.top(), form);
    EXPECT_EQ(host.fx->product(QStringLiteral("P001")).name, QStringLiteral("CAHIER"));
}

TEST(ProductsScreen, DeletesAfterConfirmationOnly)
{
    ScreenHost host;
    signInAs("admin");
    auto* list = host.open(new ProductsScreen);
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Down); // GOMME (P003), second by name

    // This answer serves for one dialog. The second F3 below gets the usual yes, and deletes GOMME
    // because refusing has left the selection on it.
    host.spy.answerNext(DosDialog::Answer::No);
    host.press(Qt::Key_F3);
    ASSERT_EQ(host.spy.count(Kind::Confirm), 1);
    EXPECT_EQ(host.spy.last().title, QStringLiteral("Supprimer"));
    EXPECT_EQ(
        host.spy.last().message, QStringLiteral("Supprimer le produit \"GOMME\" ?\nCette action est irréversible."));
    EXPECT_TRUE(host.fx->db.getProductByCode(QStringLiteral("P003")).has_value());

    host.press(Qt::Key_F3);
    EXPECT_FALSE(host.fx->db.getProductByCode(QStringLiteral("P003")).has_value());
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("2/2 produit(s)"));
    EXPECT_TRUE(rowByCode(list, QStringLiteral("P003")).isEmpty());
}

TEST(ProductsScreen, AnAgentOrAProductInStockIsRefusedAndNothingIsDeleted)
{
    ScreenHost host;
    auto* list = host.open(new ProductsScreen);
    host.press(Qt::Key_Down); // CAHIER (P001), 50 units
    signInAs("admin"); // both accounts get their password before the snapshot
    signInAs("agent");
    const QString before = databaseSnapshot();

    // The agent is stopped before the confirmation, so no dialog asks a question whose answer
    // would be ignored.
    host.press(Qt::Key_F3);
    EXPECT_EQ(host.spy.count(Kind::Confirm), 0) << "no question an agent's answer cannot make count";
    ASSERT_EQ(host.spy.count(Kind::Error), 1);
    EXPECT_EQ(host.spy.last().message, QStringLiteral("Réservé aux administrateurs."));

    // The account changes while the list is open: rights are checked when the key is pressed, not
    // when the screen is opened. The administrator then meets the second rule, as CAHIER still has
    // stock.
    signInAs("admin");
    host.press(Qt::Key_F3);
    // The spy counts from the start of the test, so this is the agent's refusal plus the new one.
    ASSERT_EQ(host.spy.count(Kind::Error), 2);
    EXPECT_EQ(
        host.spy.last().message, QStringLiteral("Produit en stock : faites d'abord une sortie ou un ajustement."));
    EXPECT_EQ(databaseSnapshot(), before);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("3/3 produit(s)"));
}

TEST(ProductsScreen, TheDeletionQuestionOpensOnNon)
{
    ScreenHost host;
    DosDialog::setTestHook({}); // the real dialog
    signInAs("admin");
    host.open(new ProductsScreen);
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Down); // GOMME, nothing in stock
    // The keys are queued before F3 because the real dialog holds up that call until it is
    // answered; a Return sent afterwards would come too late.
    ScreenHost::pressLater({ Qt::Key_Return });
    host.press(Qt::Key_F3);
    EXPECT_TRUE(host.fx->db.getProductByCode(QStringLiteral("P003")).has_value()) << "Enter alone answered NON";
}

TEST(ProductsScreen, EmptyListIgnoresEditAndDeleteAndEscapeLeaves)
{
    ScreenHost host;
    auto* list = host.open(new ProductsScreen);
    host.type(QStringLiteral("zzz"));
    ASSERT_TRUE(ScreenHost::rows(list->table()).isEmpty());

    // With no row selected F3 does nothing, not even a dialog, and Down followed by Return opens
    // no form.
    host.press(Qt::Key_F3);
    host.press(Qt::Key_Down);
    host.press(Qt::Key_Return);
    EXPECT_TRUE(host.spy.empty());
    EXPECT_EQ(host.top(), list);

    // One Escape is enough even though the search line still holds a query.
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), host.home);
}

TEST(ProductsScreen, CancelledFormReturnsWithoutReloading)
{
    ScreenHost host;
    auto* list = host.open(new ProductsScreen);
    host.press(Qt::Key_F2);
    ASSERT_NE(host.topAs<ProductFormScreen>(), nullptr);
    // Stored behind the screen's back as a witness: a reload would show 4/4, so the 3/3 below
    // proves that cancelling did not read the store again, which does hold four products.
    host.fx->addProduct(QStringLiteral("Z900"), QStringLiteral("AJOUT EXTERNE"));

    host.press(Qt::Key_Escape);

    EXPECT_EQ(host.top(), list);
    EXPECT_EQ(list->frame()->subtitle(), QStringLiteral("3/3 produit(s)"));
    EXPECT_EQ(host.fx->db.getProducts().size(), 4);
    EXPECT_EQ(host.beeps, 0);
}

TEST(ProductFormScreen, HeaderListsTakeTwoLinesAtMostAndF5PicksTheIds)
{
    ScreenHost host;
    QList<qint64> categoryIds;
    // Numbers are padded to two digits so that the order by name is also the order of insertion,
    // 02 coming before 10. The ids are kept as the store gives them, with no assumption about
    // their values.
    for (int i = 1; i <= 25; ++i) {
        Category c;
        c.name = QStringLiteral("CATEGORIE NUMERO %1").arg(i, 2, 10, QLatin1Char('0'));
        categoryIds << host.fx->db.insertCategory(c);
    }
    auto* form = host.open(new ProductFormScreen);
    EXPECT_TRUE(form->frame()->subtitle().startsWith(
        QStringLiteral("Catégories: %1: CATEGORIE NUMERO 01 | ").arg(categoryIds[0])));
    EXPECT_TRUE(form->frame()->subtitle().contains(
        QStringLiteral("\nFournisseurs: %1: FOURNISSEUR DEMO").arg(host.fx->supplierId)));
    DosLabel* subtitle = form->frame()->header()->subtitleLabel();
    // The lines are those laid out for the label's current width, so the cut is checked as the
    // user sees it. The second one ends in an ellipsis (U+2026), the sign that the categories were
    // shortened.
    const QStringList shown = subtitle->shownLines(subtitle->contentsRect().width());
    EXPECT_EQ(shown.size(), 3); // two for the categories, cut, one for the supplier
    EXPECT_TRUE(shown.value(1).endsWith(QChar(0x2026)));
    // The form keeps most of the screen at 1280x720.
    host.app.resize(1280, 720);
    // The new size has to be laid out before the visible height is measured.
    host.settle();
    EXPECT_GE(form->form()->visibleRegion().boundingRect().height(), 300);

    // F5 in ID CATEGORIE: the list, Down twice, Enter writes the id and the
    // name shows beside the field; Escape leaves the field as it was.
    DosForm* f = form->form();
    // Fields are counted from 0, which makes 5 the category, 6 the supplier and 4 the unit.
    // Inserting a field before them shifts these numbers.
    f->focusField(5);
    // Queued before F5, since the list takes the keys while it is open. Home comes first so that
    // the two Downs count from the first row, whichever row the list opened on: they reach the
    // third category, categoryIds[2].
    host.pressLater({ Qt::Key_Home, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return });
    host.press(Qt::Key_F5);
    // By name: CATEGORIE NUMERO 01, 02, 03 … then GENERAL.
    EXPECT_EQ(f->value(QStringLiteral("ID CATEGORIE")), QString::number(categoryIds[2]));
    EXPECT_EQ(f->fieldNote(QStringLiteral("ID CATEGORIE")), QStringLiteral("CATEGORIE NUMERO 03"));
    // Moving inside the list must not write to the field; Enter does that, and after Escape the
    // earlier id is still there.
    host.pressLater({ Qt::Key_Down, Qt::Key_Escape });
    host.press(Qt::Key_F5);
    EXPECT_EQ(f->value(QStringLiteral("ID CATEGORIE")), QString::number(categoryIds[2]));
    f->focusField(6);
    host.pressLater({ Qt::Key_Return });
    host.press(Qt::Key_F5);
    EXPECT_EQ(f->fieldNote(QStringLiteral("ID FOURNISSEUR")), QStringLiteral("FOURNISSEUR DEMO"));
    EXPECT_TRUE(form->frame()->statusBar()->lines().value(0).contains(QStringLiteral("F5: Liste")));

    EXPECT_EQ(form->form()->field(4).hint, QStringLiteral("UN, KG, L, PCS… (vide = UN)"));
    // The saved form closes itself: nothing of it is read after F10.
    f->setValue(QStringLiteral("CODE"), QStringLiteral("v1"));
    f->setValue(QStringLiteral("DESIGNATION"), QStringLiteral("VIS"));
    host.press(Qt::Key_F10);
    // The id picked from the list, and not just the text shown in the field, has reached the
    // stored product.
    EXPECT_EQ(host.fx->product(QStringLiteral("V1")).categoryId, std::optional<qint64>(categoryIds[2]));
}

} // namespace
