/*
 * Both classes swap process-wide state in their constructor and put it back in their destructor,
 * so the effect lasts exactly as long as the object.
 */
#include "test_support.h"

#include "memory_secret_store.h"

#include "platform/app_paths.h"
#include "platform/preferences.h"

TempDataDir::TempDataDir()
{
    AppPaths::setSupportDirOverride(dir_.path());
    AppPaths::setTempDirOverride(dir_.path() + QStringLiteral("/tmp"));
    Preferences::setFileOverride(dir_.path() + QStringLiteral("/preferences.ini"));
    // The store outlives each test, so values left by an earlier one are dropped first.
    testSecrets().values.clear();
    SecretStore::setInstance(&testSecrets());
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
    // Nested clocks must end in reverse order.
    Clock::setInstance(previous_);
}

MemorySecretStore& testSecrets()
{
    static MemorySecretStore store;
    return store;
}
