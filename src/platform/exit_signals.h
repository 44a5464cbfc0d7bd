#pragma once

#include <functional>

// The end of a session reaches a running program as a signal: SIGTERM when
// the desktop logs out or the computer shuts down, SIGHUP when its terminal
// goes away, SIGINT for Ctrl+C. Left to their default action they kill the
// process on the spot, with the database still open and the lock file held.
//
// install() turns them into a call of onSignal on the thread that called
// it, from its event loop: the handler itself only writes the signal number
// to a socket pair (nothing else is safe in a signal handler), and a socket
// notifier reads it there. Only on Unix; elsewhere it does nothing.
namespace ExitSignals {

// Call once, after the application object exists. onSignal receives the
// signal number.
void install(std::function<void(int)> onSignal);

} // namespace ExitSignals
