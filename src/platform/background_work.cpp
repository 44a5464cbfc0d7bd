#include "platform/background_work.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <memory>

namespace BackgroundWork {

namespace {
std::function<void()>& whileRunning()
{
    static std::function<void()> observer;
    return observer;
}
}

void setWhileRunningForTests(std::function<void()> observer)
{
    whileRunning() = std::move(observer);
}

InputHold::InputHold()
{
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

InputHold::~InputHold()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, so that no shortcut fires for the key either.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void runVoid(const std::function<void()>& work)
{
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QSemaphore observed;
    const std::function<void()> observer = whileRunning();
    std::unique_ptr<QThread> thread(QThread::create([&] {
        if (observer)
            observed.acquire();
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    InputHold hold;
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    if (observer) {
        QTimer::singleShot(0, &loop, [&] {
            observer();
            observed.release();
        });
    }
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
}

void pause(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        return;
    }
    InputHold hold;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}
