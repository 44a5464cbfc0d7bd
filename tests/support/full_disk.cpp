/*
 * Makes writes meet a full disk, either through CheckedFileWriter's static hook or on a small real
 * tmpfs, and checks the refusal and the files left behind. The hook is set and cleared by
 * SimulatedFullDisk, so the write under test has to run while that object lives.
 */
#include "full_disk.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/checked_file_writer.h"

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

const QList<FullDiskCase>& fullDiskCases()
{
    static const QList<FullDiskCase> cases {
        { "at the first write", 1 },
        { "at a later write", 2 },
        { "at the flush before the commit", 0 },
    };
    return cases;
}

SimulatedFullDisk::SimulatedFullDisk(int failingWrite)
{
    CheckedFileWriter::simulateFullDiskForTests(failingWrite);
}

SimulatedFullDisk::~SimulatedFullDisk()
{
    // nullopt switches the hook off; 0 would not, as it is itself the case of the flush before the
    // commit.
    CheckedFileWriter::simulateFullDiskForTests(std::nullopt);
}

void expectDiskFullRefusal(const std::function<void()>& write)
{
    try {
        write();
        ADD_FAILURE() << "the write succeeded";
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), "Le disque est plein : le fichier n'a pas été enregistré.");
    }
}

QMap<QString, QByteArray> folderContents(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(dir.filePath(name));
        // The marker keeps an unreadable file from comparing equal to an empty one.
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return contents;
}

TinyDisk::TinyDisk()
{
#ifdef Q_OS_LINUX
    const QByteArray where = QFile::encodeName(dir_.path());
    mounted_ = ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") == 0;
#endif
}

TinyDisk::~TinyDisk()
{
#ifdef Q_OS_LINUX
    // Runs before dir_ is destroyed, so the folder is unmounted by the time QTemporaryDir removes
    // it. MNT_DETACH works even while a file there is still open.
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
#endif
}

void TinyDisk::fillLeaving(qint64 room)
{
    const qint64 free = QStorageInfo(path()).bytesAvailable();
    QFile filler(filePath(QStringLiteral(".filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // With 65536 bytes free and a room of 8192 this writes 57344; a room above the free space
    // writes nothing.
    ASSERT_EQ(filler.write(QByteArray(std::max<qint64>(0, free - room), 'f')), std::max<qint64>(0, free - room));
    ASSERT_TRUE(filler.flush());
}
