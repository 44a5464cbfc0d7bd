#include "platform/sound_service.h"

#include "platform/alert_sound.h"
#include "platform/win_beep.h"

SoundService& SoundService::instance()
{
    static SoundService service;
    return service;
}

SoundService::SoundService()
    : binder_(bindWin32Beep)
{
}

void SoundService::setBeepBinder(BeepBinder binder)
{
    binder_ = binder ? std::move(binder) : BeepBinder(bindWin32Beep);
    winBeep_ = nullptr;
}

void SoundService::playSuccess()
{
    tone();
}

bool SoundService::ensureWinBeep()
{
    // Bound once; a failed binding caches nothing, so the next cue tries again.
    if (!winBeep_ && binder_)
        winBeep_ = binder_();
    return bool(winBeep_);
}

void SoundService::tone()
{
    if (ensureWinBeep()) {
        try {
            winBeep_(frequencyHz, durationMs);
            return;
        } catch (...) {
            // Fall through to the platform alert: no sound failure reaches the caller.
        }
    }
    AlertSound::play();
}
