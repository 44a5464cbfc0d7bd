#include <QApplication>

#include "app.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TavloApp::configureApplication(app);
    TavloApp window;
    window.showOnScreen();
    return app.exec();
}
