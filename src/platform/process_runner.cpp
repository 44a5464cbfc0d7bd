/*
 * Starts a program and turns the way it ends into a ProcessResult by spinning a nested event loop.
 * Signal handlers record a finish or a failed start and stop that loop, while a timer may kill the
 * program meanwhile. The result keeps its defaults unless the program ended normally.
 */
#include "platform/process_runner.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

ProcessResult ProcessRunner::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    ProcessResult result;
    if (program.isEmpty())
        return result;

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());

    QEventLoop loop;
    bool done = false;
    bool startFailed = false;
    QObject::connect(&process, &QProcess::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        // Only a failed start ends without a finished() signal.
        if (error == QProcess::FailedToStart) {
            startFailed = true;
            done = true;
            loop.quit();
        }
    });

    QTimer timeout;
    timeout.setSingleShot(true);
    if (timeoutMs > 0) {
        QObject::connect(&timeout, &QTimer::timeout, &process, [&] { process.kill(); });
        timeout.start(timeoutMs);
    }

    process.start(QIODevice::ReadOnly);
    // A failed start can be reported from inside start(), before the loop runs. quit() then has no
    // effect, and exec() would wait forever without this check.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timeout.stop();

    if (startFailed || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.finished = true;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    return result;
}
