// Playback through the window with real engines on the null back-end: a
// sox tone played to its end, a driver reset while playing, the meter and a
// screenshot while the tone plays.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/clDialogMeter.h"
#include "output/clNullEngine.h"
#include "platform/asio/FakeAsioDriver.h"
#include "tests/gui/DeviceWorld.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/PlaybackSupport.h"

namespace
{

using PlayingLines = std::vector<std::string>;

// Output at 44.1 kHz (no resampling), volume -60 .. 0 dB.
const char *const cpPlayingDocument = "<settings><engine type=\"null\" volume_min=\"-60\" volume_limit=\"0\">"
                                      "<defaults samplerate=\"44100\"/></engine></settings>";

// The window as start-up leaves it: engine, defaults, stored state, shown
// (and active unless bExposedOnly: an X server without window manager
// activates nothing); then strFile typed into the source line.
void startUp(clEngineWindow &EW, const std::string &strFile, bool bExposedOnly = false)
{
    clMainWindow &W = EW.Window();
    W.createEngine();
    W.setDefaults(false);
    W.restoreUIState();
    if (bExposedOnly)
    {
        W.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&W));
    }
    else
        showActive(W);
    QComboBox *pSource = W.comboBoxSource;
    pSource->setFocus();
    QTest::keyClicks(pSource, QString::fromStdString(strFile));
    QTest::keyClick(pSource, Qt::Key_Return);
    // The line reports its text again when it loses the focus: an empty
    // line adds nothing.
    QTest::keyClick(pSource, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pSource, Qt::Key_Backspace);
    W.tableTracks->setFocus();
    EXPECT_EQ(W.tableTracks->rowCount(), 1);
}

// The lines of one level that hold cpText.
size_t countLines(clLogLines &Lines, char cLevel, const char *cpText)
{
    size_t sizeCount = 0;
    for (const std::string &strLine : Lines.lines(cLevel))
        if (strLine.find(cpText) != std::string::npos)
            sizeCount++;
    return sizeCount;
}

// The audible seconds shown for track 1 of 1, in order, from 1 (0:00 is
// drawn only when the display's last second, kept for the whole process,
// was another); what follows them is the idle tail after the last track,
// shown as no track at 0:00.
std::vector<int> shownSeconds(const QSignalSpy &Position)
{
    std::vector<int> vecSeconds;
    bool bTail = false;
    for (const QList<QVariant> &Args : Position)
    {
        const uint uiTrack = Args.at(0).toUInt();
        bTail = bTail || uiTrack == 0;
        if (bTail)
        {
            EXPECT_EQ(Args, (QList<QVariant>{0u, 0u, 0, 0, 0, 0, 0u}));
            continue;
        }
        EXPECT_EQ(uiTrack, 1u);
        EXPECT_EQ(Args.at(1).toUInt(), 1u);
        vecSeconds.push_back(Args.at(3).toInt());
    }
    if (!vecSeconds.empty() && vecSeconds.front() == 0)
        vecSeconds.erase(vecSeconds.begin());
    return vecSeconds;
}

void expectIdleLook(clMainWindow &W)
{
    clMainWindowTestPeer Peer(W);
    EXPECT_FALSE(Peer.Action("Play")->isChecked());
    EXPECT_TRUE(Peer.Action("Play")->isEnabled());
    EXPECT_FALSE(Peer.Action("Pause")->isChecked());
    EXPECT_TRUE(W.comboBoxRate->isEnabled());
    EXPECT_TRUE(Peer.Action("Rnd")->isEnabled());
    EXPECT_EQ(Peer.Progress(), nullptr);
    EXPECT_TRUE(W.labelAlbum->text().contains(QStringLiteral("<b>Track: </b>00 / 00</font>")));
    EXPECT_TRUE(W.labelAlbum->text().contains(QStringLiteral("<b>Limited / Apod: </b>0 / 0")));
    EXPECT_TRUE(W.labelTrack->text().contains(QStringLiteral("<b>Time: </b>00:00</font>")));
    EXPECT_FALSE(W.labelTrack->text().contains(QStringLiteral("&#8594;")));
    EXPECT_TRUE(W.statusBarW->currentMessage().startsWith(QStringLiteral("Processing time: ")));
}

}  // namespace

