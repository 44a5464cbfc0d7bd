#pragma once

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <functional>

// The program itself, started as a user would with its own home folder, for
// the tests that need a real process (locks, signals).
namespace ProgramRunSupport {

// The program with `home` as its home folder on the offscreen platform
// (`platform` picks another one); `prefix` runs it through another program
// (to start it as another account).
class ProgramRun {
public:
    explicit ProgramRun(
        const QString& home, const QStringList& prefix = {}, const QString& platform = QStringLiteral("offscreen"))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("QT_QPA_PLATFORM", platform);
        process.setProcessEnvironment(env);
        // The end-of-session signals as a desktop leaves them, whatever
        // the test runner ignores.
        process.setChildProcessModifier([] {
            for (const int signal : { SIGTERM, SIGINT, SIGHUP })
                std::signal(signal, SIG_DFL);
        });
        if (prefix.isEmpty())
            process.start(QStringLiteral(TAVLO_EXECUTABLE), QStringList());
        else
            process.start(prefix.first(), prefix.mid(1) << QStringLiteral(TAVLO_EXECUTABLE));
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
inline QStringList filesNamed(const QString& folder, const QString& name)
{
    QStringList found;
    QDirIterator it(folder, { name }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000)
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

// The data folder of a home, as the program finds it.
inline QString dataFolder(const QString& home)
{
    return home + "/.local/share/TAVLO/tavlo";
}

} // namespace ProgramRunSupport
