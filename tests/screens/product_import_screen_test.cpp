/*
 * Feeds CSV bytes to ProductImportService, opens ProductImportScreen on the resulting plan and
 * checks the text shown before anything is written: the summary, the before and after values, and
 * the question about unknown suppliers. The layout test measures the labels on a small window. The
 * last test goes on to F10 and compares the database before and after, first with the question
 * refused, then accepted.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "components/dos_label.h"
#include "database/database_helper.h"
#include "support/screen_host.h"
#include "support/service_fixture.h"
#include "screens/reports/product_import_screen.h"

namespace {

// GoogleTest builds a new fixture for each test, so each one starts with its own host on which
// database() has already been called.
class ProductImportScreenTest : public ::testing::Test {
protected:
    ProductImportScreenTest() { host.database(); }

    ProductImportScreen* open(const QByteArray& file)
    {
        ProductImportService::Plan plan = ProductImportService::instance().readBytes(file);
        // Bytes have no file behind them, so the plan is given a path by hand; nothing is read
        // from it here.
        plan.path = QStringLiteral("/tmp/catalogue.csv");
        return host.open(new ProductImportScreen(plan));
    }
    void addProduct(const QString& code, const QString& name) { host.fx->addProduct(code, name, 1, 1, 1.0, 2.0); }
    static QStringList plain(QStringList rows)
    {
        // Turns the narrow and the ordinary no-break space into plain ones, so that amounts such
        // as "4,00 EUR" compare with text typed normally. The list is taken by value, so the
        // caller's rows stay as they were.
        for (QString& row : rows)
            row.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0xA0), QLatin1Char(' '));
        return rows;
    }

    ScreenHost host { HostBase::None };
};

TEST_F(ProductImportScreenTest, TheSummaryShowsTheEncodingAndWhatUpdatesChange)
{
    // The byte C9 followed by a semicolon is not valid UTF-8 but is É in Windows-1252, hence the
    // encoding expected below.
    auto* screen = open("CODE;NOM;PRIX_VENTE\n"
                        "N1;NOUVEAU;1\n"
                        "P001;CAHIER A5;4,5\n"
                        "P002;STYLO;1,2\n"
                        "P003;GOMM\xC9;0,6\n");
    EXPECT_EQ(screen->summaryLines(),
        QStringList({ "Nouveaux produits : 1", "Produits à mettre à jour (même code) : 3", "Lignes refusées : 0",
            "Encodage : Windows-1252" }));
    // P002 changes nothing and is not listed; an empty value reads "(vide)".
    EXPECT_EQ(plain(screen->changeLines()),
        QStringList({
            "Changements (avant → après) :",
            "Ligne 3 — P001",
            "  NOM : CAHIER → CAHIER A5",
            "  PRIX_VENTE : 4,00 EUR → 4,50 EUR",
            "Ligne 5 — P003",
            "  NOM : GOMME → GOMMÉ",
        }));

    // P002 has no location in the file or in the database, and empty against empty is no change.
    screen = open("CODE;NOM;EMPLACEMENT\nP001;CAHIER;A-01\nP002;STYLO;\n");
    EXPECT_EQ(screen->summaryLines().last(), "Encodage : UTF-8");
    EXPECT_EQ(screen->changeLines(),
        QStringList({ "Changements (avant → après) :", "Ligne 2 — P001", "  EMPLACEMENT : (vide) → A-01" }));

    // A known product without changes gives a line saying so; a file of new products alone, as in
    // the next case, gives no lines at all.
    screen = open("CODE;NOM\nP002;STYLO\nN1;NOUVEAU\n");
    EXPECT_EQ(screen->changeLines(), QStringList({ "Produits existants : aucun changement." }));
    screen = open("CODE;NOM\nN1;NOUVEAU\n");
    EXPECT_EQ(screen->changeLines(), QStringList());
}

TEST_F(ProductImportScreenTest, LongNamesShowWhereTheyDifferAndOnlyTheFirstLinesAreListed)
{
    // The names differ near their end, so a row cut at the end would show the same text twice; the
    // start is dropped instead.
    const QString longName = "Gants nitrile poudrés taille 8 (boîte de 100 pièces)";
    for (int i = 1; i <= 7; ++i)
        addProduct(QString("G%1").arg(i), longName);
    QByteArray file = "CODE;NOM\n";
    for (int i = 1; i <= 7; ++i)
        file += QString("G%1;Gants nitrile poudrés taille 8 (boîte de 200 pièces)\n").arg(i).toUtf8();
    auto* screen = open(file);

    // The heading, five products of three rows (line title, before, after) and the closing count
    // make 17 rows.
    const QStringList rows = screen->changeLines();
    // Five products of two rows each, then the count of the others.
    ASSERT_EQ(rows.size(), 1 + 5 * 3 + 1);
    EXPECT_EQ(rows[1], "Ligne 2 — G1");
    EXPECT_EQ(rows[2], "  NOM : …drés taille 8 (boîte de 100 pièces)");
    EXPECT_EQ(rows[3], "      → …drés taille 8 (boîte de 200 pièces)");
    // Seven changed products less the five listed.
    EXPECT_EQ(rows.last(), "… et 2 autres lignes modifiées.");
}

TEST_F(ProductImportScreenTest, TheWorstSummaryFitsItsBoxOnASmallScreen)
{
    // Resized before the screen opens, so that it is laid out for this size.
    host.app.resize(1024, 768);
    // Every column changed, with the longest values, on many lines.
    QByteArray file = "CODE;NOM;MIN;UNITE;PRIX_ACHAT;PRIX_VENTE;EMPLACEMENT;EAN;FAMILLE;FOURNISSEUR\n";
    // The index goes into the code, EAN, family and supplier, so these differ on each line; the
    // EAN is padded with X to 32 characters.
    for (int i = 1; i <= 9; ++i) {
        const QString code = QString("LONGCODE-%1-ABCDEFGH").arg(i);
        addProduct(code, QString(60, QLatin1Char('A')));
        file += QString("%1;%2;999999999;ABCDEFGHIJKL;123456789012,5;987654321098,5;%3;%4;%5;%6\n")
                    .arg(code, QString(60, QLatin1Char('B')), QString(40, QLatin1Char('C')),
                        QString("%1").arg(i, 32, 10, QLatin1Char('X')),
                        QString(50, QLatin1Char('D')) + QString::number(i),
                        QString(50, QLatin1Char('E')) + QString::number(i))
                    .toUtf8();
    }
    auto* screen = open(file);
    const QStringList rows = screen->changeLines();
    // One product of nine is listed here against five above: how many fit depends on the rows each
    // one takes.
    EXPECT_EQ(rows.last(), "… et 8 autres lignes modifiées.");

    DosLabel* changes = nullptr;
    DosLabel* note = nullptr;
    // The labels are told apart by their text: the list is the rows joined by line breaks, the
    // note is known by its opening words.
    for (DosLabel* label : screen->findChildren<DosLabel*>()) {
        if (label->text() == rows.join('\n'))
            changes = label;
        else if (label->text().startsWith("Rien n'est écrit avant F10."))
            note = label;
    }
    ASSERT_NE(changes, nullptr);
    ASSERT_NE(note, nullptr);
    // No row is cut, and the note under the list keeps its full height.
    const QFontMetrics metrics(changes->textStyle().font());
    for (const QString& row : rows)
        EXPECT_LE(metrics.horizontalAdvance(row), changes->contentsRect().width()) << row.toStdString();
    // A label squeezed by the layout would be lower than its size hint. The next check uses the
    // parent's height because geometry() is relative to the parent.
    EXPECT_GE(note->height(), note->sizeHint().height());
    EXPECT_LE(note->geometry().bottom(), note->parentWidget()->height());
}

// A file naming a supplier no record has: F10 asks first. Escape on the
// question closes without writing anything; yes imports and creates it
// once, and the final message names it.
TEST_F(ProductImportScreenTest, NewSuppliersAreCreatedOnlyAfterTheQuestion)
{
    signInAs("admin");
    // "Acme" and "ACME " count as one new supplier, as case and the trailing space are ignored;
    // "fournisseur demo" matches the existing one. So one is to be created, not three.
    const QByteArray file = "CODE;NOM;FOURNISSEUR\nN1;UN;Acme\nN2;DEUX;ACME \nN3;TROIS;fournisseur demo\n";
    const qsizetype suppliers = host.fx->db.getSuppliers().size();
    auto* screen = open(file);
    EXPECT_EQ(screen->summaryLines().last(), "Fournisseurs à créer : 1");

    // The real question, answered with Escape.
    QList<DosDialog::Record> asked;
    // Returning nullopt lets the real confirmation open, so that Escape is tried on the dialog
    // itself; other dialogs are answered at once.
    DosDialog::setTestHook([&](const DosDialog::Record& r) -> std::optional<DosDialog::Answer> {
        asked << r;
        return r.kind == DosDialog::Kind::Confirm ? std::nullopt : std::optional(DosDialog::Answer::None);
    });
    const QString before = databaseSnapshot();
    // Queued before F10, because the question holds that key press until it is answered.
    ScreenHost::pressLater({ Qt::Key_Escape });
    host.press(Qt::Key_F10);
    host.settle();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message,
        "Fournisseur inconnu : Acme\n\nLes créer et importer le fichier ?\n"
        "(NON : rien n'est importé)");
    EXPECT_EQ(host.top(), host.home);
    EXPECT_EQ(databaseSnapshot(), before);

    // Answered yes.
    DialogSpy spy;
    QString done;
    ProductImportService::Plan plan = ProductImportService::instance().readBytes(file);
    // Pushed directly rather than through open(), to receive the final message in the callback.
    host.nav()->push(new ProductImportScreen(plan), [&](const QVariant& result) { done = result.toString(); });
    host.settle();
    host.press(Qt::Key_F10);
    // The import may end after the key press returns, so this waits up to 250 × 20 ms, about 5
    // seconds, and stops as soon as the message arrives.
    for (int i = 0; i < 250 && done.isEmpty(); ++i)
        host.settle(20);
    EXPECT_EQ(spy.count(DosDialog::Kind::Confirm), 1);
    EXPECT_TRUE(done.endsWith("\nFournisseur créé : Acme")) << done.toStdString();
    EXPECT_EQ(host.fx->db.getSuppliers().size(), suppliers + 1);
    EXPECT_EQ(host.fx->product("N1").supplierId, host.fx->product("N2").supplierId);
    EXPECT_EQ(host.fx->product("N3").supplierId, host.fx->supplierId);

    // Many names: the first few, and how many in all.
    ProductImportService::NewRecords many;
    // Seven names show the first five and the total; the two categories below are short enough to
    // be listed whole.
    many.suppliers = QStringList({ "A", "B", "C", "D", "E", "F", "G" });
    many.categories = QStringList({ "PAPETERIE", "OUTILS" });
    EXPECT_TRUE(ProductImportScreen::creationQuestion(many).startsWith(
        "Fournisseurs inconnus : A, B, C, D, E… (7 en tout)\nCatégories inconnues : PAPETERIE, OUTILS\n\n"));
}

} // namespace
