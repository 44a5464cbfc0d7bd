/*
 * Keeps one replaceable clock behind a pointer that is never null.
 */
#include "platform/clock.h"

namespace {
SystemClock systemClock;
Clock* current = &systemClock;
}

Clock& Clock::instance()
{
    return *current;
}

void Clock::setInstance(Clock* clock)
{
    current = clock ? clock : &systemClock;
}
