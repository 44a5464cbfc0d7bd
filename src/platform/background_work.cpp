/*
 * Runs long work on a worker thread while the interface thread waits in a local event loop that
 * keeps timers and painting alive. runVoid() and runWithProgress() share runAndWait(), which holds
 * input back, carries an exception across threads and joins the worker before returning. Called
 * from another thread, or without an application object, they run the work in place. Cancelling is
 * cooperative: Escape sets a flag that the work has to check.
 */
#include "platform/background_work.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScopeGuard>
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

InputHold::InputHold(std::function<void()> onEscape)
    : onEscape_(std::move(onEscape))
{
    // A filter on the application object sees events before their receivers do, whichever window
    // they are meant for.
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
        if (onEscape_ && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            onEscape_();
        return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    // Paint, timer and other events pass through, so the screen keeps updating during the hold.
    default:
        return QObject::eventFilter(watched, event);
    }
}

namespace {

// Runs work on a worker thread while this thread waits in a local event loop
// with input held back; `onEscape` (when set) hears Escape, `onTick` (when
// set) runs every tenth of a second. The work's exception is rethrown here.
void runAndWait(const std::function<void()>& work, std::function<void()> onEscape, const std::function<void()>& onTick)
{
    std::exception_ptr failure;
    QSemaphore observed;
    // Copied before the worker starts, so both threads use this copy and not the shared static.
    const std::function<void()> observer = whileRunning();
    std::unique_ptr<QThread> thread(QThread::create([&] {
        if (observer)
            observed.acquire();
        try {
            work();
        } catch (...) {
            // An exception must not leave the thread function, or the program would terminate; it
            // is kept here for the caller.
            failure = std::current_exception();
        }
    }));
    InputHold hold(std::move(onEscape));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer ticker;
    if (onTick) {
        ticker.setInterval(100);
        QObject::connect(&ticker, &QTimer::timeout, &loop, onTick);
        ticker.start();
    }
    if (observer) {
        // Fires once the loop below is running. The worker stays blocked on the semaphore until
        // the observer has returned.
        QTimer::singleShot(0, &loop, [&] {
            observer();
            observed.release();
        });
    }
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    // The worker uses this function's locals by reference, so it must have ended before they go
    // away and before failure is read.
    thread->wait();
    ticker.stop();
    if (failure)
        std::rethrow_exception(failure);
}

thread_local Progress* runningProgress = nullptr;

bool onInterfaceThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void runVoid(const std::function<void()>& work)
{
    // Work started from inside other work therefore stays on the same worker thread.
    if (!onInterfaceThread()) {
        work();
        return;
    }
    runAndWait(work, {}, {});
}

Progress* currentProgress()
{
    return runningProgress;
}

void Progress::throwIfCancelled() const
{
    if (cancelled())
        throw Cancelled();
}

bool runWithProgress(const std::function<void(Progress&)>& work,
    const std::function<void(qint64 done, qint64 total)>& onProgress, qint64 expectedTotal)
{
    Progress progress;
    // Set before the first show(), so an expected total of 500 is displayed as 0 of 500.
    progress.report(0, expectedTotal);
    bool cancelled = false;
    const auto guarded = [&] {
        Progress* previous = runningProgress;
        // This runs inside the work's own thread, where the thread-local pointer has to be set.
        // The guard puts the previous one back, even on an exception, so nested jobs each see
        // their own Progress.
        runningProgress = &progress;
        const auto restore = qScopeGuard([previous] { runningProgress = previous; });
        try {
            work(progress);
        } catch (const Cancelled&) {
            // Set only when the work actually threw Cancelled: if Escape comes too late to be
            // noticed, the job still counts as done.
            cancelled = true;
        }
    };
    // On this path onProgress is not called, because it belongs to the interface thread.
    if (!onInterfaceThread()) {
        guarded();
        return !cancelled;
    }
    const auto show = [&] {
        if (onProgress)
            onProgress(progress.done(), progress.total());
    };
    show();
    runAndWait(
        guarded, [&progress] { progress.cancel(); }, show);
    if (!cancelled)
        show();
    return !cancelled;
}

void pause(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    if (!onInterfaceThread()) {
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        return;
    }
    // Has no Escape callback, so a pause cannot be cut short from the keyboard.
    InputHold hold;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}
