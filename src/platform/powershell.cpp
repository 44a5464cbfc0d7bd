#include "platform/powershell.h"

#include <QStandardPaths>

#include "platform/process_runner.h"

PowerShell::PowerShell(QString program)
    : program_(std::move(program))
{
}

QString PowerShell::resolvedProgram() const
{
    const QString found = QStandardPaths::findExecutable(program_);
    if (!found.isEmpty())
        return found;
#ifdef Q_OS_WIN
    // Let the system resolve it as it would from a command prompt.
    return program_;
#else
    return QString();
#endif
}

bool PowerShell::isAvailable() const
{
    return !resolvedProgram().isEmpty();
}

QStringList PowerShell::arguments(const QString& script)
{
    return { QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-ExecutionPolicy"),
        QStringLiteral("Bypass"), QStringLiteral("-Command"), script };
}

bool PowerShell::isSingleQuote(QChar c)
{
    // PowerShell ends a single-quoted string on the typographic quotes too
    // (as Word and OneDrive names hold them): ' ‘ ’ ‚ ‛.
    const char16_t u = c.unicode();
    return u == u'\'' || u == u'\u2018' || u == u'\u2019' || u == u'\u201A' || u == u'\u201B';
}

QString PowerShell::quoted(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 2);
    escaped += QLatin1Char('\'');
    for (const QChar c : value) {
        // Two quotes in a row stand for the second one.
        if (isSingleQuote(c))
            escaped += c;
        escaped += c;
    }
    escaped += QLatin1Char('\'');
    return escaped;
}

std::optional<QString> PowerShell::runRaw(const QString& script, int timeoutMs) const
{
    const QString program = resolvedProgram();
    if (program.isEmpty())
        return std::nullopt;
    const ProcessResult result = ProcessRunner::run(program, arguments(script), timeoutMs);
    if (!result.succeeded())
        return std::nullopt;
    // The scripts switch the console to UTF-8 so that paths with accents
    // survive whatever the console code page is; a byte order mark is dropped.
    QByteArray bytes = result.standardOutput;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

std::optional<QString> PowerShell::run(const QString& script, int timeoutMs) const
{
    const std::optional<QString> output = runRaw(script, timeoutMs);
    if (!output)
        return std::nullopt;
    const QString trimmed = output->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
