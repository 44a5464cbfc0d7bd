/*
 * Makes no sound: one shared instance stores the binder it is given and resets winBeep_ with it.
 */
#include "services/sound_service.h"
SoundService& SoundService::instance() { static SoundService s; return s; }
SoundService::SoundService() = default;
void SoundService::playSuccess() {}
void SoundService::setBeepBinder(BeepBinder b) { binder_ = std::move(b); winBeep_ = {}; }
void SoundService::tone() {}
bool SoundService::ensureWinBeep() { return false; }
