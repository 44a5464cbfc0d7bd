#include "platform/native_file_dialogs.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "platform/powershell_file_dialogs.h"

namespace {
NativeFileDialogs* installed = nullptr;

// The program's own window: the visible top-level window that is not a
// dialog, popup or tool window of its own.
QWindow* mainWindow()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->transientParent())
            continue;
        if (window->type() != Qt::Window && window->type() != Qt::Widget)
            continue;
        return window;
    }
    return nullptr;
}
}

NativeFileDialogs& NativeFileDialogs::instance()
{
    if (installed)
        return *installed;
    static PowerShellFileDialogs fallback;
    return fallback;
}

void NativeFileDialogs::setInstance(NativeFileDialogs* dialogs)
{
    installed = dialogs;
}

std::optional<QString> NativeFileDialogs::pickThenRestore(
    const std::function<std::optional<QString>(NativeFileDialogs&)>& pick)
{
    NativeFileDialogs& dialogs = instance();
    std::optional<QString> chosen;
    try {
        chosen = pick(dialogs);
    } catch (...) {
        dialogs.restoreWindow();
        throw;
    }
    dialogs.restoreWindow();
    if (chosen && chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

void NativeFileDialogs::restoreWindow()
{
    restoreMainWindow();
}

void NativeFileDialogs::restoreMainWindow(int delayMs)
{
    try {
        if (delayMs > 0 && QCoreApplication::instance()) {
            // Give the closing dialog time to hand the screen back.
            QEventLoop loop;
            QTimer::singleShot(delayMs, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        QWindow* window = mainWindow();
        if (!window)
            return;
        if (!(window->windowStates() & Qt::WindowFullScreen))
            window->showFullScreen();
        window->raise();
        window->requestActivate();
    } catch (...) {
        // The window is only being tidied up; the caller's result stands.
    }
}
