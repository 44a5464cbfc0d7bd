/*
 * Opens the about box and checks its texts, its logo and the keys that close it. Tests that
 * inspect the box use open(), which returns, then let events settle and look for the box in the
 * topmost overlay. The key test uses show(), which blocks until the box closes.
 */
#include <gtest/gtest.h>

#include "components/about_dialog.h"
#include "components/dos_label.h"
#include "components/dos_overlay.h"
#include "kit_test_util.h"

using namespace kit_test;

namespace {

// Collects label texts at any depth, so the checks don't depend on the layout.
QStringList texts(QWidget* w)
{
    QStringList out;
    for (auto* l : w->findChildren<DosLabel*>())
        out << l->text();
    return out;
}

// The second contact line holds two spaces, which must count as blank: its label has to disappear
// along with its value.
TEST(TavloAboutDialog, ShowsTheLogoNameAndTheGivenContactLinesWithoutBlankOnes)
{
    Window window;
    TavloAboutDialog::open(
        &window, { { "Société", "QUINCAILLERIE DUPONT" }, { "Num / WhatsApp", "  " }, { "Site web", "dupont.fr" } });
    settle();
    auto* box = DosOverlay::topmost()->findChild<AboutBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->showsLogoImage());
    EXPECT_EQ(box->width(), 560);
    const QStringList shown = texts(box);
    for (const char* t : { "TAVLO", "Gestion de stock professionnelle", "À PROPOS", "Société:", "QUINCAILLERIE DUPONT",
             "Site web:", "dupont.fr", "OK [ENTRÉE]" })
        EXPECT_TRUE(shown.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(shown.contains(QStringLiteral("Num / WhatsApp:")));
    for (const QString& t : shown)
        EXPECT_FALSE(t.contains(QStringLiteral("example")) || t.contains(QStringLiteral("+000"))) << t.toStdString();
    // Closes the box so that no overlay is left for the next test.
    press(Qt::Key_Escape);
    settle();
}

TEST(TavloAboutDialog, OnlyEnterAndEscapeCloseIt)
{
    Window window;
    for (int closeKey : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape }) {
        bool openAfterOtherKeys = false;
        // Queued before show() because that call blocks. The other keys go first, and the result
        // is noted before the closing key removes the overlay.
        QTimer::singleShot(0, [&, closeKey] {
            press(Qt::Key_O);
            press(Qt::Key_F10);
            press(Qt::Key_Space);
            openAfterOtherKeys = DosOverlay::topmost() != nullptr;
            press(closeKey);
        });
        TavloAboutDialog::show(&window);
        EXPECT_TRUE(openAfterOtherKeys);
        EXPECT_EQ(DosOverlay::topmost(), nullptr);
    }
}

TEST(TavloAboutDialog, WithoutTheImageShowsTheLetteredSquare)
{
    // The path outlives this test, so the last line resets it; otherwise later boxes would also
    // lack their logo.
    TavloAboutDialog::setLogoPathForTests(":/no-such-logo.png");
    Window window;
    TavloAboutDialog::open(&window);
    settle();
    auto* box = DosOverlay::topmost()->findChild<AboutBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->showsLogoImage());
    // The square sits where the logo goes: the panel colour at its centre.
    const QImage image = box->grab().toImage();
    EXPECT_EQ(QColor(image.pixel(22 + 5, 22 + 5)), DosTheme::panel);
    press(Qt::Key_Return);
    settle();
    TavloAboutDialog::setLogoPathForTests(QString());
}

} // namespace
