#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include "app.h"

int main(int argc, char** argv)
{
    // Tests never need a display: the offscreen platform is set by CTest, and
    // here too for a test program started by hand.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TavloApp::configureApplication(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
