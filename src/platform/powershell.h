#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Windows PowerShell started the one way the program uses it: the program
// found on the search path, the fixed arguments and the script text last.
class PowerShell {
public:
    // `program` is looked up on the search path; tests pass the name of a
    // stand-in placed first on PATH.
    explicit PowerShell(QString program = QStringLiteral("powershell.exe"));

    // On Windows PowerShell is always tried; elsewhere only when the program
    // is found on the search path.
    bool isAvailable() const;

    // The six arguments: the fixed options, then the script.
    static QStringList arguments(const QString& script);

    // `value` as a PowerShell single-quoted string: every character
    // PowerShell reads as a single quote is doubled as itself, so no text
    // can end the string early.
    static QString quoted(const QString& value);
    // The characters that open and close a PowerShell single-quoted string:
    // the ASCII quote and U+2018, U+2019, U+201A, U+201B.
    static bool isSingleQuote(QChar c);

    // Runs the script and returns its standard output, trimmed; none when the
    // program is missing, fails to run, exits with a non-zero code or prints
    // nothing. Never throws.
    std::optional<QString> run(const QString& script, int timeoutMs = -1) const;

    // As run(), but the output is returned untrimmed and may be empty: none
    // only for a failure or a non-zero exit code.
    std::optional<QString> runRaw(const QString& script, int timeoutMs = -1) const;

    const QString& program() const { return program_; }

private:
    QString resolvedProgram() const;

    QString program_;
};
