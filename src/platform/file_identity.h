#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// What the file system knows a file by, whatever name it is reached through:
// the device and inode on POSIX systems, the volume serial number and file
// index on Windows. Two paths with the same identity are one file (a hard
// link, a symbolic link, another spelling of the path).
class FileIdentity {
public:
    // The identity of the file at path (links followed); none when it cannot
    // be read (no such file, no access).
    static std::optional<FileIdentity> of(const QString& path);
    // True when both paths exist and are the same file.
    static bool sameFile(const QString& a, const QString& b);

    bool operator==(const FileIdentity&) const = default;

private:
    FileIdentity(quint64 device, quint64 file)
        : device_(device)
        , file_(file)
    {
    }

    quint64 device_ = 0;
    quint64 file_ = 0;
};
