#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class DosForm;
class DosScreen;

// Sign-in: user name and password. A valid, active account is welcomed and
// replaced by the main menu (by the password change first when an
// administrator set the password); Escape asks whether to quit the program.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void submit(const QMap<QString, QString>& values);
    void quit();

    DosScreen* frame_;
    DosForm* form_;
};
