// What the GUI test programs' mains share: LeakSanitizer's list of leaks to
// pass over and the temporary HOME and XDG folders. Include it from a main
// only: it defines the sanitizer's hook.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// What Qt's platform plugins and the D-Bus library keep until the process
// ends. Under X the sanitizer builds preload Mesa's driver (CMakeLists.txt),
// so the state it keeps stays reachable rather than orphaned by its unloading.
// LLVM's OpenMP run-time, which every test program starts
// (tests/TestOpenMPTable.cpp), loses its records in a forked child: the
// death tests' children end by exit().
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libdbus-1.so\n"
           "leak:libQt5DBus.so\n"
           "leak:libomp.so\n"
           "leak:__pthread_once_slow\n";
}

// Without the count of suppressed leaks on stderr, which death tests read.
extern "C" const char *__lsan_default_options()
{
    return "print_suppressions=0";
}

// HOME, the XDG folders below Home (made here), LC_ALL=C and a scale of 1.
inline void useTemporaryHome(const QTemporaryDir &Home)
{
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
}
