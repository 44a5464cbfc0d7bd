#pragma once

#include <QWidget>

class InstanceLock;
class QApplication;
class Navigator;

// The root of the interface: the one frameless full-screen window with the
// dark-blue background, the theme defaults and the root key binding.
class TavloApp : public QWidget {
    Q_OBJECT
public:
    explicit TavloApp(QWidget* parent = nullptr);

    // Application-wide settings that every window and test relies on:
    // names, the fixed-pitch font and the dark colour scheme of the
    // toolkit-drawn elements.
    static void configureApplication(QApplication& app);

    // Prepares the window as the start-up sequence asks and shows it full
    // screen with the keyboard focus.
    void showOnScreen();

    // The data folder's lock is written by another computer: asks, over the
    // window and before any screen, whether TAVLO is still open there, with
    // NON selected; on OUI takes the lock over. True when this program now
    // holds the lock; otherwise (NON, or a take-over that failed, whose
    // reason is shown) the program must not touch the data.
    bool takeOverLockOfOtherComputer(InstanceLock& lock, const QString& host);

    // The stack of screens that fills the window.
    Navigator* navigator() const { return navigator_; }
    // Starts the stack again from this screen (the boot screen at start-up).
    void setHome(QWidget* home);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Navigator* navigator_;
};
