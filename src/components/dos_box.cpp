/*
 * Stacks a title strip above one replaceable child and paints a frame round both. The constructor
 * builds the layouts first, then uses the public setters for title and child, so later changes
 * follow the same path. Painting reads the strip's laid-out geometry to place the rule.
 */
#include "components/dos_box.h"

#include <QPainter>
#include <QVBoxLayout>

#include "components/dos_label.h"
#include "theme/dos_theme.h"

namespace {
constexpr int kMargin = 8;
constexpr int kBorder = 1;
}

DosBox::DosBox(const QString& title, QWidget* child, bool expand, int inset, QWidget* parent)
    : QWidget(parent)
    , inner_(new QVBoxLayout)
    , title_(new DosLabel(QString(), DosTheme::text(DosTheme::foreground, 16, QFont::Bold), this))
    , strip_(new QWidget(this))
    , expand_(expand)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kMargin + kBorder, kMargin + kBorder, kMargin + kBorder, kMargin + kBorder);
    outer->setSpacing(0);

    // Title strip, closed by a white rule 1 wide.
    auto* stripLayout = new QVBoxLayout(strip_);
    // The extra pixel at the bottom is the row where paintEvent draws the rule.
    stripLayout->setContentsMargins(0, 4, 0, 4 + 1);
    stripLayout->addWidget(title_);
    title_->setElide(true);
    outer->addWidget(strip_);

    inner_->setContentsMargins(inset, inset, inset, inset);
    inner_->setSpacing(0);
    outer->addLayout(inner_, 1);

    setTitle(title);
    // Without expand, the box never grows taller than its size hint.
    setSizePolicy(QSizePolicy::Preferred, expand ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    setChild(child);
}

QString DosBox::title() const
{
    return title_->text().trimmed();
}

void DosBox::setTitle(const QString& title)
{
    title_->setText(QLatin1Char(' ') + title + QLatin1Char(' '));
    strip_->setVisible(!title.isEmpty());
}

void DosBox::setChild(QWidget* child)
{
    // Setting the same child again must not delete it.
    if (child_ && child_ != child) {
        inner_->removeWidget(child_);
        child_->deleteLater();
    }
    child_ = child;
    if (child) {
        child->setParent(this);
        inner_->addWidget(child, expand_ ? 1 : 0);
        // Qt leaves a child added to an already visible parent hidden until it is shown.
        if (isVisible())
            child->show();
    }
}

void DosBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect frame = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    p.fillRect(frame, DosTheme::background);
    p.setPen(QPen(DosTheme::foreground, kBorder));
    p.drawRect(frame.adjusted(0, 0, -kBorder, -kBorder));
    if (strip_->isVisible()) {
        // bottom() is the strip's last row, top + height - 1: a strip at y 9 and 30 high gives 38.
        const int y = strip_->geometry().bottom();
        p.fillRect(QRect(frame.left(), y, frame.width(), 1), DosTheme::foreground);
    }
}
