#pragma once

#include <functional>

// Binds Beep(frequency, duration) of "kernel32.dll" at run time. Answers an
// empty function where the library or the function cannot be loaded (every
// system but Windows).
std::function<int(int, int)> bindWin32Beep();
