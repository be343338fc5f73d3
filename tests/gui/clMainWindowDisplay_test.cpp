/*
 * Drives clMainWindow with hand-made engine statuses and checks what reaches the table, slider,
 * labels, signals, status bar and log. The drawing cases fill a Shown, which becomes a
 * clEngineStatus that clDisplayPanel puts into the recording engine before the window reads it
 * back. The display keeps its last second and track counter across cases in one process, so a case
 * that expects a full draw either primes the panel or picks a second unlike the last one. The
 * remaining cases check the deferred notification, the offload text and the controls that call the
 * engine.
 */
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gui/clDialogProgress.h"
#include "tests/gui/PlaybackSupport.h"

namespace
{

using DisplayCalls = std::vector<std::string>;

// The defaults describe track 1 of 3, playing at 0:00 of 3:20, so a case sets only what it is
// about. Heard time and position are separate inputs: the first feeds the time label and the
// signals, the second the slider.
struct Shown
{
    int32_t iState = ENGINE_PLAYING;
    int32_t iTrack = 1, iLastTrack = 3;
    int32_t iHeardMinutes = 0, iHeardSeconds = 0;
    int32_t iPositionMinutes = 0, iPositionSeconds = 0;
    int32_t iLengthMinutes = 3, iLengthSeconds = 20;
    int32_t iLimited = 0, iApodizing = 0;
    int32_t iTrackChanges = 0;
    bool bTransient = false;

    clEngineStatus Record() const
    {
        // Value-initialised, so a status field that Shown does not carry reaches the window as
        // zero.
        clEngineStatus Status{};
        Status.state = iState;
        Status.track = iTrack;
        Status.lastTrack = iLastTrack;
        Status.trackChanges = iTrackChanges;
        Status.transient = bTransient ? 1 : 0;
        Status.heardMinutes = iHeardMinutes;
        Status.heardSeconds = iHeardSeconds;
        Status.positionMinutes = iPositionMinutes;
        Status.positionSeconds = iPositionSeconds;
        Status.lengthMinutes = iLengthMinutes;
        Status.lengthSeconds = iLengthSeconds;
        Status.clips = iLimited;
        Status.overloads = iApodizing;
        return Status;
    }
};

// The window over the recording engine with three rows in its table, none
// current.
struct clDisplayPanel
{
    // Must stay the first member: W and E are bound through it, and members are initialised in
    // order of declaration.
    clFrontPanel P{"<settings><engine type=\"null\"/></settings>"};
    clMainWindow &W = P.Window();
    clRecordingEngine &E = P.Engine();

    clDisplayPanel()
    {
        const QSignalBlocker Blocker(W.tableTracks);
        W.tableTracks->setRowCount(3);
        W.tableTracks->setCurrentCell(-1, 0);
        E.Skip("GoTo");
    }
    // One update for the record.
    void Update(const Shown &S)
    {
        // The record has to be in the engine before updateDisplay() asks for it.
        E.FeedStatus(S.Record());
        W.updateDisplay();
    }
    // A record of no track first, in another second, so that the next
    // update draws in full whatever the display saw before.
    void Prime(const Shown &S)
    {
        Shown Other;
        Other.iTrack = 0;
        // Adding 30 modulo 60 can't give the same second again: 5 becomes 35, 44 becomes 14.
        Other.iHeardSeconds = (S.iHeardSeconds + 30) % 60;
        // Copied so that the counter is already known when the real record arrives, which then
        // brings no track change.
        Other.iTrackChanges = S.iTrackChanges;
        Update(Other);
        // Calls caused by priming are dropped, so later checks see those of the next update.
        E.ClearCalls();
    }
};

// The order is that of the signal's arguments, so indexes 4 and 5 hold the remaining minutes and
// seconds.
QList<QVariant> positionArgs(uint uiTrack, uint uiTracks, int iMinutes, int iSeconds, int iRemainMinutes,
                             int iRemainSeconds, uint uiLimited)
{
    return {uiTrack, uiTracks, iMinutes, iSeconds, iRemainMinutes, iRemainSeconds, uiLimited};
}

}  // namespace

