// The program playing as on a Linux desktop, at its default settings: the
// endpoint back-end on ALSA's "default", which a scratch HOME's .asoundrc
// routes to a private PulseAudio; F8 pressed once the window shows, the
// sink's monitor recorded at 10 ms latency and measured; a sound server that
// goes away while playing or before F8 ends the run, and the status line
// says why (screenshots).
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRect>
#include <QTemporaryDir>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>

#include "tests/SanitizerBuild.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/ProgramRunSupport.h"
#include "tests/platform/audio/PulseTestServer.h"
#include "tests/platform/audio/RecordedTone.h"

namespace
{

// 0 dB fixed volume; the output rate (192 kHz) and the device period are
// the defaults.
const char cpPlaySettings[] = "<settings><engine type=\"wasapi\" volume_min=\"0\" volume_limit=\"0\"/>"
                              "<log enabled=\"1\"/></settings>";

// The program's log text.
QString programLog(const clProgramRun &Run)
{
    QFile Log(Run.dataFolder() + QStringLiteral("Tarvanel4Vantor.log"));
    return Log.open(QIODevice::ReadOnly) ? QString::fromUtf8(Log.readAll()) : QString();
}

// Whether the program's log holds iCount lines containing strText within iMs.
bool waitForLines(const clProgramRun &Run, const QString &strText, int iCount, int iMs)
{
    QDeadlineTimer Deadline(iMs);
    while (!Deadline.hasExpired())
    {
        if (programLog(Run).count(strText) >= iCount)
            return true;
        QTest::qWait(100);
    }
    return false;
}

// The text of the program window's status line (its bottom 24 pixels),
// read off the screen by tesseract; empty when it cannot be read.
QString statusLineText(const QString &strWindow)
{
    QMap<QString, int> mapGeometry;
    for (const QString &strLine : clProgramRun::xdotool({"getwindowgeometry", "--shell", strWindow}).split('\n'))
        mapGeometry[strLine.section('=', 0, 0)] = strLine.section('=', 1).toInt();
    const QRect Band(mapGeometry["X"], mapGeometry["Y"] + mapGeometry["HEIGHT"] - 24, mapGeometry["WIDTH"], 24);
    const QImage Line = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(Band);
    // Three times the size: tesseract reads a small UI font far better so.
    QTemporaryDir Folder;
    const QString strPath = Folder.filePath(QStringLiteral("status.png"));
    if (Line.isNull() || !Line.scaled(Line.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(strPath))
        return QString();
    return QString::fromStdString(spawnTool("tesseract", {strPath, "-", "--psm", "7"}, 60000).strOut).trimmed();
}

// The status line's text once it holds strText, polled for up to iMs (a
// message stays ten seconds; a loaded machine repaints late); else the
// last text read.
QString waitForStatusLine(const QString &strWindow, const QString &strText, int iMs)
{
    QDeadlineTimer Deadline(iMs);
    QString strRead;
    do
    {
        strRead = statusLineText(strWindow);
        if (strRead.contains(strText))
            break;
        QTest::qWait(300);
    } while (!Deadline.hasExpired());
    return strRead;
}

// A test with the server, the program's HOME routed to it, and sources of
// 1 kHz at half of full scale, 48 kHz.
class XvfbProgramPlay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
        if (!Server.Failure().empty())
            GTEST_SKIP() << "no private PulseAudio: " << Server.Failure();
        ASSERT_TRUE(QFile::copy(QString::fromStdString(Server.Home() + "/.asoundrc"), Run.home() + "/.asoundrc"));
    }

    QString tone(const char *cpName, double dSeconds)
    {
        const QString strPath = Run.home() + "/" + cpName;
        EXPECT_EQ(spawnTool("sox", {"-D", "-R", "-n", "-r", "48000", "-c", "2", "-b", "24", strPath, "synth",
                                    QString::number(dSeconds), "sine", "1000", "vol", "0.5"},
                            60000)
                      .iExitCode,
                  0);
        return strPath;
    }

    // The program started on the sources; its window once the start-up has
    // taken them.
    QString startOn(const QStringList &Sources)
    {
        Run.start(QStringList{Run.home() + "/out"} << Sources << "--nostate");
        if (!Run.waitForLog(QStringLiteral("Set format: none"), 120000))
            return QString();
        const QString strWindow = Run.waitForWindow(QStringLiteral("Calderwyn Tarvanel 4 Vantor"), 120000);
        if (!strWindow.isEmpty())
            clProgramRun::xdotool({"windowfocus", "--sync", strWindow});
        return strWindow;
    }

