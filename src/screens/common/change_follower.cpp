#include "screens/common/change_follower.h"

#include <QEvent>
#include <QWidget>

#include "components/dos_overlay.h"
#include "components/navigator.h"
#include "services/store_watch.h"

namespace {
// How often a busy screen looks again whether it may reload.
constexpr int kIdleCheckMs = 200;
} // namespace

ChangeFollower::ChangeFollower(QWidget* screen, QSet<QString> tables, std::function<void()> reload)
    : QObject(screen)
    , screen_(screen)
    , tables_(std::move(tables))
    , reload_(std::move(reload))
{
    idle_.setSingleShot(true);
    idle_.setInterval(kIdleCheckMs);
    connect(&idle_, &QTimer::timeout, this, &ChangeFollower::reloadWhenIdle);
    connect(&StoreWatch::instance(), &StoreWatch::changed, this, &ChangeFollower::changed);
    screen->installEventFilter(this);
}

void ChangeFollower::changed(const QSet<QString>& tables)
{
    if (!StoreWatch::touches(tables, tables_))
        return;
    pending_ = true;
    reloadWhenIdle();
}

bool ChangeFollower::eventFilter(QObject* watched, QEvent* event)
{
    // Shown again (the screen above closed): after the navigator has given
    // it its focus back.
    if (watched == screen_ && event->type() == QEvent::Show && pending_)
        QTimer::singleShot(0, this, &ChangeFollower::reloadWhenIdle);
    return QObject::eventFilter(watched, event);
}

void ChangeFollower::reloadWhenIdle()
{
    if (!pending_ || !screen_ || !screen_->isVisible())
        return; // hidden: the next Show does it
    const Navigator* navigator = Navigator::of(screen_);
    if (navigator && !navigator->isTop(screen_))
        return; // under another screen: shown again later
    if ((navigator && navigator->holdsInput()) || DosOverlay::topmost()) {
        idle_.start();
        return;
    }
    pending_ = false;
    reload_();
}
