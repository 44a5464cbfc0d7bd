#pragma once

#include <functional>

// The platform's standard alert sound. The core has no widgets, so the
// interface registers the toolkit's beep at start-up; without one nothing
// sounds.
namespace AlertSound {
void play();
void setPlayer(std::function<void()> player);
} // namespace AlertSound
