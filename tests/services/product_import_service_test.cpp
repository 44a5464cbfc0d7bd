#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "database/database_helper.h"
#include "models/errors.h"
#include "services/auth_service.h"
#include "services/csv_reader.h"
#include "services/export_service.h"
#include "services/product_import_service.h"
#include "support/db_fixture.h"
#include "support/service_fixture.h"
#include "support/test_support.h"

namespace {

using Import = ProductImportService;

class ProductImportTest : public ::testing::Test {
protected:
    ProductImportTest() { signInAs("admin"); }
    ~ProductImportTest() override
    {
        fx.db.setAfterWriteHook({});
        AuthService::instance().logout();
    }

    Import::Plan read(const QByteArray& bytes) { return importer.readBytes(bytes); }
    QString refusalOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const UserError& e) {
            return e.message();
        }
        return "<no refusal>";
    }
    QStringList refusals(const Import::Plan& plan)
    {
        QStringList out;
        for (const auto& r : plan.refusals)
            out << QString::number(r.line) + ": " + r.reason;
        return out;
    }

    TempDataDir dir;
    FakeClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123)) };
    DbFixture fx;
    Import& importer = Import::instance();
};

TEST(CsvReaderTest, QuotedCellsLineEndsAndLineNumbers)
{
    const QString text = "A;B\r\n\"x;1\";\"two\nlines\"\n\"say \"\"hi\"\"\";\n\nlast;\"\"";
    const QList<CsvReader::Record> records = CsvReader::parse(text, ';');
    ASSERT_EQ(records.size(), 5);
    EXPECT_EQ(records[0].cells, QStringList({ "A", "B" }));
    EXPECT_EQ(records[1].cells, QStringList({ "x;1", "two\nlines" }));
    EXPECT_EQ(records[2].line, 4); // the quoted line break counts
    EXPECT_EQ(records[2].cells, QStringList({ "say \"hi\"", "" }));
    EXPECT_EQ(records[3].cells, QStringList({ "" }));
    EXPECT_EQ(records[4].line, 6);
    EXPECT_EQ(records[4].cells, QStringList({ "last", "" }));

    EXPECT_EQ(CsvReader::detectSeparator("CODE,NOM,\"A;B\"\nx;y"), QChar(','));
    EXPECT_EQ(CsvReader::detectSeparator("CODE;NOM,X"), QChar(';'));

    const QList<std::pair<QString, QString>> broken {
        { "A;B\n\"open;x\n", "Ligne 2: guillemets non refermés." },
        { "A;B\n\"x\"y;1\n", "Ligne 2: texte après des guillemets fermants." },
        { "A;B\nx;y\nab\"c;1\n", "Ligne 3: guillemet dans une cellule sans guillemets." },
    };
    for (const auto& [csv, message] : broken) {
        try {
            CsvReader::parse(csv, ';');
            ADD_FAILURE() << csv.toStdString();
        } catch (const UserError& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
    // Not UTF-8: read as Windows-1252 (é is E9 there).
    EXPECT_EQ(CsvReader::decode("CODE;NOM\nP1;CAF\xE9 \x80\n"), QString::fromUtf8("CODE;NOM\nP1;CAFé €\n"));
    EXPECT_EQ(CsvReader::decode("\xEF\xBB\xBF" "A;\xC3\xA9"), QString("A;é"));
}

TEST_F(ProductImportTest, AnExportedCatalogueImportsBackUnchanged)
{
    Product odd;
    odd.code = "P9";
    odd.name = "VIS; \"TETE\", 8";
    odd.quantity = 12;
    odd.minStock = 3;
    odd.unit = "BOITE";
    odd.purchasePrice = 1500.0;
    odd.salePrice = 0.1;
    odd.location = "";
    fx.addProduct(odd);
    Product placed = odd;
    placed.code = "P10";
    placed.location = "ALLEE 3, BAC 2";
    fx.addProduct(placed);

    const QByteArray exported = ExportService::productsContent();
    const QString before = databaseSnapshot();
    const Import::Plan plan = read("\xEF\xBB\xBF" + exported);
    EXPECT_EQ(plan.refusals.size(), 0);
    EXPECT_EQ(plan.newCount(), 0);
    EXPECT_EQ(plan.updateCount(), 5);

    clock.advanceSecs(60);
    const Import::Result result = importer.apply(plan);
    EXPECT_EQ(result.updated, 5);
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
    EXPECT_EQ(fx.db.getWarehouseStock(fx.mainWarehouseId, fx.product("P001").id.value()), 50);
    EXPECT_EQ(fx.db.getMovements(10).size(), 4); // P003 starts at 0: no movement
}

TEST_F(ProductImportTest, ASpreadsheetFileWithBomCrLfCommasAndDecimalCommas)
{
    const QByteArray file = "\xEF\xBB\xBF"
                            "Code,Nom,Quantité,Prix achat,Prix vente,Unité,Autre\r\n"
                            "n1,Café moulu,\"1 500\",\"2,50\",\"1.234,5\",kg,ignorée\r\n"
                            "P001,CAHIER A4,999,\"3,10\",4,,x\r\n"
                            ",,,,,,\r\n";
    const Import::Plan plan = read(file);
    EXPECT_EQ(refusals(plan), QStringList());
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
                            "A10;X;2,00;0;1\n";
    const QString before = databaseSnapshot();
    const Import::Plan plan = read(file);
    EXPECT_EQ(refusals(plan), QStringList({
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
                              }));
    ASSERT_EQ(plan.lines.size(), 2);
    EXPECT_EQ(plan.lines[1].quantity, 2);
    EXPECT_EQ(databaseSnapshot(), before);
    EXPECT_EQ(importer.apply(plan).created, 2);
}

TEST_F(ProductImportTest, AFailureDuringTheWriteLeavesEveryProductAsItWas)
{
    const QByteArray file = "CODE;NOM;QUANTITE\nP001;RENOMME;1\nN1;NOUVEAU;4\nN2;AUTRE;5\n";
    const Import::Plan plan = read(file);
    const QString before = databaseSnapshot();
    int writes = 0;
    fx.db.setAfterWriteHook([&](const QString& sql) {
        if (sql.contains("stock_movements") && ++writes == 2)
            throw DatabaseError("disk I/O error");
    });
    EXPECT_THROW(importer.apply(plan), DatabaseError);
    fx.db.setAfterWriteHook({});
    EXPECT_EQ(databaseSnapshot(), before);
}

TEST_F(ProductImportTest, WholeFileRefusalsAndAgents)
{
    const QList<std::pair<QByteArray, QString>> cases {
        { "", "Fichier vide: la première ligne doit nommer les colonnes (CODE;NOM;...)." },
        { "REF;LIBELLE\nA;B\n", "Colonnes CODE et NOM introuvables dans la première ligne du fichier." },
        { "CODE;NOM\n\"A;B\n", "Ligne 2: guillemets non refermés." },
    };
    for (const auto& [bytes, message] : cases)
        EXPECT_EQ(refusalOf([&] { read(bytes); }), message);

    QTemporaryDir folder;
    EXPECT_TRUE(refusalOf([&] { importer.readFile(folder.filePath("absent.csv")); }).startsWith("Fichier introuvable: "));

    const Import::Plan plan = read("CODE;NOM\nN1;X\n");
    signInAs("agent");
    EXPECT_EQ(refusalOf([&] { importer.apply(plan); }), "Import réservé aux administrateurs.");
    EXPECT_FALSE(fx.db.getProductByCode("N1"));
}

} // namespace
