#include "components/dos_menu.h"
DosMenu::DosMenu(const QStringList& items, std::function<void(int)> onSelect, std::function<void()> onEscape, int initialIndex, QWidget* parent) : QWidget(parent), items_(items), onSelect_(std::move(onSelect)), onEscape_(std::move(onEscape)), selected_(qBound(0, initialIndex, int(items.size()) - 1)) {}
void DosMenu::focusMenu() { setFocus(); }
void DosMenu::setSelectedIndex(int i) { selected_ = i; }
void DosMenu::setItems(const QStringList& items) { items_ = items; }
QString DosMenu::lineText(int) const { return {}; }
QSize DosMenu::sizeHint() const { return {}; }
QSize DosMenu::minimumSizeHint() const { return {}; }
void DosMenu::keyPressEvent(QKeyEvent*) {}
void DosMenu::paintEvent(QPaintEvent*) {}
void DosMenu::mousePressEvent(QMouseEvent*) {}
void DosMenu::mouseDoubleClickEvent(QMouseEvent*) {}
void DosMenu::showEvent(QShowEvent*) {}
void DosMenu::run(int) {}
