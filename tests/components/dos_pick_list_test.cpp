/*
 * Answers DosPickList dialogs with simulated keys, with and without a search line, and checks the
 * line limit of DosLabel. Picking blocks until there is an answer, so the keys are queued before
 * the call and arrive while it runs. The answer is a row index, or nullopt after a cancel, and the
 * overlay has to be gone afterwards.
 */
#include <gtest/gtest.h>

#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "components/dos_pick_list.h"
#include "components/dos_search_bar.h"
#include "components/dos_table.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

// Ids count from 1 and rows from 0, so row 11 holds "12".
QList<QStringList> ids(int n)
{
    QList<QStringList> out;
    for (int i = 1; i <= n; ++i)
        out << QStringList { QString::number(i), QStringLiteral("CATEGORIE %1").arg(i) };
    return out;
}

TEST(DosPickList, EnterChoosesTheRowAndEscapeCancels)
{
    Window window;
    struct Case {
        std::initializer_list<int> keys;
        int initial;
        std::optional<int> expected;
    };
    const Case cases[] = {
        { { Qt::Key_Return }, 0, 0 },
        { { Qt::Key_Down, Qt::Key_Down, Qt::Key_Return }, 0, 2 },
        { { Qt::Key_Up, Qt::Key_Enter }, 5, 4 },
        { { Qt::Key_End, Qt::Key_Return }, 0, 24 },
        { { Qt::Key_Down, Qt::Key_Escape }, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        // Queued before pick(), which does not return until one of these keys answers it.
        pressLater(c.keys);
        EXPECT_EQ(DosPickList::pick(&window, "Catégories", { "ID", "NOM" }, ids(25), c.initial), c.expected);
        settle();
        EXPECT_EQ(DosOverlay::topmost(), nullptr);
    }
    // No key is queued here: an empty list has to return by itself, or the test would hang.
    EXPECT_EQ(DosPickList::pick(&window, "Vide", { "ID" }, {}), std::nullopt);
}

// A list given a search: letters typed on the table go to the search line,
// which filters the rows; Enter there takes the highlighted row, Escape
// there cancels.
TEST(DosPickList, ASearchableListFiltersAsTheUserTypes)
{
    Window window;
    const QList<QStringList> all = ids(25);
    const auto pickWith = [&](std::initializer_list<int> keys, QList<int>* shown) {
        // Copying an initializer_list does not copy its elements. They live until the pickWith
        // call is over, which is enough because the timer fires while pickFrom is still running.
        QTimer::singleShot(0, [keys] {
            // The focus widget is looked up again for each key, since typing moves the focus to
            // the search line and Down moves it back to the table.
            for (int k : keys)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        });
        // Set by the fill callback and used by the search callback, so the list has to be filled
        // before the first search.
        DosTable* filled = nullptr;
        const auto answer = DosPickList::pickFrom(
            &window, "Catégories", { "ID", "NOM" },
            [&](DosTable* table) {
                filled = table;
                table->setRows(all);
            },
            0,
            [&](const QString& query) {
                QList<QStringList> rows;
                shown->clear();
                for (int i = 0; i < all.size(); ++i)
                    if (dosMatchesQuery(query, all[i])) {
                        rows << all[i];
                        *shown << i;
                    }
                filled->setRows(rows);
            });
        settle();
        return answer;
    };
    // The answer is a row of the filtered table, not a record. Answer 1 for "2" leads through
    // shown[1] to record 11.
    QList<int> shown;
    // "2" keeps 2, 12, 20 to 25; Down into the table, Down, Enter: the second.
    EXPECT_EQ(pickWith({ Qt::Key_2, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return }, &shown), 1);
    EXPECT_EQ(shown.size(), 8);
    EXPECT_EQ(shown.value(1), 11); // "12"
    // "15" occurs in record 14 alone, so the answer is row 0.
    EXPECT_EQ(pickWith({ Qt::Key_1, Qt::Key_5, Qt::Key_Return }, &shown), 0);
    EXPECT_EQ(shown, QList<int>({ 14 }));
    EXPECT_EQ(pickWith({ Qt::Key_1, Qt::Key_Escape }, &shown), std::nullopt);
    EXPECT_EQ(DosOverlay::topmost(), nullptr);
}

TEST(DosPickList, ALongListShowsTwelveWholeRowsAndTheChosenOneInView)
{
    Window window;
    DosPickList list("Fournisseurs", { "ID", "NOM" }, ids(40), 30);
    list.show();
    settle();
    DosTable* table = list.table();
    // Paints at once, so that the range read next comes from the present layout.
    table->repaint();
    const auto [first, last] = table->paintedRange();
    // Both ends of the range are included, hence the + 1.
    EXPECT_EQ(last - first + 1, 12);
    EXPECT_LE(first, 30);
    EXPECT_GE(last, 30);
    EXPECT_EQ(table->selectedIndex(), 30);
}

TEST(DosLabel, AParagraphKeepsAtMostItsLinesAndEndsWithAnEllipsis)
{
    DosLabel label(
        "Catégories: " + QStringList({ "1: A", "2: BB", "3: CCC", "4: DDDD", "5: EEEEE", "6: F" }).join(" | ")
        + "\nFournisseurs: 1: X");
    label.setWordWrap(true);
    label.setMaxLinesPerParagraph(2);
    // Exactly wide enough for the first two items, which forces the first line break after "2:
    // BB".
    const int width = QFontMetrics(label.textStyle().font()).horizontalAdvance("Catégories: 1: A | 2: BB");
    const QStringList lines = label.shownLines(width);
    // Two lines for the first paragraph, cut by the limit, and one for the second. The limit
    // counts per paragraph, so the second one is not lost. ASSERT stops here because the lines are
    // indexed below.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Catégories: 1: A | 2: BB");
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    EXPECT_EQ(lines[2], "Fournisseurs: 1: X");
    EXPECT_EQ(label.heightForWidth(width), 3 * label.textStyle().lineHeight());
}

} // namespace
