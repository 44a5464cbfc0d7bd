/*
 * Drives the reports screen with simulated keys and checks printing, CSV exports, reorder
 * suggestions and the product import from menu to outcome. The tests share a fixture that points
 * the export service at a temporary directory, so written files can be inspected there. A fake
 * printer and fake file dialogs are loaded with an outcome or a path before the key that uses it
 * is pressed. Results are read back from the host's message spy, the status bar, the files and the
 * database. For cancellation, a hook in the background worker sends Escape while a job is running.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include "components/dos_menu.h"
#include "components/dos_overlay.h"
#include "components/dos_screen.h"
#include "components/dos_status_bar.h"
#include "components/dos_table.h"
#include "support/screen_host.h"
#include "platform/background_work.h"
#include "screens/main_menu_screen.h"
#include "screens/reports/product_import_screen.h"
#include "screens/reports/reorder_list_dialog.h"
#include "screens/reports/reports_screen.h"
#include "services/export_service.h"
#include "support/fake_document_printer.h"
#include "support/fake_file_dialogs.h"
#include "support/service_fixture.h"

namespace {

using Kind = DosDialog::Kind;

// Members are built before the constructor body runs, so the temporary directory already exists
// when its path goes to the export service. The destructor body runs before the members are
// destroyed, so the shared service drops that path before the directory is removed.
class ReportsScreenTest : public ::testing::Test {
protected:
    ReportsScreenTest() { ExportService::instance().setDocumentsDir(documents.path()); }
    ~ReportsScreenTest() override { ExportService::instance().setDocumentsDir(QString()); }

    // The database comes first, then the sign-in, then the screen. The menu depends on who is
    // signed in, so a screen built before the sign-in could show the wrong entries.
    ReportsScreen* open(const QString& user = QStringLiteral("admin"))
    {
        host.database();
        signInAs(user);
        return host.open(new ReportsScreen);
    }
    // Returns the full path, ready to queue as a picker answer. The QFile closes when the function
    // returns, so the bytes are on disk before the screen reads them. The open is checked with
    // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = documents.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Replaces the whole product list, the fixture's own products included. Each tuple is code,
    // quantity, minimum; the name is derived, so "A" becomes "PRODUIT A".
    void setProducts(const QList<std::tuple<QString, qint64, qint64>>& products)
    {
        host.fx->db.database().exec("DELETE FROM products; DELETE FROM warehouse_stock;");
        for (const auto& [code, quantity, minimum] : products)
            host.fx->addProduct(code, "PRODUIT " + code, quantity, minimum);
    }

    ScreenHost host { HostBase::None };
    QTemporaryDir documents;
    FakeFileDialogs dialogs;
};

TEST_F(ReportsScreenTest, LayoutAndTheImportItemForAdministratorsOnly)
{
    auto* screen = open(QStringLiteral("agent"));
    EXPECT_EQ(screen->frame()->title(), "RAPPORTS / EXPORT / IMPRESSION");
    EXPECT_EQ(screen->frame()->subtitle(),
        "PDF imprimables et exports CSV (Enregistrer sous / "
            + QDir::toNativeSeparators(documents.filePath("TAVLO_Exports")) + ")");
    // An agent gets eight entries; the ninth, the import, must be absent.
    EXPECT_EQ(screen->menu()->items(),
        QStringList({ "IMPRIMER RAPPORT STOCK COMPLET", "IMPRIMER ALERTES STOCK BAS", "IMPRIMER JOURNAL DES MOUVEMENTS",
            "EXPORT CSV PRODUITS", "EXPORT CSV MOUVEMENTS", "EXPORT CSV CLIENTS", "EXPORT CSV STOCK ENTREPÔTS",
            "SUGGESTIONS DE RÉAPPROVISIONNEMENT" }));
    EXPECT_EQ(screen->menu()->selectedIndex(), 0);
    signInAs("admin");
    // The open screen was built for the agent, so the administrator's list is read from the static
    // function, which looks at the current session.
    EXPECT_EQ(ReportsScreen::menuItems().last(), "IMPORTER DES PRODUITS (CSV)");

    host.press(Qt::Key_Escape);
    EXPECT_NE(host.top(), screen);
}

// Cancels during layout, before the printer is involved. The printer is set to succeed, so an
// empty job list can only mean that the cancel stopped the report in time.
TEST_F(ReportsScreenTest, EscapeWhileTheStockReportIsLaidOutPrintsNothing)
{
    FakeDocumentPrinter printer;
    printer.outcome = PrintOutcome::printed("Bureau");
    auto* screen = open();
    QStringList shownWhileRunning;
    // The hook runs while the job is in progress, which is the one moment the progress lines can
    // be seen and Escape can act as a cancel rather than as "back".
    BackgroundWork::setWhileRunningForTests([&] {
        shownWhileRunning = screen->frame()->statusBar()->lines();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(host.top(), &escape);
    });
    host.press(Qt::Key_1);
    // The hook captures locals by reference, so it must be removed before they go out of scope;
    // left in place, it would also act on the next job.
    BackgroundWork::setWhileRunningForTests({});
    // The total of 3 is the fixture's product count, and the count still stands at 0 when the hook
    // looks.
    EXPECT_EQ(shownWhileRunning, QStringList({ "Rapport : 0 / 3 produits…", "ECHAP : Annuler" }));
    EXPECT_TRUE(printer.jobs.isEmpty());
    EXPECT_EQ(host.spy.last().message, "Impression annulée : rien n'a été imprimé.");
    EXPECT_EQ(screen->frame()->statusBar()->lines(), QStringList { "ENTREE: Lancer | ECHAP: Retour" });
    // Escape was spent on the cancel: the screen is still open.
    EXPECT_EQ(host.top(), screen);
}

// Runs the three print commands through the three ways a print step can end: printed, saved as
// PDF, cancelled. Then come the case with nothing to print and a printer error.
TEST_F(ReportsScreenTest, ThePrintCommandsTellWhenThePrintStepIsOver)
{
    FakeDocumentPrinter printer;
    auto* screen = open();
    // Once laid out, the report is shown with the screen's own keys again.
    QStringList linesWhenShown;
    printer.onShown = [&] { linesWhenShown = screen->frame()->statusBar()->lines(); };
    const struct {
        int key;
        PrintOutcome outcome;
        const char* file;
        const char* message;
    } cases[] = {
        { Qt::Key_1, PrintOutcome::printed("Bureau"), "rapport_stock", "Document envoyé à l'imprimante Bureau." },
        { Qt::Key_2, PrintOutcome::saved("/home/u/Documents/a.pdf"), "alertes_stock",
            "PDF enregistré : /home/u/Documents/a.pdf" },
        { Qt::Key_3, PrintOutcome {}, "journal", "Impression annulée : rien n'a été imprimé." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const int jobs = int(printer.jobs.size());
        printer.outcome = c.outcome;
        // Cleared for each case, so that lines left by the previous one cannot satisfy the check.
        linesWhenShown.clear();
        host.press(c.key);
        // Fatal on failure, because the checks below read the last job, which would be missing or
        // belong to the previous case.
        ASSERT_EQ(printer.jobs.size(), jobs + 1);
        EXPECT_EQ(linesWhenShown, QStringList { "ENTREE: Lancer | ECHAP: Retour" });
        // The name ends in eight digits that change from run to run, so only its shape is checked:
        // tavlo_journal_ followed by eight digits and .pdf, for instance.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^tavlo_%1_\\d{8}\\.pdf$").arg(c.file))
                        .match(printer.jobs.last().fileName)
                        .hasMatch())
            << printer.jobs.last().fileName.toStdString();
        EXPECT_EQ(host.spy.last().kind, Kind::Info);
        EXPECT_EQ(host.spy.last().title, "Impression");
        EXPECT_EQ(host.spy.last().message, QString::fromUtf8(c.message));
    }
    // Documents are stored in the order of the cases, so index 0 is the stock report, 1 the alerts
    // and 2 the journal.
    EXPECT_TRUE(pdfToText(printer.documents[0]).contains("RAPPORT DE STOCK"));
    EXPECT_TRUE(pdfToText(printer.documents[1]).contains("STYLO")); // the low-stock product
    EXPECT_TRUE(pdfToText(printer.documents[2]).contains("JOURNAL DES MOUVEMENTS"));

    // Nothing in alert: said, and nothing printed.
    setProducts({ { "C", 50, 10 } });
    host.press(Qt::Key_2);
    EXPECT_EQ(printer.jobs.size(), 3);
    EXPECT_EQ(host.spy.last().title, "Alertes");
    EXPECT_EQ(host.spy.last().message, "Aucun produit en stock bas.");

    // The failure surfaces as an error message with the printer's text after "Exception: ".
    printer.errorOnNextJob = QStringLiteral("Imprimante indisponible.");
    host.press(Qt::Key_1);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, "Erreur");
    EXPECT_EQ(host.spy.last().message, "Exception: Imprimante indisponible.");
}

// Runs each export twice, once with a path and once with a cancelled dialog, then makes the dialog
// itself fail.
TEST_F(ReportsScreenTest, EachExportReportsItsFileACancelOrAnError)
{
    open();
    const QList<std::pair<int, QString>> exports {
        { Qt::Key_4, "produits" },
        { Qt::Key_5, "mouvements" },
        { Qt::Key_6, "clients" },
        { Qt::Key_7, "stock_entrepots" },
    };
    for (const auto& [key, name] : exports) {
        const QString target = documents.filePath(name + ".csv");
        dialogs.savePaths.push_back(target);
        host.press(key);
        EXPECT_EQ(host.spy.last().kind, Kind::Info);
        EXPECT_EQ(host.spy.last().title, "Export CSV");
        EXPECT_EQ(host.spy.last().message, "Fichier enregistré:\n" + target);
        EXPECT_TRUE(QFile::exists(target));

        // A null path is how the fake dialog reports that the user cancelled.
        dialogs.savePaths.push_back(QString());
        host.press(key);
        EXPECT_EQ(host.spy.last().title, "Export annulé");
        EXPECT_EQ(host.spy.last().message, "Aucun fichier n'a été enregistré.");
    }

    dialogs.errorOnNextPick = QStringLiteral("Dialogue indisponible.");
    host.press(Qt::Key_4);
    EXPECT_EQ(host.spy.last().kind, Kind::Error);
    EXPECT_EQ(host.spy.last().title, "Erreur");
    EXPECT_EQ(host.spy.last().message, "Exception: Dialogue indisponible.");
    // A failure must also clear the busy state, not only a normal end or a cancel.
    EXPECT_FALSE(qobject_cast<ReportsScreen*>(host.top())->isBusy());
}

TEST_F(ReportsScreenTest, AnExportRunsBesideTheWindowAndEscapeLeavesNoFile)
{
    open();
    // The recursive query counts from 1 to 20000 and inserts X1 to X20000 in a single statement.
    // Together with the fixture's three products the export has 20003 rows to write.
    host.fx->db.database().exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO products(code, name, created_at, updated_at) "
        "SELECT 'X' || i, 'ARTICLE ' || i, '2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000' FROM n");
    const QString target = documents.filePath("gros.csv");

    // Escape while the export runs: no file, not even a temporary one.
    QStringList shownWhileRunning;
    BackgroundWork::setWhileRunningForTests([&] {
        shownWhileRunning = qobject_cast<ReportsScreen*>(host.top())->frame()->statusBar()->lines();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(host.top(), &escape);
    });
    dialogs.savePaths.push_back(target);
    host.press(Qt::Key_4);
    BackgroundWork::setWhileRunningForTests({});
    // value() gives an empty string when the line is missing, so if the hook never ran the check
    // fails instead of crashing.
    EXPECT_EQ(shownWhileRunning.value(1), "ECHAP : Annuler");
    EXPECT_TRUE(shownWhileRunning.value(0).startsWith("Export : ")) << shownWhileRunning.value(0).toStdString();
    EXPECT_EQ(host.spy.last().title, "Export annulé");
    EXPECT_FALSE(QFile::exists(target));
    // The directory held no files before the export, so anything listed here would be a leftover
    // of the cancelled run.
    EXPECT_EQ(QDir(documents.path()).entryList(QDir::Files), QStringList());
    EXPECT_EQ(host.top(), qobject_cast<ReportsScreen*>(host.top())); // still the reports screen

    // Without Escape the whole file is written: header and every product.
    dialogs.savePaths.push_back(target);
    host.press(Qt::Key_4);
    EXPECT_EQ(host.spy.last().title, "Export CSV");
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Each row ends with a newline, the last one too, so the count equals the number of lines:
    // 20004.
    EXPECT_EQ(written.readAll().count('\n'), 1 + 20000 + 3); // header, these and the fixture's three
    EXPECT_EQ(qobject_cast<ReportsScreen*>(host.top())->frame()->statusBar()->lines(),
        QStringList { "ENTREE: Lancer | ECHAP: Retour" });
}

// The quantity to order is twice the minimum less the stock: 2 × 10 - 3 = 17 for A and 2 × 5 - 5 =
// 5 for B. B shows that a stock equal to the minimum is already listed; C, with 50 against 10, is
// left out.
TEST_F(ReportsScreenTest, ReorderSuggestionsAskTwiceTheMinimumLessTheStock)
{
    open();
    setProducts({ { "A", 3, 10 }, { "B", 5, 5 }, { "C", 50, 10 } });
    host.press(Qt::Key_8);
    EXPECT_EQ(host.spy.last().title, "Suggestions réappro");
    EXPECT_EQ(host.spy.last().message,
        "A — PRODUIT A: stock 3 / min 10 (à commander 17)\n"
        "B — PRODUIT B: stock 5 / min 5 (à commander 5)");

    setProducts({ { "C", 50, 10 } });
    host.press(Qt::Key_8);
    EXPECT_EQ(host.spy.last().title, "Réappro");
    EXPECT_EQ(host.spy.last().message, "Aucun produit sous le seuil min.");
}

// A long list opens in a dialog with a table instead of a message box, so the message count must
// not move.
TEST_F(ReportsScreenTest, ALongSuggestionListScrollsInAList)
{
    open();
    QList<std::tuple<QString, qint64, qint64>> many;
    // Codes run from L00 to L39, padded to two digits. Quantities cycle through 0, 1 and 2, all
    // under the minimum of 10, so all 40 are suggested.
    for (int i = 0; i < 40; ++i)
        many << std::tuple { QStringLiteral("L%1").arg(i, 2, 10, QLatin1Char('0')), qint64(i % 3), qint64(10) };
    setProducts(many);
    const int before = host.spy.count();

    int rows = -1;
    QString firstOrder;
    // The timer is armed before the key press because the dialog keeps control until it is closed;
    // the callback runs while it is open. Escape is sent whether or not the expected dialog was
    // found. If it was not, rows stays at -1 and the check after the press fails.
    QTimer::singleShot(50, [&] {
        DosOverlay* overlay = DosOverlay::topmost();
        auto* list = overlay ? qobject_cast<ReorderListDialog*>(overlay->content()) : nullptr;
        if (list) {
            rows = list->table()->rowCount();
            firstOrder = list->table()->rows().first().last();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    host.press(Qt::Key_8);
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(firstOrder, "20"); // quantity 0, min 10
    EXPECT_EQ(host.spy.count(), before); // no giant message
    EXPECT_EQ(DosOverlay::topmost(), nullptr);
}

// Follows one file through a summary left with Escape, a write cancelled halfway and a completed
// write, then covers a cancelled picker and a file without the needed columns.
TEST_F(ReportsScreenTest, ImportShowsTheSummaryAndWritesOnlyOnF10)
{
    auto* screen = open();
    // The byte order mark is a literal of its own because a hex escape takes every hex digit that
    // follows: joined to "CODE", the last byte would swallow the C. The rows hold one new product,
    // one existing code and one line without a name.
    const QString file = writeFile("catalogue.csv",
        "\xEF\xBB\xBF"
        "CODE;NOM;QUANTITE\r\n"
        "N1;NOUVEAU;4\r\n"
        "P001;CAHIER A5;999\r\n"
        "N2;;1\r\n");

    // Escape on the summary: nothing written.
    dialogs.csvFiles.push_back(file);
    host.press(Qt::Key_9);
    auto* summary = host.topAs<ProductImportScreen>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->summaryLines(),
        QStringList({ "Nouveaux produits : 1", "Produits à mettre à jour (même code) : 1", "Lignes refusées : 1",
            "Encodage : UTF-8" }));
    ASSERT_EQ(summary->refusalTable()->rowCount(), 1);
    EXPECT_EQ(summary->refusalTable()->rows()[0], QStringList({ "4", "Nom manquant" }));
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), screen);
    EXPECT_FALSE(DatabaseHelper::instance().getProductByCode("N1"));

    // Escape while F10 writes: the whole import is rolled back and the
    // summary stays, so F10 can be pressed again.
    dialogs.csvFiles.push_back(file);
    host.press(Qt::Key_9);
    ASSERT_NE(host.topAs<ProductImportScreen>(), nullptr);
    // Taken after the summary has opened, so the later comparison covers only what F10 does.
    const QString before = databaseSnapshot();
    BackgroundWork::setWhileRunningForTests([&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(host.top(), &escape);
    });
    host.press(Qt::Key_F10);
    // Without this the next F10 would be cancelled as well.
    BackgroundWork::setWhileRunningForTests({});
    EXPECT_EQ(host.spy.last().title, "Import annulé");
    EXPECT_EQ(host.spy.last().message, "Aucun produit n'a été importé.");
    EXPECT_EQ(databaseSnapshot(), before);
    ASSERT_NE(host.topAs<ProductImportScreen>(), nullptr);

    // F10 writes once; a second F10 lands on the reports screen and does nothing.
    host.press(Qt::Key_F10);
    host.press(Qt::Key_F10);
    EXPECT_EQ(host.top(), screen);
    EXPECT_EQ(host.spy.last().kind, Kind::Success);
    EXPECT_EQ(host.spy.last().title, "Import CSV");
    // The existing product counts as changed because its name goes from CAHIER to CAHIER A5, hence
    // 0 unchanged.
    EXPECT_EQ(host.spy.last().message,
        "Import terminé.\nProduits créés : 1\nProduits mis à jour : 1 (dont 0 sans changement)");
    EXPECT_EQ(host.fx->product("N1").quantity, 4);
    EXPECT_EQ(host.fx->product("P001").name, "CAHIER A5");
    // The file says 999 for this product, but an import leaves the stock of an existing product
    // alone. Only the new product takes its quantity from the file, and the single movement in the
    // journal goes with that.
    EXPECT_EQ(host.fx->product("P001").quantity, 50);
    EXPECT_EQ(DatabaseHelper::instance().getMovements(10).size(), 1);

    // A cancelled picker does nothing; an unreadable file is an error.
    const int shown = host.spy.count();
    // No path is queued here, which the fake picker treats as a cancel.
    host.press(Qt::Key_9);
    EXPECT_EQ(host.top(), screen);
    EXPECT_EQ(host.spy.count(), shown);
    dialogs.csvFiles.push_back(writeFile("autre.csv", "ARTICLE;NOM\n1;2\n"));
    host.press(Qt::Key_9);
    EXPECT_EQ(host.spy.last().title, "Erreur");
    // Only the start is compared; the list of accepted column names that follows is left open.
    EXPECT_TRUE(host.spy.last().message.startsWith(
        "Exception: Colonnes CODE et NOM introuvables dans la première ligne du fichier. Noms acceptés : "));
}

TEST_F(ReportsScreenTest, TheMainMenuOpensItWithF4AndEntry15)
{
    host.database();
    signInAs("agent");
    auto* menu = host.start(new MainMenuScreen);
    // Entries count from zero, so index 14 is the fifteenth entry.
    EXPECT_EQ(menu->menuItems().value(14), "RAPPORTS / EXPORT / IMPRESSION");
    EXPECT_EQ(menu->frame()->statusBar()->lines().value(2), "F1: Produits | F2: Entrée | F3: Sortie | F4: Rapports");
    host.press(Qt::Key_F4);
    EXPECT_NE(host.topAs<ReportsScreen>(), nullptr);
    host.press(Qt::Key_Escape);
    EXPECT_EQ(host.top(), menu);
}

} // namespace
