#include "components/dos_keys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace DosKeys {

bool isPress(const QKeyEvent* event)
{
    return event->type() == QEvent::KeyPress && !event->isAutoRepeat();
}

bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

bool isFunctionKey(const QKeyEvent* event)
{
    return event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F35;
}

QString keyLabel(const QKeyEvent* event)
{
    const int key = event->key();
    if (event->modifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return QString();
    }
    // Letters and digits by the key itself: Alt or Shift change the typed
    // text (or give none) but not the key cap.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QString(QChar(key));
    const QString text = event->text();
    if (text.size() == 1 && text[0].isPrint())
        return text.toUpper();
    if (key == Qt::Key_unknown || key == 0)
        return QString();
    return QKeySequence(key).toString();
}

} // namespace DosKeys
