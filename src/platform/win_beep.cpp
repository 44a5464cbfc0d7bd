/*
 * Resolves one system function by name and wraps its address in a closure that forwards two
 * integers to it.
 */
#include "platform/win_beep.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QLibrary>
#endif

std::function<int(int, int)> bindWin32Beep()
{
#ifdef Q_OS_WIN
    // BOOL WINAPI Beep(DWORD dwFreq, DWORD dwDuration);
    using BeepFn = int(__stdcall*)(unsigned long, unsigned long);
    QLibrary kernel(QStringLiteral("kernel32.dll"));
    auto fn = reinterpret_cast<BeepFn>(kernel.resolve("Beep"));
    if (!fn)
        return {};
    // The closure keeps just the address. QLibrary's destructor does not unload the library, so
    // the pointer stays valid after `kernel` is gone.
    return [fn](int frequency, int durationMs) {
        return fn(static_cast<unsigned long>(frequency), static_cast<unsigned long>(durationMs));
    };
#else
    return {};
#endif
}
