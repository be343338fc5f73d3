/*
 * Drives the playback controls as a user would, with clicks, keys and a dragged slider, and
 * compares the commands that reach a recording engine. The play and jump commands are answered
 * without being carried out, so the tests supply the engine's status and state themselves.
 * Starting follows one path: settings go to the engine, then the play or jump command, while the
 * processing controls are locked and a busy indicator shows until the first status. The last tests
 * start from a row of the track table instead of a button.
 */
#include <QAction>
#include <QComboBox>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "gui/clDialogProgress.h"
#include "tests/gui/PlaybackSupport.h"

namespace
{

using StringList = std::vector<std::string>;

// Volume range -60 .. 0 dB, default filter and dither, and rates from the
// null back-end's table.
const char *const cpPlaybackDocument =
    "<settings><engine type=\"null\" volume_min=\"-60\" volume_limit=\"0\"><defaults/></engine></settings>";

// The window as engine creation and the defaults leave it, shown and active,
// with the engine's play and jump commands answered and no calls recorded.
struct clPlaybackPanel
{
    // Has to come first: W and E refer to parts of it, and members are initialised in the order of
    // their declaration.
    clFrontPanel P{cpPlaybackDocument};
    clMainWindow &W = P.Window();
    clRecordingEngine &E = P.Engine();

    // Clearing the calls has to be the last step, since the steps before it can reach the engine
    // too and would otherwise appear in every comparison.
    clPlaybackPanel()
    {
        W.setDefaults(false);
        // An empty rate list keeps playback from starting, which would make the other tests fail
        // for an unrelated reason.
        EXPECT_GT(W.comboBoxRate->count(), 0);
        // As the saved state's restore sets it.
        W.setVolume(-10.0);
        E.Skip("PlayLocked");
        E.Skip("GoTo");
        E.Skip("Pause");
        showActive(W);
        E.ClearCalls();
    }
    QAction *Action(const char *cpText) { return P.Peer().Action(cpText); }
    // The first status after a start: the busy indicator goes.
    void FirstStatus()
    {
        // A zeroed status marked as stopped is enough. updateDisplay() is called directly, so the
        // test does not depend on when a timer would fire.
        clEngineStatus Status{};
        Status.state = ENGINE_STOPPED;
        E.FeedStatus(Status);
        W.updateDisplay();
        // The window is active again once the busy indicator has gone.
        showActive(W);
    }
    // Nothing reached the engine or the log, and the panel keeps its
    // stopped look.
    void ExpectUntouched(clLogLines &Lines)
    {
        // Expects the calls to be cleared and the log collector to be created before the action
        // under test, otherwise traces of the preparation would count as failures.
        EXPECT_TRUE(E.Calls().empty());
        EXPECT_TRUE(Lines.lines().empty());
        EXPECT_FALSE(Action("Play")->isChecked());
        EXPECT_TRUE(Action("Play")->isEnabled());
        // Eleven values: the ten controls and "Rnd".
        EXPECT_EQ(ProcessingEnabled(), std::vector<bool>(11, true));
        EXPECT_EQ(P.Peer().Progress(), nullptr);
    }
    // The processing controls and "Rnd", each enabled or not.
    std::vector<bool> ProcessingEnabled()
    {
        std::vector<bool> vecEnabled;
        // The casts give the list a single element type. With combo boxes and push buttons mixed,
        // the compiler could not deduce one.
        for (QWidget *pControl :
             {static_cast<QWidget *>(W.comboBoxMode), static_cast<QWidget *>(W.comboBoxResampling),
              static_cast<QWidget *>(W.comboBoxDither), static_cast<QWidget *>(W.comboBoxRate),
              static_cast<QWidget *>(W.comboBoxBits), static_cast<QWidget *>(W.comboBoxSource),
              static_cast<QWidget *>(W.comboBoxDestination), static_cast<QWidget *>(W.comboBoxFormat),
              static_cast<QWidget *>(W.pushButtonSourceBrowse),
              static_cast<QWidget *>(W.pushButtonDestinationBrowse)})
            vecEnabled.push_back(pControl->isEnabled());
        // "Rnd" is an action and not a widget, so it cannot join the list above and is added as
        // the last value.
        vecEnabled.push_back(Action("Rnd")->isEnabled());
        return vecEnabled;
    }
};

// Round brackets make this eleven times false. Inside braces the 11 would be taken as an element.
// The length has to follow ProcessingEnabled().
const std::vector<bool> AllLocked(11, false);

}  // namespace

