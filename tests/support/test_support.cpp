#include "test_support.h"

#include "platform/app_paths.h"

TempDataDir::TempDataDir()
{
    AppPaths::setSupportDirOverride(dir_.path());
}

TempDataDir::~TempDataDir()
{
    AppPaths::setSupportDirOverride(QString());
}

FakeClock::FakeClock(QDateTime now)
    : now_(std::move(now))
    , previous_(&Clock::instance())
{
    Clock::setInstance(this);
}

FakeClock::~FakeClock()
{
    Clock::setInstance(previous_);
}
