#include <QApplication>

#include "app.h"
#include "database/database_helper.h"
#include "platform/widgets/print_preview.h"
#include "platform/widgets/qt_file_dialogs.h"
#include "screens/boot_screen.h"
#include "services/app_exit.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TavloApp::configureApplication(app);
    // PowerShell dialogs on Windows, the toolkit's own elsewhere.
    installQtFileDialogs();
    // Documents are previewed, then go through the system print dialog.
    installPreviewDocumentPrinter();
    // Quitting closes the database first so that its journal is folded back.
    AppExit::setBeforeExit([] { DatabaseHelper::instance().closeDatabase(); });
    TavloApp window;
    // Every run starts with the boot screen, which decides where to go.
    window.setHome(new BootScreen);
    window.showOnScreen();
    return app.exec();
}
