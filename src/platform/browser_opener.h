#pragma once

#include <QUrl>

// Opens an address in the user's default browser (the Google consent page).
class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;

    // False when no browser could be started.
    virtual bool open(const QUrl& url) = 0;

    // The opener in use: the desktop's default browser until a test installs
    // its own (not owned); nullptr goes back to the default.
    static BrowserOpener& instance();
    static void setInstance(BrowserOpener* opener);
};

class DesktopBrowserOpener : public BrowserOpener {
public:
    bool open(const QUrl& url) override;
};
