/*
 * Checks how DosScreen lays out its header and status band and how keys travel through it, then
 * two smaller widgets, DosBox and BlinkingCursor. A key goes to the focused widget first. What
 * that widget leaves over reaches onKey if the screen has both captureKeys and a handler, but a
 * plain text field keeps its keys from the handler. RoutingFixture offers one focus target of each
 * kind: a menu, a text field and a search line.
 */
#include <QLineEdit>
#include <gtest/gtest.h>

#include "components/blinking_cursor.h"
#include "components/dos_box.h"
#include "components/dos_label.h"
#include "components/dos_menu.h"
#include "components/dos_menu_bar.h"
#include "components/dos_screen.h"
#include "components/dos_searchable_table.h"
#include "components/dos_status_bar.h"
#include "components/header.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

TEST(DosScreen, FrameLinesKeepTheirExactLengthInAnyWidth)
{
    EXPECT_EQ(Header::frameLine(), "╔══ TAVLO ══════════════════════════════════════════════════════════════╗");
    EXPECT_EQ(Header::frameLine().size(), 73);
    // 72 bars and two corners make 74 characters, one more than the header line.
    EXPECT_EQ(DosStatusBar::frameLine(), "╚" + QString(72, QChar(0x2550)) + "╝");
    EXPECT_EQ(DosStatusBar::frameLine().size(), 74);

    // One width too narrow for the line and one with room to spare: the text may be neither
    // shortened nor extended to fit.
    for (int width : { 320, 1920 }) {
        // The values are given by position, so this line depends on the order in which Params
        // declares its fields.
        auto* screen = new DosScreen(DosScreen::Params { "t", {}, nullptr, {}, {}, false, nullptr });
        Window window(screen);
        window.resize(width, 600);
        settle();
        EXPECT_EQ(screen->header()->frameLabel()->text(), Header::frameLine());
        EXPECT_EQ(screen->statusBar()->frameLabel()->text(), DosStatusBar::frameLine());
    }
}

TEST(DosScreen, HeaderShowsUpperCaseTitleAndOptionalSubtitleLines)
{
    DosScreen::Params params;
    params.title = "Menu principal Tavlo";
    auto* plain = new DosScreen(params);
    // params is reused: plain was built before this and stays without a subtitle.
    params.subtitle = "Ligne une\nLigne deux";
    auto* withSubtitle = new DosScreen(params);
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->addWidget(plain);
    layout->addWidget(withSubtitle);
    // isVisible() is false for any widget whose ancestors are not shown, so outside a window the
    // check on the hidden subtitle would pass for the wrong reason.
    Window window(container);

    EXPECT_EQ(plain->title(), "MENU PRINCIPAL TAVLO");
    EXPECT_FALSE(plain->header()->subtitleLabel()->isVisible());
    DosLabel* sub = withSubtitle->header()->subtitleLabel();
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(sub->shownLines(sub->width()).size(), 2);
    EXPECT_EQ(sub->height(), 2 * sub->textStyle().lineHeight());
}

TEST(DosScreen, TitleSitsEightBelowTheFrameLineOrFourBelowTheBar)
{
    DosScreen::Params params;
    params.title = "Sans barre";
    auto* without = new DosScreen(params);
    params.title = "Avec barre";
    params.menuBar = new DosMenuBar({ { "Système", [] {}, "Y" } }, "F10");
    auto* with = new DosScreen(params);
    params.title = "Barre vide";
    // A widget has one parent, so each screen needs a bar of its own.
    params.menuBar = new DosMenuBar({}, "F10");
    auto* emptyBar = new DosScreen(params);
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    for (auto* s : { without, with, emptyBar })
        layout->addWidget(s);
    Window window(container);

    // QRect::bottom() is the last row inside the rectangle, hence the - 1: a frame line on rows 0
    // to 9 and a title starting at 18 leave 18 - 9 - 1 = 8 free rows. Both geometries are relative
    // to the parent, so the two widgets have to share one.
    auto gapAbove = [](DosScreen* s, QWidget* above) {
        return s->header()->titleLabel()->geometry().top() - above->geometry().bottom() - 1;
    };
    EXPECT_EQ(gapAbove(without, without->header()->frameLabel()), 8);
    EXPECT_EQ(gapAbove(with, with->header()->menuBar()), 4);
    // A bar without entries takes no space.
    EXPECT_FALSE(emptyBar->header()->menuBar()->isVisible());
    EXPECT_EQ(gapAbove(emptyBar, emptyBar->header()->frameLabel()), 8);
}

TEST(DosScreen, StatusBandHoldsTheFrameLineThenEachLine)
{
    DosStatusBar empty;
    // Even without lines the band keeps its frame line, which is this one label.
    EXPECT_EQ(empty.findChildren<DosLabel*>().size(), 1);
    DosStatusBar two({ "F2: Nouveau", "ECHAP: Retour" });
    const auto labels = two.findChildren<DosLabel*>();
    ASSERT_EQ(labels.size(), 3);
    // Index 0 is the frame line, so the texts start at 1.
    EXPECT_EQ(labels[1]->text(), "F2: Nouveau");
    EXPECT_EQ(labels[2]->text(), "ECHAP: Retour");
}

// A screen with a menu, a plain text field and a searchable table, whose
// handler records the keys it is given.
struct RoutingFixture {
    QList<int> seen;
    DosScreen* screen;
    DosMenu* menu;
    QLineEdit* edit;
    DosSearchableTable* search;
    std::unique_ptr<Window> window;

