/*
 * Paints a panel with a bright rule along its top and stacks labels on it: one frame label made
 * once, then one label per help line, rebuilt whenever the lines are replaced.
 */
#include "components/dos_status_bar.h"

#include <QPainter>
#include <QVBoxLayout>

#include "components/dos_label.h"
#include "theme/dos_theme.h"

namespace {
constexpr int kTopLine = 2;
}

QString DosStatusBar::frameLine()
{
    return QStringLiteral("╚") + QString(72, QChar(0x2550)) + QStringLiteral("╝");
}

DosStatusBar::DosStatusBar(const QStringList& lines, QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
    , frame_(new DosLabel(frameLine(), DosTheme::dim(11), this))
{
    // The top margin clears the painted rule by 2 pixels: 2 + 2 = 4.
    layout_->setContentsMargins(12, kTopLine + 2, 12, 4);
    layout_->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout_->addWidget(frame_);
    setLines(lines);
}

void DosStatusBar::setLines(const QStringList& lines)
{
    lines_ = lines;
    // Deleting a label also takes it out of the layout, so the new ones follow the frame label
    // directly.
    qDeleteAll(lineLabels_);
    lineLabels_.clear();
    for (const QString& line : lines) {
        auto* label = new DosLabel(line, DosTheme::dim(13), this);
        label->setElide(true);
        layout_->addWidget(label);
        lineLabels_ << label;
    }
}

void DosStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::statusPanel);
    p.fillRect(QRect(0, 0, width(), kTopLine), DosTheme::foreground);
}
