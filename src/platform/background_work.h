#pragma once

#include <QObject>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

// Long work (copying, checking or uploading a database) runs on a worker
// thread while the interface thread keeps drawing: the caller waits in a
// local event loop, so the code reads in order, and key and mouse input is
// held back until the work ends (a key pressed meanwhile does nothing).
//
//   setBusy(true);                      // the screen draws its busy state
//   const QString path = BackgroundWork::run([&] { return service.backupTo(folder); });
//   setBusy(false);
//
// The work must not touch widgets, nor the database connection that the
// interface uses. Its exception is rethrown on the calling thread. Without
// an application object the work simply runs in place.
namespace BackgroundWork {

// Runs work on a worker thread and waits for it as described above.
void runVoid(const std::function<void()>& work);

template<class F> auto run(F&& work) -> std::invoke_result_t<F&>
{
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        runVoid(std::function<void()>(std::forward<F>(work)));
    } else {
        std::optional<R> result;
        runVoid([&] { result.emplace(work()); });
        return std::move(*result);
    }
}

// A long job's link with the person waiting: the work says how far it is
// and looks, between two blocks of rows, whether Escape asked it to stop.
// Every member may be called from the worker thread.
class Progress {
public:
    // `done` out of `total` (0: not known yet).
    void report(qint64 done, qint64 total = 0)
    {
        total_.store(total);
        done_.store(done);
    }
    qint64 done() const { return done_.load(); }
    qint64 total() const { return total_.load(); }

    void cancel() { cancelled_.store(true); }
    bool cancelled() const { return cancelled_.load(); }
    // Throws Cancelled once Escape was pressed: the work stops where it is
    // and undoes what it started (its transaction, its temporary file).
    void throwIfCancelled() const;

private:
    std::atomic<qint64> done_ { 0 };
    std::atomic<qint64> total_ { 0 };
    std::atomic<bool> cancelled_ { false };
};

// What a cancelled work throws (through Progress::throwIfCancelled).
struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// The Progress of the runWithProgress work running on this thread, if any:
// code deep inside a work (a report reading its rows) can report and stop
// there without being handed the object.
Progress* currentProgress();

// Runs work on a worker thread as run() does, with two differences: Escape
// pressed meanwhile asks the work to stop (the other keys are still held
// back), and `onProgress` is called on the interface thread every tenth of a
// second with the figures the work reported, and once more at the end.
// Returns false when the work stopped on Escape (it threw Cancelled); any
// other exception is rethrown on the calling thread.
//
//   const bool done = BackgroundWork::runWithProgress(
//       [&](Progress& p) { service.exportAll(p); },
//       [&](qint64 done, qint64 total) { showLine(done, total); });
// `expectedTotal`, when known before the work starts, is shown from the
// first line on.
bool runWithProgress(const std::function<void(Progress&)>& work,
    const std::function<void(qint64 done, qint64 total)>& onProgress, qint64 expectedTotal = 0);

// Waits the given time without freezing the window, input held back.
void pause(int milliseconds);

// Test hook: called on the interface thread while a work is running (the
// work starts only once it returns), so a test can look at the busy screen
// and press keys. An empty function removes it.
void setWhileRunningForTests(std::function<void()> observer);

// Drops key and mouse input for the application while it lives. With
// `onEscape`, a press of Escape calls it (and is dropped too).
class InputHold : public QObject {
public:
    explicit InputHold(std::function<void()> onEscape = {});
    ~InputHold() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onEscape_;
};

}