TEST(MainWindowPlayback, PlayHandsTheSettingsOverThenPlays)
{
    struct Case
    {
        const char *cpName;
        // 0 is handed over as 0, while 1 and 7 both arrive as 1.
        int32_t iConvolutionEngine;
        bool bRepeat1, bRepeatAll, bRandom, bInvert;
        double dVolume;
        const char *cpDisplayButton;  // null: elapsed time
        StringList vecCalls;
    };
    // The order of the calls is part of the check: convolution, repeat, random and volume have to
    // be set before PlayLocked(), and the display mode follows once the start has succeeded. With
    // both repeat buttons down the single track wins, giving SetRepeat(1) rather than 2.
    const Case Cases[] = {
        {"as built", 1, false, false, false, false, 0.0, nullptr,
         {"SetConvolution(1)", "SetRepeat(0)", "SetRandom(false)", "SetVolume(0, false, true)",
          "PlayLocked(-1, false)", "SetDisplayMode(0)"}},
        {"overlap-save, repeat all, random, inverted", 0, false, true, true, true, -20.5, "radioButtonTotalRemain",
         {"SetConvolution(0)", "SetRepeat(2)", "SetRandom(true)", "SetVolume(-20.5, true, true)",
          "PlayLocked(-1, false)", "SetDisplayMode(2)"}},
        {"both repeats: single track", 7, true, true, false, false, -3.0, "radioButtonRemain",
         {"SetConvolution(1)", "SetRepeat(1)", "SetRandom(false)", "SetVolume(-3, false, true)",
          "PlayLocked(-1, false)", "SetDisplayMode(1)"}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clPlaybackPanel Panel;
        clMainWindow &W = Panel.W;
        Panel.P.Peer().ConvolutionEngine() = C.iConvolutionEngine;
        // The first element names the pair type, which lets the others be written as plain braces.
        // The tools start unchecked, so one click switches a tool on and the rest are left alone.
        for (const auto &[cpAction, bOn] :
             {std::pair{"Inv", C.bInvert}, {"1", C.bRepeat1}, {"Rpt", C.bRepeatAll}, {"Rnd", C.bRandom}})
            if (bOn)
                clickTool(W, cpAction);
        if (C.cpDisplayButton != nullptr)
        {
            auto *pButton = W.findChild<QWidget *>(QString::fromUtf8(C.cpDisplayButton));
            // A radio button reacts on its indicator and text, not on the blank space beside them.
            // The click therefore goes 6 pixels from the left edge, at half height.
            QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(6, pButton->height() / 2));
        }
        // As the saved state's restore sets it.
        W.setVolume(C.dVolume);
        // The clicks and the volume above have sent calls of their own. They are dropped so that
        // only those caused by Play remain.
        Panel.E.ClearCalls();

        clickTool(W, "Play");

        EXPECT_EQ(Panel.E.Calls(), C.vecCalls);
        EXPECT_TRUE(Panel.Action("Play")->isChecked());
        EXPECT_FALSE(Panel.Action("Play")->isEnabled());
        EXPECT_EQ(Panel.ProcessingEnabled(), AllLocked);
        // The indicator must outlast the click and go with the first status, so it is checked on
        // both sides of FirstStatus().
        ASSERT_NE(Panel.P.Peer().Progress(), nullptr);
        EXPECT_TRUE(Panel.P.Peer().Progress()->isVisible());
        Panel.FirstStatus();
        EXPECT_EQ(Panel.P.Peer().Progress(), nullptr);
    }
}

