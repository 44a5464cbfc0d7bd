#pragma once

#include <QString>
#include <memory>

class QLockFile;

// One running program per data folder. The lock file "tavlo.lock" beside
// the database is held for the program's whole life; a second start on the
// same folder finds it held and must leave the data alone. A lock left by a
// program that died (its process no longer runs) is taken over.
class InstanceLock {
public:
    // The lock for the folder holding the database file.
    explicit InstanceLock(const QString& dataFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting; false when another running program
    // holds it (or the folder cannot be written).
    bool tryLock();
    bool isLocked() const;
    void unlock();

    QString path() const { return path_; }

    // What the second program tells the user.
    static inline const QString alreadyRunningMessage
        = QStringLiteral("TAVLO est déjà ouvert sur ce poste.\nUtilisez la fenêtre déjà ouverte.");

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};
