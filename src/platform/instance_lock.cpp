#include "platform/instance_lock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

InstanceLock::InstanceLock(const QString& dataFolder)
    : path_(QDir(dataFolder).filePath(QStringLiteral("tavlo.lock")))
    , lock_(std::make_unique<QLockFile>(path_))
{
    // A lock is never stale by age: the program holds it for days. Only a
    // lock whose process is gone is taken over (QLockFile checks the
    // process id and host written in the file).
    lock_->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // tryLock takes over a lock whose process no longer runs.
    return lock_->tryLock(0);
}

bool InstanceLock::isLocked() const
{
    return lock_->isLocked();
}

void InstanceLock::unlock()
{
    lock_->unlock();
}
