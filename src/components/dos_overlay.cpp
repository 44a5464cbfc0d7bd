/*
 * Covers a window with a veil, centres one content widget on it and keeps the keyboard there until
 * the layer closes. Open layers share a stack whose last element is topmost, and just that one
 * pulls stray focus back. open pushes the layer and remembers the focused widget; close pops it,
 * returns the focus, releases a waiting exec, reports the result and schedules the deletion.
 */
#include "components/dos_overlay.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "theme/dos_theme.h"

namespace {

// Holds QPointers, so a layer deleted from elsewhere turns into a null entry, which the users of
// the stack sweep out.
QList<QPointer<DosOverlay>>& openStack()
{
    static QList<QPointer<DosOverlay>> stack;
    return stack;
}

// Null when there is neither a context nor a visible top-level window; the overlay then has no
// parent and takes a fixed size.
QWidget* hostFor(QWidget* context)
{
    if (context)
        return context->window();
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops) {
        if (w->isVisible() && !w->parentWidget())
            return w;
    }
    return nullptr;
}

} // namespace

DosOverlay::DosOverlay(QWidget* context)
    : QWidget(hostFor(context))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    if (QWidget* host = parentWidget()) {
        host->installEventFilter(this);
        setGeometry(host->rect());
    } else {
        resize(1280, 800);
    }
    hide();
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // The topmost layer keeps the keyboard: focus that wanders under the
        // veil (a screen asking for it late) comes back.
        if (!open_ || topmost() != this || !isVisible())
            return;
        if (now && (now == this || isAncestorOf(now)))
            return;
        // Waits for the next turn of the event loop so the current focus change can finish, then
        // checks again, since the layer may have closed or been covered by then.
        QTimer::singleShot(0, this, [this] {
            if (open_ && topmost() == this) {
                QWidget* f = QApplication::focusWidget();
                if (!f || (f != this && !isAncestorOf(f)))
                    takeFocus();
            }
        });
    });
}

DosOverlay::~DosOverlay()
{
    // QWidget's own destructor moves the focus away and would call back into
    // this half-destroyed overlay.
    disconnect(focusWatch_);
    openStack().removeAll(this);
    openStack().removeAll(nullptr);
    // Deletion during exec must end its loop, or exec would never return. No result was reported,
    // so exec answers with an invalid QVariant.
    if (loop_)
        loop_->quit();
}

void DosOverlay::setContent(QWidget* content)
{
    if (content_ && content_ != content)
        content_->deleteLater();
    content_ = content;
    if (content) {
        // setParent hides the widget, hence the explicit show.
        content->setParent(this);
        content->show();
        layoutContent();
    }
}

void DosOverlay::open()
{
    if (open_)
        return;
    open_ = true;
    previousFocus_ = QApplication::focusWidget();
    openStack().removeAll(nullptr);
    openStack().append(this);
    if (QWidget* host = parentWidget())
        setGeometry(host->rect());
    layoutContent();
    show();
    raise();
    takeFocus();
    // Ask again after the first frame, once everything is laid out.
    QTimer::singleShot(0, this, [this] {
        if (open_ && topmost() == this)
            takeFocus();
    });
}

QVariant DosOverlay::exec()
{
    QVariant result;
    // An existing callback is kept and called after the result is stored. The new one writes into
    // a local variable of exec, so it must not outlive this call.
    auto previous = std::move(onClosed_);
    onClosed_ = [&result, previous](QVariant r) {
        result = r;
        if (previous)
            previous(r);
    };
    open();
    QEventLoop loop;
    loop_ = &loop;
    QPointer<DosOverlay> self(this);
    // If something closed the layer during open, loop_ was not set yet and nothing would ever quit
    // the loop.
    if (open_)
        loop.exec(QEventLoop::DialogExec);
    if (self)
        loop_ = nullptr;
    return result;
}

void DosOverlay::close(const QVariant& result)
{
    if (!open_)
        return;
    // Cleared before hide, because hiding moves the focus and the focus watcher would otherwise
    // pull it back. It also makes a second close do nothing.
    open_ = false;
    result_ = result;
    openStack().removeAll(this);
    openStack().removeAll(nullptr);
    hide();
    if (previousFocus_ && previousFocus_->isVisible())
        previousFocus_->setFocus(Qt::OtherFocusReason);
    else if (DosOverlay* below = topmost())
        below->takeFocus();
    // quit just marks the loop as finished, so the callback below still runs before exec returns.
    if (loop_)
        loop_->quit();
    if (onClosed_) {
        auto done = std::move(onClosed_);
        onClosed_ = nullptr;
        done(result);
    }
    // Deferred because close is often reached from a handler of the content, which is a child of
    // this layer and still on the call stack.
    deleteLater();
}

DosOverlay* DosOverlay::topmost()
{
    auto& stack = openStack();
    stack.removeAll(nullptr);
    return stack.isEmpty() ? nullptr : stack.last().data();
}

void DosOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DosTheme::overlay);
}

bool DosOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutContent();
    }
    return QWidget::eventFilter(watched, event);
}

void DosOverlay::keyPressEvent(QKeyEvent* event)
{
    // Nothing typed while the layer is open reaches the screen under it.
    event->accept();
}

void DosOverlay::mousePressEvent(QMouseEvent*)
{
    takeFocus();
}

bool DosOverlay::focusNextPrevChild(bool)
{
    // Tab stays inside the layer.
    return true;
}

QWidget* DosOverlay::focusTarget() const
{
    return content_ ? content_.data() : const_cast<DosOverlay*>(this);
}

void DosOverlay::layoutContent()
{
    if (!content_)
        return;
    QSize size = content_->sizeHint();
    if (content_->hasHeightForWidth())
        size.setHeight(content_->heightForWidth(size.width()));
    // Content larger than the layer is shrunk to it. In a layer of 1280 by 800, a box of 600 by
    // 300 lands at 340, 250.
    size = size.boundedTo(this->size());
    content_->resize(size);
    content_->move((width() - size.width()) / 2, (height() - size.height()) / 2);
}

void DosOverlay::takeFocus()
{
    QWidget* target = focusTarget();
    if (target && isVisible())
        target->setFocus(Qt::OtherFocusReason);
}
