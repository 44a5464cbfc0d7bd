/*
 * Hands addresses to the desktop through Qt unless a replacement opener is installed, which
 * instance() checks on each call.
 */
#include "platform/browser_opener.h"

#include <QDesktopServices>

namespace {
BrowserOpener* installed = nullptr;
}

bool DesktopBrowserOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

BrowserOpener& BrowserOpener::instance()
{
    static DesktopBrowserOpener desktop;
    return installed ? *installed : desktop;
}

void BrowserOpener::setInstance(BrowserOpener* opener)
{
    installed = opener;
}
