/*
 * Finds the root folders of removable drives by one of two routes chosen at compile time. One runs
 * a PowerShell script and parses its lines; the other takes the mounted volumes and traces each
 * device to its disk in a /sys/block tree. instance() prefers an installed replacement and
 * otherwise builds the default on first use. Parsing and filtering are static functions that take
 * their input as arguments, so they work without querying the real system.
 */
#include "platform/removable_drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

namespace {
RemovableDrives* installedDrives = nullptr;

// Listing the drives must not hang the backup screen on a stuck system.
constexpr int kListingTimeoutMs = 60000;

QString readTrimmed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Kernel attribute files end with a newline: "1\n" must become "1" for the comparison in
    // isRemovableDisk().
    return QString::fromLatin1(file.readAll()).trimmed();
}

// The /sys/block entry of the whole disk holding `deviceName` (a disk such
// as "sdb" or one of its partitions such as "sdb1"), or "" when unknown.
QString diskEntry(const QString& sysBlockDir, const QString& deviceName)
{
    const QDir blocks(sysBlockDir);
    if (blocks.exists(deviceName))
        return blocks.filePath(deviceName);
    // A partition has no entry of its own at the top; it is a folder inside its disk. "sdb1" is
    // found as sdb/sdb1, so the entry returned is the one of "sdb".
    const QStringList disks = blocks.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& disk : disks) {
        if (QDir(blocks.filePath(disk)).exists(deviceName))
            return blocks.filePath(disk);
    }
    return QString();
}

bool isRemovableDisk(const QString& entry)
{
    if (readTrimmed(entry + QStringLiteral("/removable")) == QLatin1String("1"))
        return true;
    // USB disks that call themselves fixed are still unplugged by hand.
    const QString target = QFileInfo(entry).canonicalFilePath();
    // The entry is a link into the device tree, and its resolved path names the buses crossed,
    // such as .../usb2/2-1/.../block/sdb. An entry that does not resolve gives "" and does not
    // match.
    return target.contains(QStringLiteral("/usb"));
}
}

RemovableDrives& RemovableDrives::instance()
{
    if (installedDrives)
        return *installedDrives;
#ifdef Q_OS_WIN
    static PowerShellRemovableDrives fallback;
#else
    static MountedRemovableDrives fallback;
#endif
    return fallback;
}

void RemovableDrives::setInstance(RemovableDrives* drives)
{
    installedDrives = drives;
}

PowerShellRemovableDrives::PowerShellRemovableDrives(PowerShell powerShell)
    : powerShell_(std::move(powerShell))
{
}

QString PowerShellRemovableDrives::script()
{
    return QStringLiteral("Get-CimInstance Win32_LogicalDisk | Where-Object { $_.DriveType -eq 2 "
                          "-and $_.Size -gt 0 } | ForEach-Object { $_.DeviceID }\n");
}

QStringList PowerShellRemovableDrives::parseOutput(const QString& output)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    QStringList drives;
    for (const QString& part : output.split(lineEnd)) {
        QString drive = part.trimmed();
        if (drive.isEmpty())
            continue;
        // On Windows "E:" alone means the current folder of that drive; the backslash makes it the
        // root.
        if (!drive.endsWith(QLatin1Char('\\')))
            drive += QLatin1Char('\\');
        drives << drive;
    }
    return drives;
}

QStringList PowerShellRemovableDrives::list()
{
    const std::optional<QString> output = powerShell_.runRaw(script(), kListingTimeoutMs);
    if (!output)
        return {};
    return parseOutput(*output);
}

MountedRemovableDrives::MountedRemovableDrives(QString sysBlockDir)
    : sysBlockDir_(std::move(sysBlockDir))
{
}

QStringList MountedRemovableDrives::removableRoots(const QList<Volume>& volumes, const QString& sysBlockDir)
{
    QStringList roots;
    for (const Volume& volume : volumes) {
        if (!volume.ready || volume.readOnly || volume.bytesTotal <= 0)
            continue;
        // Drops file systems with no device node, such as "tmpfs" or a network share.
        if (!volume.device.startsWith(QLatin1String("/dev/")))
            continue;
        // Device names such as /dev/disk/by-label/X are links to the node.
        const QString node = QFileInfo(volume.device).canonicalFilePath();
        // The resolved path is empty when the node does not exist. The name then comes from the
        // text itself, "/dev/sdb1" giving "sdb1", so a copied tree can be used without the real
        // device.
        const QString name = QFileInfo(node.isEmpty() ? volume.device : node).fileName();
        const QString entry = diskEntry(sysBlockDir, name);
        if (entry.isEmpty() || !isRemovableDisk(entry))
            continue;
        if (!roots.contains(volume.rootPath))
            roots << volume.rootPath;
    }
    return roots;
}

QStringList MountedRemovableDrives::list()
{
    QList<Volume> volumes;
    for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
        volumes << Volume { QString::fromLocal8Bit(info.device()), info.rootPath(), info.bytesTotal(),
            info.isValid() && info.isReady(), info.isReadOnly() };
    }
    return removableRoots(volumes, sysBlockDir_);
}
