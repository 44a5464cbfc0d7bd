#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/powershell.h"

// The removable drives holding a medium, as folders a backup can go to.
class RemovableDrives {
public:
    virtual ~RemovableDrives() = default;

    // Root paths, empty when there are none or the listing failed. Never throws.
    virtual QStringList list() = 0;

    // The listing in use: PowerShell on Windows, the mounted removable
    // volumes elsewhere. Tests install a fake (not owned); nullptr goes back
    // to the default.
    static RemovableDrives& instance();
    static void setInstance(RemovableDrives* drives);
};

// Windows: the logical disks of the removable type that hold a medium, as
// PowerShell lists them ("E:" becomes "E:\").
class PowerShellRemovableDrives : public RemovableDrives {
public:
    explicit PowerShellRemovableDrives(PowerShell powerShell = PowerShell());
    QStringList list() override;

    static QString script();
    // One drive per line; blank lines dropped; a backslash added to each.
    static QStringList parseOutput(const QString& output);

private:
    PowerShell powerShell_;
};

// Other systems: mounted, writable volumes with a medium whose disk the
// kernel reports as removable or as attached through USB.
class MountedRemovableDrives : public RemovableDrives {
public:
    struct Volume {
        QString device; // e.g. /dev/sdb1
        QString rootPath; // e.g. /media/anna/CLE
        qint64 bytesTotal = 0;
        bool ready = true;
        bool readOnly = false;
    };

    explicit MountedRemovableDrives(QString sysBlockDir = QStringLiteral("/sys/block"));
    QStringList list() override;

    // The root paths of the volumes that live on a removable disk, as seen
    // through `sysBlockDir` (the kernel's /sys/block or a copy made by a test).
    static QStringList removableRoots(const QList<Volume>& volumes, const QString& sysBlockDir);

private:
    QString sysBlockDir_;
};
