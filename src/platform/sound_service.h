#pragma once

#include <functional>

// The one sound cue of the program: a short 880 Hz, 90 ms tone after a
// success. It uses the Win32 Beep of "kernel32.dll", bound on first use where
// it loads; otherwise, or when the call fails, the platform's alert sound.
class SoundService {
public:
    static SoundService& instance();

    void playSuccess();

    // The function Beep(frequency, duration); empty when it cannot be bound.
    using BeepFunction = std::function<int(int frequency, int durationMs)>;
    using BeepBinder = std::function<BeepFunction()>;
    // Tests replace the binding (an empty binder restores the real one); the
    // cached function is forgotten.
    void setBeepBinder(BeepBinder binder);

    static constexpr int frequencyHz = 880;
    static constexpr int durationMs = 90;

private:
    SoundService();
    void tone();
    bool ensureWinBeep();

    BeepBinder binder_;
    BeepFunction winBeep_;
};
