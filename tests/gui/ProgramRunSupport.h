// The program itself started on the test's X server in HOME and XDG folders
// of its own, driven by xdotool as a person would, and the screen's picture.
#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "tests/gui/ToolRunSupport.h"

// The leaks LeakSanitizer passes over in the test program (TestHome.h); the
// program started here passes over the same.
extern "C" const char *__lsan_default_suppressions();

class clProgramRun
{
public:
    // A data folder holding settings.xml of strSettingsXml.
    explicit clProgramRun(const std::string &strSettingsXml)
    {
        for (const char *cpSub : {"data/Tarvanel", "config", "cache", "runtime"})
            QDir(Home.path()).mkpath(QString::fromLatin1(cpSub));
        QFile::setPermissions(Home.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile Settings(dataFolder() + QStringLiteral("settings.xml"));
        if (Settings.open(QIODevice::WriteOnly))
            Settings.write(strSettingsXml.c_str());
    }
    ~clProgramRun()
    {
        if (Program.state() != QProcess::NotRunning)
        {
            Program.kill();
            Program.waitForFinished(10000);
        }
    }
    clProgramRun(const clProgramRun &) = delete;
    clProgramRun &operator=(const clProgramRun &) = delete;

    QString dataFolder() const { return Home.filePath(QStringLiteral("data/Tarvanel/")); }
    QString home() const { return Home.path(); }

    void start(const QStringList &Args)
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("HOME"), Home.path());
        Env.insert(QStringLiteral("XDG_DATA_HOME"), Home.filePath(QStringLiteral("data")));
        Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.filePath(QStringLiteral("config")));
        Env.insert(QStringLiteral("XDG_CACHE_HOME"), Home.filePath(QStringLiteral("cache")));
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.filePath(QStringLiteral("runtime")));
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const QString strSuppressions = Home.filePath(QStringLiteral("lsan.supp"));
        QFile Suppressions(strSuppressions);
        if (Suppressions.open(QIODevice::WriteOnly))
            Suppressions.write(__lsan_default_suppressions());
        const QString strLsan = Env.value(QStringLiteral("LSAN_OPTIONS"));
        Env.insert(QStringLiteral("LSAN_OPTIONS"),
                   (strLsan.isEmpty() ? QString() : strLsan + ":") + "suppressions='" + strSuppressions + "'");
        Program.setProcessEnvironment(Env);
        Program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Program.start(QStringLiteral(TARVANEL_PROGRAM), Args);
        Program.waitForStarted(10000);
    }

    // The program's visible window of that title (its WM_NAME; the splash
    // screen has none), polled for up to iMs; empty when none showed.
    QString waitForWindow(const QString &strTitle, int iMs)
    {
        return waitForSearch({QStringLiteral("--all"), QStringLiteral("--name"), QStringLiteral("^") + strTitle + "$"},
                             iMs);
    }

    // Any visible window of the program, the splash screen included.
    QString waitForAnyWindow(int iMs) { return waitForSearch({}, iMs); }

    // Whether the program's log holds a line containing strText within iMs.
    bool waitForLog(const QString &strText, int iMs)
    {
        QDeadlineTimer Deadline(iMs);
        while (!Deadline.hasExpired() && Program.state() == QProcess::Running)
        {
            QFile Log(dataFolder() + QStringLiteral("Tarvanel4Vantor.log"));
            if (Log.open(QIODevice::ReadOnly))
                for (const QString &strLine : QString::fromUtf8(Log.readAll()).split('\n'))
                    if (strLine.contains(strText))
                        return true;
            QTest::qWait(100);
        }
        return false;
    }

    // xdotool's output for Args.
    static QString xdotool(const QStringList &Args)
    {
        return QString::fromStdString(spawnTool(QStringLiteral("xdotool"), Args, 10000).strOut).trimmed();
    }

    // The exit code once the program ended within iMs, else -1000.
    int waitForExit(int iMs)
    {
        if (!Program.waitForFinished(iMs) || Program.exitStatus() != QProcess::NormalExit)
            return -1000;
        return Program.exitCode();
    }

    // The whole screen, saved under screenshots/.
    static bool saveScreen(const char *cpName)
    {
        const QPixmap Screen = QGuiApplication::primaryScreen()->grabWindow(0);
        return QDir().mkpath(QStringLiteral("screenshots")) &&
               Screen.save(QStringLiteral("screenshots/") + QString::fromLatin1(cpName));
    }

    QProcess Program;

private:
    // The first window that xdotool's search for the program's visible
    // windows and Criteria finds within iMs; empty when none.
    QString waitForSearch(const QStringList &Criteria, int iMs)
    {
        QDeadlineTimer Deadline(iMs);
        while (!Deadline.hasExpired() && Program.state() == QProcess::Running)
        {
            const QString strId = xdotool(QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                      QStringLiteral("--pid"), QString::number(Program.processId())}
                                          << Criteria)
                                      .section('\n', 0, 0);
            if (!strId.isEmpty())
                return strId;
            QTest::qWait(100);
        }
        return QString();
    }

    QTemporaryDir Home;
};
