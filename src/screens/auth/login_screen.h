#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class DosForm;
class DosLabel;
class DosScreen;

// Sign-in: user name and password. A valid, active account is welcomed and
// replaced by the main menu (by the password change first when an
// administrator set the password); Escape asks whether to quit the program.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // `notice` says why the seat is back here (its session ended), above
    // the form; empty for none.
    explicit LoginScreen(const QString& notice = QString(), QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }
    QString notice() const;

    // Why a seat was sent back to sign in.
    static inline const QString restoredNotice
        = QStringLiteral("La base a été restaurée depuis un autre poste. Reconnectez-vous.");
    static inline const QString expiredNotice = QStringLiteral("Session expirée. Reconnectez-vous.");

private:
    void submit(const QMap<QString, QString>& values);
    void quit();

    DosScreen* frame_;
    DosForm* form_;
    DosLabel* notice_;
};
