#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "platform/clock.h"

// Gives a test its own data folder: the database, logos and backups written
// during the test land there, never in the user's real folders.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// A clock the test sets by hand; installed for its lifetime.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime now);
    ~FakeClock() override;
    QDateTime now() const override { return now_; }
    void set(QDateTime now) { now_ = std::move(now); }
    void advanceSecs(qint64 s) { now_ = now_.addSecs(s); }

private:
    QDateTime now_;
    Clock* previous_;
};
