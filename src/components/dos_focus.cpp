/*
 * Works out which widgets of one screen Tab can reach and moves the focus among them. No list is
 * kept between calls: cycle and focusFirst both ask chainOf for a new one, so a widget hidden,
 * disabled or emptied since the last key drops out. With an empty list cycle leaves the work to
 * focusFirst, which turns to the screen's frame.
 */
#include "components/dos_focus.h"

#include <QApplication>
#include <QWidget>

#include "components/dos_screen.h"
#include "components/dos_table.h"
#include "components/navigator.h"

namespace DosFocus {

namespace {

QWidget* resolveProxy(QWidget* w)
{
    while (w && w->focusProxy())
        w = w->focusProxy();
    return w;
}

bool takesTabFocus(const QWidget* w)
{
    if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
        return false;
    if (auto* table = qobject_cast<const DosTable*>(w))
        return table->rowCount() > 0;
    return true;
}

QWidget* frameOf(QWidget* screen)
{
    if (auto* frame = qobject_cast<DosScreen*>(screen))
        return frame;
    return screen->findChild<DosScreen*>();
}

} // namespace

QWidget* screenOf(QWidget* widget)
{
    // The test is on the parent, so a widget that is itself a direct child of a Navigator is
    // returned as it is.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<Navigator*>(w->parentWidget()))
            return w;
    }
    return nullptr;
}

QList<QWidget*> chainOf(QWidget* screen)
{
    QList<QWidget*> chain;
    if (!screen || !screen->isVisible())
        return chain;
    // Qt's own focus chain holds the order in which the screen built its
    // panes (left to right, then down each form), which is the reading order.
    QWidget* w = screen;
    do {
        if (w == screen || screen->isAncestorOf(w)) {
            // Several widgets can share one focus proxy. Resolving first and then searching the
            // list keeps each final target to a single entry.
            QWidget* target = resolveProxy(w);
            if (target && (target == screen || screen->isAncestorOf(target)) && takesTabFocus(target)
                && !chain.contains(target))
                chain.append(target);
        }
        w = w->nextInFocusChain();
    } while (w && w != screen);
    return chain;
}

bool cycle(QWidget* screen, bool next)
{
    if (!screen || !screen->isVisible())
        return false;
    const QList<QWidget*> chain = chainOf(screen);
    if (chain.isEmpty()) {
        focusFirst(screen);
        return true;
    }
    // The element holding the focus, or the one that contains it.
    int at = -1;
    for (QWidget* w = QApplication::focusWidget(); w && at < 0; w = w->parentWidget()) {
        at = int(chain.indexOf(w));
        if (w == screen)
            break;
    }
    const int n = int(chain.size());
    // Adding n keeps the remainder from going negative: with 3 elements, going back from 0 gives
    // (0 - 1 + 3) % 3 = 2, the last one.
    int target;
    if (at < 0)
        target = next ? 0 : n - 1;
    else
        target = (at + (next ? 1 : -1) + n) % n;
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void focusFirst(QWidget* screen)
{
    if (!screen || !screen->isVisible())
        return;
    const QList<QWidget*> chain = chainOf(screen);
    if (!chain.isEmpty()) {
        chain.first()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (QWidget* frame = frameOf(screen))
        frame->setFocus(Qt::OtherFocusReason);
}

} // namespace DosFocus
