#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The process's own memory figures for the benchmarks (Linux; elsewhere the
// readings are -1 and the reset does nothing). Header-only, like large_data.h.
namespace ProcessMemory {

// A "Vm…:" field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 when
// it cannot be read.
inline qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Sets the resident peak (VmHWM) back to the current size, so that the next
// reading is the peak of what ran since.
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

}