TEST(MainWindowDisplay, ARecordMovesRowSliderAndSignalsOncePerSecond)
{
    clDisplayPanel Panel;
    clMainWindow &W = Panel.W;
    Shown S;
    S.iTrack = 2;
    S.iHeardMinutes = 1;
    S.iHeardSeconds = 5;
    S.iPositionMinutes = 1;
    S.iPositionSeconds = 7;
    S.iLimited = 4;
    S.iApodizing = 1;
    Panel.Prime(S);
    QSignalSpy Status(&W, &clMainWindow::statusChanged);
    QSignalSpy Position(&W, &clMainWindow::positionChanged);

    Panel.Update(S);
    EXPECT_EQ(W.tableTracks->currentRow(), 1);
    // Selecting the shown row orders no jump.
    EXPECT_TRUE(Panel.E.CallsOf("GoTo").empty());
    // The length 3:20 is 200 seconds. The slider follows the position, 1:07 or 67, while the
    // signals and the time label use the heard 1:05, which leaves 3:20 - 1:05 = 2:15.
    EXPECT_EQ(W.horizontalSliderTime->maximum(), 200);
    EXPECT_EQ(W.horizontalSliderTime->value(), 67);
    ASSERT_EQ(Status.count(), 1);
    EXPECT_EQ(Status.at(0), (QList<QVariant>{int(ENGINE_PLAYING), 2u, 1, 5, 4u}));
    ASSERT_EQ(Position.count(), 1);
    EXPECT_EQ(Position.at(0), positionArgs(2, 3, 1, 5, 2, 15, 4));
    EXPECT_TRUE(W.labelAlbum->text().contains(QStringLiteral("<b>Track: </b>2 / 3</font>")));
    EXPECT_TRUE(W.labelAlbum->text().contains(QStringLiteral("<b>Limited / Apod: </b>4 / 1")));
    EXPECT_TRUE(W.labelTrack->text().contains(QStringLiteral("<b>Time: </b>1:05</font>")));

    // The same audible second again: reported, not drawn.
    S.iPositionSeconds = 50;
    // The position is now 1:50, which would move the slider to 110, but the heard second is still
    // 5, so it stays at 67.
    Panel.Update(S);
    EXPECT_EQ(Status.count(), 2);
    EXPECT_EQ(Position.count(), 1);
    EXPECT_EQ(W.horizontalSliderTime->value(), 67);
    EXPECT_TRUE(W.labelTrack->text().contains(QStringLiteral("<b>Time: </b>1:05</font>")));

    // The next second of another track.
    S.iTrack = 3;
    S.iHeardSeconds = 6;
    S.iLengthMinutes = 75;
    S.iLengthSeconds = 30;
    // Heard second 6 lets the drawing through: 75:30 gives 4530, the slider catches up to 110, and
    // 75:30 - 1:06 leaves 74:24.
    Panel.Update(S);
    EXPECT_EQ(W.tableTracks->currentRow(), 2);
    EXPECT_EQ(W.horizontalSliderTime->maximum(), 4530);
    EXPECT_EQ(W.horizontalSliderTime->value(), 110);
    ASSERT_EQ(Position.count(), 2);
    EXPECT_EQ(Position.at(1), positionArgs(3, 3, 1, 6, 74, 24, 4));
    EXPECT_TRUE(W.labelAlbum->text().contains(QStringLiteral("<b>Track: </b>3 / 3</font>")));
    EXPECT_TRUE(Panel.E.CallsOf("GoTo").empty());

    // Minutes without leading zero or limit, seconds with one below 10.
    struct Time
    {
        int32_t iMinutes, iSeconds;
        const char *cpText;
    };
    // After second 6 come 30, 9, 0 and 59, each unlike the one before, so these updates draw
    // without priming. 123:59 lies past the length of 75:30 and is still shown as it is.
    for (const Time &T : {Time{75, 30, "75:30"}, Time{0, 9, "0:09"}, Time{10, 0, "10:00"}, Time{123, 59, "123:59"}})
    {
        S.iHeardMinutes = T.iMinutes;
        S.iHeardSeconds = T.iSeconds;
        Panel.Update(S);
        EXPECT_TRUE(W.labelTrack->text().contains(QStringLiteral("<b>Time: </b>") + QString::fromUtf8(T.cpText) +
                                                  QStringLiteral("</font>")))
            << T.cpText;
    }
}

