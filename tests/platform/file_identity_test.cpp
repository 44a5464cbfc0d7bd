/*
 * Checks that FileIdentity::sameFile goes by the file itself and not by its path or content.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "platform/file_identity.h"

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(FileIdentityTest, OneFileUnderEveryNameAndOnlyThatFile)
{
    QTemporaryDir dir;
    const QString base = dir.filePath("tavlo.db");
    write(base, "SQLite format 3");
    write(dir.filePath("copie.db"), "SQLite format 3"); // same bytes, another file
    ASSERT_TRUE(QFile::link(base, dir.filePath("raccourci.db")));
#ifdef Q_OS_UNIX
    // A hard link is a second name for the same file, with no link to follow.
    ASSERT_EQ(::link(QFile::encodeName(base).constData(), QFile::encodeName(dir.filePath("lien.db")).constData()), 0);
    EXPECT_TRUE(FileIdentity::sameFile(dir.filePath("lien.db"), base));
#endif
    EXPECT_TRUE(FileIdentity::sameFile(base, base));
    EXPECT_TRUE(FileIdentity::sameFile(dir.filePath("raccourci.db"), base));
    // The doubled slash makes the two paths differ as text.
    EXPECT_TRUE(FileIdentity::sameFile(dir.path() + "//tavlo.db", base));
    EXPECT_FALSE(FileIdentity::sameFile(dir.filePath("copie.db"), base));
    // A missing file is not the same as anything, even under one identical path, so comparing
    // paths first would give the wrong answer.
    EXPECT_FALSE(FileIdentity::sameFile(dir.filePath("absent.db"), dir.filePath("absent.db")));
    EXPECT_FALSE(FileIdentity::sameFile(dir.filePath("absent.db"), base));
}

}