namespace
{

// The null back-end taking blocks no faster than its rate plays them.
class clPacedNullEngine : public clNullEngine
{
public:
    using clNullEngine::clNullEngine;
    bool PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill) override
    {
        if (uRate != 0)
        {
            // A play's first block starts the clock.
            if (bPrefill || uiFrames == 0)
            {
                Start = std::chrono::steady_clock::now();
                uiFrames = 0;
            }
            uiFrames += uFrames;
            std::this_thread::sleep_until(Start + std::chrono::microseconds(uiFrames * 1000000 / uRate));
        }
        return clNullEngine::PushPCM(ipSamples, uFrames, bPrefill);
    }

private:
    std::chrono::steady_clock::time_point Start;
    uint64_t uiFrames = 0;
};

}  // namespace

TEST(MainWindowPlaying, ToneToItsEndThenTheIdleLook)
{
    QTemporaryDir Folder;
    // Nearly a second heard past 0:02, so that a window starved for a
    // moment on a loaded machine still shows it.
    const std::string strTone = soxTone(Folder.path(), "tone.wav", 2.9);
    // A short buffer: the audible position lags the reading little, and the
    // idle tail after the tone is short.
    const clScopedEnv ShortBuffer("TARVANEL_BUFFER_TIME", "100");
    clEngineWindow EW(cpPlayingDocument);
    clMainWindow &W = EW.Window();
    {
        // In real time, so that the display sees every second.
        clScopedBackEnd Paced("null", false, makerOf<clPacedNullEngine>());
        startUp(EW, strTone);
    }
    QSignalSpy Position(&W, &clMainWindow::positionChanged);
    clLogLines Lines;
    clDialogMeter *pMeter = EW.Peer().Meter();
    ASSERT_NE(pMeter, nullptr);
    const QString strIdleStatistics = pMeter->labelStatistics->text();

    clickTool(W, "Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !EW.Peer().Action("Play")->isChecked(); }, 60000));
    // The meter was handed the records while the tone played.
    EXPECT_NE(pMeter->labelStatistics->text(), strIdleStatistics);
    EXPECT_TRUE(pMeter->labelStatistics->text().startsWith(QStringLiteral("<b>Max peak level:</b> -")));

    EXPECT_EQ(shownSeconds(Position), (std::vector<int>{1, 2}));
    // The engine stopped itself once; the window did not stop it again.
    EXPECT_EQ(countLines(Lines, '&', "Stop..."), 1u);
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    expectIdleLook(W);
    EXPECT_EQ(W.tableTracks->currentRow(), -1);
    EXPECT_TRUE(Lines.lines('#').empty());
    EXPECT_TRUE(Lines.lines('!').empty());

    // And once more, now from the table's row.
    Position.clear();
    QTableWidget *pTable = W.tableTracks;
    const QPoint Row = pTable->visualRect(pTable->model()->index(0, 0)).center();
    QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {}, Row);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !EW.Peer().Action("Play")->isChecked(); }, 60000));
    EXPECT_EQ(shownSeconds(Position), (std::vector<int>{1, 2}));
    expectIdleLook(W);
    EXPECT_EQ(countLines(Lines, '&', "Stop..."), 2u);
}

namespace
{

// The null back-end whose driver asks for a reset at the 30th block while
// playing, its push then failing.
class clResetWhilePlaying : public clNullEngine
{
public:
    using clNullEngine::clNullEngine;
    bool PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill) override
    {
        if (++uPushes == 30)
        {
            bResetRequest.store(true);
            return false;
        }
        return clNullEngine::PushPCM(ipSamples, uFrames, bPrefill);
    }

private:
    uint32_t uPushes = 0;
};

}  // namespace