TEST(MainWindowDisplay, StoppedRecordsOnlyReportAndEndTheBusyIndicator)
{
    for (const int32_t iState : {int32_t(ENGINE_STOPPED), int32_t(ENGINE_STOP_REQUESTED)})
    {
        SCOPED_TRACE(iState);
        clDisplayPanel Panel;
        clMainWindow &W = Panel.W;
        W.horizontalSliderTime->setRange(0, 100);
        W.horizontalSliderTime->setValue(40);
        // The assignment goes through the reference that Progress() returns. The QPointer turns
        // null once the dialog is destroyed, and no events are processed before the check, so the
        // deletion has to happen within updateDisplay() itself.
        QPointer<clDialogProgress> pBusy = Panel.P.Peer().Progress() = new clDialogProgress(&W);
        QSignalSpy Status(&W, &clMainWindow::statusChanged);
        QSignalSpy Position(&W, &clMainWindow::positionChanged);
        // Values that would be visible if they were drawn: row 1, a slider maximum of 9 * 60 + 20
        // = 560 and a slider value of 20.
        Shown S;
        S.iState = iState;
        S.iTrack = 2;
        S.iHeardSeconds = 17;
        S.iPositionSeconds = 20;
        S.iLengthMinutes = 9;
        Panel.Update(S);
        EXPECT_TRUE(pBusy.isNull());
        EXPECT_EQ(Panel.P.Peer().Progress(), nullptr);
        ASSERT_EQ(Status.count(), 1);
        EXPECT_EQ(Status.at(0).at(0).toInt(), iState);
        EXPECT_EQ(Position.count(), 0);
        EXPECT_EQ(W.tableTracks->currentRow(), -1);
        EXPECT_EQ(W.horizontalSliderTime->maximum(), 100);
        EXPECT_EQ(W.horizontalSliderTime->value(), 40);
    }
}

TEST(MainWindowDisplay, TransientEntriesRebuildTheTableAtEachTrackChange)
{
    // A rebuild needs both a new counter and a transient entry. 9001 rebuilds once and not again
    // while the counter stands; 9002 is new but not transient; the last step repeats 9003 and
    // changes nothing.
    struct Step
    {
        int32_t iTrackChanges;
        bool bTransient;
        bool bRebuilt;
    };
    // Counter values of this test alone; the display keeps the last one it
    // saw for the whole process.
    const Step Steps[] = {{9001, true, true}, {9001, true, false}, {9002, false, false},
                          {9003, true, true}, {9003, false, false}};
    clDisplayPanel Panel;
    clMainWindow &W = Panel.W;
    int iSecond = 0;
    for (const Step &Next : Steps)
    {
        SCOPED_TRACE(Next.iTrackChanges);
        // Three rows are put back before each update, so a count of 0 can only come from this
        // step's rebuild.
        W.tableTracks->setRowCount(3);
        Shown S;
        S.iTrackChanges = Next.iTrackChanges;
        S.bTransient = Next.bTransient;
        S.iTrack = 1;
        S.iHeardSeconds = ++iSecond;
        // Not primed: Prime() would hand over the new counter with bTransient false, and the real
        // record would then no longer count as a change.
        Panel.Update(S);
        // Without a source the rebuilt table is empty.
        EXPECT_EQ(W.tableTracks->rowCount(), Next.bRebuilt ? 0 : 3);
        EXPECT_TRUE(Panel.E.CallsOf("GoTo").empty());
    }
}