    // The two flags switch off captureKeys and the handler independently, to show that the routing
    // needs both.
    explicit RoutingFixture(bool capture = true, bool withHandler = true)
    {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        menu = new DosMenu({ "UN", "DEUX" }, [](int) {}, {});
        edit = new QLineEdit;
        search = new DosSearchableTable({ "A" });
        search->setRows({ { "x" } });
        layout->addWidget(menu);
        layout->addWidget(edit);
        layout->addWidget(search);
        DosScreen::Params params;
        params.title = "Routage";
        params.body = body;
        params.captureKeys = capture;
        if (withHandler) {
            params.onKey = [this](QKeyEvent* e) {
                seen << e->key();
                return true;
            };
        }
        screen = new DosScreen(params);
        window = std::make_unique<Window>(screen);
    }
};

TEST(DosScreen, IgnoredKeysReachTheHandlerButNotFromATextField)
{
    RoutingFixture f;
    f.menu->setFocus();
    press(Qt::Key_F2);
    press(Qt::Key_Escape); // the menu has no escape action: passed on
    EXPECT_EQ(f.seen, (QList<int> { Qt::Key_F2, Qt::Key_Escape }));

    f.seen.clear();
    f.edit->setFocus();
    // QLineEdit has no use for F2 and would let it travel on to its parents. That seen stays empty
    // shows the screen holding back keys that come from a text field.
    press(Qt::Key_F2);
    press(Qt::Key_Escape);
    type("abc");
    EXPECT_TRUE(f.seen.isEmpty());
    EXPECT_EQ(f.edit->text(), "abc");
}

TEST(DosScreen, SearchLineTypesLettersButPassesFunctionKeysAndEscape)
{
    RoutingFixture f;
    f.search->focusSearch();
    // Letters, the blank and the digit stay in the search line and never reach seen, unlike the
    // function keys and Escape that follow.
    type("vis 4");
    press(Qt::Key_F2);
    press(Qt::Key_F3);
    press(Qt::Key_Escape);
    EXPECT_EQ(f.search->query(), "vis 4");
    EXPECT_EQ(f.seen, (QList<int> { Qt::Key_F2, Qt::Key_F3, Qt::Key_Escape }));
}

TEST(DosScreen, WithoutCaptureOrHandlerNothingIsHandledAtScreenLevel)
{
    for (auto [capture, handler] : { std::pair { false, true }, std::pair { true, false } }) {
        RoutingFixture f(capture, handler);
        // capturesKeys() needs both parts: it is false even when captureKeys is set but there is
        // no handler.
        EXPECT_FALSE(f.screen->capturesKeys());
        f.menu->setFocus();
        press(Qt::Key_F2);
        EXPECT_TRUE(f.seen.isEmpty());
    }
}

TEST(DosScreen, HeldKeyActsOnce)
{
    RoutingFixture f;
    f.menu->setFocus();
    hold(Qt::Key_F4, 5);
    // The repeats of a held key are dropped before the handler, so a long press cannot run an
    // action several times.
    EXPECT_EQ(f.seen, QList<int> { Qt::Key_F4 });
}

TEST(DosScreen, ClaimsTheFocusWhenNoElementTookIt)
{
    int handled = 0;
    DosScreen::Params params;
    params.title = "Infos";
    // A label does not take the focus. The screen has to take it itself, or F3 would have no way
    // to the handler.
    params.body = new DosLabel("lecture seule");
    params.captureKeys = true;
    params.onKey = [&](QKeyEvent* e) {
        handled += e->key() == Qt::Key_F3;
        return true;
    };
    auto* screen = new DosScreen(params);
    Window window(screen);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), screen);
    press(Qt::Key_F3);
    EXPECT_EQ(handled, 1);
}

TEST(DosBox, TitleStripAndHeightFollowExpand)
{
    auto* fixed = new DosBox("Saisie", new DosLabel("contenu"));
    auto* grown = new DosBox("Liste", new DosLabel("contenu"), true);
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->addWidget(fixed);
    layout->addWidget(grown);
    Window window(container);
    EXPECT_EQ(fixed->title(), "Saisie");
    QStringList texts;
    for (auto* l : fixed->findChildren<DosLabel*>())
        texts << l->text();
    // The strip shows the title with a blank on each side, while title() returns it bare.
    EXPECT_TRUE(texts.contains(" Saisie "));
    EXPECT_EQ(fixed->height(), fixed->sizeHint().height());
    // The expanding box fills the container between the layout's margins. Doubling the top margin
    // assumes that the bottom one is equal.
    EXPECT_EQ(grown->height(), window.height() - 2 * layout->contentsMargins().top());
    EXPECT_GT(grown->child()->height(), fixed->child()->height());
}

TEST(BlinkingCursor, StartsVisibleFlipsWhileShownAndStopsWhenHidden)
{
    auto* cursor = new BlinkingCursor;
    Window window(cursor);
    EXPECT_EQ(cursor->text(), "_");
    EXPECT_TRUE(cursor->isTicking());
    // Long enough for one flip. It has to stay below two periods, or a second flip would bring the
    // "_" back.
    QTest::qWait(BlinkingCursor::periodMs + 100);
    EXPECT_EQ(cursor->text(), " ");
    cursor->hide();
    // Hiding has to stop the timer too, so that a cursor nobody sees causes no wake-ups.
    EXPECT_FALSE(cursor->isTicking());
}

} // namespace
