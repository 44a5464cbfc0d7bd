#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// Runs a screen's user actions one at a time. An action asked for while
// another runs is refused; an action that throws ends in the error dialog
// with the error's text. Actions wait in local event loops (dialogs, work
// off the interface thread), so the screen may be gone when one returns:
// nothing of it is touched then. The runner is a member of its screen.
class BusyRunner {
public:
    // How a caught error is shown: ScreenSupport::errorText ("Exception: "
    // before a refusal of the rules) or ScreenSupport::errorMessage (without).
    enum class Text { Full, Message };

    explicit BusyRunner(QWidget* screen, Text text = Text::Full);

    // Told true when an action starts and false when it ends (not when the
    // screen went away during it).
    void setOnBusy(std::function<void(bool)> changed) { onBusy_ = std::move(changed); }
    // Told after the error dialog of a failed action, the screen still there.
    void setOnFailed(std::function<void()> failed) { onFailed_ = std::move(failed); }

    bool isBusy() const { return busy_; }

    // Runs `action` unless another one runs; returns whether it ran. Its
    // error, if any, is shown under `errorTitle`.
    bool run(const std::function<void()>& action, const QString& errorTitle = QStringLiteral("Erreur"));

private:
    void setBusy(bool busy);

    QPointer<QWidget> screen_;
    Text text_;
    std::function<void(bool)> onBusy_;
    std::function<void()> onFailed_;
    bool busy_ = false;
};
