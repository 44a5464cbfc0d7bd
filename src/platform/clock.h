#pragma once

#include <QDateTime>

// The source of "now" for everything that stamps or compares dates. Tests
// install their own clock so that dated results are deterministic.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    static Clock& instance();
    // Installs a clock (not owned); nullptr goes back to the system clock.
    static void setInstance(Clock* clock);
    static QDateTime currentDateTime() { return instance().now(); }
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
