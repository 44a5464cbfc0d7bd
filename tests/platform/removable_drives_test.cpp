/*
 * Builds a small block device tree in a temporary folder and checks which mount points
 * removableRoots keeps from a handwritten volume list. Both inputs are made up, so the result does
 * not depend on the disks of the machine running the tests.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/removable_drives.h"

namespace {

// A miniature /sys/block: sda a fixed disk, sdb a removable stick, sdc a USB
// disk that calls itself fixed (its entry links into a usb device path),
// nvme0n1 a fixed disk named by itself.
class FakeSysBlock {
public:
    FakeSysBlock()
    {
        disk("sda", "0", { "sda1", "sda2" });
        disk("sdb", "1", { "sdb1" });
        disk("nvme0n1", "0", {});
        // sdc's real folder lies outside `block`, under a usb2 path. Its `removable` file says 0,
        // so the target of the link made below is what marks it as a USB disk.
        QDir(dir_.path()).mkpath("devices/pci0000:00/usb2/2-1/block/sdc/sdc1");
        write("devices/pci0000:00/usb2/2-1/block/sdc/removable", "0\n");
        QDir(dir_.path()).mkpath("block");
        QFile::link(dir_.filePath("devices/pci0000:00/usb2/2-1/block/sdc"), blockDir() + "/sdc");
    }
    QString blockDir() const { return dir_.filePath("block"); }

private:
    void disk(const QString& name, const QByteArray& removable, const QStringList& partitions)
    {
        // Each partition is a folder inside its disk's folder, which is how sdb1 can be traced
        // back to sdb and its `removable` file.
        QDir(dir_.path()).mkpath("block/" + name);
        write("block/" + name + "/removable", removable + "\n");
        for (const QString& p : partitions)
            QDir(dir_.path()).mkpath("block/" + name + "/" + p);
    }
    void write(const QString& rel, const QByteArray& content)
    {
        QFile f(dir_.filePath(rel));
        f.open(QIODevice::WriteOnly);
        f.write(content);
    }
    // Deletes the tree when the object goes, so it must outlive any use of blockDir().
    QTemporaryDir dir_;
};

TEST(MountedRemovableDrives, KeepsOnlyWritableVolumesWithAMediumOnRemovableDisks)
{
    FakeSysBlock sys;
    using V = MountedRemovableDrives::Volume;
    // In order: device, mount point, size, ready, read-only. For example /dev/sdb1 belongs to sdb,
    // whose `removable` is 1, so CLE is kept, while /dev/sda1 belongs to sda, marked 0, and is
    // dropped.
    const QList<V> volumes = {
        { "/dev/sda1", "/", 500'000'000'000, true, false },
        { "/dev/sda2", "/home", 100'000'000, true, false },
        { "/dev/sdb1", "/media/anna/CLE", 16'000'000'000, true, false },
        { "/dev/sdb", "/media/anna/WHOLE", 8'000'000, true, false }, // unpartitioned stick
        { "/dev/sdc1", "/media/anna/USBDISK", 1'000'000'000, true, false },
        { "/dev/sdb1", "/media/anna/CLE", 16'000'000'000, true, false }, // bind mount repeat
        { "/dev/nvme0n1", "/data", 1'000'000, true, false },
        { "/dev/sdb1", "/media/anna/EMPTY", 0, true, false }, // reader without a card
        { "/dev/sdb1", "/media/anna/RO", 1'000, true, true }, // read-only
        { "/dev/sdb1", "/media/anna/GONE", 1'000, false, false }, // not ready
        { "tmpfs", "/run", 1'000, true, false },
        { "/dev/mapper/unknown", "/x", 1'000, true, false },
    };
    // The roots come in the order of the volumes, and the repeated CLE appears once.
    EXPECT_EQ(MountedRemovableDrives::removableRoots(volumes, sys.blockDir()),
        QStringList({ "/media/anna/CLE", "/media/anna/WHOLE", "/media/anna/USBDISK" }));
}

TEST(MountedRemovableDrives, AMissingKernelFolderListsNothing)
{
    MountedRemovableDrives drives("/nonexistent/sys/block");
    EXPECT_TRUE(drives.list().isEmpty());
}

}
