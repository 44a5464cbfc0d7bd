#include "utils/focus_utils.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

bool isTextInputFocused()
{
    QWidget* w = QApplication::focusWidget();
    if (!w || !w->isVisible())
        return false;
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (auto* line = qobject_cast<QLineEdit*>(p))
            return !line->isReadOnly();
        if (auto* text = qobject_cast<QTextEdit*>(p))
            return !text->isReadOnly();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(p))
            return !plain->isReadOnly();
        if (qobject_cast<QAbstractSpinBox*>(p))
            return true;
    }
    return false;
}
