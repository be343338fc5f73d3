// Quick series of F8 and Escape typed with xdotool into the window on the
// test's X server, while a real engine plays a tone on a slow null
// back-end: the last key wins, each key reaches the engine once and in
// order, also keys typed while the busy indicator is up or while the window
// is still busy with the key before, and no run leaves a thread behind.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/clDialogProgress.h"
#include "tests/gui/MenuTestSupport.h"
#include "tests/gui/TestBasics.h"
#include "tests/gui/ToolRunSupport.h"

namespace
{

using KeyLines = std::vector<std::string>;

// One recording engine on the slow null back-end for the whole program (a
// construction takes seconds), deleted while the application still exists.
class clSlowEngineHolder : public testing::Environment
{
public:
    clRecordingEngine &Get()
    {
        if (!upEngine)
        {
            upElement = std::make_unique<clXmlElement>("engine");
            upElement->SetAttribute("type", "null");
            upEngine = std::make_unique<clRecordingEngine>(upElement.get());
            clScopedBackEnd Slow("null", false, makerOf<clSlowNullEngine>());
            upEngine->Initialize(clString(""), false);
        }
        upEngine->Reset();
        return *upEngine;
    }
    void TearDown() override
    {
        upEngine.reset();
        upElement.reset();
    }

private:
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<clRecordingEngine> upEngine;
};

clSlowEngineHolder *const pSlowEngine =
    static_cast<clSlowEngineHolder *>(testing::AddGlobalTestEnvironment(new clSlowEngineHolder));

// The threads of this process.
size_t threadCount()
{
    return size_t(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

size_t countLines(clLogLines &Lines, const std::string &strLine)
{
    const KeyLines vecLines = Lines.lines();
    return size_t(std::count(vecLines.begin(), vecLines.end(), strLine));
}

// The keys of a series: 'p' F8, 'e' Escape.
size_t presses(const std::string &strKeys, char cKey)
{
    return size_t(std::count(strKeys.begin(), strKeys.end(), cKey));
}

// The runs a series starts: each F8 that finds playback stopped.
size_t startsOf(const std::string &strKeys)
{
    size_t sizeStarts = 0;
    bool bPlaying = false;
    for (char c : strKeys)
    {
        sizeStarts += c == 'p' && !bPlaying ? 1 : 0;
        bPlaying = c == 'p';
    }
    return sizeStarts;
}

// The window over the slow engine as start-up leaves it, a 60 s tone in its
// track table, shown and given the X server's keyboard focus; no calls
// recorded.
class clKeyWindow
{
public:
    clKeyWindow()
        : P("<settings><engine type=\"null\" volume_min=\"-60\" volume_limit=\"0\">"
            "<defaults samplerate=\"44100\"/></engine></settings>"),
          W(P.Window()), E(pSlowEngine->Get())
    {
        pTarvanelEngine = &E;
        QObject::connect(&E, &QTarvanelEngine::stopRequest, &W, &clMainWindow::stopRequest);
        QObject::connect(&E, &QTarvanelEngine::positionUpdated, &W, &clMainWindow::positionUpdated);
        W.setDefaults(false);
        W.transportSelected(QString::fromStdString(soxTone(Folder.path(), "tone.wav", 60.0)), false);
        EXPECT_EQ(W.tableTracks->rowCount(), 1);
        W.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&W));
        xdotool({"windowfocus", "--sync", QString::number(W.winId())});
        EXPECT_TRUE(QTest::qWaitForWindowActive(&W));
        E.ClearCalls();
    }
    ~clKeyWindow()
    {
        QObject::disconnect(&E, nullptr, &W, nullptr);
        E.Stop();
        E.Reset();
    }
    clKeyWindow(const clKeyWindow &) = delete;
    clKeyWindow &operator=(const clKeyWindow &) = delete;

    static void xdotool(const QStringList &Args) { EXPECT_EQ(spawnTool("xdotool", Args, 60000).iExitCode, 0); }

    // Types strKeys iGapMs apart; with no gap in one go, so that the keys
    // wait while the window is busy with the one before.
    static void type(const std::string &strKeys, int iGapMs)
    {
        QStringList Keys;
        for (char c : strKeys)
            Keys << (c == 'p' ? QStringLiteral("F8") : QStringLiteral("Escape"));
        if (iGapMs == 0)
        {
            xdotool(QStringList{"key", "--delay", "0"} << Keys);
            return;
        }
        for (const QString &strKey : Keys)
        {
            xdotool({"key", strKey});
            QTest::qWait(iGapMs);
        }
    }

    // Waits until the engine has taken uiPlays Play and uiStops Stop commands
    // and started and ended the runs given; false when that took minutes.
    bool waitFor(size_t uiPlays, size_t uiStops, clLogLines &Lines, size_t uiRunning, size_t uiStopped)
    {
        return QTest::qWaitFor(
            [&] {
                return E.CallsOf("PlayLocked").size() >= uiPlays && E.CallsOf("Stop").size() >= uiStops &&
                       countLines(Lines, "+ Playback engine running") >= uiRunning &&
                       countLines(Lines, "- Playback engine stopped") >= uiStopped;
            },
            180000);
    }

    QAction *Play() { return P.Peer().Action("Play"); }

    QTemporaryDir Folder;
    clFrontPanel P;
    clMainWindow &W;
    clRecordingEngine &E;
};


}  // namespace

