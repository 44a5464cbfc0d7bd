/*
 * Runs a job through BackgroundWork while the screen's status lines show its progress, and puts
 * the former lines back when the job returns or throws.
 */
#include "components/long_work.h"

#include <QLocale>
#include <QPointer>

#include "components/dos_screen.h"
#include "components/dos_status_bar.h"

namespace LongWork {

namespace {
// The locale data may group digits with either of two no-break spaces, so both are replaced:
// 420000 becomes "420 000".
QString count(qint64 value)
{
    // Groups of three digits with a plain space, as the screens write them.
    return QLocale(QLocale::French, QLocale::France)
        .toString(value)
        .replace(QChar(0x202F), QLatin1Char(' '))
        .replace(QChar(0x00A0), QLatin1Char(' '));
}
}

QString progressLine(const QString& what, qint64 done, qint64 total, const QString& unit)
{
    QString line = what + QStringLiteral(" : ") + count(done);
    if (total > 0)
        line += QStringLiteral(" / ") + count(total);
    return line + QLatin1Char(' ') + unit + QChar(0x2026);
}

bool run(DosScreen* screen, const QString& what, const QString& unit,
    const std::function<void(BackgroundWork::Progress&)>& work, qint64 expectedTotal)
{
    // The screen may be destroyed while the work runs; the pointer then turns null and the status
    // updates are skipped.
    QPointer<DosScreen> frame(screen);
    const QStringList ownLines = frame ? frame->statusBar()->lines() : QStringList();
    const auto restore = [&] {
        if (frame)
            frame->setStatusLines(ownLines);
    };
    try {
        const bool done = BackgroundWork::runWithProgress(
            work,
            [&](qint64 doneSoFar, qint64 total) {
                if (frame)
                    frame->setStatusLines({ progressLine(what, doneSoFar, total, unit), cancelHint });
            },
            expectedTotal);
        restore();
        return done;
    } catch (...) {
        // An exception must not leave the progress line standing, so the lines are restored before
        // it goes on.
        restore();
        throw;
    }
}

}
