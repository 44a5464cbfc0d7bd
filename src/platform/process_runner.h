#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a finished program left behind.
struct ProcessResult {
    // True when the program started and ended by itself (no crash, no kill).
    bool finished = false;
    int exitCode = -1;
    QByteArray standardOutput;

    bool succeeded() const { return finished && exitCode == 0; }
};

// Runs an outside program and waits for it in a local event loop, so the
// window keeps painting while, for example, a native dialog is open.
class ProcessRunner {
public:
    // `program` is started as given (no shell). With a positive `timeoutMs`
    // the program is killed when it runs longer, which counts as a failure.
    // Standard error is discarded; no standard input is given.
    static ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs = -1);
};
