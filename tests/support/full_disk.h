#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// Helpers for the "disk full" cases of every file the program writes.
//
//   for (const FullDiskCase& c : fullDiskCases()) {
//       const auto before = folderContents(folder);
//       SimulatedFullDisk disk(c.failingWrite);
//       expectDiskFullRefusal([&] { writeTheFile(); });
//       EXPECT_EQ(folderContents(folder), before);
//   }

// Where the writer meets the full disk (CheckedFileWriter's test hook).
struct FullDiskCase {
    const char* what;
    int failingWrite; // 1: the first write; 0: the flush before the commit
};
const QList<FullDiskCase>& fullDiskCases();

// Makes the writers opened during its life meet a full disk.
class SimulatedFullDisk {
public:
    explicit SimulatedFullDisk(int failingWrite);
    ~SimulatedFullDisk();
    SimulatedFullDisk(const SimulatedFullDisk&) = delete;
    SimulatedFullDisk& operator=(const SimulatedFullDisk&) = delete;
};

// Runs `write` and expects the full-disk refusal in French.
void expectDiskFullRefusal(const std::function<void()>& write);

// Every plain file of `folder` (hidden ones too), by name, with its bytes:
// equal before and after means no file was added, removed or changed.
QMap<QString, QByteArray> folderContents(const QString& folder);

// A real 64 KiB disk (tmpfs) mounted on a temporary folder for the object's
// life; not mounted where the system does not allow it (then skip the test).
class TinyDisk {
public:
    TinyDisk();
    ~TinyDisk();
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Takes the free space with a filler file, leaving about `room` bytes
    // (the disk counts in 4 KiB pages).
    void fillLeaving(qint64 room);

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};
