/*
 * Brackets each action with the busy_ flag and turns whatever it throws into an error dialog.
 * Since the action and the dialog can both outlive the screen, a guarded pointer is tested after
 * each of them before a member is used.
 */
#include "screens/common/busy_runner.h"

#include "components/dos_dialog.h"
#include "screens/common/screen_support.h"

BusyRunner::BusyRunner(QWidget* screen, Text text)
    : screen_(screen)
    , text_(text)
{
}

bool BusyRunner::run(const std::function<void()>& action, const QString& errorTitle)
{
    if (busy_)
        return false;
    // This runner goes with its screen: once the screen is gone, none of
    // its members is read again.
    const QPointer<QWidget> alive = screen_;
    const Text text = text_;
    setBusy(true);
    try {
        action();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString message
            = text == Text::Full ? ScreenSupport::errorText(error) : ScreenSupport::errorMessage(error);
        if (!alive)
            return true;
        DosDialog::error(alive, errorTitle, message);
        if (!alive)
            return true;
        if (onFailed_)
            onFailed_();
    }
    // Reached after a failure too, so the runner stays busy through the error dialog and
    // onFailed_, and a new action asked for from there is refused.
    if (alive)
        setBusy(false);
    return true;
}

void BusyRunner::setBusy(bool busy)
{
    busy_ = busy;
    if (onBusy_)
        onBusy_(busy);
}