TEST(MainWindowPlayback, PauseStartsPausedWhenStoppedAndTogglesWhilePlaying)
{
    clPlaybackPanel Panel;
    // Takes the same path as Play. The one difference is the second argument of PlayLocked(),
    // which is true to start paused.
    clickTool(Panel.W, "Pause");
    EXPECT_EQ(Panel.E.Calls(), (StringList{"SetConvolution(1)", "SetRepeat(0)", "SetRandom(false)",
                                           "SetVolume(-10, false, true)", "PlayLocked(-1, true)",
                                           "SetDisplayMode(0)"}));
    EXPECT_TRUE(Panel.Action("Pause")->isChecked());
    EXPECT_TRUE(Panel.Action("Play")->isChecked());
    EXPECT_EQ(Panel.ProcessingEnabled(), AllLocked);

    Panel.FirstStatus();
    Panel.E.ClearCalls();
    clickTool(Panel.W, "Pause");
    clickTool(Panel.W, "Pause");
    // One Pause() for each click and no other call: once playback has started, the settings are
    // not handed over again.
    EXPECT_EQ(Panel.E.Calls(), (StringList{"Pause()", "Pause()"}));
}

TEST(MainWindowPlayback, WithoutRatesPlaySpringsBackUntouched)
{
    clPlaybackPanel Panel;
    {
        // Keeps the emptying of the list from running the window's rate change, which is not what
        // this test is about.
        const QSignalBlocker Blocker(Panel.W.comboBoxRate);
        Panel.W.comboBoxRate->clear();
    }
    clLogLines Lines;
    clickTool(Panel.W, "Play");
    Panel.ExpectUntouched(Lines);
}

TEST(MainWindowPlayback, RefusedPlayLeavesTheControlsAsTheyWereAndSaysWhy)
{
    // The Play button and its key.
    const std::function<void(clPlaybackPanel &)> Starts[] = {
        [](clPlaybackPanel &Panel) { clickTool(Panel.W, "Play"); },
        [](clPlaybackPanel &Panel) { pressKey(Panel.W, Qt::Key_F8); },
    };
    for (size_t i = 0; i < std::size(Starts); i++)
    {
        SCOPED_TRACE(i);
        clPlaybackPanel Panel;
        Panel.E.Refuse("PlayLocked", "clTarvanelEngine::Play(): Empty transport");
        clLogLines Lines;
        Starts[i](Panel);
        // The window puts "# ", its method's name and "(): " before the text of the engine's
        // exception. The same line appears in the status bar below.
        EXPECT_EQ(Lines.lines('#'),
                  StringList{"# clMainWindow::startPlay(): clTarvanelEngine::Play(): Empty transport"});
        EXPECT_EQ(Panel.P.Peer().Progress(), nullptr);
        // The display mode is not handed over after the refusal.
        EXPECT_TRUE(Panel.E.CallsOf("SetDisplayMode").empty());
        // Lets queued events run first, so that a stop request posted by the refused start would
        // show up in the check that follows.
        QCoreApplication::processEvents();
        // The engine never left the stopped state: nothing to stop.
        EXPECT_TRUE(Panel.E.CallsOf("StopIfRequested").empty());
        EXPECT_FALSE(Panel.Action("Play")->isChecked());
        EXPECT_TRUE(Panel.Action("Play")->isEnabled());
        EXPECT_EQ(Panel.ProcessingEnabled(), std::vector<bool>(11, true));
        EXPECT_EQ(Panel.W.statusBarW->currentMessage(),
                  QStringLiteral("# clMainWindow::startPlay(): clTarvanelEngine::Play(): Empty transport"));
    }
}

