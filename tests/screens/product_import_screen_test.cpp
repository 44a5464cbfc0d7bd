#include <gtest/gtest.h>

#include <QFontMetrics>

#include "components/dos_label.h"
#include "support/screen_host.h"
#include "screens/reports/product_import_screen.h"

namespace {

class ProductImportScreenTest : public ::testing::Test {
protected:
    ProductImportScreenTest() { host.database(); }

    ProductImportScreen* open(const QByteArray& file)
    {
        ProductImportService::Plan plan = ProductImportService::instance().readBytes(file);
        plan.path = QStringLiteral("/tmp/catalogue.csv");
        return host.open(new ProductImportScreen(plan));
    }
    void addProduct(const QString& code, const QString& name) { host.fx->addProduct(code, name, 1, 1, 1.0, 2.0); }
    static QStringList plain(QStringList rows)
    {
        for (QString& row : rows)
            row.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0xA0), QLatin1Char(' '));
        return rows;
    }

    ScreenHost host { HostBase::None };
};

TEST_F(ProductImportScreenTest, TheSummaryShowsTheEncodingAndWhatUpdatesChange)
{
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

    screen = open("CODE;NOM;EMPLACEMENT\nP001;CAHIER;A-01\nP002;STYLO;\n");
    EXPECT_EQ(screen->summaryLines().last(), "Encodage : UTF-8");
    EXPECT_EQ(screen->changeLines(),
        QStringList({ "Changements (avant → après) :", "Ligne 2 — P001", "  EMPLACEMENT : (vide) → A-01" }));

    screen = open("CODE;NOM\nP002;STYLO\nN1;NOUVEAU\n");
    EXPECT_EQ(screen->changeLines(), QStringList({ "Produits existants : aucun changement." }));
    screen = open("CODE;NOM\nN1;NOUVEAU\n");
    EXPECT_EQ(screen->changeLines(), QStringList());
}

TEST_F(ProductImportScreenTest, LongNamesShowWhereTheyDifferAndOnlyTheFirstLinesAreListed)
{
    const QString longName = "Gants nitrile poudrés taille 8 (boîte de 100 pièces)";
    for (int i = 1; i <= 7; ++i)
        addProduct(QString("G%1").arg(i), longName);
    QByteArray file = "CODE;NOM\n";
    for (int i = 1; i <= 7; ++i)
        file += QString("G%1;Gants nitrile poudrés taille 8 (boîte de 200 pièces)\n").arg(i).toUtf8();
    auto* screen = open(file);

    const QStringList rows = screen->changeLines();
    // Five products of two rows each, then the count of the others.
    ASSERT_EQ(rows.size(), 1 + 5 * 3 + 1);
    EXPECT_EQ(rows[1], "Ligne 2 — G1");
    EXPECT_EQ(rows[2], "  NOM : …drés taille 8 (boîte de 100 pièces)");
    EXPECT_EQ(rows[3], "      → …drés taille 8 (boîte de 200 pièces)");
    EXPECT_EQ(rows.last(), "… et 2 autres lignes modifiées.");
}

TEST_F(ProductImportScreenTest, TheWorstSummaryFitsItsBoxOnASmallScreen)
{
    host.app.resize(1024, 768);
    // Every column changed, with the longest values, on many lines.
    QByteArray file = "CODE;NOM;MIN;UNITE;PRIX_ACHAT;PRIX_VENTE;EMPLACEMENT\n";
    for (int i = 1; i <= 9; ++i) {
        const QString code = QString("LONGCODE-%1-ABCDEFGH").arg(i);
        addProduct(code, QString(60, QLatin1Char('A')));
        file += QString("%1;%2;999999999;ABCDEFGHIJKL;123456789012,5;987654321098,5;%3\n")
                    .arg(code, QString(60, QLatin1Char('B')), QString(40, QLatin1Char('C')))
                    .toUtf8();
    }
    auto* screen = open(file);
    const QStringList rows = screen->changeLines();
    EXPECT_EQ(rows.last(), "… et 8 autres lignes modifiées.");

    DosLabel* changes = nullptr;
    DosLabel* note = nullptr;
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
    EXPECT_GE(note->height(), note->sizeHint().height());
    EXPECT_LE(note->geometry().bottom(), note->parentWidget()->height());
}

} // namespace
