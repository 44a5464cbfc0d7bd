/*
 * Checks that two copies of the program never share a data folder, at three levels. The first
 * tests start real child processes on a temporary home, then judge them by exit code, error output
 * and the state of the lock file. One test uses two InstanceLock objects directly, and the last
 * group drives the take-over question in a window with key presses. The lock file is the state
 * they share: tests plant its content before the start and compare it byte for byte afterwards, to
 * prove that a refusal changed nothing.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app.h"
#include "components/dos_dialog.h"
#include "components/dos_overlay.h"
#include "platform/instance_lock.h"
#include "app/program_run.h"

namespace {

using namespace ProgramRunSupport;

// A file that is missing or cannot be opened reads as an empty array, the same as an empty file.
// Comparisons against a non-empty lock therefore fail cleanly when the file has gone.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT macro needs a void function and leaves only this helper, not the calling test. A
// failed open is still recorded as a failure.
void writeFile(const QString& path, const QByteArray& content)
{
    // The data folder does not exist yet in a fresh home, so its path is made first; opening a
    // file does not create folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A lock as QLockFile writes it on this computer.
QByteArray lockOfThisComputer(qint64 pid, const QByteArray& program, const QByteArray& boot = QSysInfo::bootUniqueId())
{
    // Five lines: process id, program name, host name, machine id and boot id. Changing one
    // argument makes a lock that is wrong in just that respect, for example a boot id from another
    // start of the computer.
    return QByteArray::number(pid) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() + '\n'
        + QSysInfo::machineUniqueId() + '\n' + boot + '\n';
}

// Holds three lines, with a host name that is not this computer's and no machine or boot id.
// Process id 4242 says nothing here, since it belongs to another computer's process table.
const QByteArray kOtherComputerLock = "4242\ntavlo\nposte-caisse\n";

// The id of a process that has ended.
qint64 endedProcessId()
{
    // QProcess reports its id only while the process runs, so the id is read between the two
    // waits. The second wait also reaps the child; otherwise the id would still exist as a zombie.
    QProcess p;
    p.start("true", QStringList());
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

QByteArray thisProgram()
{
    // The lock carries a bare file name, so the folder is stripped. Together with getpid() it
    // describes a program that is certainly alive: the test itself.
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
}

// Runs three copies one after another on one home: the first holds the lock, the second must be
// refused, and the third must get in after the first was killed.
TEST(SingleInstance, ASecondCopyOnTheSameDataFolderRefusesAndTouchesNothing)
{
    QTemporaryDir home;
    ProgramRun first(home.path());
    ASSERT_TRUE(first.process.waitForStarted(10000));
    // A started process has not necessarily reached its locking code, so the test waits for the
    // file itself. Starting the second copy earlier would make it a race which of the two wins.
    ASSERT_TRUE(waitFor([&] { return !filesNamed(home.path(), "tavlo.lock").isEmpty(); }))
        << "the first copy never took its lock";
    const QString folder = QFileInfo(filesNamed(home.path(), "tavlo.lock").first()).absolutePath();
    EXPECT_EQ(folder, dataFolder(home.path()));
    // Hidden files are listed too, so a temporary or journal file with a leading dot would also
    // show. The later comparison is on names, not on contents.
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    ProgramRun second(home.path());
    ASSERT_TRUE(second.process.waitForFinished(15000)) << "the second copy kept running";
    EXPECT_EQ(second.process.exitCode(), 3);
    EXPECT_TRUE(QString::fromUtf8(second.process.readAllStandardError()).contains(InstanceLock::alreadyRunningMessage));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before) << "the second copy touched the folder";
    // Refusing the second copy must not disturb the holder either.
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // The first copy dies without a chance to clean up: its lock is taken
    // over by the next start.
    first.process.kill();
    // Waiting reaps the killed child, so that its id is no longer in use when the third copy
    // examines the lock it left behind.
    first.process.waitForFinished(5000);
    ProgramRun third(home.path());
    ASSERT_TRUE(third.process.waitForStarted(10000));
    // waitForFinished returns false when the time runs out, so false means the third copy is still
    // running after three seconds. A refused copy would have exited by then.
    EXPECT_FALSE(third.process.waitForFinished(3000)) << "a dead program's lock kept the next one out";
}

// Each row plants one lock file and says whether the program must respect it. Rows marked false
// must end with the child's own id in the file, rows marked true with the file unchanged.
TEST(SingleInstance, ALockNoProgramHereHoldsIsTakenOverAndALiveOneIsNot)
{
    // The garbled row gives its length, 13, because the text starts with a zero byte and would
    // otherwise be cut to nothing. The two rows about a reused id and a restart use the test's own
    // live process id, so that only the program name or the boot id can show them stale. On a
    // system that gives no boot id the restart cannot be noticed, and that lock is expected to
    // hold.
    const struct {
        const char* name;
        QByteArray lock;
        bool held;
    } cases[] = {
        { "empty (a power cut)", "", false },
        { "garbled", QByteArray("\0\x13\xfe garbage\n\n", 13), false },
        { "no process id", "tavlo\n" + QSysInfo::machineHostName().toUtf8() + "\n", false },
        { "ended process", lockOfThisComputer(endedProcessId(), "tavlo"), false },
        { "id now used by another program", lockOfThisComputer(getpid(), "tavlo"), false },
        { "written before the computer restarted", lockOfThisComputer(getpid(), thisProgram(), "another-boot"),
            QSysInfo::bootUniqueId().isEmpty() },
        { "live program of this computer", lockOfThisComputer(getpid(), thisProgram()), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each row keeps the lock taken over in one row from being seen by the
        // next.
        QTemporaryDir home;
        const QString lockPath = dataFolder(home.path()) + "/tavlo.lock";
        writeFile(lockPath, c.lock);
        ProgramRun run(home.path());
        ASSERT_TRUE(run.process.waitForStarted(10000));
        // A respected lock ends the child with code 3, so the test waits for the exit here. In the
        // other rows the child keeps running and the file is watched instead.
        if (c.held) {
            ASSERT_TRUE(run.process.waitForFinished(15000)) << "a live program's lock was taken over";
            EXPECT_EQ(run.process.exitCode(), 3);
            EXPECT_EQ(readFile(lockPath), c.lock);
            continue;
        }
        // The line end is part of the expected start: without it, id 123 would also match a lock
        // written by process 1234.
        const QByteArray ours = QByteArray::number(run.process.processId()) + '\n';
        // The wait also ends when the child exits. A wrong refusal then fails at once, and the
        // next check prints what the child wrote to its error output.
        EXPECT_TRUE(
            waitFor([&] { return readFile(lockPath).startsWith(ours) || run.process.state() != QProcess::Running; }));
        EXPECT_EQ(run.process.state(), QProcess::Running) << run.process.readAllStandardError().toStdString();
        EXPECT_TRUE(readFile(lockPath).startsWith(ours)) << "the lock was not taken over";
    }
}

// Nobody answers the question in this test. It proves that the program stops at the question,
// before it has created or changed anything in the folder.
TEST(SingleInstance, ALockOfAnotherComputerIsAskedAboutBeforeTheDataIsTouched)
{
    QTemporaryDir home;
    const QString folder = dataFolder(home.path());
    writeFile(folder + "/tavlo.lock", kOtherComputerLock);
    ProgramRun run(home.path());
    ASSERT_TRUE(run.process.waitForStarted(10000));
    QString errors;
    // Each read empties the error channel and the question can arrive in pieces, so the pieces are
    // added up and the whole is searched on every round.
    EXPECT_TRUE(waitFor([&] {
        // The short wait lets QProcess fetch output and notice an exit without a running event
        // loop.
        run.process.waitForReadyRead(50);
        errors += QString::fromUtf8(run.process.readAllStandardError());
        return errors.contains(InstanceLock::otherComputerQuestion("poste-caisse"))
            || run.process.state() != QProcess::Running;
    })) << errors.toStdString();
    // The wording is also checked as literal text, because a comparison with otherComputerQuestion
    // alone would follow any change made there.
    EXPECT_TRUE(errors.contains(QString::fromUtf8("Les données sont marquées ouvertes sur le poste « poste-caisse »")))
        << errors.toStdString();
    // It waits for the answer, with the lock and the data left as they were.
    EXPECT_FALSE(run.process.waitForFinished(1000));
    EXPECT_EQ(readFile(folder + "/tavlo.lock"), kOtherComputerLock);
    // The lock planted by the test is still the sole file, so no database or settings file was
    // created while the question waits.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({ "tavlo.lock" }));
}

// Tries a data path that is a file, then a read-only folder with and without a lock. In each case
// the program must exit with code 3 and name the folder, which tells the user where the trouble
// is.
TEST(SingleInstance, AFolderThatCannotHoldTheLockIsNamed)
{
    // A data folder path that is a file: nobody can write there, not even
    // the administrator.
    {
        QTemporaryDir home;
        const QString folder = dataFolder(home.path());
        writeFile(folder, "not a folder");
        ProgramRun run(home.path());
        ASSERT_TRUE(run.process.waitForFinished(15000));
        EXPECT_EQ(run.process.exitCode(), 3);
        EXPECT_TRUE(QString::fromUtf8(run.process.readAllStandardError())
                        .contains("Le dossier des données n'est pas accessible en écriture : " + folder));
    }

    // A read-only folder, without a lock and with a stale one. The
    // administrator writes anywhere: the program then runs as "nobody".
    QStringList asAnotherUser;
    if (geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        // The case above has already run by now; the skip concerns the read-only folders alone.
        if (setpriv.isEmpty())
            GTEST_SKIP() << "running as root without setpriv: a read-only folder cannot be tried";
        asAnotherUser = { setpriv, "--reuid=65534", "--regid=65534", "--clear-groups" };
    }
    for (const bool withLock : { false, true }) {
        SCOPED_TRACE(withLock ? "stale lock" : "no lock");
        QTemporaryDir home;
        const QString folder = dataFolder(home.path());
        QDir().mkpath(folder);
        if (withLock)
            writeFile(folder + "/tavlo.lock", ""); // what a power cut leaves
        // Reading and entering are allowed to everybody, writing to nobody.
        const auto readable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther;
        // QTemporaryDir makes its folder for the owner alone. Another user could not even reach
        // the data folder inside, and the test would fail for the wrong reason, so the home is
        // opened for reading first.
        QFile::setPermissions(home.path(), readable | QFile::WriteOwner);
        // Write access goes away last, after the stale lock was written, since creating that file
        // needs it.
        QFile::setPermissions(folder, readable);
        ProgramRun run(home.path(), asAnotherUser);
        ASSERT_TRUE(run.process.waitForFinished(15000));
        EXPECT_EQ(run.process.exitCode(), 3);
        EXPECT_TRUE(QString::fromUtf8(run.process.readAllStandardError())
                        .contains("Le dossier des données n'est pas accessible en écriture : " + folder));
        // Works in both directions: no lock may appear where there was none, and the stale one may
        // not vanish.
        EXPECT_EQ(QFile::exists(folder + "/tavlo.lock"), withLock);
        // Gives write access back so that QTemporaryDir can delete the folder's content at the end
        // of the round.
        QFile::setPermissions(folder, readable | QFile::WriteOwner);
    }
}

TEST(SingleInstance, TheLockIsHeldUntilReleased)
{
    QTemporaryDir folder;
    InstanceLock first(folder.path());
    ASSERT_EQ(first.tryLock().outcome, InstanceLock::Outcome::Taken);
    // Another program's view of the same file (QLockFile is per process,
    // a second object in one process sees the lock too).
    InstanceLock second(folder.path());
    EXPECT_EQ(second.tryLock().outcome, InstanceLock::Outcome::HeldHere);
    // The same second object fails before this call and succeeds after it, so a refused attempt
    // leaves the object usable for another try.
    first.unlock();
    EXPECT_EQ(second.tryLock().outcome, InstanceLock::Outcome::Taken);
}

// The question about another computer's lock, answered with keys in the
// window, as the program asks it at start-up.
class OtherComputerLock : public ::testing::Test {
protected:
    // Plants the foreign lock before any attempt, then installs a hook that sorts the dialogs.
    // Confirmations get no answer from the hook, so the real box opens and can be tested with
    // keys. Other messages go into `errors` and are answered at once, otherwise they would block
    // the test waiting for a key.
    OtherComputerLock()
    {
        writeFile(lockPath, kOtherComputerLock);
        window.show();
        DosDialog::setTestHook([this](const DosDialog::Record& r) -> std::optional<DosDialog::Answer> {
            if (r.kind == DosDialog::Kind::Confirm) {
                // A stray Enter must not take the data from another computer, so the question has
                // to start on NON.
                EXPECT_TRUE(r.noByDefault);
                return std::nullopt; // the real question, answered by a key below
            }
            errors << r.message;
            return DosDialog::Answer::None;
        });
    }
    // The hook holds a pointer to this fixture. Left in place, it would be called on a destroyed
    // object by the next dialog of another test.
    ~OtherComputerLock() override { DosDialog::setTestHook({}); }

    // Answers the question with `key` once it shows; `meanwhile` runs just
    // before, while the question waits.
    bool answer(Qt::Key key, const std::function<void()>& meanwhile = {})
    {
        // The attempt has to find the foreign lock first: it supplies the host name shown in the
        // question.
        const InstanceLock::Attempt attempt = lock.tryLock();
        EXPECT_EQ(attempt.outcome, InstanceLock::Outcome::HeldElsewhere);
        EXPECT_EQ(attempt.host, "poste-caisse");
        // The take-over call below does not return until the question is answered, so the key
        // press is queued beforehand and runs inside the dialog's event loop. The references it
        // captures stay valid because this function is still waiting.
        QTimer::singleShot(0, [&] {
            DosOverlay* layer = DosOverlay::topmost();
            auto* box = layer ? qobject_cast<DosDialogBox*>(layer->content()) : nullptr;
            if (!box) {
                ADD_FAILURE() << "no question shown";
                return;
            }
            // Text and selected button are copied before the key is sent, since the box may be
            // gone once it is answered.
            shownMessage = box->message();
            shownChoice = box->actions().value(box->selectedIndex()).label;
            // Runs after the question appeared and before the answer, which is the gap in which
            // another computer could rewrite the lock.
            if (meanwhile)
                meanwhile();
            QTest::keyClick(box, key);
        });
        return window.takeOverLockOfOtherComputer(lock, attempt.host);
    }

    // Declaration order matters: `lockPath` and `lock` are built from the folder's path, so the
    // folder must come before them. It is also destroyed after them, when the lock no longer needs
    // its file.
    QTemporaryDir folder;
    const QString lockPath = folder.path() + "/tavlo.lock";
    InstanceLock lock { folder.path() };
    TavloApp window;
    QString shownMessage;
    QString shownChoice;
    QStringList errors;
};

// Enter is sent without moving first, so it presses the button selected at the start. Declining is
// a normal answer: it returns false and shows no error message.
TEST_F(OtherComputerLock, EnterAnswersNonAndLeavesTheLock)
{
    EXPECT_FALSE(answer(Qt::Key_Return));
    EXPECT_EQ(shownMessage,
        QString::fromUtf8("Les données sont marquées ouvertes sur le poste « poste-caisse ». "
                          "Si TAVLO n'y est plus ouvert, reprendre la main ?"));
    EXPECT_EQ(shownChoice, "NON [N]");
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(readFile(lockPath), kOtherComputerLock);
    EXPECT_TRUE(errors.isEmpty());
}

// The file must now start with this test's own process id, which proves a new lock was written and
// not merely the old one ignored.
TEST_F(OtherComputerLock, OuiTakesTheLockOver)
{
    EXPECT_TRUE(answer(Qt::Key_O));
    EXPECT_TRUE(lock.isLocked());
    EXPECT_TRUE(readFile(lockPath).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(OtherComputerLock, ALockThatChangedWhileAskingIsNotRemoved)
{
    // That computer started TAVLO again while the question waited.
    const QByteArray again = "5151\ntavlo\nposte-caisse\n";
    // The user agrees to replace the lock of process 4242, but by then the file names 5151. The
    // consent was for the old lock, so the call returns false, the new content stays and one
    // message tells the user to close the other copy.
    EXPECT_FALSE(answer(Qt::Key_O, [&] { writeFile(lockPath, again); }));
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(readFile(lockPath), again);
    EXPECT_EQ(errors,
        QStringList({ QString::fromUtf8("TAVLO est ouvert sur le poste « poste-caisse ».\n"
                                        "Fermez-le sur ce poste-là, puis relancez TAVLO.") }));
}

}