TEST(MainWindowPlayback, ToolButtonsForwardToTheEngine)
{
    struct Case
    {
        const char *cpAction;
        StringList vecCalls;
        const char *cpPrefix;
    };
    // Each command is refused, which tests two things with one click: that the call arrived, since
    // refused calls are recorded too, and that the log names the right slot.
    const Case Cases[] = {
        {"Previous track", {"Prev()"}, "previousTriggered"},
        {"Next track", {"Next()"}, "nextTriggered"},
        {"Seek backward", {"Back()"}, "backwardTriggered"},
        {"Seek forward", {"Forw()"}, "forwardTriggered"},
        {"Convolution", {"Conv(true)"}, "convolutionTriggered"},
    };
    clPlaybackPanel Panel;
    // Matched to the cases by index, so both lists must keep the same order: "Seek backward" is
    // case 2 and goes with "Back".
    const std::string strCommands[] = {"Prev", "Next", "Back", "Forw", "Conv"};
    for (const std::string &strCommand : strCommands)
        Panel.E.Refuse(strCommand, "refused " + strCommand);
    for (size_t i = 0; i < std::size(Cases); i++)
    {
        const Case &C = Cases[i];
        SCOPED_TRACE(C.cpAction);
        Panel.E.ClearCalls();
        clLogLines Lines;
        clickTool(Panel.W, C.cpAction);
        EXPECT_EQ(Panel.E.Calls(), C.vecCalls);
        EXPECT_EQ(Lines.lines('#'),
                  StringList{"# clMainWindow::" + std::string(C.cpPrefix) + "(): refused " + strCommands[i]});
    }
}

// The click only states a wish, and the button then takes the value that the engine returns. After
// the first refusal to switch on it is up again, so the second click asks for true once more; that
// one is granted, and the third asks for false.
TEST(MainWindowPlayback, ConvolutionButtonShowsWhatTheEngineReports)
{
    clPlaybackPanel Panel;
    // Nothing configured: the engine keeps it off.
    clickTool(Panel.W, "Convolution");
    EXPECT_EQ(Panel.E.CallsOf("Conv"), StringList{"Conv(true)"});
    EXPECT_FALSE(Panel.Action("Convolution")->isChecked());

    // Sets what the engine will report from here on, whatever the argument of the call.
    Panel.E.Answer("Conv", true);
    clickTool(Panel.W, "Convolution");
    EXPECT_TRUE(Panel.Action("Convolution")->isChecked());
    Panel.E.Answer("Conv", false);
    clickTool(Panel.W, "Convolution");
    EXPECT_EQ(Panel.E.CallsOf("Conv"), (StringList{"Conv(true)", "Conv(true)", "Conv(false)"}));
    EXPECT_FALSE(Panel.Action("Convolution")->isChecked());
}

TEST(MainWindowPlayback, KeysReachTheirCommands)
{
    struct Case
    {
        const char *cpName;
        bool bPaused;  // playing, then paused with the Pause button
        Qt::Key eKey;
        // Escape is compared by "Stop" alone, so other calls made while stopping do not matter in
        // that case.
        const char *cpCommand;  // null: every call
        StringList vecCalls;
        bool bPauseAfter;
    };
    const StringList PlayStart = {"SetConvolution(1)",     "SetRepeat(0)",         "SetRandom(false)",
                                  "SetVolume(-10, false, true)", "PlayLocked(-1, false)", "SetDisplayMode(0)"};
    // From a stop, the Play keys hand over all settings. From a pause, they send PlayLocked()
    // alone. Previous and next leave a pause as it is, while resuming and stopping release the
    // Pause button.
    const Case Cases[] = {
        {"F8 while stopped", false, Qt::Key_F8, nullptr, PlayStart, false},
        {"media Play while stopped", false, Qt::Key_MediaPlay, nullptr, PlayStart, false},
        {"F8 while paused", true, Qt::Key_F8, nullptr, {"PlayLocked(-1, false)"}, false},
        {"media Play while paused", true, Qt::Key_MediaPlay, nullptr, {"PlayLocked(-1, false)"}, false},
        {"F7", true, Qt::Key_F7, nullptr, {"Prev()"}, true},
        {"F9", false, Qt::Key_F9, nullptr, {"Next()"}, false},
        {"media Previous", false, Qt::Key_MediaPrevious, nullptr, {"Prev()"}, false},
        {"media Next", true, Qt::Key_MediaNext, nullptr, {"Next()"}, true},
        {"Escape", true, Qt::Key_Escape, "Stop", {"Stop()"}, false},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        clPlaybackPanel Panel;
        Panel.E.Skip("Prev");
        Panel.E.Skip("Next");
        // Reaches the pause through the buttons, so the window's own state is the one a user would
        // produce. The first status removes the busy indicator before Pause is clicked.
        if (C.bPaused)
        {
            clickTool(Panel.W, "Play");
            Panel.FirstStatus();
            clickTool(Panel.W, "Pause");
            Panel.E.ClearCalls();
        }
        clQtWarnings Messages;
        pressKey(Panel.W, C.eKey);
        EXPECT_EQ(C.cpCommand != nullptr ? Panel.E.CallsOf(C.cpCommand) : Panel.E.Calls(), C.vecCalls);
        EXPECT_EQ(Panel.Action("Pause")->isChecked(), C.bPauseAfter);
        // A debug message with "shortcut" in it is expected exactly when a Play key resumes from a
        // pause.
        const bool bResumed = C.bPaused && (C.eKey == Qt::Key_F8 || C.eKey == Qt::Key_MediaPlay);
        EXPECT_EQ(Messages.Debug.contains(QStringLiteral("shortcut")), bResumed);
    }
}

