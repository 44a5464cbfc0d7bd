#pragma once

#include <QString>

class DosLabel;
class DosMenu;
class QWidget;

// The body both backup screens show: the options menu on the left, and on
// the right a state box with the wrapped status text and a "please wait"
// line that stays hidden until an operation runs.
struct BackupLayout {
    QWidget* body = nullptr;
    DosLabel* statusLabel = nullptr;
    QWidget* busyBlock = nullptr;

    static BackupLayout build(DosMenu* menu, const QString& status);
};
