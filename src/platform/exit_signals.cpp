/*
 * Carries termination signals from the handler to ordinary code through a socket pair:
 * writeSignal() puts one byte in at one end, and the notifier's lambda takes it out at the other
 * and calls onSignal.
 */
#include "platform/exit_signals.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler writes to index 0 and the notifier reads index 1; -1 means not installed yet.
int signalSockets[2] = { -1, -1 };

void writeSignal(int signal)
{
    // write() may change errno, which the interrupted code may be about to test.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full socket means a signal is already waiting: this one adds nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

void ExitSignals::install(std::function<void(int)> onSignal)
{
    // A second call keeps the first callback. The non-blocking ends keep the handler from hanging
    // on a full socket.
    if (signalSockets[0] >= 0
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onSignal = std::move(onSignal)] {
        unsigned char byte = 0;
        if (::read(signalSockets[1], &byte, 1) == 1)
            onSignal(byte);
    });

    // Handlers go in last, once the sockets they write to exist.
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP }) {
        // A signal the starting shell ignores (nohup, a background job)
        // stays ignored.
        struct sigaction previous = {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

#else

void ExitSignals::install(std::function<void(int)>)
{
}

#endif
