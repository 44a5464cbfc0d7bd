#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// Small helpers for driving the kit with keys on the offscreen platform.
namespace kit_test {

// Sends a key press (and its release) to the widget holding the focus, the
// way a keyboard does, so ignored keys travel up to the parents.
inline void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
{
    QWidget* target = QApplication::focusWidget();
    Q_ASSERT(target);
    QString t = text;
    if (t.isEmpty() && !(mods & (Qt::AltModifier | Qt::ControlModifier))) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            t = QString(QChar(key)).toLower();
        else if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
            t = QString(QChar(key));
    }
    QKeyEvent down(QEvent::KeyPress, key, mods, t);
    QApplication::sendEvent(target, &down);
    if (QWidget* now = QApplication::focusWidget()) {
        QKeyEvent up(QEvent::KeyRelease, key, mods, t);
        QApplication::sendEvent(now, &up);
    }
}

// A held-down key: the first press, then auto-repeated presses.
inline void hold(int key, int repeats)
{
    press(key);
    for (int i = 0; i < repeats; ++i) {
        QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(QApplication::focusWidget(), &again);
    }
}

inline void type(const QString& text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// Runs deferred work (first-frame focus, posted deletions).
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Presses these keys once the next dialog holds the focus (for calls that
// wait in their own event loop).
inline void pressLater(std::initializer_list<int> keys)
{
    QList<int> list(keys);
    QTimer::singleShot(0, [list] {
        for (int k : list)
            press(k);
    });
}

// A shown, active top-level window of a fixed size holding one widget.
class Window : public QWidget {
public:
    explicit Window(QWidget* content = nullptr)
    {
        resize(1024, 768);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (content)
            layout->addWidget(content);
        show();
        QApplication::setActiveWindow(this);
        activateWindow();
        settle();
    }
};

} // namespace kit_test
