#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class DosForm;
class DosScreen;

// First run without an administrator: creates the first administrator
// account, signs it in and opens the main menu. Escape asks whether to quit.
class SetupAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit SetupAdminScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }
    DosForm* form() const { return form_; }

private:
    void submit(const QMap<QString, QString>& values);
    void quit();

    DosScreen* frame_;
    DosForm* form_;
};
