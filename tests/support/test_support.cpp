#include "test_support.h"

#include "platform/app_paths.h"
#include "platform/preferences.h"

TempDataDir::TempDataDir()
{
    AppPaths::setSupportDirOverride(dir_.path());
    AppPaths::setTempDirOverride(dir_.path() + QStringLiteral("/tmp"));
    Preferences::setFileOverride(dir_.path() + QStringLiteral("/preferences.ini"));
    SecretStore::setInstance(&secrets_);
}

TempDataDir::~TempDataDir()
{
    AppPaths::setSupportDirOverride(QString());
    AppPaths::setTempDirOverride(QString());
    Preferences::setFileOverride(QString());
    SecretStore::setInstance(nullptr);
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
