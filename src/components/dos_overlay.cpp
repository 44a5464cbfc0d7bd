#include "components/dos_overlay.h"
#include <QEventLoop>
DosOverlay::DosOverlay(QWidget* context) : QWidget(context ? context->window() : nullptr) {}
DosOverlay::~DosOverlay() = default;
void DosOverlay::setContent(QWidget* c) { content_ = c; if (c) c->setParent(this); }
void DosOverlay::open() { open_ = true; show(); }
QVariant DosOverlay::exec() { open(); QEventLoop loop; loop_ = &loop; loop.exec(); loop_ = nullptr; return result_; }
void DosOverlay::close(const QVariant& r) { result_ = r; open_ = false; if (loop_) loop_->quit(); if (onClosed_) onClosed_(r); deleteLater(); }
DosOverlay* DosOverlay::topmost() { return nullptr; }
void DosOverlay::paintEvent(QPaintEvent*) {}
bool DosOverlay::eventFilter(QObject* o, QEvent* e) { return QWidget::eventFilter(o, e); }
void DosOverlay::keyPressEvent(QKeyEvent*) {}
void DosOverlay::mousePressEvent(QMouseEvent*) {}
bool DosOverlay::focusNextPrevChild(bool) { return true; }
QWidget* DosOverlay::focusTarget() const { return content_; }
void DosOverlay::layoutContent() {}
void DosOverlay::takeFocus() {}
