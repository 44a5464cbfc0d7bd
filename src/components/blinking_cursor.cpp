/*
 * A label that alternates between an underscore and a blank on a timer that show events start and
 * hide events stop.
 */
#include "components/blinking_cursor.h"

BlinkingCursor::BlinkingCursor(QWidget* parent)
    : DosLabel(QStringLiteral("_"), DosTheme::text(DosTheme::foreground, 18), parent)
{
    timer_.setInterval(periodMs);
    connect(&timer_, &QTimer::timeout, this, &BlinkingCursor::flip);
}

void BlinkingCursor::showEvent(QShowEvent* event)
{
    DosLabel::showEvent(event);
    if (!timer_.isActive())
        timer_.start();
}

void BlinkingCursor::hideEvent(QHideEvent* event)
{
    DosLabel::hideEvent(event);
    // visible_ is left as it is, so the next show resumes in the same phase.
    timer_.stop();
}

void BlinkingCursor::flip()
{
    visible_ = !visible_;
    // A blank keeps the width, so nothing around it moves.
    setText(visible_ ? QStringLiteral("_") : QStringLiteral(" "));
}
