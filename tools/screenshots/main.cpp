// Renders every registered screen to a PNG file on the offscreen platform:
//   tavlo_screenshots <outdir> [name-filter]
// Each shot runs in its own process, with its own empty data folder, so the
// single instances of one shot (database, signed-in user) never leak into
// the next.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

#include "app.h"
#include "components/navigator.h"
#include "platform/app_paths.h"
#include "shots.h"

// Runs in two roles: without --single it goes through the registered names and starts itself once
// for each match, and with --single it renders one shot and exits. ShotRegistrar constructors fill
// the registry, a function-local static, so it exists whichever static object registers first. In
// the child, renderOne opens the window, lets the factory build a screen, runs afterShown and
// saves the grab. ShotContext feeds key events to the window and runs the event loop between
// steps.
QList<Shot>& shotRegistry()
{
    static QList<Shot> registry;
    return registry;
}

ShotRegistrar::ShotRegistrar(const char* name, ShotFactory factory)
{
    shotRegistry().append(Shot { QString::fromUtf8(name), std::move(factory) });
}

void ShotContext::press(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = app;
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    // sendEvent delivers at once and takes no ownership, so the event can live on the stack.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
    settle(50);
}

void ShotContext::type(const QString& text)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = app;
    for (const QChar c : text) {
        // Qt's key codes for Latin letters are those of the capitals: "a" is sent as key 0x41 with
        // the text "a".
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        press(key, Qt::NoModifier, QString(c));
    }
}

void ShotContext::settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents leaves deleteLater objects alone when no event loop is running, so they
        // are deleted here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    } while (timer.elapsed() < ms);
}

namespace {

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

int renderOne(const Shot& shot, const QString& outDir)
{
    QTemporaryDir data;
    if (!data.isValid()) {
        err() << "cannot create a data folder\n";
        return 2;
    }
    // Must come before the window is built, so that nothing opens the user's real folder.
    AppPaths::setSupportDirOverride(data.path());

    TavloApp window;
    window.resize(1280, 800);
    window.show();
    // Without an active window focusWidget() would return null, and keys would go to the window
    // itself.
    QApplication::setActiveWindow(&window);

    ShotContext ctx;
    ctx.app = &window;
    ctx.navigator = window.navigator();
    ctx.dataDir = data.path();
    ctx.settle(50);

    if (QWidget* screen = shot.factory(ctx))
        window.navigator()->replaceAll(screen);
    ctx.settle(250);
    // Tested only after the factory has run, because the factory is what can set it.
    if (ctx.afterShown) {
        ctx.afterShown(ctx);
        ctx.settle(250);
    }
    const QImage image = window.grab().toImage();
    const QString file = QDir(outDir).filePath(shot.name + QStringLiteral(".png"));
    if (!image.save(file)) {
        err() << "cannot write " << file << "\n";
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TavloApp::configureApplication(app);

    QStringList args = app.arguments().mid(1);
    const bool single = !args.isEmpty() && args.first() == QStringLiteral("--single");
    if (single)
        args.removeFirst();
    if (args.isEmpty()) {
        err() << "usage: tavlo_screenshots <outdir> [name-filter]\n";
        return 1;
    }
    const QString outDir = args.value(0);
    // Part of a name for the parent, but the exact name for a --single child.
    const QString filter = args.value(1);
    QDir().mkpath(outDir);

    if (single) {
        for (const Shot& shot : shotRegistry()) {
            if (shot.name == filter)
                return renderOne(shot, outDir);
        }
        err() << "no shot named " << filter << "\n";
        return 1;
    }

    int failures = 0;
    int written = 0;
    QStringList names;
    for (const Shot& shot : shotRegistry())
        names << shot.name;
    names.sort();
    for (const QString& name : std::as_const(names)) {
        if (!filter.isEmpty() && !name.contains(filter))
            continue;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--single"), outDir, name });
        // A shot that hangs for two minutes counts as failed, and the loop goes on to the next.
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            err() << "FAILED " << name << "\n";
            err().flush();
            ++failures;
            continue;
        }
        ++written;
        QTextStream(stdout) << QDir(outDir).filePath(name + QStringLiteral(".png")) << "\n";
    }
    QTextStream(stdout) << written << " screenshot(s) written to " << outDir << "\n";
    return failures ? 1 : 0;
}
