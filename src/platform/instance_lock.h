#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QLockFile;

// One running program per data folder. The lock file "tavlo.lock" beside
// the database is held for the program's whole life; a second start on the
// same folder finds it held and must leave the data alone.
//
// The file is QLockFile's (lines: process id, program name, computer name,
// and from Qt 5.10 the machine and boot ids), but the decision whether it is
// still held is taken here, because QLockFile's own rules keep a shop out
// for good: it counts an empty or garbled file (what a power cut leaves) as
// held, and a lock written under another computer name as held forever.
//   - a file that cannot be read, or whose process no longer runs on this
//     computer (or ran before the last restart), is stale and taken over;
//   - a file written by another computer name may be a live program there
//     (the data folder can be on a shared drive): only the user can tell,
//     and takeOver() acts on the answer.
// Taking the lock stays atomic: a stale file is removed through QLockFile,
// which refuses while a live program holds the file, and the new one is
// created exclusively.
class InstanceLock {
public:
    enum class Outcome {
        Taken, // this program holds the lock
        HeldHere, // a program running on this computer holds it
        HeldElsewhere, // written by another computer: see host
        NotWritable, // the folder cannot take the lock file
    };
    struct Attempt {
        Outcome outcome = Outcome::NotWritable;
        QString host; // the other computer's name, for HeldElsewhere
    };

    // The lock for the folder holding the database file.
    explicit InstanceLock(const QString& dataFolder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting (creating the folder first), taking
    // over a stale lock.
    Attempt tryLock();
    // After the user confirmed that the other computer of the last
    // HeldElsewhere no longer runs TAVLO: removes its lock and takes it. A
    // lock that changed since it was read is not removed: the new state is
    // returned instead.
    Attempt takeOver();

    bool isLocked() const;
    void unlock();

    QString path() const { return path_; }
    QString folder() const { return folder_; }

    // What the program tells the user when it cannot start (HeldHere,
    // NotWritable, or HeldElsewhere after a refused take-over).
    QString refusalMessage(const Attempt& attempt) const;

    // The question asked for a lock of another computer.
    static QString otherComputerQuestion(const QString& host);

    static inline const QString alreadyRunningMessage
        = QStringLiteral("TAVLO est déjà ouvert sur ce poste.\nUtilisez la fenêtre déjà ouverte.");

private:
    QString folder_;
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    // The content of the other computer's lock as last read: takeOver
    // removes only that one.
    QByteArray otherComputerLock_;
};
