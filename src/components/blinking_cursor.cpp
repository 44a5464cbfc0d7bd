#include "components/blinking_cursor.h"
BlinkingCursor::BlinkingCursor(QWidget* parent) : DosLabel(QStringLiteral("_"), DosTheme::text(DosTheme::foreground, 18), parent) { timer_.setInterval(periodMs); connect(&timer_, &QTimer::timeout, this, &BlinkingCursor::flip); }
void BlinkingCursor::showEvent(QShowEvent* e) { DosLabel::showEvent(e); timer_.start(); }
void BlinkingCursor::hideEvent(QHideEvent* e) { DosLabel::hideEvent(e); timer_.stop(); }
void BlinkingCursor::flip() { visible_ = !visible_; setText(visible_ ? QStringLiteral("_") : QStringLiteral(" ")); }
