#pragma once

#include <QMetaObject>
#include <QString>
#include <functional>

// While it lives, the Google Drive service's messages to the user (the
// consent address when no browser could be opened) go to `show`, and such an
// address is also put on the clipboard, so that it can be pasted into a
// browser by hand.
class DriveNotice {
public:
    explicit DriveNotice(std::function<void(const QString&)> show);
    ~DriveNotice();
    DriveNotice(const DriveNotice&) = delete;
    DriveNotice& operator=(const DriveNotice&) = delete;

private:
    QMetaObject::Connection connection_;
};