    void quit(const QString &strWindow)
    {
        clProgramRun::xdotool({"mousemove", "--window", strWindow, "18", "10", "click", "1"});
        QTest::qWait(500);
        clProgramRun::xdotool({"key", "x"});
        EXPECT_EQ(Run.waitForExit(60000), 0);
    }

    PulseTestServer Server;
    const clScopedEnv PulseServer{"PULSE_SERVER", QByteArray::fromStdString(Server.Server())};
    const clScopedEnv PulseConfig{"PULSE_CLIENTCONFIG",
                                  QByteArray::fromStdString(Server.Home() + "/.config/pulse/client.conf")};
    clProgramRun Run{cpPlaySettings};
};

}  // namespace

TEST_F(XvfbProgramPlay, TwoFilesPlayGaplessThroughAlsaDefault)
{
    const QStringList Sources{tone("a.flac", 5.0), tone("b.flac", 5.0)};
    const std::string strRecording = Server.Temp().Path("monitor.raw");
    ASSERT_TRUE(Server.StartRecording(strRecording));
    const QString strWindow = startOn(Sources);
    ASSERT_FALSE(strWindow.isEmpty()) << programLog(Run).toStdString();
    clProgramRun::xdotool({"key", "F8"});
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Stop request (tail)"), 180000)) << programLog(Run).toStdString();
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Playback engine stopped"), 60000));
    QTest::qWait(500);
    Server.StopRecording();
    EXPECT_TRUE(clProgramRun::saveScreen("program-played.png"));
    quit(strWindow);
    const QString strLog = programLog(Run);
    EXPECT_FALSE(strLog.contains(QStringLiteral("\n! "))) << strLog.toStdString();
    EXPECT_TRUE(strLog.contains(QStringLiteral("WASAPI output engine started at 192 kHz"))) << strLog.toStdString();
    // A sound server's PCM: 100 ms periods, three or more of them.
    EXPECT_TRUE(strLog.contains(QStringLiteral(" device granted a period of 19200 frames (100 ms) in a buffer of ")))
        << strLog.toStdString();
    const QStringList Underruns = strLog.split('\n').filter(QStringLiteral(" device underrun "));
    const std::vector<std::string> vecServerSaw = Server.Underruns();

#ifdef TARVANEL_ASAN
    GTEST_SKIP() << "played; the sanitizer build's engine does not keep real time, so the recording is not measured ("
                 << Underruns.size() << " device underruns said, " << vecServerSaw.size() << " seen by the server)";
#endif
    // The program fell behind its stream: a gap, not a wrong tone.
    ASSERT_TRUE(Underruns.isEmpty()) << Underruns.join('\n').toStdString();
    ASSERT_TRUE(vecServerSaw.empty()) << "the sound server ran out of the program's stream: " << vecServerSaw[0];
    // Ten seconds of one tone, its start whole (from its first loud sample,
    // past the filters' ringing) and no gap, click or phase step where the
    // second file begins.
    const RecordedTone Tone = MeasureTone(PulseTestServer::LeftChannel(strRecording), 48000.0, 1000.0);
    EXPECT_NEAR(Tone.dLoudSeconds, 10.0, 0.0005);
    EXPECT_NEAR(Tone.dSeconds, 10.0, 0.005);
    EXPECT_NEAR(Tone.dFrequency, 1000.0, 0.01);
    EXPECT_NEAR(Tone.dLevelDb, -6.02, 0.05);
    EXPECT_LT(Tone.dWorstWindowDb, 0.05) << "at " << Tone.dWorstWindowAt << " s";
    EXPECT_LT(Tone.dResidualDb, -60.0);
    RecordProperty("tone", Describe(Tone));
}