TEST(MainWindowPlayback, DraggingTheSliderSeeks)
{
    clPlaybackPanel Panel;
    QSlider *pSlider = Panel.W.horizontalSliderTime;
    // With 0 to 300, the middle of the slider stands for about 150. The limits 100 and 200 at the
    // end leave room for the width of the handle, which differs between styles.
    pSlider->setRange(0, 300);
    pSlider->setValue(0);
    const QPoint Handle = sliderHandleCentre(pSlider);
    const QPoint Middle(pSlider->width() / 2, Handle.y());
    // The press has to hit the handle. Beside it, the slider would make a step instead of starting
    // a drag.
    QTest::mousePress(pSlider, Qt::LeftButton, {}, Handle);
    // A move with the button held (QTest moves carry no buttons).
    QMouseEvent Move(QEvent::MouseMove, Middle, pSlider->mapToGlobal(Middle), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(pSlider, &Move);
    QTest::mouseRelease(pSlider, Qt::LeftButton, {}, Middle);
    const StringList vecSeeks = Panel.E.CallsOf("Seek");
    ASSERT_FALSE(vecSeeks.empty());
    // A drag may send several seeks. Only the last has to agree with where the slider came to
    // rest.
    EXPECT_EQ(vecSeeks.back(), "Seek(" + std::to_string(pSlider->value()) + ")");
    EXPECT_GT(pSlider->value(), 100);
    EXPECT_LT(pSlider->value(), 200);
}

TEST(MainWindowPlayback, RepeatButtonsAndRepeatChanged)
{
    clPlaybackPanel Panel;
    clickTool(Panel.W, "Rpt");
    clickTool(Panel.W, "1");
    clickTool(Panel.W, "Rpt");
    clickTool(Panel.W, "1");
    // Rpt down gives 2, then 1 down as well gives 1 because the single track wins. Rpt up changes
    // nothing while 1 is still down, and 1 up gives 0.
    EXPECT_EQ(Panel.E.CallsOf("SetRepeat"),
              (StringList{"SetRepeat(2)", "SetRepeat(1)", "SetRepeat(1)", "SetRepeat(0)"}));

    struct Case
    {
        int iKind;
        bool bRepeat1, bRepeatAll;
        const char *cpCall;
    };
    // Going from 1 to 2 moves both buttons, yet a single SetRepeat() may reach the engine. An
    // unknown kind such as 7 counts as no repeat.
    for (const Case &C : {Case{1, true, false, "SetRepeat(1)"}, Case{2, false, true, "SetRepeat(2)"},
                          Case{7, false, false, "SetRepeat(0)"}, Case{2, false, true, "SetRepeat(2)"},
                          Case{0, false, false, "SetRepeat(0)"}})
    {
        SCOPED_TRACE(C.iKind);
        Panel.E.ClearCalls();
        // Called by name through the meta-object. Window and test share a thread, so the slot has
        // finished when this returns.
        QMetaObject::invokeMethod(&Panel.W, "repeatChanged", Q_ARG(int, C.iKind));
        EXPECT_EQ(Panel.Action("1")->isChecked(), C.bRepeat1);
        EXPECT_EQ(Panel.Action("Rpt")->isChecked(), C.bRepeatAll);
        EXPECT_EQ(Panel.E.Calls(), StringList{C.cpCall});
    }
}

TEST(MainWindowPlayback, ActionSlotsWithoutKeysTriggerTheirActions)
{
    clPlaybackPanel Panel;
    Panel.E.Skip("Back");
    Panel.E.Skip("Forw");
    // The order shapes the expected calls. With repeat1 already on, repeatAll sends SetRepeat(1)
    // again, and random sends nothing by itself. Pause comes last, so the start it causes hands
    // over the repeat, random and inverted states set before.
    const char *const cpSlots[] = {"backwardActivated", "forwardActivated", "convolutionActivated",
                                   "repeat1Activated",  "repeatAllActivated", "randomActivated",
                                   "invertActivated",   "pauseActivated"};
    for (const char *cpSlot : cpSlots)
        QMetaObject::invokeMethod(&Panel.W, cpSlot);
    EXPECT_EQ(Panel.E.Calls(),
              (StringList{"Back()", "Forw()", "Conv(true)", "SetRepeat(1)", "SetRepeat(1)",
                          "SetVolume(-10, true, true)",
                          "SetConvolution(1)", "SetRepeat(1)", "SetRandom(true)", "SetVolume(-10, true, true)",
                          "PlayLocked(-1, true)", "SetDisplayMode(0)"}));
    for (const char *cpAction : {"1", "Rpt", "Rnd", "Inv", "Pause"})
        EXPECT_TRUE(Panel.Action(cpAction)->isChecked()) << cpAction;
}

namespace
{

// The playback panel with a sox-made file as the engine's source and three
// rows in the track table, none current.
struct clTablePanel : clPlaybackPanel
{
    QTemporaryDir Folder;
    clTablePanel()
    {
        const std::string strFile = soxTone(Folder.path(), "tone.wav", 0.2);
        EXPECT_TRUE(E.SetTransportLocked(4, strFile.c_str()));
        // Without it, filling the table and moving the current cell could already count as
        // choosing a track.
        const QSignalBlocker Blocker(W.tableTracks);
        W.tableTracks->setRowCount(3);
        for (int iRow = 0; iRow < 3; iRow++)
            W.tableTracks->setItem(iRow, 0, new QTableWidgetItem(QString::number(iRow + 1)));
        // Row -1 means no current row, so a click on any of the three is a change of selection.
        W.tableTracks->setCurrentCell(-1, 0);
        E.ClearCalls();
    }
    // Takes the row from zero, while the engine counts tracks from one: ClickRow(1) leads to
    // GoTo(2). An item view receives the mouse in its viewport, and visualRect() gives coordinates
    // within that viewport.
    void ClickRow(int iRow)
    {
        QTableWidget *pTable = W.tableTracks;
        const QRect Cell = pTable->visualRect(pTable->model()->index(iRow, 0));
        QTest::mouseClick(pTable->viewport(), Qt::LeftButton, {}, Cell.center());
    }
};

}  // namespace

TEST(MainWindowTrackTable, ARowStartsPlaybackWhenStoppedAndJumpsWhilePlaying)
{
    clTablePanel Panel;
    Panel.ClickRow(1);
    // The settings go over as for the Play button, but GoTo() takes the place of PlayLocked() and
    // no display mode follows.
    EXPECT_EQ(Panel.E.Calls(), (StringList{"SetConvolution(1)", "SetRepeat(0)", "SetRandom(false)",
                                           "SetVolume(-10, false, true)", "GoTo(2)"}));
    EXPECT_TRUE(Panel.Action("Play")->isChecked());
    EXPECT_FALSE(Panel.Action("Play")->isEnabled());
    EXPECT_EQ(Panel.ProcessingEnabled(), AllLocked);
    ASSERT_NE(Panel.P.Peer().Progress(), nullptr);
    Panel.FirstStatus();

    // Playing and paused: only the jump.
    Panel.E.SetState(ENGINE_PAUSED);
    clickTool(Panel.W, "Pause");
    Panel.E.ClearCalls();
    Panel.ClickRow(2);
    EXPECT_EQ(Panel.E.Calls(), StringList{"GoTo(3)"});
    // A jump also ends the pause, which the buttons have to show.
    EXPECT_FALSE(Panel.Action("Pause")->isChecked());
    EXPECT_TRUE(Panel.Action("Play")->isChecked());

    // Slots that choose a row by code.
    Panel.E.ClearCalls();
    // trackActivated2() counts from one, so 0 and negative numbers name no row and are dropped.
    for (int iTrack : {0, -4})
        QMetaObject::invokeMethod(&Panel.W, "trackActivated2", Q_ARG(int, iTrack));
    EXPECT_TRUE(Panel.E.Calls().empty());
    // The same argument names different rows: trackActivated2(1) is the first and gives GoTo(1),
    // while trackActivated(1) is the second and gives GoTo(2).
    QMetaObject::invokeMethod(&Panel.W, "trackActivated2", Q_ARG(int, 1));
    QMetaObject::invokeMethod(&Panel.W, "trackActivated", Q_ARG(int, 1));
    EXPECT_EQ(Panel.E.Calls(), (StringList{"GoTo(1)", "GoTo(2)"}));
    // Puts the state back, so that the panel is torn down with a stopped engine.
    Panel.E.SetState(ENGINE_STOPPED);
}

TEST(MainWindowTrackTable, TrackActivated2PlaysTheNumberedRow)
{
    clTablePanel Panel;
    QMetaObject::invokeMethod(&Panel.W, "trackActivated2", Q_ARG(int, 3));
    // Track 3 becomes row index 2, and the jump then adds the one again.
    EXPECT_EQ(Panel.W.tableTracks->currentRow(), 2);
    EXPECT_EQ(Panel.E.CallsOf("GoTo"), StringList{"GoTo(3)"});
}

TEST(MainWindowTrackTable, ARowDoesNothingWithoutRatesOrTransport)
{
    // The first pass has a transport but no rates, the second has rates but no transport. Either
    // lack alone has to stop the click before it reaches the engine.
    for (const bool bTransport : {true, false})
    {
        SCOPED_TRACE(bTransport);
        clTablePanel Panel;
        if (bTransport)
        {
            const QSignalBlocker Blocker(Panel.W.comboBoxRate);
            Panel.W.comboBoxRate->clear();
        }
        else
            Panel.E.SetTransportLocked(0, "");
        // Removing the transport goes through the engine, so the record is emptied before the
        // click.
        Panel.E.ClearCalls();
        clLogLines Lines;
        Panel.ClickRow(1);
        Panel.ExpectUntouched(Lines);
    }
}

TEST(MainWindowTrackTable, RefusedJumpIsLoggedAndRemovesTheBusyIndicator)
{
    clTablePanel Panel;
    Panel.E.Refuse("GoTo", "clTarvanelEngine::GoTo(): no such track");
    clLogLines Lines;
    Panel.ClickRow(0);
    EXPECT_EQ(Lines.lines('#'), StringList{"# clMainWindow::trackSelected(): clTarvanelEngine::GoTo(): no such track"});
    // A successful jump leaves the indicator up until the first status. After a refusal no status
    // may follow, so it has to go at once.
    EXPECT_EQ(Panel.P.Peer().Progress(), nullptr);
    // Handles queued events first, so a stop request left behind by the refused jump would be seen
    // below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Panel.E.CallsOf("StopIfRequested").empty());
}
