#pragma once

#include <QObject>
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

template <class F>
auto run(F&& work) -> std::invoke_result_t<F&>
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

// Waits the given time without freezing the window, input held back.
void pause(int milliseconds);

// Test hook: called on the interface thread while a work is running (the
// work starts only once it returns), so a test can look at the busy screen
// and press keys. An empty function removes it.
void setWhileRunningForTests(std::function<void()> observer);

// Drops key and mouse input for the application while it lives.
class InputHold : public QObject {
public:
    InputHold();
    ~InputHold() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}
