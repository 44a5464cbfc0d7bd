/*
 * Stacks a frame line, an optional menu bar, a gap, the title and the subtitle, and paints a panel
 * with a bright rule beneath them. The constructor passes its bar through setMenuBar(), which also
 * sets the gap.
 */
#include "components/header.h"

#include <QPainter>
#include <QVBoxLayout>

#include "components/dos_label.h"
#include "theme/dos_theme.h"

namespace {
constexpr int kBottomLine = 2;
}

QString Header::frameLine()
{
    return QStringLiteral("╔══ TAVLO ") + QString(62, QChar(0x2550)) + QStringLiteral("╗");
}

Header::Header(const QString& title, const QString& subtitle, DosMenuBar* menuBar, QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
    , frame_(new DosLabel(frameLine(), DosTheme::dim(12), this))
    , title_(new DosLabel(title.toUpper(), DosTheme::title(22), this))
    , subtitle_(new DosLabel(subtitle, DosTheme::dim(14), this))
    , titleGap_(new QWidget(this))
{
    // The bottom margin adds the height of the painted rule, so no label covers it.
    layout_->setContentsMargins(12, 4, 12, 6 + kBottomLine);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout_->addWidget(frame_);
    layout_->addWidget(titleGap_);
    layout_->addWidget(title_);
    layout_->addWidget(subtitle_);
    // A hidden label takes no room in the layout, so the band shrinks without a subtitle.
    subtitle_->setVisible(!subtitle.isEmpty());
    title_->setElide(true);
    setMenuBar(menuBar);
}

QString Header::title() const
{
    return title_->text();
}

QString Header::subtitle() const
{
    return subtitle_->text();
}

void Header::setTitle(const QString& title)
{
    title_->setText(title.toUpper());
}

void Header::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
    subtitle_->setVisible(!subtitle.isEmpty());
}

void Header::setMenuBar(DosMenuBar* bar)
{
    // Setting the same bar again only refreshes the gap, since its entries may have changed; going
    // on would delete the bar in use. A null bar from the constructor also ends here and gets the
    // gap of 8.
    if (menuBar_ == bar) {
        updateTitleGap();
        return;
    }
    if (menuBar_) {
        layout_->removeWidget(menuBar_);
        menuBar_->deleteLater();
    }
    menuBar_ = bar;
    if (bar) {
        bar->setParent(this);
        // Index 1 is just below the frame line.
        layout_->insertWidget(1, bar);
        // A bar without entries draws nothing and takes no space.
        bar->setVisible(!bar->items().isEmpty());
    }
    updateTitleGap();
}

void Header::updateTitleGap()
{
    const bool withBar = menuBar_ && !menuBar_->items().isEmpty();
    titleGap_->setFixedHeight(withBar ? 4 : 8);
}

void Header::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::panel);
    p.fillRect(QRect(0, height() - kBottomLine, width(), kBottomLine), DosTheme::foreground);
}
