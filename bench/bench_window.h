#pragma once

// The program's window for benchmarks that drive screens: one full window,
// a frame drawn on demand, keys sent as a user presses them.
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "app.h"
#include "components/navigator.h"

namespace BenchWindow {

inline TavloApp& window()
{
    static TavloApp* app = [] {
        auto* w = new TavloApp;
        w->resize(1280, 800);
        w->show();
        w->navigator()->replaceAll(new QWidget);
        return w;
    }();
    return *app;
}

// Draws what is pending, as the next frame would.
inline void frame()
{
    QCoreApplication::processEvents();
    window().repaint();
}

inline void key(QWidget* target, int k, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

} // namespace BenchWindow
