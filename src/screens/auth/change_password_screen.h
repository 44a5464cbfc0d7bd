#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class DosForm;
class DosScreen;

// The signed-in user changes their own password: the current one, then the
// new one twice. Opened from the system settings (F4), it returns there. Right
// after a sign-in with a password an administrator set (forced), it stands
// in place of the main menu until the change is made; Escape then offers
// only to sign out.
class ChangePasswordScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(bool forced = false, QWidget* parent = nullptr);

    static inline const QString oldLabel = QStringLiteral("ACTUEL");
    static inline const QString newLabel = QStringLiteral("NOUVEAU");
    static inline const QString confirmLabel = QStringLiteral("CONFIRMATION");

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }
    bool forced() const { return forced_; }

private:
    void submit(const QMap<QString, QString>& values);
    void cancel();

    bool forced_;
    DosScreen* frame_;
    DosForm* form_;
};
