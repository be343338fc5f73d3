// The GUI test program's main: one QApplication with the program's identity
// and resources, in temporary HOME and XDG folders, on the offscreen platform
// unless QT_QPA_PLATFORM=xcb with a DISPLAY (the Xvfb* cases under xvfb-run).
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "gui/ApplicationSetup.h"
#include "tests/gui/TestHome.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir Home;
    if (!Home.isValid())
        return 2;
    useTemporaryHome(Home);
    if (qgetenv("QT_QPA_PLATFORM") != "xcb" || qgetenv("DISPLAY").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    registerResources();
    QApplication App(argc, argv);
    setApplicationIdentity();
    return RUN_ALL_TESTS();
}
