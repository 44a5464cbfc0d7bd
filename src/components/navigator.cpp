#include "components/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

#include "components/dos_focus.h"

Navigator::Navigator(QWidget* parent)
    : QWidget(parent)
{
    qApp->installEventFilter(this);
}

Navigator::~Navigator()
{
    qApp->removeEventFilter(this);
}

void Navigator::push(QWidget* screen, ResultCallback onResult)
{
    if (!screen)
        return;
    if (!stack_.isEmpty()) {
        Entry& below = stack_.last();
        QWidget* focus = QApplication::focusWidget();
        if (below.screen && focus && below.screen->isAncestorOf(focus))
            below.lastFocus = focus;
    }
    stack_.append(Entry { screen, std::move(onResult), nullptr });
    showTop();
}

void Navigator::pop(QVariant result)
{
    if (stack_.size() <= 1)
        return;
    Entry popped = stack_.takeLast();
    discard(popped.screen);
    showTop();
    const Entry& top = stack_.last();
    if (top.lastFocus && top.lastFocus->isVisible())
        top.lastFocus->setFocus(Qt::OtherFocusReason);
    if (popped.onResult)
        popped.onResult(result);
}

void Navigator::replace(QWidget* screen)
{
    if (!screen)
        return;
    if (stack_.isEmpty()) {
        push(screen);
        return;
    }
    Entry old = stack_.takeLast();
    discard(old.screen);
    stack_.append(Entry { screen, std::move(old.onResult), nullptr });
    showTop();
}

void Navigator::replaceAll(QWidget* screen)
{
    const QList<Entry> old = std::exchange(stack_, {});
    for (const Entry& e : old)
        discard(e.screen);
    if (screen) {
        stack_.append(Entry { screen, {}, nullptr });
        showTop();
    } else {
        emit topChanged(nullptr);
    }
}

QWidget* Navigator::top() const
{
    return stack_.isEmpty() ? nullptr : stack_.last().screen.data();
}

QList<QWidget*> Navigator::screens() const
{
    QList<QWidget*> list;
    for (const Entry& e : stack_) {
        if (e.screen)
            list << e.screen;
    }
    return list;
}

bool Navigator::isTop(const QWidget* screen) const
{
    return screen && screen == top();
}

bool Navigator::isInTop(const QWidget* widget) const
{
    QWidget* t = top();
    return t && widget && (widget == t || t->isAncestorOf(widget));
}

Navigator* Navigator::of(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* nav = qobject_cast<Navigator*>(w))
            return nav;
    }
    // Layers over the window (dialogs, the about box) use the window's one.
    if (widget) {
        if (QWidget* window = widget->window())
            return window->findChild<Navigator*>();
    }
    return nullptr;
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const Entry& e : std::as_const(stack_)) {
        if (e.screen)
            e.screen->setGeometry(rect());
    }
}

bool Navigator::cycleFocus(bool next)
{
    return DosFocus::cycle(top(), next);
}

bool Navigator::focusNextPrevChild(bool next)
{
    // Every Tab inside a screen ends here: the chain never leaves the top
    // screen, never reaches a covered one and never lands on the window.
    // Qt also asks here when a focused widget is hidden; the top screen may
    // not be shown yet then, and it takes its own focus once it is.
    cycleFocus(next);
    return true;
}

void Navigator::showTop()
{
    for (int i = 0; i + 1 < stack_.size(); ++i) {
        if (stack_[i].screen)
            stack_[i].screen->hide();
    }
    QWidget* t = top();
    if (t) {
        if (t->parentWidget() != this)
            t->setParent(this);
        t->setGeometry(rect());
        t->show();
        t->raise();
        holdInput();
    }
    emit topChanged(t);
}

void Navigator::holdInput()
{
    holding_ = true;
    const int generation = ++holdGeneration_;
    // The screen's elements take the focus, and its lists read their first
    // rows, in calls queued while it was shown; two turns of the event loop
    // later they have run, and the next call they queue has run too.
    QPointer<Navigator> self(this);
    QTimer::singleShot(0, this, [self, generation] {
        if (!self || self->holdGeneration_ != generation)
            return;
        QTimer::singleShot(0, self, [self, generation] {
            if (!self || self->holdGeneration_ != generation)
                return;
            self->holding_ = false;
            self->scheduleReplay();
        });
    });
}

void Navigator::scheduleReplay()
{
    if (replayPending_ || holding_ || held_.empty())
        return;
    replayPending_ = true;
    // One key per turn: a key that opens a dialog (which waits in its own
    // event loop) or a screen still lets the next one reach it.
    QTimer::singleShot(0, this, [this] {
        replayPending_ = false;
        replayOne();
    });
}

void Navigator::replayOne()
{
    if (holding_ || held_.empty())
        return;
    std::unique_ptr<QKeyEvent> key = std::move(held_.front());
    held_.pop_front();
    // Where the window would have sent it: the focused element, or the
    // window itself when nothing holds the focus.
    QWidget* target = window()->focusWidget();
    if (!target)
        target = window();
    QPointer<Navigator> self(this);
    QApplication::sendEvent(target, key.get());
    if (self)
        scheduleReplay();
}

bool Navigator::eventFilter(QObject* watched, QEvent* event)
{
    // Keys from the keyboard reach the window first, once each, before it
    // hands them to its focused widget: that is where they are held.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && holdsInput() && watched->isWindowType()
        && watched == static_cast<QObject*>(window()->windowHandle())) {
        // Later keys queue behind the held ones, so none overtakes another.
        held_.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(event->clone())));
        scheduleReplay();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Navigator::discard(QWidget* screen)
{
    if (!screen)
        return;
    screen->hide();
    // Later: the screen may be the one whose key handler asked for this.
    screen->deleteLater();
}