TEST(MainWindowPlaying, DriverResetWhilePlayingRecreatesTheEngineAndStaysStopped)
{
    QTemporaryDir Folder;
    const std::string strTone = soxTone(Folder.path(), "long.wav", 30.0);
    clEngineWindow EW(cpPlayingDocument);
    clMainWindow &W = EW.Window();
    {
        clScopedBackEnd Resetting("null", false, makerOf<clResetWhilePlaying>());
        startUp(EW, strTone);
    }
    QPointer<QTarvanelEngine> pPlaying = pTarvanelEngine;
    clLogLines Lines;
    clickTool(W, "Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return countLines(Lines, '%', "Reset complete") == 1; }, 60000));
    QCoreApplication::processEvents();

    EXPECT_EQ(Lines.lines('%'), (PlayingLines{"% Reset requested by the driver", "% Reset complete"}));
    EXPECT_TRUE(pPlaying.isNull());
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    // Not restarted.
    EXPECT_EQ(countLines(Lines, '+', "Playback engine running"), 1u);
    EXPECT_FALSE(EW.Peer().Action("Play")->isChecked());
    EXPECT_TRUE(EW.Peer().Action("Play")->isEnabled());
    EXPECT_EQ(EW.Peer().Progress(), nullptr);
    EXPECT_NE(EW.Peer().Meter(), nullptr);
}

namespace
{

// The null back-end in real time whose device side ends on a failure at
// the 30th block.
class clLostWhilePlaying : public clPacedNullEngine
{
public:
    using clPacedNullEngine::clPacedNullEngine;
    bool PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill) override
    {
        if (++uPushes == 30)
        {
            bLost = true;
            DeviceFailed("clNullEngine::Execute(): device lost");
        }
        // The next run finds the device back.
        bLost = bLost && !bPrefill;
        return !bLost && clPacedNullEngine::PushPCM(ipSamples, uFrames, bPrefill);
    }

private:
    uint32_t uPushes = 0;
    bool bLost = false;
};

}  // namespace

TEST(MainWindowPlaying, DeviceLostWhilePlayingEndsTheRunAndTheStatusLineSaysWhy)
{
    QTemporaryDir Folder;
    const std::string strTone = soxTone(Folder.path(), "long.wav", 30.0);
    clEngineWindow EW(cpPlayingDocument);
    clMainWindow &W = EW.Window();
    {
        clScopedBackEnd Losing("null", false, makerOf<clLostWhilePlaying>());
        startUp(EW, strTone);
    }
    clLogLines Lines;
    pressKey(W, Qt::Key_F8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !EW.Peer().Action("Play")->isChecked(); }, 60000));
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    EXPECT_EQ(countLines(Lines, ' ', "Stop request (reset)"), 1u);
    EXPECT_EQ(countLines(Lines, ' ', "Stop request (tail)"), 0u);
    EXPECT_EQ(W.statusBarW->currentMessage(), QStringLiteral("! clNullEngine::Execute(): device lost"));
    EXPECT_TRUE(EW.Peer().Action("Play")->isEnabled());
    EXPECT_TRUE(W.comboBoxRate->isEnabled());
    EXPECT_EQ(EW.Peer().Progress(), nullptr);

    // The next run, stopped as asked, shows its time again.
    clickTool(W, "Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return EW.Peer().Progress() == nullptr; }, 60000));
    clickTool(W, "Stop");
    expectIdleLook(W);
}

TEST(MainWindowPlaying, NextDuringTheLastTrackEndsPlaybackAsAStop)
{
    QTemporaryDir Folder;
    const std::string strTone = soxTone(Folder.path(), "long.wav", 30.0);
    clEngineWindow EW(cpPlayingDocument);
    clMainWindow &W = EW.Window();
    {
        clScopedBackEnd Paced("null", false, makerOf<clPacedNullEngine>());
        startUp(EW, strTone);
    }
    // The source line's file is the playlist's one entry.
    ASSERT_TRUE(pTarvanelEngine->IsPlaylistTransport());
    clLogLines Lines;
    pressKey(W, Qt::Key_F8);
    ASSERT_TRUE(QTest::qWaitFor([&] { return W.horizontalSliderTime->value() >= 1; }, 60000));
    // Active again once the busy indicator has gone.
    showActive(W);
    pressKey(W, Qt::Key_F9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !EW.Peer().Action("Play")->isChecked(); }, 60000));
    // Stopped there, not at the track's end.
    EXPECT_EQ(countLines(Lines, ' ', "End of track"), 0u);
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    EXPECT_EQ(countLines(Lines, ' ', "Stop request (tail)"), 1u);
    EXPECT_EQ(countLines(Lines, '&', "Stop..."), 1u);
    EXPECT_TRUE(Lines.lines('!').empty());
    EXPECT_TRUE(Lines.lines('#').empty());
    expectIdleLook(W);
}