TEST(MainWindowDisplay, HeldSliderKeepsItsValueButFollowsTheLength)
{
    clDisplayPanel Panel;
    clMainWindow &W = Panel.W;
    showActive(W);
    QSlider *pSlider = W.horizontalSliderTime;
    pSlider->setRange(0, 100);
    pSlider->setValue(50);
    const QPoint Handle = sliderHandleCentre(pSlider);
    // The press has to land on the handle. One beside it need not set isSliderDown(), and the case
    // would then say nothing about a held slider.
    QTest::mousePress(pSlider, Qt::LeftButton, {}, Handle);
    ASSERT_TRUE(pSlider->isSliderDown());

    Shown S;
    S.iTrack = 2;
    S.iHeardSeconds = 44;
    S.iPositionSeconds = 45;
    S.iLengthMinutes = 4;
    S.iLengthSeconds = 0;
    Panel.Prime(S);
    // The maximum follows the length, 4:00 or 240, even while the slider is held, but position 45
    // must not pull the value away from 50.
    Panel.Update(S);
    EXPECT_EQ(pSlider->maximum(), 240);
    EXPECT_EQ(pSlider->value(), 50);
    QTest::mouseRelease(pSlider, Qt::LeftButton, {}, Handle);

    // A new audible second is needed for a redraw after the release; the value then comes from the
    // position, 47, not from the heard 46.
    S.iHeardSeconds = 46;
    S.iPositionSeconds = 47;
    Panel.Update(S);
    EXPECT_EQ(pSlider->value(), 47);
}

TEST(MainWindowDisplay, RemainingTimePastTheLengthIsNotPositive)
{
    struct Case
    {
        int32_t iLengthMinutes, iLengthSeconds, iHeardMinutes, iHeardSeconds;
        int iRemainMinutes, iRemainSeconds;
    };
    // The difference is taken in seconds and split with truncation towards zero: 60 - 125 = -65
    // gives -1 and -5. Within the first minute past the end the seconds alone carry the sign: 60 -
    // 90 gives 0 and -30.
    const Case Cases[] = {
        {1, 0, 1, 30, 0, -30},
        {1, 0, 2, 5, -1, -5},
        {0, 0, 0, 1, 0, -1},
        {2, 10, 2, 10, 0, 0},
        {2, 10, 0, 11, 1, 59},
    };
    clDisplayPanel Panel;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.iHeardMinutes) + ":" + std::to_string(C.iHeardSeconds));
        Shown S;
        S.iLengthMinutes = C.iLengthMinutes;
        S.iLengthSeconds = C.iLengthSeconds;
        S.iHeardMinutes = C.iHeardMinutes;
        S.iHeardSeconds = C.iHeardSeconds;
        Panel.Prime(S);
        // Created after Prime(), so that it counts only the update under test.
        QSignalSpy Position(&Panel.W, &clMainWindow::positionChanged);
        Panel.Update(S);
        ASSERT_EQ(Position.count(), 1);
        EXPECT_EQ(Position.at(0).at(4).toInt(), C.iRemainMinutes);
        EXPECT_EQ(Position.at(0).at(5).toInt(), C.iRemainSeconds);
    }
}

TEST(MainWindowDisplay, NotificationIsDeferredAndFailuresAreLogged)
{
    clDisplayPanel Panel;
    QObject::connect(&Panel.E, &QTarvanelEngine::positionUpdated, &Panel.W, &clMainWindow::positionUpdated);
    // The emission itself must not query the engine; the status is fetched once the event loop
    // gets its turn.
    Q_EMIT Panel.E.positionUpdated();
    EXPECT_TRUE(Panel.E.CallsOf("GetStatus").empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel.E.CallsOf("GetStatus"), DisplayCalls{"GetStatus()"});

    QPointer<clDialogProgress> pBusy = Panel.P.Peer().Progress() = new clDialogProgress(&Panel.W);
    // A refused status is logged behind the name of the calling method. It still ends the busy
    // indicator, but emits no statusChanged, as there is no record to report.
    Panel.E.Refuse("GetStatus", "clTarvanelEngine::GetStatus(): locked out");
    QSignalSpy Status(&Panel.W, &clMainWindow::statusChanged);
    clLogLines Lines;
    Q_EMIT Panel.E.positionUpdated();
    QCoreApplication::processEvents();
    EXPECT_EQ(Lines.lines('#'),
              DisplayCalls{"# clMainWindow::updateDisplay(): clTarvanelEngine::GetStatus(): locked out"});
    EXPECT_TRUE(pBusy.isNull());
    EXPECT_EQ(Status.count(), 0);
    QObject::disconnect(&Panel.E, nullptr, &Panel.W, nullptr);
}