TEST_F(XvfbProgramPlay, SoundServerGoneEndsTheRunAndTheStatusLineSaysWhy)
{
    const QStringList Sources{tone("a.flac", 30.0), tone("b.flac", 1.0)};
    const QString strWindow = startOn(Sources);
    ASSERT_FALSE(strWindow.isEmpty()) << programLog(Run).toStdString();
    clProgramRun::xdotool({"key", "F8"});
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("WASAPI output engine starting at"), 120000));
    QTest::qWait(1000);
    Server.Kill();
    const auto tpKilled = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Playback engine stopped"), 120000));
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tpKilled).count();
    // Not the playback thread's ten-second wait for room, which starts after
    // the kill: a slowed run stays well inside it.
    EXPECT_LT(dSeconds, 9.5);
    QTest::qWait(500);
    EXPECT_TRUE(clProgramRun::saveScreen("program-device-lost.png"));
    const QString strLost = waitForStatusLine(strWindow, QStringLiteral("clWinEngine"), 8000);
    EXPECT_TRUE(strLost.contains(QStringLiteral("clWinEngine")) && strLost.contains(QStringLiteral("error")))
        << strLost.toStdString();
    EXPECT_TRUE(programLog(Run).contains(QStringLiteral("Stop request (reset)")));

    // Play again with no server: the run cannot start.
    clProgramRun::xdotool({"windowfocus", "--sync", strWindow});
    clProgramRun::xdotool({"key", "F8"});
    QTest::qWait(500);
    ASSERT_TRUE(waitForLines(Run, QStringLiteral(" ...stopped"), 2, 120000)) << programLog(Run).toStdString();
    QTest::qWait(1000);
    EXPECT_TRUE(clProgramRun::saveScreen("program-start-failed.png"));
    const QString strFailed = waitForStatusLine(strWindow, QStringLiteral("Connection refused"), 8000);
    EXPECT_TRUE(strFailed.contains(QStringLiteral("Connection refused"))) << strFailed.toStdString();
    quit(strWindow);
    RecordProperty("device_lost_seconds", std::to_string(dSeconds));
}

TEST_F(XvfbProgramPlay, StalledProgramSaysEachUnderrunAndWarnsOnce)
{
    const QStringList Sources{tone("a.flac", 30.0)};
    const QString strWindow = startOn(Sources);
    ASSERT_FALSE(strWindow.isEmpty()) << programLog(Run).toStdString();
    clProgramRun::xdotool({"key", "F8"});
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("WASAPI output engine starting at"), 120000));
    // The window's offload note, which the engine's line comes before,
    // replaces the status line once the track plays: the stalls come after
    // it (a slow start shows it late).
    EXPECT_TRUE(waitForLines(Run, QStringLiteral("Offload: resampler="), 2, 60000)) << programLog(Run).toStdString();
    // The whole program stopped for far longer than its device buffer, as
    // a desktop that swaps stops it, twice.
    for (int iStall = 1; iStall <= 2; ++iStall)
    {
        QTest::qWait(1500);
        ::kill(pid_t(Run.Program.processId()), SIGSTOP);
        QTest::qWait(1000);
        ::kill(pid_t(Run.Program.processId()), SIGCONT);
        ASSERT_TRUE(waitForLines(Run, QStringLiteral(" device underrun ") + QString::number(iStall) + " at ", 1, 60000))
            << programLog(Run).toStdString();
        if (iStall == 1)
        {
            const QString strStatus = waitForStatusLine(strWindow, QStringLiteral("device underrun 1 at"), 8000);
            EXPECT_TRUE(clProgramRun::saveScreen("program-underrun.png"));
            EXPECT_TRUE(strStatus.contains(QStringLiteral("device underrun 1 at"))) << strStatus.toStdString();
        }
    }
    clProgramRun::xdotool({"windowfocus", "--sync", strWindow});
    clProgramRun::xdotool({"key", "Escape"});
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Playback engine stopped"), 120000));
    quit(strWindow);
    // The first underrun of the run is a warning, the next ones plain lines.
    const QString strLog = programLog(Run);
    const QStringList Warnings = strLog.split('\n').filter(QStringLiteral(" device underrun "));
    ASSERT_GE(Warnings.size(), 2) << strLog.toStdString();
    EXPECT_TRUE(Warnings[0].startsWith(QStringLiteral("? "))) << Warnings[0].toStdString();
    for (qsizetype i = 1; i < Warnings.size(); ++i)
        EXPECT_TRUE(Warnings[i].startsWith(QStringLiteral("  "))) << Warnings[i].toStdString();
}

TEST_F(XvfbProgramPlay, TwoFilesPlayGaplessThroughPipeWire)
{
    // PipeWire's ALSA plug-in comes with pipewire-alsa, which on Debian 12
    // conflicts with pulseaudio: a machine that runs the PulseAudio cases
    // cannot run this one.
    bool bPlugin = false;
    for (const QString &strFolder : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        bPlugin = bPlugin || QFile::exists("/usr/lib/" + strFolder + "/alsa-lib/libasound_module_pcm_pipewire.so");
    if (!bPlugin)
        GTEST_SKIP() << "PipeWire's ALSA plug-in is not installed: pipewire-alsa conflicts with pulseaudio, "
                        "which the other playback cases run";
    GTEST_SKIP() << "PipeWire's ALSA plug-in is installed beside PulseAudio; a private PipeWire also needs "
                    "WirePlumber on a session bus of its own (dbus-run-session), which this test does not start";
}
