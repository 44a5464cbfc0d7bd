#include "components/navigator.h"
Navigator::Navigator(QWidget* parent) : QWidget(parent) {}
Navigator::~Navigator() = default;
void Navigator::push(QWidget* s, ResultCallback cb) { s->setParent(this); stack_.append(Entry { s, std::move(cb), nullptr }); }
void Navigator::pop(QVariant) {}
void Navigator::replace(QWidget*) {}
void Navigator::replaceAll(QWidget* s) { push(s); }
QWidget* Navigator::top() const { return stack_.isEmpty() ? nullptr : stack_.last().screen.data(); }
QList<QWidget*> Navigator::screens() const { QList<QWidget*> l; for (const auto& e : stack_) l.append(e.screen); return l; }
bool Navigator::isTop(const QWidget* s) const { return s && s == top(); }
bool Navigator::isInTop(const QWidget*) const { return false; }
Navigator* Navigator::of(QWidget*) { return nullptr; }
void Navigator::resizeEvent(QResizeEvent*) {}
void Navigator::showTop() {}
void Navigator::discard(QWidget*) {}