TEST(MainWindowDisplay, OffloadStatusInTheStatusBarAndTheLog)
{
    struct Case
    {
        uint32_t uFlags;
        const char *cpText;
    };
    // Bit 0 stands for the resampler and bit 1 for the convolution. 7 sets bit 2 as well, which
    // must not alter the text.
    const Case Cases[] = {
        {0, "Offload: resampler=disabled convolution=disabled"},
        {1, "Offload: resampler=enabled convolution=disabled"},
        {2, "Offload: resampler=disabled convolution=enabled"},
        {7, "Offload: resampler=enabled convolution=enabled"},
    };
    clDisplayPanel Panel;
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpText);
        Panel.E.Answer("GetOffloadFlags", C.uFlags);
        // A new capture for each case, so exactly one line is expected. The log line has two
        // leading blanks that the status bar message lacks.
        clLogLines Lines;
        Panel.W.showOffloadStatus();
        EXPECT_EQ(Panel.W.statusBarW->currentMessage(), QString::fromUtf8(C.cpText));
        EXPECT_EQ(Lines.lines(' '), DisplayCalls{std::string("  ") + C.cpText});
    }
    Panel.E.Refuse("GetOffloadFlags", "no device");
    clLogLines Lines;
    Panel.W.showOffloadStatus();
    EXPECT_EQ(Lines.lines('#'), DisplayCalls{"# clMainWindow::showOffloadStatus(): no device"});
}

TEST(MainWindowDisplay, TimeButtonsAndCheckBoxesDriveTheEngine)
{
    clDisplayPanel Panel;
    clMainWindow &W = Panel.W;
    showActive(W);
    // Clicks near the left edge at half height, where the indicator is. The centre of a wide
    // button can lie outside its clickable part, and the click would be lost.
    auto clickIndicator = [](QAbstractButton *pButton) {
        QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(6, pButton->height() / 2));
    };
    clickIndicator(W.radioButtonTotalRemain);
    clickIndicator(W.radioButtonRemain);
    // A radio button that is already checked still emits clicked, so mode 1 is sent a second time.
    clickIndicator(W.radioButtonRemain);
    clickIndicator(W.radioButtonTime);
    clickIndicator(W.checkBox20kFilter);
    clickIndicator(W.checkBox20kFilter);
    clickIndicator(W.checkBoxFreeRun);
    // The third state of a check box changes nothing.
    W.checkBox20kFilter->setTristate(true);
    W.checkBox20kFilter->setCheckState(Qt::PartiallyChecked);
    W.checkBoxFreeRun->setTristate(true);
    W.checkBoxFreeRun->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(Panel.E.Calls(),
              (DisplayCalls{"SetDisplayMode(2)", "SetDisplayMode(1)", "SetDisplayMode(1)", "SetDisplayMode(0)",
                            "Set20kFilter(true)", "Set20kFilter(false)", "SetFreeRunning(true)"}));

    // From code: the engine's modulo, read back into the buttons without
    // their clicks.
    struct Case
    {
        int iMode;
        QRadioButton *pButton;
    };
    // The mode wraps at 3: 4 becomes 1 and checks Remain, 3 becomes 0 and checks Time. Time is
    // checked when the loop starts and each case moves the check to another button, so none passes
    // on a leftover state.
    for (const Case &C : {Case{4, W.radioButtonRemain}, Case{2, W.radioButtonTotalRemain}, Case{3, W.radioButtonTime}})
    {
        SCOPED_TRACE(C.iMode);
        Panel.E.ClearCalls();
        QSignalSpy Clicked(C.pButton, &QAbstractButton::clicked);
        // Called by name through the meta-object. Within one thread this runs directly, so the
        // results can be checked at once.
        QMetaObject::invokeMethod(&W, "setDisplay", Q_ARG(int, C.iMode));
        EXPECT_EQ(Panel.E.Calls(),
                  (DisplayCalls{"SetDisplayMode(" + std::to_string(C.iMode) + ")", "GetDisplayMode()"}));
        EXPECT_TRUE(C.pButton->isChecked());
        EXPECT_EQ(Clicked.count(), 0);
    }
}
