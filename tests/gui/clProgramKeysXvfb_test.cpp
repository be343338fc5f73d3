// The program itself on the null output at its default settings, with
// twenty quick F8/Escape pairs typed by xdotool, 0.3 s apart and with no
// gap: every key is taken once, in order, the last key wins, and no run
// leaves a thread behind (screenshot of the end state).
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <string>

#include "tests/gui/ProgramRunSupport.h"

namespace
{

const char cpKeySettings[] = "<settings><engine type=\"null\"/><log enabled=\"1\"/></settings>";

class XvfbProgramKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server";
    }

    QString log() const
    {
        QFile Log(Run.dataFolder() + QStringLiteral("Tarvanel4Vantor.log"));
        return Log.open(QIODevice::ReadOnly) ? QString::fromUtf8(Log.readAll()) : QString();
    }
    // The log's lines of level cLevel whose text (after the time) is strText.
    int lines(char cLevel, const QString &strText) const
    {
        const QRegularExpression Line(QStringLiteral("^\\") + QChar(cLevel) + QStringLiteral(" \\S+ \\S+ ") +
                                          QRegularExpression::escape(strText) + QStringLiteral("$"),
                                      QRegularExpression::MultilineOption);
        return int(log().count(Line));
    }
    // Waits until the log holds iPlays Plays, iStopped ends of a stop and
    // iRunning starts of a run; false when that took minutes.
    bool waitFor(int iPlays, int iStopped, int iRunning)
    {
        return QTest::qWaitFor(
            [&] {
                return lines('&', QStringLiteral("Play")) >= iPlays &&
                       lines('&', QStringLiteral("...stopped")) >= iStopped &&
                       lines('+', QStringLiteral("Playback engine running")) >= iRunning;
            },
            180000);
    }
    int threads() const
    {
        return int(QDir(QStringLiteral("/proc/%1/task").arg(Run.Program.processId()))
                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                       .size());
    }
    // xdotool types F8 and Escape iPairs times, iGapMs between keys (with no
    // gap in one go), and then F8 once more when bEndOnF8.
    static void typePairs(int iPairs, int iGapMs, bool bEndOnF8)
    {
        QStringList Keys;
        for (int i = 0; i < iPairs; i++)
            Keys << QStringLiteral("F8") << QStringLiteral("Escape");
        if (bEndOnF8)
            Keys << QStringLiteral("F8");
        if (iGapMs == 0)
        {
            clProgramRun::xdotool(QStringList{"key", "--delay", "0"} << Keys);
            return;
        }
        for (const QString &strKey : Keys)
        {
            clProgramRun::xdotool({"key", strKey});
            QTest::qWait(iGapMs);
        }
    }

    clProgramRun Run{cpKeySettings};
};

}  // namespace

TEST_F(XvfbProgramKeys, TwentyQuickPairsEachKeyOnceAndTheLastKeyWins)
{
    // An hour of tone in twelve rows, which the null output, taking
    // samples as fast as they come, does not play through in a run.
    const QString strTone = Run.home() + QStringLiteral("/tone.flac");
    ASSERT_EQ(spawnTool("sox", {"-D", "-R", "-n", "-r", "44100", "-c", "2", "-b", "16", strTone, "synth", "300",
                                "sine", "440", "gain", "-6"},
                        120000)
                  .iExitCode,
              0);
    QStringList Args{Run.home() + "/out"};
    for (int i = 0; i < 12; i++)
        Args << strTone;
    Run.start(Args << "--nostate");
    ASSERT_TRUE(Run.waitForLog(QStringLiteral("Set format: none"), 120000));
    const QString strWindow = Run.waitForWindow(QStringLiteral("Calderwyn Tarvanel 4 Vantor"), 120000);
    ASSERT_FALSE(strWindow.isEmpty());
    clProgramRun::xdotool({"windowfocus", "--sync", strWindow});

    // A first run makes the engine's lasting threads.
    typePairs(1, 300, false);
    ASSERT_TRUE(waitFor(1, 1, 1)) << log().toStdString();
    QTest::qWait(500);
    const int iThreads = threads();

    const auto tpStart = std::chrono::steady_clock::now();
    typePairs(20, 300, false);
    ASSERT_TRUE(waitFor(21, 21, 21)) << log().toStdString();
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - tpStart).count();
    QTest::qWait(500);
    EXPECT_EQ(lines('&', QStringLiteral("Play")), 21);
    EXPECT_EQ(lines('&', QStringLiteral("Stop...")), 21);
    EXPECT_EQ(lines('+', QStringLiteral("Playback engine running")), 21);
    EXPECT_EQ(lines('-', QStringLiteral("Playback engine stopped")), 21);
    EXPECT_EQ(threads(), iThreads);

    // With no gap, the keys wait while the window starts and stops; the
    // last one, F8, plays.
    typePairs(20, 0, true);
    ASSERT_TRUE(waitFor(42, 41, 42)) << log().toStdString();
    QTest::qWait(1000);
    EXPECT_EQ(lines('&', QStringLiteral("Play")), 42);
    EXPECT_EQ(lines('&', QStringLiteral("Stop...")), 41);
    EXPECT_EQ(lines('+', QStringLiteral("Playback engine running")), 42);
    EXPECT_EQ(lines('-', QStringLiteral("Playback engine stopped")), 41);
    EXPECT_TRUE(clProgramRun::saveScreen("program-keys-playing.png"));

    clProgramRun::xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor(42, 42, 42));
    QTest::qWait(500);
    EXPECT_EQ(threads(), iThreads);
    EXPECT_FALSE(log().contains(QStringLiteral("\n! "))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("\n# "))) << log().toStdString();
    clProgramRun::xdotool({"mousemove", "--window", strWindow, "18", "10", "click", "1"});
    QTest::qWait(500);
    clProgramRun::xdotool({"key", "x"});
    EXPECT_EQ(Run.waitForExit(60000), 0);
    RecordProperty("pairs_0.3s_seconds", std::to_string(dSeconds));
    RecordProperty("threads", std::to_string(iThreads));
}
