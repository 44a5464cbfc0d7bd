#include "screens/backup/backup_screen.h"

BackupScreen::BackupScreen(QWidget* parent)
    : QWidget(parent)
    , frame_(nullptr)
    , menu_(nullptr)
    , statusLabel_(nullptr)
    , busyBlock_(nullptr)
{
}
