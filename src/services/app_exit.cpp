#include "services/app_exit.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <exception>

namespace {
AppExit::ExitHook exitHook;
std::function<void()> beforeExit;
}

void AppExit::setExitHook(ExitHook hook)
{
    exitHook = std::move(hook);
}

void AppExit::setBeforeExit(std::function<void()> hook)
{
    beforeExit = std::move(hook);
}

void AppExit::quit()
{
    try {
        if (beforeExit)
            beforeExit();
    } catch (...) {
    }
    // Window errors are swallowed: the exit happens in every case.
    try {
        if (qGuiApp) {
            const auto windows = QGuiApplication::topLevelWindows();
            for (QWindow* w : windows) {
                if (w->windowState() & Qt::WindowFullScreen)
                    w->showNormal();
            }
            for (QWindow* w : QGuiApplication::topLevelWindows())
                w->close();
            for (QWindow* w : QGuiApplication::topLevelWindows())
                w->destroy();
        }
    } catch (...) {
    }
    if (exitHook)
        exitHook(0);
    // Static destructors of the toolkit are skipped on purpose: the data
    // store has been closed above and nothing else needs flushing.
    std::_Exit(0);
}
