#pragma once

#include <functional>

// The orderly end of the program: leave full screen, close and destroy the
// window, then end the process with exit code 0. Never returns.
class AppExit {
public:
    [[noreturn]] static void quit();

    // Tests replace the final process exit (which must not return either:
    // a test hook throws or longjmps out).
    using ExitHook = std::function<void(int)>;
    static void setExitHook(ExitHook hook);
    // Called before the windows are closed, to let the data store flush.
    static void setBeforeExit(std::function<void()> hook);
};
