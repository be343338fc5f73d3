// The entry tests' main: temporary HOME and XDG folders, LC_ALL=C and the
// offscreen platform, and no Qt application: each case runs the program's
// entry in a child process of its own.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What Qt's platform plugins and the D-Bus library keep until the process
// ends.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libdbus-1.so\n"
           "leak:libQt5DBus.so\n"
           "leak:__pthread_once_slow\n";
}

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QTemporaryDir Home;
    if (!Home.isValid())
        return 2;
    const QString strHome = Home.path();
    for (const char *cpSub : {"data", "config", "cache", "runtime"})
        QDir(strHome).mkdir(QString::fromUtf8(cpSub));
    QFile::setPermissions(strHome + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(strHome));
    qputenv("XDG_DATA_HOME", QFile::encodeName(strHome + "/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(strHome + "/config"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(strHome + "/cache"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(strHome + "/runtime"));
    qputenv("QT_SCALE_FACTOR", "1");
    qputenv("LC_ALL", "C");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return RUN_ALL_TESTS();
}
