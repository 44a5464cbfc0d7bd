/*
 * Checks that CheckedFileWriter replaces a file completely or leaves it as it was. Data goes in
 * through write and takes the place of the earlier file at commit; writeFile does both in one
 * call. The failure tests take a picture of the folder, provoke an error and compare the folder
 * again, first with a simulated full disk and then with a small real one.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/checked_file_writer.h"
#include "support/full_disk.h"

namespace {

// Uses EXPECT because ASSERT needs a function that returns nothing. If the file does not open, the
// failure is recorded and the result is empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Bytes that differ from piece to piece, so that a lost or repeated piece shows.
QByteArray sample(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The letter changes every 1000 bytes: 0 to 999 are 'a', 1000 to 1999 'b', and 'a' comes back
    // at 26000.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + (i / 1000) % 26);
    return bytes;
}

TEST(CheckedFileWriterTest, WritesTheWholeFileOverAnEarlierOneAndOnlyOnCommit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bin");
    writeRaw(path, "ancien");
    const QByteArray head = sample(100);
    const QByteArray body = sample(70000); // several pieces

    {
        // The braces end the writer's life without a commit, which is the case under test.
        CheckedFileWriter out(path);
        out.write(head);
        out.write(body);
        // Not committed: dropped, the earlier file untouched, nothing beside it.
    }
    EXPECT_EQ(folderContents(dir.path()), (QMap<QString, QByteArray> { { "out.bin", "ancien" } }));

    CheckedFileWriter out(path);
    out.write(head);
    // An empty piece in the middle must add nothing and must not end the file.
    out.write(QByteArrayView());
    out.write(body);
    out.commit();
    EXPECT_EQ(readAll(path), head + body);
    // Hidden files are listed too, so that a temporary file left behind would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "out.bin" });
    EXPECT_THROW(out.write("more"), UserError);

    // Writing no bytes is still a write: the earlier content gives way to an empty file.
    CheckedFileWriter::writeFile(path, QByteArray());
    EXPECT_EQ(readAll(path), QByteArray());
}

TEST(CheckedFileWriterTest, ATargetThatCannotBeWrittenIsNamedInTheMessage)
{
    QTemporaryDir dir;
    // A folder bearing the name of the target makes the write fail without depending on file
    // permissions.
    const QString folder = dir.filePath("dossier.pdf");
    ASSERT_TRUE(QDir().mkpath(folder));
    try {
        CheckedFileWriter::writeFile(folder, "x");
        FAIL() << "no error";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.message().startsWith("Impossible d'écrire le fichier " + QDir::toNativeSeparators(folder) + " ("))
            << e.message().toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The folder itself remains, as folderContents reports files and not subfolders.
    EXPECT_TRUE(folderContents(dir.path()).isEmpty());
}

TEST(CheckedFileWriterTest, ASimulatedFullDiskLeavesTheFolderAsItWas)
{
    QTemporaryDir dir;
    writeRaw(dir.filePath("existant.bin"), "contenu d'avant");
    for (const FullDiskCase& c : fullDiskCases()) {
        for (const char* name : { "existant.bin", "nouveau.bin" }) {
            SCOPED_TRACE(std::string(c.what) + " " + name);
            const auto before = folderContents(dir.path());
            SimulatedFullDisk disk(c.failingWrite);
            // The writer is created inside the lambda, so it is destroyed as the error leaves and
            // has cleaned up before the folder is compared.
            expectDiskFullRefusal([&] {
                CheckedFileWriter out(dir.filePath(name));
                out.write(sample(10));
                out.write(sample(40000));
                out.commit();
            });
            EXPECT_EQ(folderContents(dir.path()), before);
        }
    }
    // The simulation over, the same file is written.
    CheckedFileWriter::writeFile(dir.filePath("nouveau.bin"), "ok");
    EXPECT_EQ(readAll(dir.filePath("nouveau.bin")), "ok");
}

TEST(CheckedFileWriterTest, ARealFullDiskIsReportedAndTheEarlierFileKept)
{
    struct Case {
        const char* what;
        qint64 room;
        qsizetype size;
    };
    // A small file stays in Qt's buffer until the flush; a large one meets
    // the disk at its first write, or part-way when a little room is left.
    const QList<Case> cases {
        { "small file, no room", 0, 100 },
        { "large file, no room", 0, 40000 },
        { "large file, some room", 12 * 1024, 40000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TinyDisk disk;
        // The skip leaves the whole test and not just this case.
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a small disk is not permitted here";
        // The earlier file has to be written before the disk is filled, as there may be no room
        // for it afterwards.
        writeRaw(disk.filePath("rapport.csv"), "contenu d'avant");
        disk.fillLeaving(c.room);
        const auto before = folderContents(disk.path());

        expectDiskFullRefusal([&] { CheckedFileWriter::writeFile(disk.filePath("rapport.csv"), sample(c.size)); });
        expectDiskFullRefusal([&] { CheckedFileWriter::writeFile(disk.filePath("neuf.csv"), sample(c.size)); });

        EXPECT_EQ(folderContents(disk.path()), before);
    }
}

} // namespace
