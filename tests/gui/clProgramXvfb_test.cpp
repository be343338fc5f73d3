// The program itself on an X server: the splash, the window, quitting through
// the File menu.
#include <QFile>
#include <gtest/gtest.h>
#include <string>

#include "tests/gui/ProgramRunSupport.h"
#include "tests/gui/TestBasics.h"

namespace
{

const char cpProgramSettings[] = "<settings><engine type=\"null\"/><log enabled=\"1\"/></settings>";

}  // namespace

TEST(XvfbProgram, SplashWindowAndQuitThroughTheFileMenu)
{
    if (!onXServer())
        GTEST_SKIP() << "needs an X server";
    clProgramRun Run(cpProgramSettings);
    Run.start({QStringLiteral("--nostate")});
    // The splash first; the window once the start-up has applied the defaults.
    ASSERT_FALSE(Run.waitForAnyWindow(120000).isEmpty());
    QTest::qWait(500);
    EXPECT_TRUE(clProgramRun::saveScreen("program-splash.png"));
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Set format: none"), 60000));
    const QString strWindow = Run.waitForWindow(QStringLiteral("Calderwyn Tarvanel 4 Vantor"), 120000);
    ASSERT_FALSE(strWindow.isEmpty());
    QTest::qWait(500);
    EXPECT_TRUE(clProgramRun::saveScreen("program-window.png"));
    clProgramRun::xdotool({"mousemove", "--window", strWindow, "18", "10", "click", "1"});
    QTest::qWait(500);
    EXPECT_TRUE(clProgramRun::saveScreen("program-menu.png"));
    clProgramRun::xdotool({"key", "x"});
    EXPECT_EQ(Run.waitForExit(120000), 0);
    QFile Log(Run.dataFolder() + QStringLiteral("Tarvanel4Vantor.log"));
    ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
    const QString strLog = QString::fromUtf8(Log.readAll()).trimmed();
    EXPECT_TRUE(strLog.startsWith("* ")) << strLog.left(80).toStdString();
    EXPECT_TRUE(strLog.endsWith(" Exit")) << strLog.right(80).toStdString();
    EXPECT_EQ(strLog.count("Shutting down..."), 1);
}

// A settings file that cannot be taken: a box names the file and the reason,
// Return dismisses it, the program ends with a failure and the file is as it
// was.
TEST(XvfbProgram, UnreadableSettingsShowABoxThenEndTheProgram)
{
    if (!onXServer())
        GTEST_SKIP() << "needs an X server";
    struct Case
    {
        const char *cpTitle;
        const char *cpSettings;
    };
    const Case Cases[] = {
        {"truncated", "<settings><engine type=\"null\"/><log enabled=\"1\""},
        {"empty", ""},
        {"log-yes", "<settings><engine type=\"null\"/><log enabled=\"yes\"/></settings>"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpTitle);
        clProgramRun Run(C.cpSettings);
        Run.start({QStringLiteral("--nostate")});
        const QString strBox = Run.waitForWindow(QStringLiteral("Error"), 120000);
        ASSERT_FALSE(strBox.isEmpty());
        QTest::qWait(500);
        EXPECT_TRUE(clProgramRun::saveScreen((std::string("program-settings-") + C.cpTitle + ".png").c_str()));
        clProgramRun::xdotool({"windowfocus", "--sync", strBox});
        clProgramRun::xdotool({"key", "Return"});
        EXPECT_EQ(Run.waitForExit(120000), 255);
        QFile Settings(Run.dataFolder() + QStringLiteral("settings.xml"));
        ASSERT_TRUE(Settings.open(QIODevice::ReadOnly));
        EXPECT_EQ(Settings.readAll(), QByteArray(C.cpSettings));
    }
}
