#pragma once

#include <QString>

class DosLabel;
class DosMenu;
class QWidget;

// The body both backup screens show: the options menu on the left, and on
// the right a state box with the wrapped status text, a help text in the dim
// style and a "please wait" line that stays hidden until an operation runs
// (after the help text, or before it with BusyFirst).
struct BackupLayout {
    enum class Order { HelpFirst, BusyFirst };

    QWidget* body = nullptr;
    DosLabel* statusLabel = nullptr;
    QWidget* busyBlock = nullptr;

    static BackupLayout build(DosMenu* menu, const QString& status, const QString& help, Order order);
};
