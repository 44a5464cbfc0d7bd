#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <functional>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/instance_lock.h"

namespace {

// The program started as a user would, with its own home folder.
class ProgramRun {
public:
    explicit ProgramRun(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TAVLO_EXECUTABLE), QStringList());
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

// Every file named name under folder.
QStringList filesNamed(const QString& folder, const QString& name)
{
    QStringList found;
    QDirIterator it(folder, { name }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QThread::msleep(50);
    }
    return true;
}

TEST(SingleInstance, ASecondCopyOnTheSameDataFolderRefusesAndTouchesNothing)
{
    QTemporaryDir home;
    ProgramRun first(home.path());
    ASSERT_TRUE(first.process.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return !filesNamed(home.path(), "tavlo.lock").isEmpty(); }))
        << "the first copy never took its lock";
    const QString folder = QFileInfo(filesNamed(home.path(), "tavlo.lock").first()).absolutePath();
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    ProgramRun second(home.path());
    ASSERT_TRUE(second.process.waitForFinished(15000)) << "the second copy kept running";
    EXPECT_EQ(second.process.exitCode(), 3);
    EXPECT_TRUE(QString::fromUtf8(second.process.readAllStandardError()).contains(InstanceLock::alreadyRunningMessage));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before) << "the second copy touched the folder";
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // The first copy dies without a chance to clean up: its lock is taken
    // over by the next start.
    first.process.kill();
    first.process.waitForFinished(5000);
    ProgramRun third(home.path());
    ASSERT_TRUE(third.process.waitForStarted(10000));
    EXPECT_FALSE(third.process.waitForFinished(3000)) << "a dead program's lock kept the next one out";
}

TEST(SingleInstance, TheLockIsHeldUntilReleased)
{
    QTemporaryDir folder;
    InstanceLock first(folder.path());
    ASSERT_TRUE(first.tryLock());
    // Another program's view of the same file (QLockFile is per process,
    // a second object in one process sees the lock too).
    InstanceLock second(folder.path());
    EXPECT_FALSE(second.tryLock());
    first.unlock();
    EXPECT_TRUE(second.tryLock());
}

}
