#include "screens/auth/session_guard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

#include "components/dos_overlay.h"
#include "components/navigator.h"
#include "screens/auth/login_screen.h"
#include "screens/main_menu_screen.h"
#include "services/auth_service.h"
#include "services/store_watch.h"

namespace {
// How often a return to the login screen looks again whether the window is
// free (a dialog answered, held keys handed on).
constexpr int kRetryMs = 200;
} // namespace

SessionGuard::SessionGuard(Navigator* navigator, QWidget* window)
    : QObject(window)
    , navigator_(navigator)
    , window_(window)
{
    StoreWatch& watch = StoreWatch::instance();
    connect(navigator, &Navigator::topChanged, this, [this] {
        noteSession();
        StoreWatch::instance().follow();
    });
    connect(&watch, &StoreWatch::restored, this, [this] { endSession(LoginScreen::restoredNotice); });
    connect(&watch, &StoreWatch::sessionEnded, this, [this] { endSession(LoginScreen::expiredNotice); });
    qApp->installEventFilter(this);
}

SessionGuard::~SessionGuard()
{
    // The window and its screens are going: nothing follows the store now.
    StoreWatch::instance().stop();
}

void SessionGuard::noteSession()
{
    if (AuthService::instance().currentUser())
        sawSession_ = true;
}

bool SessionGuard::sessionLost() const
{
    if (!sawSession_ || !navigator_ || AuthService::instance().currentUser())
        return false;
    for (QWidget* screen : navigator_->screens())
        if (qobject_cast<MainMenuScreen*>(screen))
            return true;
    return false;
}

void SessionGuard::endSession(const QString& notice)
{
    noteSession();
    const bool signedIn = AuthService::instance().currentUser().has_value();
    // Nothing more is written in this session's name, even before the
    // screens change.
    AuthService::instance().logout();
    if (!signedIn && !sessionLost())
        return; // nobody signed in yet: the sign-in to come reads the new data
    pendingNotice_ = notice;
    // After the event being handled (a key, a notification): the screens
    // it reached are still in use until it returns.
    QTimer::singleShot(0, this, &SessionGuard::returnToLogin);
}

void SessionGuard::returnToLogin()
{
    if (pendingNotice_.isEmpty() || !navigator_)
        return;
    if (DosOverlay::topmost() || navigator_->holdsInput()) {
        QTimer::singleShot(kRetryMs, this, &SessionGuard::returnToLogin);
        return;
    }
    sawSession_ = false;
    navigator_->replaceAll(new LoginScreen(std::exchange(pendingNotice_, QString())));
}

bool SessionGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !navigator_)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    noteSession();
    // Not while a dialog's loop runs (its caller acts on the answer) nor
    // over held keys (they belong to the screen that opens).
    if (key->isAutoRepeat() || !widget || widget->window() != window_ || DosOverlay::topmost()
        || navigator_->holdsInput() || !sessionLost())
        return QObject::eventFilter(watched, event);
    // The key goes nowhere: the seat signs in again.
    endSession(pendingNotice_.isEmpty() ? LoginScreen::expiredNotice : pendingNotice_);
    return true;
}
