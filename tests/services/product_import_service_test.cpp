/*
 * Tests turning CSV bytes into stored products, in the order the import works. The CsvReader tests
 * check decoding, separator choice and splitting into records on plain strings, without a
 * database. The ProductImportTest tests then read bytes into a plan, which holds the accepted
 * lines, the refused ones with their reasons and the unknown categories and suppliers, and pass
 * that plan to apply, which writes it. The two steps are separate, so several tests change the
 * database, the confirmation or the signed-in user in between and compare snapshots to show that a
 * refused or failed write leaves no trace.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "database/database_helper.h"
#include "platform/errors.h"
#include "services/auth_service.h"
#include "services/csv_reader.h"
#include "services/export_service.h"
#include "services/product_import_service.h"
#include "support/db_fixture.h"
#include "support/refusal.h"
#include "support/service_fixture.h"
#include "support/test_support.h"

namespace {

using Import = ProductImportService;

// Members are built in declaration order, so the data directory and the clock exist before
// DbFixture fills the database, and they outlive it on the way out.
class ProductImportTest : public ::testing::Test {
protected:
    // Runs once the members are built. apply refuses a user who is not an administrator, so each
    // test starts signed in as one.
    ProductImportTest() { signInAs("admin"); }
    ~ProductImportTest() override
    {
        // The write-failure test installs a hook that captures a local counter by reference.
        // Clearing it here covers a test that leaves early, when that counter is already gone.
        fx.db.setAfterWriteHook({});
        AuthService::instance().logout();
    }

    // Gives the plan without writing. A fault in the whole file comes out as an exception instead
    // of a plan, which the last test catches through refusal.
    Import::Plan read(const QByteArray& bytes) { return importer.readBytes(bytes); }
    // Flattens the refused lines to "line: reason" texts, so one comparison checks their number,
    // order, line numbers and wording.
    QStringList refusals(const Import::Plan& plan)
    {
        QStringList out;
        for (const auto& r : plan.refusals)
            out << QString::number(r.line) + ": " + r.reason;
        return out;
    }

    TempDataDir dir;
    // A fixed time that moves when a test advances it, so a timestamp changes only when the test
    // wants it to.
    FakeClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123)) };
    DbFixture fx;
    // A reference to the shared instance, not an importer of this test's own. What a test has read
    // is held in its plan.
    Import& importer = Import::instance();
};

// A record carries the line it starts on, not its rank. The two part ways as soon as a quoted cell
// holds a line break.
TEST(CsvReaderTest, QuotedCellsLineEndsAndLineNumbers)
{
    // Lines as counted: 1 is A;B, 2 and 3 are the record with the quoted break, 4 is the doubled
    // quotes, 5 is blank and 6 is the last record, which has no line end.
    const QString text = "A;B\r\n\"x;1\";\"two\nlines\"\n\"say \"\"hi\"\"\";\n\nlast;\"\"";
    const QList<CsvReader::Record> records = CsvReader::parse(text, ';');
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[0].cells, QStringList({ "A", "B" }));
    EXPECT_EQ(records[1].cells, QStringList({ "x;1", "two\nlines" }));
    EXPECT_EQ(records[2].line, 4); // the quoted line break counts
    EXPECT_EQ(records[2].cells, QStringList({ "say \"hi\"", "" }));
    // A blank line is kept as a record with one empty cell rather than dropped, so leaving empty
    // rows out is up to the caller.
    EXPECT_EQ(records[3].cells, QStringList({ "" }));
    EXPECT_EQ(records[4].line, 6);
    // The closing pair of quotes with nothing between them still makes a cell, even at the very
    // end of the text.
    EXPECT_EQ(records[4].cells, QStringList({ "last", "" }));

    // Counting the whole text would give two commas against two semicolons. One semicolon is
    // inside quotes and the other is on the second line, so neither weighs against the comma.
    EXPECT_EQ(CsvReader::detectSeparator("CODE,NOM,\"A;B\"\nx;y"), QChar(','));
    // With one of each in the header, the semicolon is chosen.
    EXPECT_EQ(CsvReader::detectSeparator("CODE;NOM,X"), QChar(';'));
}

// Quotes read as a spreadsheet reads them; what cannot be read marks its
// record, or refuses the text when the rest cannot be read past it.
TEST(CsvReaderTest, StrayAndUnclosedQuotes)
{
    struct Case {
        QString text;
        QStringList records; // "line: cells joined by |" then " !error" when marked
        QString refusal; // the whole text's, when refused
    };
    // A quote inside a cell that did not open with one is plain text. After an unclosed quote, the
    // marked record keeps all the remaining text and reading starts again on the line after the
    // opening one, so the same text can appear twice: in the third case z;2 is part of record 2
    // and is also record 3. That restart needs a next line with as many cells as the header; "not
    // a record" has one where two are expected, so the whole text is refused. An open quote in the
    // header refuses it too.
    const QList<Case> cases {
        { "A;B\nx;Equerre \"renforcee\"\nab\"\"c;d\"\n", { "1: A|B", "2: x|Equerre \"renforcee\"", "3: ab\"\"c|d\"" },
            {} },
        { "A;B\n\"x\"y;1\nz;2\n", { "1: A|B", "2: xy|1 !Texte après des guillemets fermants", "3: z|2" }, {} },
        // Unclosed in the middle: the next line reads as a record.
        { "A;B\n\"open;x\nz;2\n\nw;3",
            { "1: A|B", "2: open;x\nz;2\n\nw;3 !Guillemets non refermés", "3: z|2", "4: ", "5: w|3" }, {} },
        // After a multi-line quoted cell, the next line after the opening one.
        { "A;B\n\"a\nb\";1\nc;\"d\ne;5\n\n",
            { "1: A|B", "2: a\nb|1", "4: c|d\ne;5\n\n !Guillemets non refermés", "5: e|5", "6: " }, {} },
        // Unclosed on the last line.
        { "A;B\nz;2\n\"open;x\n", { "1: A|B", "2: z|2", "3: open;x\n !Guillemets non refermés" }, {} },
        { "A;B\nz;2\n\"open;x", { "1: A|B", "2: z|2", "3: open;x !Guillemets non refermés" }, {} },
        // Nothing after it reads as a record: guessing would shift cells.
        { "A;B\n\"open;x\nnot a record\nz;2\n", {}, "Ligne 2: guillemets non refermés." },
        { "\"A;B\nx;y\n", {}, "Ligne 1: guillemets non refermés." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            QStringList records;
            for (const CsvReader::Record& r : CsvReader::parse(c.text, ';'))
                records << QString::number(r.line) + ": " + r.cells.join('|')
                        + (r.error.isEmpty() ? "" : " !" + r.error);
            // Reached when parse returned normally, so a case that expected a refusal fails here.
            EXPECT_TRUE(c.refusal.isEmpty());
            EXPECT_EQ(records, c.records);
        } catch (const UserError& e) {
            // A refusal in a case that expected none fails here too, since its message differs
            // from the empty text.
            EXPECT_EQ(e.message(), c.refusal);
        }
    }
}

// Windows-1252 is chosen when the bytes are not valid UTF-8, hold no valid UTF-8 accent and are
// all defined in Windows-1252. Otherwise the text is UTF-8 and the lines that do not decode are
// listed by number.
TEST(CsvReaderTest, WindowsOnlyWhenTheWholeFileReadsSoOtherwiseUtf8WithItsBadLines)
{
    using Encoding = CsvReader::Encoding;
    struct Case {
        QByteArray bytes;
        Encoding encoding;
        QList<int> unreadable;
        QString text; // checked when not null
    };
    const QList<Case> cases {
        // Windows-1252 through and through (é is E9, € is 80, œ is 9C there).
        { "CODE;NOM\nP1;CAF\xE9 \x80 \x9C\n", Encoding::Windows1252, {}, "CODE;NOM\nP1;CAFé € œ\n" },
        { "\xEF\xBB\xBF"
          "A;\xC3\xA9",
            Encoding::Utf8, {}, "A;é" },
        { "A;B\r\nx;y", Encoding::Utf8, {}, "A;B\r\nx;y" },
        // UTF-8 accents elsewhere: the stray bytes are the file's fault, not its encoding.
        { "A\n\xC3\xA9\nx\xE9\n\xE9\xE9\nok\n", Encoding::Utf8, { 3, 4 }, "A\né\nx\uFFFD\n\uFFFD\uFFFD\nok\n" },
        // No UTF-8 at all, but bytes Windows-1252 leaves undefined.
        { "A\nx\xE9\ny\x81\n", Encoding::Utf8, { 2, 3 }, {} },
        { "A\n\x9D\n", Encoding::Utf8, { 2 }, {} },
        // A byte order mark says UTF-8.
        { "\xEF\xBB\xBF"
          "A\nx\xE9\n",
            Encoding::Utf8, { 2 }, {} },
        // Overlong form, surrogate, a sequence cut by the line end or the file end.
        { "\xC3\xA9\n\xC0\xAF\n\xED\xA0\x80\n\xE2\x82\n\xC3", Encoding::Utf8, { 2, 3, 4, 5 }, {} },
    };
    for (const Case& c : cases) {
        const CsvReader::Decoded decoded = CsvReader::decode(c.bytes);
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(decoded.unreadableLines, c.unreadable);
        // The cases that leave the text null check the encoding and the line numbers alone.
        if (!c.text.isNull()) {
            EXPECT_EQ(decoded.text, c.text);
        }
    }
}

// The round trip covers both directions: onto the products just exported, where nothing may
// change, and into emptied tables, where the file must rebuild them.
TEST_F(ProductImportTest, AnExportedCatalogueImportsBackUnchanged)
{
    Product odd;
    odd.code = "P9";
    // Holds a semicolon, quotes and a comma, so the name survives only if the export quotes it and
    // the reader undoes that quoting.
    odd.name = "VIS; \"TETE\", 8";
    odd.quantity = 12;
    odd.minStock = 3;
    odd.unit = "BOITE";
    odd.purchasePrice = 1500.0;
    // 0.1 has no exact binary form, so the price comes back equal only if the file carries enough
    // digits.
    odd.salePrice = 0.1;
    odd.location = "";
    fx.addProduct(odd);
    Product placed = odd;
    placed.code = "P10";
    placed.location = "ALLEE 3, BAC 2";
    fx.addProduct(placed);

    const QByteArray exported = ExportService::productsContent();
    const QString before = databaseSnapshot();
    // The byte order mark is added here and left off for the second read below, so both forms are
    // covered.
    const Import::Plan plan = read("\xEF\xBB\xBF" + exported);
    EXPECT_EQ(plan.refusals.size(), 0);
    EXPECT_EQ(plan.newCount(), 0);
    // The three products of the fixture and the two added above.
    EXPECT_EQ(plan.updateCount(), 5);

    // With the clock a minute further on, a row stamped again would carry a different time.
    clock.advanceSecs(60);
    const Import::Result result = importer.apply(plan);
    EXPECT_EQ(result.updated, 5);
    // An unchanged line is counted among the updated ones as well, so both figures are 5 and they
    // must not be added together.
    EXPECT_EQ(result.unchanged, 5);
    EXPECT_EQ(databaseSnapshot(), before);

    // Into an empty catalogue, the same file recreates it: exported again it
    // is the same file, and the stock is in the journal.
    fx.db.database().exec("DELETE FROM products; DELETE FROM warehouse_stock; DELETE FROM stock_movements;");
    const Import::Plan fresh = read(exported);
    EXPECT_EQ(fresh.newCount(), 5);
    EXPECT_EQ(importer.apply(fresh).created, 5);
    EXPECT_EQ(ExportService::productsContent(), exported);
    EXPECT_EQ(fx.product("P9").location, std::nullopt);
    // The quantity of a created product goes into the main warehouse, so the warehouse row and the
    // product agree.
    EXPECT_EQ(fx.db.getWarehouseStock(fx.mainWarehouseId, fx.product("P001").id.value()), 50);
    EXPECT_EQ(fx.db.getMovements(10).size(), 4); // P003 starts at 0: no movement
}

TEST_F(ProductImportTest, ASpreadsheetFileWithBomCrLfCommasAndDecimalCommas)
{
    // The separator is the comma, so decimal commas have to sit inside quotes. "1 500" reads as
    // 1500, and in "1.234,5" the point groups thousands and the comma is the decimal, giving
    // 1234.5. The column Autre matches no field and is ignored.
    const QByteArray file = "\xEF\xBB\xBF"
                            "Code,Nom,Quantité,Prix achat,Prix vente,Unité,Autre\r\n"
                            "n1,Café moulu,\"1 500\",\"2,50\",\"1.234,5\",kg,ignorée\r\n"
                            "P001,CAHIER A4,999,\"3,10\",4,,x\r\n"
                            ",,,,,,\r\n";
    const Import::Plan plan = read(file);
    EXPECT_EQ(refusals(plan), QStringList());
    // The row made of commas alone is skipped: it gives neither a line nor a refusal.
    ASSERT_EQ(plan.lines.size(), 2);
    EXPECT_EQ(plan.newCount(), 1);
    EXPECT_EQ(plan.updateCount(), 1);

    const Import::Result result = importer.apply(plan);
    EXPECT_EQ(result.created, 1);
    EXPECT_EQ(result.updated, 1);

    const Product made = fx.product("N1");
    EXPECT_EQ(made.name, "Café moulu");
    EXPECT_EQ(made.quantity, 1500);
    EXPECT_EQ(made.unit, "KG");
    EXPECT_DOUBLE_EQ(made.purchasePrice, 2.5);
    EXPECT_DOUBLE_EQ(made.salePrice, 1234.5);
    EXPECT_EQ(fx.db.getWarehouseStock(fx.mainWarehouseId, *made.id), 1500);
    const QList<StockMovement> journal = fx.db.getMovements(10);
    // One movement for the created product. The 999 in the P001 row sets no stock, so it leaves
    // nothing in the journal.
    ASSERT_EQ(journal.size(), 1);
    EXPECT_EQ(journal[0].type, MovementType::adjustment);
    EXPECT_EQ(journal[0].productId, *made.id);
    EXPECT_EQ(journal[0].quantityAfter, 1500);
    EXPECT_EQ(journal[0].notes, "Import CSV");
    EXPECT_EQ(journal[0].agentName, "ADMIN PRINCIPAL");

    // The existing product keeps its stock and takes the other columns.
    const Product kept = fx.product("P001");
    EXPECT_EQ(kept.quantity, 50);
    EXPECT_EQ(kept.name, "CAHIER A4");
    EXPECT_DOUBLE_EQ(kept.purchasePrice, 3.1);
    EXPECT_EQ(kept.unit, "UN"); // empty cell
    EXPECT_EQ(kept.minStock, 10); // no MIN column: unchanged
}

TEST_F(ProductImportTest, EachRefusedLineIsListedAndNothingIsWrittenBeforeApply)
{
    // Each faulty row has a single fault, so each reason can be traced to one rule. a1 clashes
    // with A1 because codes are put in capitals before they are compared, and the long code has 21
    // letters against a limit of 20. The last name contains U+202E, which reverses the direction
    // of the text shown after it.
    const QByteArray file = "CODE;NOM;QUANTITE;MIN;PRIX_ACHAT\n"
                            "A1;BON;1;0;1\n"
                            ";SANS CODE;1;0;1\n"
                            "A2;;1;0;1\n"
                            "A3;X;douze;0;1\n"
                            "A4;X;-3;0;1\n"
                            "a1;DOUBLON;1;0;1\n"
                            "A5;X;1;-1;1\n"
                            "A6;X;1;0;1,2,3\n"
                            "A7;X;1;0;-1\n"
                            "A8;X;9999999999999;0;1\n"
                            "ABCDEFGHIJKLMNOPQRSTU;X;1;0;1\n"
                            "A9;X;1.5;0;1\n"
                            "A10;X;2,00;0;1\n"
                            "A11;X;1;0;1000000000000\n"
                            "A12;X\u202Eexe.txt;1;0;1\n";
    const QString before = databaseSnapshot();
    const Import::Plan plan = read(file);
    EXPECT_EQ(refusals(plan),
        QStringList({
            "3: Code manquant",
            "4: Nom manquant",
            "5: Nombre entier illisible (QUANTITE): douze",
            "6: Quantité négative",
            "7: Code en double dans le fichier (déjà ligne 2)",
            "8: Stock minimum négatif",
            "9: Prix illisible (PRIX_ACHAT): 1,2,3",
            "10: Prix négatif (PRIX_ACHAT)",
            "11: Nombre trop grand (QUANTITE): 9999999999999",
            "12: Code trop long (20 caractères au plus)",
            "13: Nombre entier illisible (QUANTITE): 1.5",
            "15: Prix trop grand (PRIX_ACHAT): 1000000000000",
            "16: Caractère non autorisé dans le nom",
        }));
    ASSERT_EQ(plan.lines.size(), 2);
    EXPECT_EQ(plan.lines[1].quantity, 2);
    EXPECT_EQ(databaseSnapshot(), before);
    // The refused lines do not block the others: A1 and A10 are created from the same plan.
    EXPECT_EQ(importer.apply(plan).created, 2);
}

TEST_F(ProductImportTest, OneBadByteRefusesItsLineAndNoOtherName)
{
    Product brulee;
    brulee.code = "D1";
    brulee.name = "Crème brûlée";
    fx.addProduct(brulee);

    // Latin-1 bytes on line 4 and inside the second line of the quoted cell
    // of the record starting on line 5; the rest is UTF-8.
    const QByteArray file = "CODE;NOM;PRIX_VENTE\n"
                            "D1;Crème brûlée;3,5\n"
                            "N1;Pâte à crêpes;2\n"
                            "N2;P\xE2t\xE9;1\n"
                            "N3;\"Deux\nlign\xE9s\";1\n"
                            "N4;Œufs frais;4\n";
    // The valid accents elsewhere settle the encoding as UTF-8. Reading the file as Windows-1252
    // because of three bad bytes would garble the names that were right.
    const Import::Plan plan = read(file);
    EXPECT_EQ(plan.encoding, CsvReader::Encoding::Utf8);
    EXPECT_EQ(refusals(plan),
        QStringList({
            "4: Caractères illisibles (le fichier n'est pas en UTF-8)",
            "5: Caractères illisibles (le fichier n'est pas en UTF-8)",
        }));
    ASSERT_EQ(plan.lines.size(), 3);
    EXPECT_EQ(plan.lines[2].line, 7);

    importer.apply(plan);
    EXPECT_EQ(fx.product("D1").name, "Crème brûlée");
    EXPECT_EQ(fx.product("N1").name, "Pâte à crêpes");
    EXPECT_EQ(fx.product("N4").name, "Œufs frais");
    EXPECT_FALSE(fx.db.getProductByCode("N2"));
    EXPECT_FALSE(fx.db.getProductByCode("N3"));
}

TEST_F(ProductImportTest, AGenuineWindowsFileReadsItsAccents)
{
    // The literal is cut after \xE9 because the next letter, e, is a hex digit and would be taken
    // into the escape. No byte sequence here is valid UTF-8 beyond plain ASCII, and each high byte
    // is defined in Windows-1252.
    const Import::Plan plan = read("CODE;NOM\r\nN1;Cr\xE8me br\xFBl\xE9"
                                   "e\r\nN2;\x8Cufs \x96 \x80\r\n");
    EXPECT_EQ(plan.encoding, CsvReader::Encoding::Windows1252);
    EXPECT_EQ(refusals(plan), QStringList());
    importer.apply(plan);
    EXPECT_EQ(fx.product("N1").name, "Crème brûlée");
    EXPECT_EQ(fx.product("N2").name, "Œufs – €");
}

// Files as an office writes them by hand or from a spreadsheet: what the
// summary announces (new, updated, refused lines) is exactly what the write
// does.
TEST_F(ProductImportTest, SpreadsheetFilesGiveTheSummaryTheWriteKeeps)
{
    // One file with the counts and refusals expected of its plan, and the products expected once
    // it is applied.
    struct Case {
        const char* what;
        QByteArray file;
        int created;
        int updated;
        QStringList refused;
        QStringList rows; // CODE|NOM|QUANTITE|MIN|PRIX_ACHAT|PRIX_VENTE after apply
    };
    // In the first case the apostrophe of '=2+3 is dropped because it guards a formula, while that
    // of 'rien is part of the name. Prices lose their currency sign and their ordinary or no-break
    // spaces, so "1 234,50 €" gives 1234.5. An empty quantity leaves P001 at 50. In the last case
    // 999999999 is the largest number accepted and 1000000000 is refused, and the refused P001 and
    // P002 keep their stored values. Columns missing from a file give a new product zeros.
    const QList<Case> cases {
        { "stray quotes, currency cells, a guarded formula",
            "CODE;NOM;QUANTITE;MIN;PRIX_ACHAT;PRIX_VENTE\n"
            "N1;Equerre \"renforcee\";5;1;1 234,50 €;12,50 EUR\n"
            "N2;'=2+3;1;0;\"1\u00A0234,50\u00A0€\";\"12,50\u202FEUR\"\n"
            "N3;\"Marteau\" bois;1;0;1;1\n"
            "P001;CAHIER;;2;3;4\n"
            "N4;'rien;1;0;0.5 €;2\n"
            "N5;X;1;0;1;x €\n",
            3, 1, { "4: Texte après des guillemets fermants", "7: Prix illisible (PRIX_VENTE): x €" },
            { "N1|Equerre \"renforcee\"|5|1|1234.5|12.5", "N2|=2+3|1|0|1234.5|12.5", "P001|CAHIER|50|2|3|4",
                "N4|'rien|1|0|0.5|2" } },
        { "a quote left open in the middle", "CODE;NOM;QUANTITE\nN1;\"Pince;3\nN2;Clou;4\n", 1, 0,
            { "2: Guillemets non refermés" }, { "N2|Clou|4|0|0|0" } },
        { "a quote left open on the last line", "CODE;NOM;QUANTITE\r\nN2;Clou;4\r\nN1;\"Pince;3\r\n", 1, 0,
            { "3: Guillemets non refermés" }, { "N2|Clou|4|0|0|0" } },
        { "quantities at and beyond the bounds",
            "CODE;NOM;QUANTITE;MIN\n"
            "N1;A;1000000000;0\n"
            "N2;B;999999999;999999999\n"
            "P001;C;;5000000000\n"
            "P002;D;;1 000 000 000\n",
            1, 0,
            { "2: Nombre trop grand (QUANTITE): 1000000000", "4: Nombre trop grand (MIN): 5000000000",
                "5: Nombre trop grand (MIN): 1 000 000 000" },
            { "N2|B|999999999|999999999|0|0", "P001|CAHIER|50|10|2.5|4", "P002|STYLO|5|10|0.5|1.2" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the fixture's own products. N2 is created by the first case and
        // would otherwise count as an update in the second.
        DbFixture fresh;
        const Import::Plan plan = read(c.file);
        EXPECT_EQ(plan.newCount(), c.created);
        EXPECT_EQ(plan.updateCount(), c.updated);
        EXPECT_EQ(refusals(plan), c.refused);

        const Import::Result result = importer.apply(plan);
        EXPECT_EQ(result.created, c.created);
        EXPECT_EQ(result.updated, c.updated);
        QStringList rows;
        for (const QString& row : c.rows) {
            const Product p = fresh.product(row.section('|', 0, 0));
            // The text before the first bar is the code, used to look the product up; the row is
            // then rebuilt from what is stored. QString::number keeps six significant digits,
            // enough for 1234.5 but not for a longer price.
            rows << QStringList { p.code, p.name, QString::number(p.quantity), QString::number(p.minStock),
                QString::number(p.purchasePrice), QString::number(p.salePrice) }
                        .join('|');
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(ProductImportTest, UpdatesListTheColumnsTheyChange)
{
    // Values are compared after they are read, not as text: "un" equals the stored UN and "2,5"
    // equals 2.5, so P001 lists its sale price and location and nothing else.
    const QByteArray file = "CODE;NOM;MIN;UNITE;PRIX_ACHAT;PRIX_VENTE;EMPLACEMENT\n"
                            "P001;CAHIER;10;un;2,5;4,5;A-01\n"
                            "P002;STYLO;10;UN;0,5;1,2;\n"
                            "P003;GOMME BLANCHE;7;KG;0,201;0,6;\n"
                            "N1;NOUVEAU;1;UN;1;1;\n";
    const Import::Plan plan = read(file);
    ASSERT_EQ(plan.lines.size(), 4);
    QList<QStringList> changes;
    for (const Import::Line& line : plan.lines) {
        QStringList texts;
        for (const Import::Change& c : line.changes) {
            QString text = c.column + ": " + c.before + " > " + c.after;
            // Formatted prices can contain no-break spaces, which look like ordinary ones but
            // would make the comparisons below fail.
            texts << text.replace(QChar(0x202F), ' ').replace(QChar(0xA0), ' ');
        }
        changes << texts;
    }
    EXPECT_EQ(changes[0], QStringList({ "PRIX_VENTE: 4,00 EUR > 4,50 EUR", "EMPLACEMENT:  > A-01" }));
    EXPECT_EQ(changes[1], QStringList()); // the same values: nothing to say
    // A price that moves below the cent is shown in full.
    EXPECT_EQ(changes[2],
        QStringList(
            { "NOM: GOMME > GOMME BLANCHE", "MIN: 5 > 7", "UNITE: UN > KG", "PRIX_ACHAT: 0,2 EUR > 0,201 EUR" }));
    EXPECT_EQ(changes[3], QStringList()); // new product

    // What the summary announced is what the import writes.
    const Import::Result result = importer.apply(plan);
    // P002 alone. N1 has an empty change list too, but it is created, so an empty list does not by
    // itself mean unchanged.
    EXPECT_EQ(result.unchanged, 1);
    EXPECT_EQ(fx.product("P003").unit, "KG");
    EXPECT_DOUBLE_EQ(fx.product("P003").purchasePrice, 0.201);
}

TEST_F(ProductImportTest, AFailureDuringTheWriteLeavesEveryProductAsItWas)
{
    // P001 exists and keeps its stock, so it adds no movement. N1 and N2 each bring a quantity to
    // be recorded in the journal.
    const QByteArray file = "CODE;NOM;QUANTITE\nP001;RENOMME;1\nN1;NOUVEAU;4\nN2;AUTRE;5\n";
    const Import::Plan plan = read(file);
    const QString before = databaseSnapshot();
    int writes = 0;
    // The counter moves only for statements that name stock_movements, and the second of them
    // throws. Earlier writes have gone through by then, so an unchanged snapshot shows that they
    // were rolled back.
    fx.db.setAfterWriteHook([&](const QString& sql) {
        if (sql.contains("stock_movements") && ++writes == 2)
            throw DatabaseError("disk I/O error");
    });
    EXPECT_THROW(importer.apply(plan), DatabaseError);
    fx.db.setAfterWriteHook({});
    EXPECT_EQ(databaseSnapshot(), before);

    // A product changed since the file was read so that the rules refuse
    // the line: the refusal names it, and nothing is written.
    fx.db.database().execute("UPDATE products SET min_stock = 2000000000 WHERE code = 'P001'");
    // Taken again because the UPDATE just above is itself a change and must still be there after
    // the refusal.
    const QString changed = databaseSnapshot();
    // The file has no MIN column, so the stored minimum would be kept, and it is over the limit.
    // The plan was made before that value existed, which means apply checks the product as it is
    // now and not as it was read.
    EXPECT_EQ(refusal([&] { importer.apply(plan); }), "Ligne 2: Quantité trop grande.");
    EXPECT_EQ(databaseSnapshot(), changed);
}

// The headers French catalogues use, whatever their case and accents.
TEST_F(ProductImportTest, UsualFrenchHeadersNameTheColumns)
{
    // Case and accents do not matter, nor does the short form: Référence, réf and REF all give the
    // code. The first two files also show n1 and N1 ending as the same code.
    const QList<QByteArray> files {
        QStringLiteral("Référence;Désignation;Prix HT;PV\nn1;Café;2.5;4\n").toUtf8(),
        QStringLiteral("réf;LIBELLÉ;pa;pv\nN1;Café;2.5;4\n").toUtf8(),
        QStringLiteral("REF;libelle;PA;PV;NOM\nN1;Café;2.5;4;AUTRE\n").toUtf8(), // the first name column wins
    };
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.constData());
        const Import::Plan plan = read(bytes);
        EXPECT_EQ(refusals(plan), QStringList());
        ASSERT_EQ(plan.lines.size(), 1);
        const Import::Line& line = plan.lines.first();
        EXPECT_EQ(line.code, "N1");
        EXPECT_EQ(line.name, QStringLiteral("Café"));
        // 2.5 and 4 are exact in binary, so plain equality is enough here.
        EXPECT_EQ(line.purchasePrice, 2.5);
        EXPECT_EQ(line.salePrice, 4.0);
    }
}

// Barcode, category and supplier headers as French files write them.
TEST_F(ProductImportTest, FrenchHeadersForBarcodeCategoryAndSupplier)
{
    // Each header is paired with the one optional field it must fill, or with an empty text when
    // it must fill none.
    const QList<std::pair<QString, QString>> cases {
        { "EAN", "barcode" }, { "ean", "barcode" }, { "Code barre", "barcode" }, { "CODE_BARRE", "barcode" },
        { "Code-barres", "barcode" }, { "Gencod", "barcode" }, { "GENCOD", "barcode" }, { "Famille", "category" },
        { " famille ", "category" }, { "Catégorie", "category" }, { "CATEGORIE", "category" },
        { "Fournisseur", "supplier" }, { "FOURNISSEUR", "supplier" },
        { "Fourniseur", "" }, // misspelt: ignored, as any other unknown column
    };
    for (const auto& [header, column] : cases) {
        SCOPED_TRACE(header.toStdString());
        // The same cell is used under all the headers. 96385074 has a correct check digit (the
        // weighted sum of the first seven digits is 86, and 4 brings it to 90), so it passes as a
        // barcode and also serves as a category or supplier name.
        const Import::Plan plan = read(("Réf;Libellé;" + header + "\nN1;Café;96385074\n").toUtf8());
        EXPECT_EQ(refusals(plan), QStringList());
        ASSERT_EQ(plan.lines.size(), 1);
        const Import::Line& line = plan.lines.first();
        QStringList found;
        if (line.barcode)
            found << "barcode";
        if (line.category)
            found << "category";
        if (line.supplier)
            found << "supplier";
        // Joining the names also catches a header that fills two fields at once.
        EXPECT_EQ(found.join(','), column);
        // Takes the value from whichever field was filled. For the unknown header none is, and the
        // last fallback makes the comparison hold.
        EXPECT_EQ(line.barcode.value_or(line.category.value_or(line.supplier.value_or("96385074"))), "96385074");
    }
}

TEST_F(ProductImportTest, BarcodesAreCheckedAsTheFormChecksThem)
{
    // Holds a barcode before the file is read: N4 must be refused for it, while B1, its owner,
    // must not.
    Product held;
    held.code = "B1";
    held.name = "TENU";
    held.barcode = "3017620422003";
    fx.addProduct(held);

    // Adjacent literals are joined before the + applies, so the 33 X land in the row of N6, one
    // over the limit of 32. INT-0001 is trimmed and accepted without a check digit.
    const QByteArray file = "CODE;NOM;EAN\n"
                            "N1;BON;4006381333931\n"
                            "N2;CLE FAUSSE;3017620422004\n"
                            "N3;DOUBLON;4006381333931\n"
                            "N4;PRIS;3017620422003\n"
                            "B1;TENU;3017620422003\n" // its own barcode
                            "N5;LIBRE; INT-0001 \n"
                            "N6;TROP LONG;"
        + QByteArray(33, 'X')
        + "\n"
          "N7;SANS;\n"
          "P001;CAHIER;96385074\n"
          "P002;STYLO;\n";
    const Import::Plan plan = read(file);
    EXPECT_EQ(refusals(plan),
        QStringList({
            "3: Code-barres invalide : clé de contrôle incorrecte",
            "4: Code-barres en double dans le fichier (déjà ligne 2)",
            "5: Le code-barres 3017620422003 est déjà utilisé",
            "8: Code-barres trop long (32 caractères au plus)",
        }));
    ASSERT_EQ(plan.lines.size(), 6);
    EXPECT_EQ(plan.lines[1].changes, QList<Import::Change>()); // B1: nothing changes
    // The change carries the name CODE_BARRE although the header of the file was EAN.
    EXPECT_EQ(plan.lines[4].changes, QList<Import::Change>({ { "CODE_BARRE", "", "96385074" } }));

    // Changed between reading and applying: an empty cell must keep the barcode stored at the time
    // of the write, not the one seen when the file was read.
    fx.db.database().execute("UPDATE products SET barcode = '5449000000996' WHERE code = 'P002'");
    importer.apply(plan);
    EXPECT_EQ(fx.product("N1").barcode, "4006381333931");
    EXPECT_EQ(fx.product("N5").barcode, "INT-0001");
    EXPECT_EQ(fx.product("N7").barcode, std::nullopt);
    EXPECT_EQ(fx.product("P001").barcode, "96385074");
    EXPECT_EQ(fx.product("P002").barcode, "5449000000996"); // an empty cell keeps it
    EXPECT_FALSE(fx.db.getProductByCode("N4"));

    // Taken by another product since the file was read: refused, nothing written.
    const Import::Plan late = read("CODE;NOM;GENCOD\nN10;Y;\nN9;X;4012345678901\n");
    // Both lines are accepted at this point, because the barcode is still free. The clash appears
    // with the UPDATE below, so apply has to check again.
    ASSERT_EQ(late.lines.size(), 2);
    fx.db.database().execute("UPDATE products SET barcode = '4012345678901' WHERE code = 'P003'");
    const QString before = databaseSnapshot();
    EXPECT_EQ(refusal([&] { importer.apply(late); }), "Ligne 3: Le code-barres 4012345678901 est déjà utilisé.");
    EXPECT_EQ(databaseSnapshot(), before);
}

// Categories and suppliers are found by name whatever the case and spaces;
// the new ones are created only when confirmed, once each, with the import.
TEST_F(ProductImportTest, UnknownCategoriesAndSuppliersAreCreatedOnlyWhenConfirmed)
{
    // Names are matched after trimming, joining repeated spaces and ignoring case; a no-break
    // space counts as a space. N1 and N3 therefore share one new category, and N1 and N2 one new
    // supplier.
    const QByteArray file = "CODE;NOM;FAMILLE;FOURNISSEUR\n"
                            "N1;UN;papeterie;Acme  SA\n"
                            "N2;DEUX;general;ACME sa\n"
                            "N3;TROIS; Papeterie ; fournisseur demo\n"
                            "N4;QUATRE;;\n"
                            "P001;CAHIER;;Beta\n"
                            "P002;STYLO;General;Fournisseur\u00A0Demo\n"
                            "N5;REFUSE;X\u202Ey;Gamma\n";
    const Import::Plan plan = read(file);
    EXPECT_EQ(refusals(plan), QStringList({ "8: Caractère non autorisé dans la catégorie" }));
    // A new category is listed in capitals, while a new supplier keeps the spelling of its first
    // line, with the double space reduced to one.
    EXPECT_EQ(plan.unknown.categories, QStringList({ "PAPETERIE" }));
    EXPECT_EQ(plan.unknown.suppliers, QStringList({ "Acme SA", "Beta" })); // not Gamma: its line is refused
    ASSERT_EQ(plan.lines.size(), 6);
    EXPECT_EQ(plan.lines[4].changes, QList<Import::Change>({ { "FOURNISSEUR", "FOURNISSEUR DEMO", "Beta" } }));
    EXPECT_EQ(plan.lines[5].changes, QList<Import::Change>()); // the names stored

    // Not confirmed: nothing is written.
    const QString before = databaseSnapshot();
    // The refusal quotes the category as the file spells it, not in the capitals used for the list
    // of unknown names.
    EXPECT_EQ(refusal([&] { importer.apply(plan); }), "Ligne 2: Catégorie inconnue : papeterie");
    const Import::NewRecords categoriesOnly { plan.unknown.categories, {} };
    EXPECT_EQ(refusal([&] { importer.apply(plan, categoriesOnly); }), "Ligne 2: Fournisseur inconnu : Acme SA");
    EXPECT_EQ(databaseSnapshot(), before);

    // Confirmed: each is created once, and listed.
    const qsizetype suppliersBefore = fx.db.getSuppliers().size();
    // The second argument is the list of names the user agreed to create; passing the plan's own
    // list confirms them all.
    const Import::Result result = importer.apply(plan, plan.unknown);
    EXPECT_EQ(result.createdRecords, plan.unknown);
    // Acme SA and Beta. Acme SA appears on two lines but is created once.
    EXPECT_EQ(fx.db.getSuppliers().size(), suppliersBefore + 2);
    // Zero stands for not found. The ids are looked up by name because they did not exist before
    // the import.
    qint64 acme = 0;
    qint64 papeterie = 0;
    for (const Supplier& s : fx.db.getSuppliers())
        acme = s.name == "Acme SA" ? *s.id : acme;
    for (const Category& c : fx.db.getCategories())
        papeterie = c.name == "PAPETERIE" ? *c.id : papeterie;
    ASSERT_NE(acme, 0);
    ASSERT_NE(papeterie, 0);
    // Reads the product again on each call, so the links compared are the stored ones.
    const auto links = [&](const char* code) {
        const Product p = fx.product(code);
        return std::pair { p.categoryId, p.supplierId };
    };
    using Links = std::pair<std::optional<qint64>, std::optional<qint64>>;
    EXPECT_EQ(links("N1"), Links(papeterie, acme));
    EXPECT_EQ(links("N2"), Links(fx.categoryId, acme));
    EXPECT_EQ(links("N3"), Links(papeterie, fx.supplierId));
    EXPECT_EQ(links("N4"), Links(std::nullopt, std::nullopt));
    EXPECT_EQ(links("P001").first, fx.categoryId); // an empty cell keeps it
    EXPECT_NE(links("P001").second, fx.supplierId);

    // Read again, the file names no new record and creates nothing.
    const Import::Plan again = read(file);
    // All the names now exist, so the same file can be applied without confirming anything.
    EXPECT_TRUE(again.unknown.isEmpty());
    EXPECT_TRUE(importer.apply(again).createdRecords.isEmpty());
    EXPECT_EQ(fx.db.getSuppliers().size(), suppliersBefore + 2);
}

TEST_F(ProductImportTest, WholeFileRefusalsAndAgents)
{
    const QList<std::pair<QByteArray, QString>> cases {
        { "", "Fichier vide: la première ligne doit nommer les colonnes (CODE;NOM;...)." },
        { "ARTICLE;NOM\nA;B\n",
            "Colonnes CODE et NOM introuvables dans la première ligne du fichier. Noms acceptés : CODE, Référence ou "
            "Réf pour le code ; NOM, Désignation ou Libellé pour le nom." },
        { "CODE;NOM\n\"A;B\nC\nD;E\n", "Ligne 2: guillemets non refermés." },
        { "CODE;\"NOM\"S\nA;B\n", "Ligne 1: texte après des guillemets fermants." },
        // Unreadable column names could hide a column: the file is refused.
        { "CODE;NOM;Quantit\xE9\nP1;Cr\xC3\xA8me;1\n",
            "Ligne 1 : caractères illisibles (le fichier n'est pas en UTF-8)." },
    };
    for (const auto& [bytes, message] : cases)
        EXPECT_EQ(refusal([&] { read(bytes); }), message);

    // A new, empty folder guarantees that the file is absent. Its path differs from run to run, so
    // only the start of the message is compared.
    QTemporaryDir folder;
    EXPECT_TRUE(refusal([&] { importer.readFile(folder.filePath("absent.csv")); }).startsWith("Fichier introuvable: "));

    // Read while the administrator is still signed in, then applied as an agent: apply checks the
    // user at the time of the write, and holding a plan made by an administrator is not enough.
    const Import::Plan plan = read("CODE;NOM\nN1;X\n");
    signInAs("agent");
    EXPECT_EQ(refusal([&] { importer.apply(plan); }), "Import réservé aux administrateurs.");
    EXPECT_FALSE(fx.db.getProductByCode("N1"));
}

} // namespace