TEST(XvfbMainWindowKeySeries, TheLastKeyWinsAndEveryKeyReachesTheEngineOnce)
{
    if (!onXServer())
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    std::string strPairs;
    for (int i = 0; i < 20; i++)
        strPairs += "pe";
    struct Case
    {
        const char *cpName;
        std::string strKeys;
        int iGapMs;
    };
    const Case Cases[] = {
        {"twenty pairs 0.3 s apart", strPairs, 300},
        {"twenty pairs, no gap", strPairs, 0},
        {"pairs then F8, no gap", "pepepep", 0},
        {"pairs then F8, 0.3 s apart", "pepep", 300},
        {"F8 F8", "pp", 0},
        {"F8 F8 0.3 s apart", "pp", 300},
        {"Escape during a stop", "pee", 0},
        {"F8 during a stop", "pep", 0},
        {"Escape while stopped, then F8", "ep", 0},
        {"F8 twice, Escape twice", "ppee", 0},
    };
    clKeyWindow K;
    clLogLines Lines;
    // A first run makes the engine's lasting threads.
    clKeyWindow::type("pe", 300);
    ASSERT_TRUE(K.waitFor(1, 1, Lines, 1, 1));
    const size_t sizeThreads = threadCount();
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        K.E.ClearCalls();
        const size_t sizeRunning = countLines(Lines, "+ Playback engine running");
        const size_t sizeStopped = countLines(Lines, "- Playback engine stopped");
        const bool bLastPlays = C.strKeys.back() == 'p';
        const size_t sizeStarts = startsOf(C.strKeys);
        clKeyWindow::type(C.strKeys, C.iGapMs);
        ASSERT_TRUE(K.waitFor(presses(C.strKeys, 'p'), presses(C.strKeys, 'e'), Lines, sizeRunning + sizeStarts,
                              sizeStopped + sizeStarts - (bLastPlays ? 1 : 0)));
        // Any late notification of the engine has arrived.
        QTest::qWait(300);

        EXPECT_EQ(K.E.GetState(), bLastPlays ? ENGINE_PLAYING : ENGINE_STOPPED);
        EXPECT_EQ(K.Play()->isChecked(), bLastPlays);
        EXPECT_EQ(K.Play()->isEnabled(), !bLastPlays);
        // Each key once: every F8 a Play, every Escape a Stop, nothing else
        // stopping or starting a run.
        EXPECT_EQ(K.E.CallsOf("PlayLocked"), KeyLines(presses(C.strKeys, 'p'), "PlayLocked(-1, false)"));
        EXPECT_EQ(K.E.CallsOf("Stop"), KeyLines(presses(C.strKeys, 'e'), "Stop()"));
        EXPECT_TRUE(K.E.CallsOf("StopIfRequested").empty());
        EXPECT_EQ(countLines(Lines, "+ Playback engine running") - sizeRunning, sizeStarts);
        EXPECT_EQ(countLines(Lines, "- Playback engine stopped") - sizeStopped, sizeStarts - (bLastPlays ? 1 : 0));
        // The window kept the keyboard throughout.
        EXPECT_EQ(QApplication::activeWindow(), &K.W);
        if (bLastPlays)
        {
            clKeyWindow::type("e", 0);
            ASSERT_TRUE(K.waitFor(0, presses(C.strKeys, 'e') + 1, Lines, 0, sizeStopped + sizeStarts));
        }
        EXPECT_EQ(threadCount(), sizeThreads);
    }
    EXPECT_TRUE(Lines.lines('#').empty());
    EXPECT_TRUE(Lines.lines('!').empty());
}

// While the busy indicator shows, F8 and Escape still reach the window: the
// indicator takes neither the keyboard nor the window's input.
TEST(XvfbMainWindowKeySeries, KeysPassTheBusyIndicator)
{
    if (!onXServer())
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    clKeyWindow K;
    // No run starts, so no status takes the indicator away.
    K.E.Skip("PlayLocked");
    clKeyWindow::type("p", 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return K.P.Peer().Progress() != nullptr; }, 60000));
    clDialogProgress *pBusy = K.P.Peer().Progress();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pBusy));
    QTest::qWait(300);
    EXPECT_EQ(QApplication::activeWindow(), &K.W);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QDir().mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(K.W.screen()->grabWindow(0).save(QStringLiteral("screenshots/mainWindowBusyKeys.png")));
    clKeyWindow::type("p", 0);
    clKeyWindow::type("e", 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !K.E.CallsOf("Stop").empty(); }, 60000));
    EXPECT_EQ(K.E.CallsOf("PlayLocked"), (KeyLines{"PlayLocked(-1, false)", "PlayLocked(-1, false)"}));
    EXPECT_EQ(K.E.CallsOf("Stop"), KeyLines{"Stop()"});
    EXPECT_EQ(K.P.Peer().Progress(), nullptr);
    EXPECT_FALSE(K.Play()->isChecked());
    EXPECT_EQ(QApplication::activeWindow(), &K.W);
}
