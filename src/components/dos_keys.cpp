#include "components/dos_keys.h"
#include <QKeyEvent>
namespace DosKeys {
bool isPress(const QKeyEvent* e) { return e->type() == QEvent::KeyPress && !e->isAutoRepeat(); }
bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }
bool isFunctionKey(const QKeyEvent* e) { return e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F35; }
QString keyLabel(const QKeyEvent* e) { return e->text().toUpper(); }
}
