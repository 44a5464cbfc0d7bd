#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSessionManager>
#include <cstdio>

#include "app.h"
#include "app_cli.h"
#include "database/database_helper.h"
#include "components/print_preview.h"
#include "platform/exit_signals.h"
#include "platform/instance_lock.h"
#include "platform/widgets/qt_file_dialogs.h"
#include "screens/boot_screen.h"
#include "services/app_exit.h"
#include "services/store_settings.h"

int main(int argc, char** argv)
{
    // --help, --version and bad options are answered before any window,
    // display connection or data file exists.
    AppCli::Request request;
    if (const int code = AppCli::handle(argc, argv, &request); code >= 0)
        return code;
    QApplication app(argc, argv);
    TavloApp::configureApplication(app);

    // The store: TAVLO_DATABASE_URL, then --database, then the server saved
    // by the connection screen, else the local file. Nothing is opened yet:
    // the boot screen does it and shows a refusal in French.
    if (const QString server = StoreSettings::startupConnection(request.databaseUrl); !server.isEmpty())
        DatabaseHelper::instance().useServer(server);

    // One program per data folder, held until the process ends: a second
    // copy would overwrite the first one's changes. It leaves before the
    // database is touched.
    InstanceLock lock(QFileInfo(DatabaseHelper::instance().getDatabasePath()).absolutePath());
    const InstanceLock::Attempt attempt = lock.tryLock();
    if (attempt.outcome == InstanceLock::Outcome::HeldHere || attempt.outcome == InstanceLock::Outcome::NotWritable) {
        const QString message = lock.refusalMessage(attempt);
        std::fprintf(stderr, "%s\n", qPrintable(message));
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::warning(nullptr, QStringLiteral("TAVLO"), message);
        return 3;
    }

    // PowerShell dialogs on Windows, the toolkit's own elsewhere.
    installQtFileDialogs();
    // Documents are previewed, then go through the system print dialog.
    installPreviewDocumentPrinter();
    // Quitting closes the database first so that its journal is folded back,
    // then gives the data folder back: a clean quit leaves no lock behind.
    AppExit::setBeforeExit([&lock] {
        DatabaseHelper::instance().closeDatabase();
        lock.unlock();
    });
    // The end of a session ends the program the same way: a logout or a
    // shutdown (SIGTERM, or the desktop's session request, which is how
    // Windows' end of session reaches Qt), a closed terminal, Ctrl+C, or the
    // event loop asked to stop. Killed where it stands instead, the program
    // would leave its data in the journal and its lock behind.
    ExitSignals::install([](int) { AppExit::quit(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [](QSessionManager&) { AppExit::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { AppExit::quit(); });
    TavloApp window;
    window.showOnScreen();
    if (attempt.outcome == InstanceLock::Outcome::HeldElsewhere) {
        // Only the user can tell whether that computer still runs TAVLO on
        // this data: asked in the window before any screen opens.
        std::fprintf(stderr, "%s\n", qPrintable(InstanceLock::otherComputerQuestion(attempt.host)));
        if (!window.takeOverLockOfOtherComputer(lock, attempt.host))
            return 3;
    }
    // Every run starts with the boot screen, which decides where to go.
    window.setHome(new BootScreen);
    return app.exec();
}