TEST(MainWindowPlaying, MeteringButtonShowsAndHidesTheMeter)
{
    clEngineWindow EW(cpPlayingDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    showActive(W);
    clDialogMeter *pMeter = EW.Peer().Meter();
    ASSERT_NE(pMeter, nullptr);
    ASSERT_TRUE(EW.Peer().Action("Metering display")->isChecked());
    EXPECT_TRUE(pMeter->isVisible());
    clickTool(W, "Metering display");
    EXPECT_FALSE(pMeter->isVisible());
    clickTool(W, "Metering display");
    EXPECT_TRUE(pMeter->isVisible());
    W.deleteEngine();
    // Without a meter the button changes only itself.
    clickTool(W, "Metering display");
    EXPECT_FALSE(EW.Peer().Action("Metering display")->isChecked());
}

TEST(XvfbMainWindowPlaying, ScreenshotWhileATonePlays)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (ctest entry test_gui_xvfb)";
    QTemporaryDir Folder;
    const std::string strTone = soxTone(Folder.path(), "tone440.wav", 20.0);
    clEngineWindow EW(cpPlayingDocument);
    clMainWindow &W = EW.Window();
    {
        clScopedBackEnd Paced("null", false, makerOf<clPacedNullEngine>());
        startUp(EW, strTone, true);
    }
    W.resize(1100, 700);
    // The meter stays on top of the window's right side.
    clickTool(W, "Metering display");
    clickTool(W, "Play");
    QSlider *pSlider = W.horizontalSliderTime;
    ASSERT_TRUE(QTest::qWaitFor([&] { return pSlider->value() >= 2; }, 30000));
    const int iEarlier = pSlider->value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pSlider->value() >= iEarlier + 2; }, 30000));
    EXPECT_EQ(pSlider->maximum(), 20);
    EXPECT_TRUE(W.labelTrack->text().contains(QStringLiteral("<b>Time: </b>0:0")));
    EXPECT_TRUE(W.labelTrack->text().contains(QStringLiteral("&#8594; 44.1k")));
    QTest::qWait(200);

    QDir().mkpath(QStringLiteral("screenshots"));
    const QImage Shot = W.screen()->grabWindow(W.winId()).toImage();
    EXPECT_FALSE(Shot.isNull());
    EXPECT_TRUE(Shot.save(QStringLiteral("screenshots/mainWindowPlaying.png")));
    clickTool(W, "Stop");
    expectIdleLook(W);
}

TEST(MainWindowPlaying, ResetRequestOfAFakeAsioDriverRecreatesTheEngine)
{
    QTemporaryDir Folder;
    const std::string strTone = soxTone(Folder.path(), "asio.wav", 30.0);
    auto spDriver = std::make_shared<FakeAsioState>();
    spDriver->bRealClock = true;
    AsioDrivers::UninstallAll();
    FakeAsioDriver::Install("Reset ASIO", spDriver);
    clEngineWindow EW("<settings><engine type=\"asio\" volume_min=\"-60\" volume_limit=\"0\">"
                      "<asio device=\"Reset ASIO\"/><defaults samplerate=\"44100\"/></engine></settings>");
    clMainWindow &W = EW.Window();
    startUp(EW, strTone);
    QPointer<QTarvanelEngine> pPlaying = pTarvanelEngine;
    clLogLines Lines;
    clickTool(W, "Play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return spDriver->bRunning.load(); }, 30000));
    // The driver asks while its buffers switch.
    EXPECT_EQ(spDriver->Message(3, 0), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !EW.Peer().Action("Play")->isChecked(); }, 30000));
    QCoreApplication::processEvents();

    EXPECT_EQ(Lines.lines('%'), (PlayingLines{"% ASIO output reset request", "% Reset requested by the driver",
                                              "% Reset complete"}));
    EXPECT_TRUE(pPlaying.isNull());
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
    EXPECT_EQ(countLines(Lines, '+', "Playback engine running"), 1u);
    EXPECT_EQ(EW.Peer().Progress(), nullptr);
    W.deleteEngine();
    deviceworld::restore();
}
