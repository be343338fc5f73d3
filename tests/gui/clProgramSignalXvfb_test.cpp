// A signal to the program itself in the middle of a conversion, as a log-out,
// a kill or a service stop sends it: SIGTERM, SIGINT and SIGHUP end it as
// File > Exit does (the run stopped, the unfinished file removed, the
// playlist and the window state saved, exit code 0); SIGKILL ends it where it
// stands. Either way no file under the track's name is broken: the earlier
// run's file of that name stays as it was.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <string>

#include "tests/gui/ProgramRunSupport.h"
#include "tests/gui/TestBasics.h"

TEST(XvfbProgramSignal, ConversionEndsWithoutABrokenFileUnderTheTracksName)
{
    if (!onXServer())
        GTEST_SKIP() << "needs an X server";
    const struct
    {
        const char *cpName;
        int iSignal;
    } Cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}, {"SIGKILL", SIGKILL}};
    for (const auto &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        const bool bKill = C.iSignal == SIGKILL;
        clProgramRun Run("<settings><engine type=\"null\" volume_min=\"0\" volume_limit=\"0\">"
                         "<defaults samplerate=\"192000\"/></engine><log enabled=\"1\"/></settings>");
        const QString strDest = Run.home() + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(strDest));
        const QString strSource = Run.home() + QStringLiteral("/big.flac");
        ASSERT_EQ(spawnTool(QStringLiteral("sox"), {"-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", strSource,
                                                    "synth", "600", "sine", "1000", "vol", "0.5"},
                            120000)
                      .iExitCode,
                  0);
        const QString strFinal = strDest + QStringLiteral("/big.flac");
        const QString strPart = strDest + QStringLiteral("/.big.flac.part");
        const QByteArray Earlier = "an earlier run's big.flac";
        {
            QFile File(strFinal);
            ASSERT_TRUE(File.open(QIODevice::WriteOnly));
            File.write(Earlier);
        }
        Run.start({strDest, strSource, "--flac", "--alsa", "--nostate"});
        // The track list holds the splice once the start-up is complete.
        ASSERT_TRUE(Run.waitForLog(QStringLiteral("Splice ") + strFinal, 120000));
        const QString strWindow = Run.waitForWindow(QStringLiteral("Calderwyn Tarvanel 4 Vantor"), 120000);
        ASSERT_FALSE(strWindow.isEmpty());
        clProgramRun::xdotool({"windowfocus", "--sync", strWindow});
        clProgramRun::xdotool({"key", "F8"});
        // Well into the track: its temporary file is growing.
        QDeadlineTimer Deadline(120000);
        while (QFileInfo(strPart).size() < (1 << 20) && !Deadline.hasExpired())
            QTest::qWait(100);
        ASSERT_GE(QFileInfo(strPart).size(), 1 << 20);
        ASSERT_EQ(::kill(pid_t(Run.Program.processId()), C.iSignal), 0);
        if (bKill)
        {
            EXPECT_TRUE(Run.Program.waitForFinished(60000));
            EXPECT_EQ(Run.Program.exitStatus(), QProcess::CrashExit);
        }
        else
            EXPECT_EQ(Run.waitForExit(60000), 0);

        EXPECT_EQ(fileBytes(strFinal), Earlier);
        const QStringList Left = QDir(strDest).entryList(QDir::Files | QDir::Hidden);
        // A killed run leaves its temporary file, at most.
        EXPECT_EQ(Left, bKill ? QStringList({".big.flac.part", "big.flac"}) : QStringList{"big.flac"});
        if (bKill)
            continue;
        const QByteArray Log = fileBytes(Run.dataFolder() + "Tarvanel4Vantor.log");
        EXPECT_TRUE(Log.contains("Signal " + QByteArray::number(C.iSignal) + ": exit"));
        EXPECT_TRUE(Log.contains("Unfinished file removed: " + strPart.toUtf8()));
        EXPECT_TRUE(fileBytes(Run.dataFolder() + "current.m3u8").contains(strSource.toUtf8()));
        const QByteArray State = fileBytes(Run.home() + "/config/Calderwyn/Tarvanel 4 Vantor.conf");
        EXPECT_TRUE(State.contains("geometry=")) << State.toStdString();
    }
}
