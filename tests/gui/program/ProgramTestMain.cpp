// The entry tests' main: temporary HOME and XDG folders and the offscreen
// platform, and no Qt application: each case runs the program's entry in a
// child process of its own.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/gui/TestHome.h"

// An allocation the sanitizer's allocator cannot make gives a null, as the C
// library's does, so that Qt throws std::bad_alloc as in the Release build
// (a damaged window state holds a list of some 1e9 items).
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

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
