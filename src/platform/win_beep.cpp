#include "platform/win_beep.h"
std::function<int(int, int)> bindWin32Beep() { return {}; }
