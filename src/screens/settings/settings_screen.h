#pragma once

#include <QWidget>

class DosScreen;
class QKeyEvent;

// Fixed facts about the application, reached from the main menu's bar
// ("Système", Alt+Y). F3 opens the backup screen, Escape returns.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget* parent = nullptr);

    DosScreen* frame() const { return frame_; }

private:
    bool handleKey(QKeyEvent* event);
    void openBackup();

    DosScreen* frame_;
};
