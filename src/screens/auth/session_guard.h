#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class Navigator;
class QWidget;

// Keeps a window's signed-in session in step with the store:
// - while a server store is open, StoreWatch listens to the other seats
//   (it follows each change of screen, which every change of store makes);
// - a restore made on another seat, or the signed-in account deactivated
//   or removed there, signs the session out and returns to the login
//   screen saying why;
// - at a key press, a screen of a session (the main menu is in the stack)
//   shown while nobody is signed in any more (the session was signed out
//   at a write) gives way to the login screen: "Session expirée.
//   Reconnectez-vous.".
// The return waits for any dialog to be answered and for keys held for an
// opening screen to be handed on.
class SessionGuard : public QObject {
    Q_OBJECT
public:
    SessionGuard(Navigator* navigator, QWidget* window);
    ~SessionGuard() override;

    // Whether a screen of a signed-in session is shown while nobody is
    // signed in any more.
    bool sessionLost() const;
    // Signs out and returns to the login screen with `notice`.
    void endSession(const QString& notice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void returnToLogin();
    void noteSession();

    QPointer<Navigator> navigator_;
    QWidget* window_;
    QString pendingNotice_;
    // Someone was signed in since the window last showed the login screen.
    bool sawSession_ = false;
};
