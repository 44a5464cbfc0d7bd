#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>

#include "app.h"
#include "database/database_helper.h"
#include "platform/instance_lock.h"
#include "platform/widgets/qt_file_dialogs.h"
#include "screens/boot_screen.h"
#include "services/app_exit.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TavloApp::configureApplication(app);

    // One program per data folder, held until the process ends: a second
    // copy would overwrite the first one's changes. It leaves before the
    // database is touched.
    InstanceLock lock(QFileInfo(DatabaseHelper::instance().getDatabasePath()).absolutePath());
    if (!lock.tryLock()) {
        std::fprintf(stderr, "%s\n", qPrintable(InstanceLock::alreadyRunningMessage));
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::warning(nullptr, QStringLiteral("TAVLO"), InstanceLock::alreadyRunningMessage);
        return 3;
    }

    // PowerShell dialogs on Windows, the toolkit's own elsewhere.
    installQtFileDialogs();
    // Quitting closes the database first so that its journal is folded back.
    AppExit::setBeforeExit([] { DatabaseHelper::instance().closeDatabase(); });
    TavloApp window;
    // Every run starts with the boot screen, which decides where to go.
    window.setHome(new BootScreen);
    window.showOnScreen();
    return app.exec();
}
