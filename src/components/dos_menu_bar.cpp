#include "components/dos_menu_bar.h"
DosMenuBar::DosMenuBar(QList<DosMenuBarItem> items, const QString& hint, std::function<void()> onClose, QWidget* parent) : QWidget(parent), items_(std::move(items)), hint_(hint), onClose_(std::move(onClose)) {}
void DosMenuBar::focusBar() {}
void DosMenuBar::blurBar() {}
bool DosMenuBar::tryHotkey(const QKeyEvent*, bool) { return false; }
bool DosMenuBar::handleKey(const QKeyEvent*) { return false; }
QString DosMenuBar::shownHint() const { return hint_; }
QSize DosMenuBar::sizeHint() const { return {}; }
QSize DosMenuBar::minimumSizeHint() const { return {}; }
void DosMenuBar::keyPressEvent(QKeyEvent*) {}
void DosMenuBar::paintEvent(QPaintEvent*) {}
void DosMenuBar::mousePressEvent(QMouseEvent*) {}
void DosMenuBar::selectCurrent() {}
int DosMenuBar::itemAt(const QPoint&) const { return -1; }
QList<QRect> DosMenuBar::itemRects() const { return {}; }
