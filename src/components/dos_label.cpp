#include "components/dos_label.h"
DosLabel::DosLabel(const QString& text, const DosTheme::TextStyle& style, QWidget* parent) : QLabel(text, parent), style_(style) { style_.applyTo(this); }
void DosLabel::setTextStyle(const DosTheme::TextStyle& style) { style_ = style; style_.applyTo(this); update(); }
void DosLabel::setElide(bool elide) { elide_ = elide; }
void DosLabel::setFill(const QColor& color) { fill_ = color; }
QSize DosLabel::sizeHint() const { return QLabel::sizeHint(); }
QSize DosLabel::minimumSizeHint() const { return QLabel::minimumSizeHint(); }
void DosLabel::paintEvent(QPaintEvent* e) { QLabel::paintEvent(e); }
