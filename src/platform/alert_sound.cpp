/*
 * Keeps one callback for the whole program; play() does nothing while it is empty.
 */
#include "platform/alert_sound.h"

namespace AlertSound {

namespace {
std::function<void()>& player()
{
    static std::function<void()> p;
    return p;
}
} // namespace

void play()
{
    if (player())
        player()();
}

void setPlayer(std::function<void()> p)
{
    player() = std::move(p);
}

} // namespace AlertSound
