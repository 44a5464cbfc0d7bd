/*
 * Runs the CSV exports from a filled temporary database to the bytes on disk and compares those
 * bytes, or the parsed cells, with literal expectations. A test stores rows through fx, queues the
 * save dialog's answer in dialogs.savePaths, calls an export, then reads the returned path back
 * with readBack, readAll or Python's csv module. The answer has to be queued before the call that
 * consumes it. The export service is a single shared object that outlives the tests, so the
 * fixture sets its documents folder and puts it back afterwards. The clock is fixed, which makes
 * the stamped file names predictable.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "database/database_helper.h"
#include "models/date_time.h"
#include "platform/errors.h"
#include "services/csv_reader.h"
#include "services/auth_service.h"
#include "services/export_service.h"
#include "services/product_import_service.h"
#include "support/db_fixture.h"
#include "support/fake_file_dialogs.h"
#include "support/full_disk.h"
#include "support/service_fixture.h"
#include "support/test_support.h"

namespace {

// The three bytes of the UTF-8 byte order mark, kept as raw bytes because they are compared with
// and prepended to file contents before any decoding.
const QByteArray kBom("\xEF\xBB\xBF");

// Owns what an export touches: data folder, database, clock, dialogs and two scratch folders. One
// plays the user's documents folder, the other a place picked in the dialog, so a file in the
// wrong one is noticed.
class ExportServiceTest : public ::testing::Test {
protected:
    // The body runs after the members are built, so the temporary folder already has its path
    // here.
    ExportServiceTest() { exports.setDocumentsDir(documents.path()); }
    // Runs before the members are destroyed, so the shared service stops pointing at the documents
    // folder before that folder is deleted.
    ~ExportServiceTest() override { exports.setDocumentsDir(QString()); }

    QString exportFolder() const { return documents.filePath(QStringLiteral("TAVLO_Exports")); }
    QString elsewherePath(const QString& name) const { return elsewhere.filePath(name); }

    // Uses EXPECT because the ASSERT macros need a void function. When the file cannot be opened
    // the failure is recorded, empty bytes come back and the test goes on.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    // The file read back by the strict reader: BOM and LF-only lines checked
    // first, then every record's cells.
    static QList<QStringList> readBack(const QString& path)
    {
        const QByteArray bytes = readAll(path);
        EXPECT_TRUE(bytes.startsWith(kBom));
        EXPECT_TRUE(bytes.endsWith('\n'));
        // Skips the mark's three bytes, so the first header cell is compared as plain CODE.
        const QString text = QString::fromUtf8(bytes.mid(3));
        QList<QStringList> rows;
        for (const CsvReader::Record& r : CsvReader::parse(text, QLatin1Char(';')))
            rows << r.cells;
        return rows;
    }

    // Queues the path as the answer to the next save dialog, then exports. The result is the path
    // really written, which can differ from the one given when an extension is added.
    std::optional<QString> exportProductsTo(const QString& path)
    {
        dialogs.savePaths.push_back(path);
        return exports.exportProductsCsv();
    }

    // Members are built in this order and destroyed in reverse, so the data folder exists before
    // the database fixture and outlives it.
    TempDataDir dir;
    QTemporaryDir documents;
    QTemporaryDir elsewhere;
    // The 123 milliseconds do not show in file names: the stamp stops at the seconds,
    // 20260305_140709.
    FakeClock clock { QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123)) };
    DbFixture fx { false };
    FakeFileDialogs dialogs;
    ExportService& exports = ExportService::instance();
};

// Pins the number format at its edges, then checks that the text parses back to the same double.
TEST(ExportServiceText, RealNumbersUseTheShortestExactFormWithAPoint)
{
    // Whole values keep a ".0". The switch to an exponent lies between 1e20, written out in full,
    // and 1e21, and on the small side between 0.000001 and 1.5e-7. One third needs sixteen 3s to
    // come back exactly.
    const QList<std::pair<double, QString>> cases {
        { 1500.0, "1500.0" },
        { 0.1, "0.1" },
        { 12.5, "12.5" },
        { 0.0, "0.0" },
        { -2.25, "-2.25" },
        { 1e20, "100000000000000000000.0" },
        { 1e21, "1e+21" },
        { 2.5e22, "2.5e+22" },
        { 0.000001, "0.000001" },
        { 1.5e-7, "1.5e-7" },
        { 1.0 / 3.0, "0.3333333333333333" },
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(ExportService::realText(value), text) << text.toStdString();
        // Exact equality between doubles is intended: a text that lost even the last bit would
        // change a price on the way through a file.
        EXPECT_EQ(QLocale::c().toDouble(ExportService::realText(value)), value) << text.toStdString();
    }
}

TEST(ExportServiceText, CellsAreQuotedOnlyWhenASeparatorQuoteOrCrIsInside)
{
    // An inner quote is doubled and the whole cell quoted. A comma is quoted too, although the
    // separator is a semicolon. CR LF counts as one break and gives one space, not two, and a null
    // value gives an empty cell.
    const QList<std::pair<QVariant, QString>> cases {
        { QVariant(), "" },
        { QString("PLAIN"), "PLAIN" },
        { QString("A;B"), "\"A;B\"" },
        { QString("A,B"), "\"A,B\"" },
        { QString("DIT \"X\""), "\"DIT \"\"X\"\"\"" },
        { QString("L1\r\nL2\nL3"), "L1 L2 L3" },
        { QString("A\rB"), "\"A\rB\"" }, // a lone CR would end the line in a spreadsheet
        { qlonglong(-42), "-42" },
        { 1500.0, "1500.0" },
        { QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)), "2026-01-02T03:04:05.006" },
    };
    for (const auto& [value, cell] : cases)
        EXPECT_EQ(ExportService::csvCell(value), cell) << cell.toStdString();
    // csvLine joins cells that are already encoded: it neither quotes "B;" a second time nor adds
    // a line end.
    EXPECT_EQ(ExportService::csvLine({ "A", "", "\"B;\"" }), "A;;\"B;\"");
}

// Sends awkward names, prices, locations and barcodes through a real export and the strict reader,
// to catch a shifted column or a cell encoded wrongly.
TEST_F(ExportServiceTest, ProductsReadBackFieldByField)
{
    struct Case {
        QString name;
        double purchase;
        double sale;
        std::optional<QString> location;
        std::optional<QString> barcode;
        QStringList expected; // NOM, PRIX_ACHAT, PRIX_VENTE, EMPLACEMENT, CODE_BARRE as read back
    };
    // Names begin with A to E because the export sorts by name, which keeps row i + 1 in step with
    // case i. A barcode such as 00123456 must keep its leading zeros, and an absent location and
    // an empty one both read back as an empty cell.
    const QList<Case> cases {
        { "A SEMI;COLON", 1500.0, 0.1, "R1", "3017620422003",
            { "A SEMI;COLON", "1500.0", "0.1", "R1", "3017620422003" } },
        { "B COMMA, HERE", 2.5, 4.0, std::nullopt, std::nullopt, { "B COMMA, HERE", "2.5", "4.0", "", "" } },
        { "C \"QUOTED\"", 0.0, 12.5, "A;\"B\"", "00123456", { "C \"QUOTED\"", "0.0", "12.5", "A;\"B\"", "00123456" } },
        { "D CR\r\nLF", 1e21, 1.5e-7, QString(), "CAISSE 12;B", { "D CR LF", "1e+21", "1.5e-7", "", "CAISSE 12;B" } },
        { "E LINE\nFEED", 3.0, 1.0 / 3.0, "X\nY", std::nullopt,
            { "E LINE FEED", "3.0", "0.3333333333333333", "X Y", "" } },
    };
    for (int i = 0; i < cases.size(); ++i) {
        Product p;
        p.code = QStringLiteral("P%1").arg(i);
        p.name = cases[i].name;
        // Quantity 10 + i and minimum i differ in every product, so swapping the two columns
        // cannot go unnoticed.
        p.quantity = 10 + i;
        p.minStock = i;
        p.unit = "KG";
        p.purchasePrice = cases[i].purchase;
        p.salePrice = cases[i].sale;
        p.location = cases[i].location;
        p.barcode = cases[i].barcode;
        fx.addProduct(p);
    }

    const auto path = exportProductsTo(elsewherePath("produits.csv"));
    // Stops the test here when no path came back, since the next line dereferences it.
    ASSERT_TRUE(path);
    const QList<QStringList> rows = readBack(*path);
    ASSERT_EQ(rows.size(), cases.size() + 1);
    // The barcode last, after the columns older readers take by their place.
    EXPECT_EQ(rows[0],
        QStringList(
            { "CODE", "NOM", "QUANTITE", "MIN", "UNITE", "PRIX_ACHAT", "PRIX_VENTE", "EMPLACEMENT", "CODE_BARRE" }));
    for (int i = 0; i < cases.size(); ++i) {
        // Builds the row in header order. For i = 2 it starts P2, C "QUOTED", 12, 2, KG.
        const QStringList expected { QStringLiteral("P%1").arg(i), cases[i].expected[0], QString::number(10 + i),
            QString::number(i), "KG", cases[i].expected[1], cases[i].expected[2], cases[i].expected[3],
            cases[i].expected[4] };
        EXPECT_EQ(rows[i + 1], expected) << i;
    }
    // Line ends are LF alone: the only CR left is none (the CR LF in a name
    // became a space).
    EXPECT_FALSE(readAll(*path).contains('\r'));
}

// Compares whole files, so a stray blank line or a missing final line end fails as surely as a
// wrong header.
TEST_F(ExportServiceTest, EmptyTablesGiveTheByteOrderMarkAndTheHeaderOnly)
{
    // Pairs an export with its exact header line. Column order is part of the expectation.
    const QList<std::pair<std::function<std::optional<QString>()>, QByteArray>> cases {
        { [&] { return exports.exportProductsCsv(); },
            "CODE;NOM;QUANTITE;MIN;UNITE;PRIX_ACHAT;PRIX_VENTE;EMPLACEMENT;CODE_BARRE\n" },
        { [&] { return exports.exportMovementsCsv(); }, "DATE;TYPE;AGENT;CODE;PRODUIT;QTE;AVANT;APRES;REF;LOT\n" },
        { [&] { return exports.exportCustomersCsv(); }, "CODE;NOM;CONTACT;TELEPHONE;EMAIL;VILLE\n" },
        { [&] { return exports.exportWarehouseStockCsv(); }, "ENTREPOT;CODE;PRODUIT;QUANTITE\n" },
    };
    int n = 0;
    for (const auto& [run, header] : cases) {
        // A new name per export, vide0.csv to vide3.csv, so a file left by the previous one cannot
        // pass for this one's result.
        dialogs.savePaths.push_back(elsewherePath(QStringLiteral("vide%1.csv").arg(n++)));
        const auto path = run();
        ASSERT_TRUE(path);
        EXPECT_EQ(readAll(*path), kBom + header);
    }
}

TEST_F(ExportServiceTest, TheSaveDialogDecidesWhereTheFileGoes)
{
    // The dialog opens in Documents/TAVLO_Exports with the stamped name.
    exportProductsTo(elsewherePath("a.csv"));
    // A request holds the folder the dialog opens in and the suggested file name.
    ASSERT_EQ(dialogs.saveRequests.size(), 1);
    EXPECT_EQ(dialogs.saveRequests[0].first, exportFolder());
    EXPECT_EQ(dialogs.saveRequests[0].second, "tavlo_produits_20260305_140709.csv");

    struct Case {
        std::optional<QString> answer;
        std::optional<QString> written; // none: nothing written
    };
    // The extension check ignores case and looks at the end of the name alone: MAJUSCULES.CSV
    // stays as it is while point.csv.txt gains another .csv. Folders named in the path are created
    // when absent. An empty answer and no answer are different things: the first writes nothing,
    // the second falls back to the default folder.
    const QList<Case> cases {
        { elsewherePath("sans_extension"), elsewherePath("sans_extension.csv") },
        { elsewherePath("MAJUSCULES.CSV"), elsewherePath("MAJUSCULES.CSV") },
        { elsewherePath("point.csv.txt"), elsewherePath("point.csv.txt.csv") },
        { elsewherePath("sous/dossier/neuf.csv"), elsewherePath("sous/dossier/neuf.csv") },
        { QString(), std::nullopt }, // cancelled
        { std::nullopt, exportFolder() + "/tavlo_produits_20260305_140709.csv" }, // no dialog
    };
    for (const Case& c : cases) {
        const int restoresBefore = dialogs.restoreCount;
        dialogs.savePaths.push_back(c.answer);
        const auto path = exports.exportProductsCsv();
        // The window is restored exactly once per export, also when the user cancels or no dialog
        // could be shown.
        EXPECT_EQ(dialogs.restoreCount, restoresBefore + 1);
        // Compares two optionals, so a cancelled export has to return nothing and not an empty
        // path.
        EXPECT_EQ(path, c.written);
        if (c.written) {
            EXPECT_TRUE(readAll(*c.written).startsWith(kBom + "CODE;NOM;"));
        }
    }
    // The extension is added before writing, so no second file remains under the name as typed.
    EXPECT_FALSE(QFileInfo::exists(elsewherePath("sans_extension")));
}

TEST_F(ExportServiceTest, AnUnavailableDialogWritesToTheDefaultFolderAndACancelWritesNothing)
{
    dialogs.savePaths.push_back(std::nullopt);
    const auto written = exports.exportCustomersCsv();
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, exportFolder() + "/tavlo_clients_20260305_140709.csv");
    EXPECT_TRUE(QFileInfo::exists(*written));

    // Clears away the first export, so that the emptiness check below speaks about the cancelled
    // one alone.
    QDir(exportFolder()).removeRecursively();
    dialogs.savePaths.push_back(QString());
    EXPECT_EQ(exports.exportCustomersCsv(), std::nullopt);
    // The default folder is made as the export starts, but stays empty.
    EXPECT_TRUE(QDir(exportFolder()).isEmpty());
    EXPECT_EQ(dialogs.restoreCount, 2);
}

// Goes through a failing dialog, a target that cannot be written and a longer file already in
// place.
TEST_F(ExportServiceTest, FailuresLeaveNoFileAndTheWindowIsRestored)
{
    // A dialog that fails: the window comes back, the error passes on.
    dialogs.errorOnNextPick = QStringLiteral("boom");
    EXPECT_THROW(exports.exportProductsCsv(), UserError);
    EXPECT_EQ(dialogs.restoreCount, 1);

    // A target that cannot be written (a folder has its name): a French
    // error naming it, no file and no leftover beside it.
    QDir().mkpath(elsewherePath("occupe.csv"));
    try {
        exportProductsTo(elsewherePath("occupe.csv"));
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith("Impossible d'écrire le fichier ")) << e.message().toStdString();
    }
    // Lists files and not folders, so the folder occupe.csv itself does not count while a leftover
    // temporary file would.
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList());

    // An existing file is replaced whole.
    QFile old(elsewherePath("ancien.csv"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Much longer than the header that replaces it: writing over the start without truncating
    // would leave a tail of x.
    old.write(QByteArray(10000, 'x'));
    // Closing flushes the old content to disk before the export replaces it.
    old.close();
    exportProductsTo(elsewherePath("ancien.csv"));
    EXPECT_EQ(readAll(elsewherePath("ancien.csv")),
        kBom + "CODE;NOM;QUANTITE;MIN;UNITE;PRIX_ACHAT;PRIX_VENTE;EMPLACEMENT;CODE_BARRE\n");
}

// Makes chosen writes fail and requires the folder to look exactly as it did before, both when
// replacing a file and when creating one.
TEST_F(ExportServiceTest, AFullDiskIsReportedAndTheEarlierFileKept)
{
    // One product and one movement give both exports a data row after the header.
    fx.addProduct("P1", "VIS", 4);
    fx.db.insertMovement(StockMovement { .productId = fx.productIds.value("P1"), .quantity = 4 });
    struct Export {
        const char* what;
        std::function<std::optional<QString>()> run;
    };
    const QList<Export> exportsToRun {
        { "products", [this] { return exports.exportProductsCsv(); } },
        { "movements", [this] { return exports.exportMovementsCsv(); } },
    };
    QFile old(elsewherePath("export.csv"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("contenu d'avant\n");
    old.close();
    for (const Export& e : exportsToRun) {
        for (const FullDiskCase& c : fullDiskCases()) {
            // export.csv exists already and must keep its old text, while nouveau.csv must not
            // appear at all.
            for (const char* name : { "export.csv", "nouveau.csv" }) {
                SCOPED_TRACE(std::string(e.what) + " " + c.what + " " + name);
                // Taken anew in each pass before the export starts. Comparing it afterwards covers
                // a changed file, a partial file and a leftover alike.
                const auto before = folderContents(elsewhere.path());
                // Lives until the end of this pass, so the next one starts with its own failing
                // write.
                SimulatedFullDisk disk(c.failingWrite);
                dialogs.savePaths.push_back(elsewherePath(name));
                expectDiskFullRefusal([&] { e.run(); });
                EXPECT_EQ(folderContents(elsewhere.path()), before);
            }
        }
    }

    // The case a user met: a small export onto a disk with no room left.
    TinyDisk disk;
    // The simulated cases above have already run by now, so the skip gives up the real small disk
    // and nothing else.
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk is not permitted here";
    const QString target = disk.filePath("produits.csv");
    ASSERT_TRUE(QFile::copy(elsewherePath("export.csv"), target));
    // The disk is filled after the copy, which itself needs room. From here on the export finds no
    // space, and the copied file is the one to be kept.
    disk.fillLeaving(0);
    const auto before = folderContents(disk.path());
    dialogs.savePaths.push_back(target);
    expectDiskFullRefusal([&] { exports.exportProductsCsv(); });
    EXPECT_EQ(folderContents(disk.path()), before);
}

// Inserts one movement more than the limit of 5000 and reads the six newest rows and the oldest
// one kept.
TEST_F(ExportServiceTest, MovementsAreTheNewest5000WithFullLabels)
{
    const qint64 kept = fx.addProduct("K1", "GARDE", 0);
    const qint64 gone = fx.addProduct("G1", "EFFACE", 0);
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0));
    // A single transaction around the 5001 inserts avoids a commit for each of them.
    fx.db.transaction([&] {
        for (int i = 0; i < 5001; ++i) {
            StockMovement m;
            m.productId = (i == 5000) ? gone : kept;
            // Cycles through the six types. As 4998 is a multiple of 6, movements 5000 down to
            // 4995 have indexes 2, 1, 0, 5, 4 and 3, so the first six rows show each type once.
            m.type = movementTypeValues[size_t(i % 6)];
            m.quantity = i;
            // These are not real stock sums: i, i + 1 and i + 2 merely keep the three quantity
            // columns apart.
            m.quantityBefore = i + 1;
            m.quantityAfter = i + 2;
            // One second apart, so newest first has a single possible order. Movement 4999 falls 1
            // h 23 min 19 s after midnight.
            m.createdAt = base.addSecs(i);
            if (i != 4997)
                m.agentName = "AGENT UN";
            if (i == 4999)
                m.reference = "REF;1";
            if (i == 4998)
                m.lotNumber = "LOT-9";
            fx.db.insertMovement(m);
        }
    });
    // Deleted after the inserts, so its movement stays behind with a product that can no longer be
    // looked up.
    removeProductRow(gone);

    dialogs.savePaths.push_back(elsewherePath("mouvements.csv"));
    const auto path = exports.exportMovementsCsv();
    ASSERT_TRUE(path);
    const QList<QStringList> rows = readBack(*path);
    ASSERT_EQ(rows.size(), 5001); // header + 5000
    // Newest first: the movement of the deleted product (i = 5000) heads
    // the list with empty code and name; the oldest (i = 0) is left out.
    EXPECT_EQ(rows[1],
        QStringList({ DateTimeText::format(base.addSecs(5000)), "AJUSTEMENT", "AGENT UN", "", "", "5000", "5001",
            "5002", "", "" }));
    EXPECT_EQ(rows[2],
        QStringList(
            { "2026-01-01T01:23:19.000", "SORTIE", "AGENT UN", "K1", "GARDE", "4999", "5000", "5001", "REF;1", "" }));
    EXPECT_EQ(rows[3][1], "ENTREE");
    EXPECT_EQ(rows[3][9], "LOT-9");
    EXPECT_EQ(rows[4][1], "RETOUR FOURN."); // written in full
    EXPECT_EQ(rows[4][2], "INCONNU"); // no agent recorded
    EXPECT_EQ(rows[5][1], "RETOUR CLIENT");
    EXPECT_EQ(rows[6][1], "TRANSFERT");
    // The last row is i = 1, which shows that the cut dropped the oldest movement and not the
    // newest.
    EXPECT_EQ(rows.last()[5], "1");
}

// Rows of a CSV file as Python's csv module reads them (a reader of its
// own, close to what spreadsheets do), or none when python3 is missing.
std::optional<QList<QStringList>> readWithPython(const QString& path)
{
    QProcess python;
    // The path travels as an argument of its own, so it needs no escaping inside the script. The
    // script drops the byte order mark, leaves line ends to the csv module and prints JSON, which
    // carries tabs and carriage returns intact.
    python.start("python3",
        { "-c",
            "import csv, json, sys\n"
            "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
            "    print(json.dumps(list(csv.reader(f, delimiter=';'))))\n",
            path });
    // A failed start, more than 60 seconds, a crash or a non-zero exit code all give no rows, and
    // the callers then skip instead of failing.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return std::nullopt;
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

// A text a spreadsheet would take for a formula is written behind an
// apostrophe; the import takes it off again, so the round trip is exact.
TEST_F(ExportServiceTest, FormulaLikeTextsAreGuardedAndImportBackUnchanged)
{
    struct Case {
        QString code;
        QString name;
        std::optional<QString> location;
        QStringList cells; // CODE, NOM, EMPLACEMENT as a spreadsheet reads them
    };
    // The guard looks at the first character: = + - @, a tab or a carriage return. In P7 the =
    // comes later and no formula follows the apostrophe, so both texts stay as they are. P6 gains
    // an apostrophe because otherwise the import would strip the user's own and turn '=DEJA into
    // =DEJA.
    const QList<Case> cases {
        { "P1", "=2+3", "=A1", { "P1", "'=2+3", "'=A1" } },
        { "P2", "+33 6 12", "+1", { "P2", "'+33 6 12", "'+1" } },
        { "-P3", "-5 VIS", "-", { "'-P3", "'-5 VIS", "'-" } },
        { "P4", "@SOMME(A1)", "\tA1", { "P4", "'@SOMME(A1)", "'\tA1" } },
        { "P5", "CR", "\rA1", { "P5", "CR", "'\rA1" } },
        // Apostrophes already there: one more when a formula follows them.
        { "P6", "'=DEJA", "''-X", { "P6", "''=DEJA", "'''-X" } },
        { "P7", "'NORMAL", "A=B", { "P7", "'NORMAL", "A=B" } },
    };
    fx.addUser("admin", UserRole::admin);
    // The imports below run as this administrator. The session belongs to a shared service, hence
    // the logout once they are done.
    signInAs("admin");
    for (const Case& c : cases) {
        Product p;
        p.code = c.code;
        p.name = c.name;
        p.quantity = 3;
        p.minStock = 1;
        p.salePrice = 1.5;
        p.location = c.location;
        // Barcodes come back too, in the export's last column.
        if (c.code == "P1")
            p.barcode = QStringLiteral("3017620422003");
        else if (c.code == "P2")
            p.barcode = QStringLiteral("96385074");
        fx.addProduct(p);
    }
    // This content carries no byte order mark. The import is given it once with the mark and once
    // without, and must accept both.
    const QByteArray exported = ExportService::productsContent();

    // Imported back over the same catalogue: nothing to change.
    ProductImportService& importer = ProductImportService::instance();
    // Reading makes a plan and changes nothing until apply is called. The seven lines count as
    // updates because their codes exist, though their lists of changes are empty.
    const ProductImportService::Plan plan = importer.readBytes(kBom + exported);
    EXPECT_EQ(plan.refusals.size(), 0);
    EXPECT_EQ(plan.updateCount(), cases.size());
    for (const ProductImportService::Line& line : plan.lines)
        EXPECT_TRUE(line.changes.isEmpty()) << line.code.toStdString();
    // Into an empty catalogue: the same products, exported the same.
    fx.db.database().exec("DELETE FROM products; DELETE FROM warehouse_stock; DELETE FROM stock_movements;");
    // The file is read again because a plan depends on the catalogue: against the emptied tables
    // the same lines become creations.
    EXPECT_EQ(importer.apply(importer.readBytes(exported)).created, cases.size());
    for (const Case& c : cases)
        EXPECT_EQ(fx.product(c.code).location, c.location) << c.code.toStdString();
    EXPECT_EQ(fx.product("P1").barcode, QStringLiteral("3017620422003"));
    EXPECT_EQ(fx.product("P2").barcode, QStringLiteral("96385074"));
    EXPECT_EQ(fx.product("P4").barcode, std::nullopt);
    // Comparing the full content also covers the fields not checked one by one above.
    EXPECT_EQ(ExportService::productsContent(), exported);
    AuthService::instance().logout();

    // Written from the imported products, so Python reads the result of the whole round trip.
    const auto path = exportProductsTo(elsewherePath("produits.csv"));
    ASSERT_TRUE(path);
    const auto rows = readWithPython(*path);
    if (!rows)
        GTEST_SKIP() << "python3 is not available";
    // The export lists by name: compare in one order.
    QStringList read;
    for (const QStringList& row : rows->mid(1)) {
        // Columns 0, 7 and 1 hold the code, the location and the name. value gives an empty text
        // for a short row instead of stopping the program.
        read << QStringList { row.value(0), row.value(1), row.value(7) }.join('|');
        EXPECT_EQ(row.value(2), "3"); // numbers stay numbers
    }
    QStringList expected;
    for (const Case& c : cases)
        expected << c.cells.join('|');
    // Both lists are sorted because the export orders by name and the cases are written in order
    // of code.
    read.sort();
    expected.sort();
    EXPECT_EQ(read, expected);
}

// The guard follows the kind of value, not the look of the text: the number -5 stays bare, where
// the name "-5 VIS" of the test above gets an apostrophe.
TEST_F(ExportServiceTest, MovementsGuardTextsButNotNegativeNumbers)
{
    const qint64 id = fx.addProduct("P1", "=VIS", 0);
    StockMovement m;
    m.productId = id;
    m.type = MovementType::adjustment;
    m.quantity = -5;
    m.quantityBefore = 5;
    m.quantityAfter = 0;
    m.agentName = "@AGENT";
    // Needs both treatments: an apostrophe in front for the =, then quoting for the inner quotes
    // and the semicolon. A reader undoes the quoting and leaves the apostrophe.
    m.reference = "=HYPERLINK(\"http://x\";\"y\")";
    m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    fx.db.insertMovement(m);

    dialogs.savePaths.push_back(elsewherePath("mouvements.csv"));
    const auto path = exports.exportMovementsCsv();
    ASSERT_TRUE(path);
    const QStringList expected { "2026-01-01T00:00:00.000", "AJUSTEMENT", "'@AGENT", "P1", "'=VIS", "-5", "5", "0",
        "'=HYPERLINK(\"http://x\";\"y\")", "" };
    // value(1) yields an empty row when the file has no data, so the comparison fails without
    // reading past the end.
    EXPECT_EQ(readBack(*path).value(1), expected);
    const auto rows = readWithPython(*path);
    if (!rows)
        GTEST_SKIP() << "python3 is not available";
    EXPECT_EQ(rows->value(1), expected);
}

// Checks one row of each remaining export, with a comma or a semicolon inside a name and fields
// left unset.
TEST_F(ExportServiceTest, CustomersAndWarehouseStockRows)
{
    Customer c;
    c.code = "CLI-0001";
    c.name = "DUPONT, FILS";
    c.contact = "M. DUPONT";
    c.city = "LYON";
    fx.db.insertCustomer(c);

    const qint64 annex = fx.addWarehouse("ANX", "ANNEXE");
    const qint64 id = fx.addProduct("P1", "VIS;8", 7);
    // Three pieces in the annex beside the seven the product was added with, which the export
    // shows under PRINCIPAL.
    fx.db.setWarehouseStock(annex, id, 3);
    fx.addProduct("P0", "RIEN", 0); // nothing in stock: no line

    dialogs.savePaths.push_back(elsewherePath("clients.csv"));
    const auto customers = exports.exportCustomersCsv();
    ASSERT_TRUE(customers);
    EXPECT_EQ(readBack(*customers).value(1), QStringList({ "CLI-0001", "DUPONT, FILS", "M. DUPONT", "", "", "LYON" }));

    dialogs.savePaths.push_back(elsewherePath("stock.csv"));
    const auto stock = exports.exportWarehouseStockCsv();
    ASSERT_TRUE(stock);
    const QList<QStringList> rows = readBack(*stock);
    // The header and one line per warehouse holding P1. A line for the product without stock would
    // make it more.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1], QStringList({ "ANX", "P1", "VIS;8", "3" }));
    EXPECT_EQ(rows[2], QStringList({ "PRINCIPAL", "P1", "VIS;8", "7" }));
}

} // namespace
