// The entry tests' main: temporary HOME and XDG folders and the offscreen
// platform, and no Qt application: each case runs the program's entry in a
// child process of its own.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/gui/TestHome.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir Home;
    if (!Home.isValid())
        return 2;
    useTemporaryHome(Home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return RUN_ALL_TESTS();
}
