/*
 * Checks how the main window stops: a user's stop reaches the engine at once, the engine's own
 * request waits for the event loop, and a driver reset replaces the engine. The panel tests spoil
 * the panel through dirtyPanel() first, so that expectIdlePanel() cannot pass on a window that was
 * never touched. The engine is shared through the global pTarvanelEngine, which the window creates
 * and deletes, so tests read it anew after a step that may replace it.
 */
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/clDialogProgress.h"
#include "output/clAudioEngineFactory.h"
#include "output/clNullEngine.h"
#include "tests/gui/EngineWindowSupport.h"

namespace
{

using StringList = std::vector<std::string>;

// Matches the whole key sequence, so a shortcut with a modifier does not count as its bare key.
// The callers emit on the result directly, so the window must own a shortcut for the key asked
// for.
QShortcut *shortcutFor(clMainWindow &W, Qt::Key eKey)
{
    for (QShortcut *pShortcut : W.findChildren<QShortcut *>())
        if (pShortcut->key() == QKeySequence(eKey))
            return pShortcut;
    return nullptr;
}

// The panel as playback leaves it: Play and Pause on, Play disabled, a row
// current, no picture, a progress dialog up.
QPointer<clDialogProgress> dirtyPanel(clFrontPanel &P)
{
    clMainWindow &W = P.Window();
    // setChecked() emits toggled() but not triggered(), so the buttons change state without the
    // click a user would make.
    P.Peer().Action("Play")->setChecked(true);
    P.Peer().Action("Pause")->setChecked(true);
    P.Peer().Action("Play")->setEnabled(false);
    // The rows must exist before the current cell is set: in an empty table the current row would
    // stay -1, the very value the idle check looks for.
    W.tableTracks->setRowCount(2);
    W.tableTracks->setCurrentCell(1, 0);
    W.labelPicture->clear();
    P.Peer().Progress() = new clDialogProgress(&W);
    // The QPointer turns null when the dialog is destroyed, which tells a deleted dialog from one
    // the window has merely let go of.
    return P.Peer().Progress();
}

void expectIdlePanel(clFrontPanel &P)
{
    clMainWindow &W = P.Window();
    EXPECT_FALSE(P.Peer().Action("Play")->isChecked());
    EXPECT_FALSE(P.Peer().Action("Pause")->isChecked());
    EXPECT_TRUE(P.Peer().Action("Play")->isEnabled());
    EXPECT_EQ(W.tableTracks->currentRow(), -1);
    // dirtyPanel() cleared this label, so a non-null pixmap shows that the reset put a picture
    // back.
    EXPECT_FALSE(W.labelPicture->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(P.Peer().Progress(), nullptr);
}

}  // namespace

TEST(MainWindowStop, UserStopFromActionAndShortcutsStopsAndResetsThePanel)
{
    // The shortcuts are fired by emitting activated(), so neither a key event nor a focused window
    // is needed.
    const std::function<void(clMainWindow &)> Triggers[] = {
        [](clMainWindow &W) { clMainWindowTestPeer(W).Action("Stop")->trigger(); },
        [](clMainWindow &W) { Q_EMIT shortcutFor(W, Qt::Key_Escape)->activated(); },
        [](clMainWindow &W) { Q_EMIT shortcutFor(W, Qt::Key_MediaStop)->activated(); },
    };
    for (size_t i = 0; i < std::size(Triggers); i++)
    {
        SCOPED_TRACE(i);
        clFrontPanel P("<settings><engine type=\"null\"/></settings>");
        QPointer<clDialogProgress> pProgress = dirtyPanel(P);
        // A play time other than zero, so that a message built from it would show in the status
        // bar check below.
        P.Engine().Answer("GetPlayTime", 12.3456);
        Triggers[i](P.Window());
        EXPECT_EQ(P.Engine().CallsOf("Stop"), StringList{"Stop()"});
        EXPECT_TRUE(pProgress.isNull());
        expectIdlePanel(P);
        // No run went through Play: no processing time is shown, least of
        // all the engine's time since its latest track.
        EXPECT_EQ(P.Window().statusBarW->currentMessage(), QString());
    }
}

TEST(MainWindowStop, FailingStopIsLoggedAndThePanelStillResets)
{
    clFrontPanel P("<settings><engine type=\"null\"/></settings>");
    dirtyPanel(P);
    // The refusal's text must come back in the log behind the slot's name, and the reset must not
    // depend on Stop having succeeded.
    P.Engine().Refuse("Stop", "clTarvanelEngine::Stop(): stuck");
    clLogLines Lines;
    P.Window().stopTriggered(false);
    EXPECT_EQ(Lines.lines('#'), StringList{"# clMainWindow::stopTriggered(): clTarvanelEngine::Stop(): stuck"});
    expectIdlePanel(P);
}

TEST(MainWindowStop, ProgressDialogGoesEvenWithoutEngine)
{
    clFrontPanel P("<settings><engine type=\"null\"/></settings>");
    QPointer<clDialogProgress> pProgress = dirtyPanel(P);
    // With the global null the stop still removes the dialog but leaves Play checked: the button
    // reset is tied to an engine.
    pTarvanelEngine = nullptr;
    P.Window().stopTriggered(false);
    EXPECT_TRUE(pProgress.isNull());
    EXPECT_EQ(P.Peer().Progress(), nullptr);
    EXPECT_TRUE(P.Peer().Action("Play")->isChecked());
}

TEST(MainWindowStop, EnginesStopRequestIsDeferredAndStopsOnce)
{
    struct Case
    {
        bool bRequested;  // StopIfRequested's answer
        StringList vecStops;
        bool bPanelReset;
    };
    // Stop is expected in neither case, as StopIfRequested does the stopping itself; its answer
    // decides whether the panel is reset.
    for (const Case &C : {Case{true, {}, true}, Case{false, {}, false}})
    {
        SCOPED_TRACE(C.bRequested);
        clFrontPanel P("<settings><engine type=\"null\"/></settings>");
        dirtyPanel(P);
        P.Engine().Answer("StopIfRequested", C.bRequested);
        QObject::connect(&P.Engine(), &QTarvanelEngine::stopRequest, &P.Window(), &clMainWindow::stopRequest);
        Q_EMIT P.Engine().stopRequest();
        // Not inside the signal's delivery.
        EXPECT_TRUE(P.Engine().CallsOf("StopIfRequested").empty());
        QCoreApplication::processEvents();
        EXPECT_EQ(P.Engine().CallsOf("StopIfRequested"), StringList{"StopIfRequested()"});
        EXPECT_EQ(P.Engine().CallsOf("Stop"), C.vecStops);
        EXPECT_EQ(!P.Peer().Action("Play")->isChecked(), C.bPanelReset);
        QObject::disconnect(&P.Engine(), nullptr, &P.Window(), nullptr);
    }
}

namespace
{

// The null back-end with a reset request from its driver pending once.
class clResettingEngine : public clNullEngine
{
public:
    using clNullEngine::clNullEngine;
    // Hands out the pending request and clears it in one step: the first call gives true, later
    // ones false.
    bool TakeResetRequest() override { return std::exchange(bPending, false); }

private:
    bool bPending = true;
};

}  // namespace

TEST(MainWindowStop, DriverResetRecreatesTheEngine)
{
    clEngineWindow W("<settings><engine type=\"null\"/></settings>");
    {
        // The resetting back-end stands in for "null" within this block, so the engine made here
        // has it and the one made after the reset does not.
        clScopedBackEnd Resetting("null", false, makerOf<clResettingEngine>());
        W.Window().createEngine();
    }
    // A QPointer proves the old engine was destroyed even if the new one is allocated at the same
    // address.
    QPointer<QTarvanelEngine> pOld = pTarvanelEngine;
    clLogLines Lines;
    Q_EMIT pTarvanelEngine->stopRequest();
    QCoreApplication::processEvents();
    EXPECT_EQ(Lines.lines('%'), (StringList{"% Reset requested by the driver", "% Reset complete"}));
    ASSERT_NE(pTarvanelEngine, nullptr);
    EXPECT_TRUE(pOld.isNull());
    EXPECT_EQ(pTarvanelEngine->GetState(), ENGINE_STOPPED);
}

TEST(MainWindowStop, DeferredRecreationFailuresAreLoggedWithTheSlotsName)
{
    struct Case
    {
        const char *cpSlot;
        std::function<void(clMainWindow &)> fnRun;
        StringList vecResetLines;
    };
    const Case Cases[] = {
        {"timerStop", [](clMainWindow &W) { W.timerStop(); }, {"% Reset requested by the driver"}},
        {"timerRestart", [](clMainWindow &W) { W.timerRestart(); }, {}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpSlot);
        clEngineWindow W("<settings><engine type=\"null\"/></settings>");
        {
            clScopedBackEnd Resetting("null", false, makerOf<clResettingEngine>());
            W.Window().createEngine();
        }
        // Set after createEngine(), so the first engine starts and it is the re-creation that
        // fails on reading "x" as an integer.
        W.Window().settingsRoot()->GetElement("engine").SetAttribute("cuda", "x");
        clLogLines Lines;
        C.fnRun(W.Window());
        EXPECT_EQ(Lines.lines('%'), C.vecResetLines);
        EXPECT_EQ(Lines.lines('#'), StringList{std::string("# clMainWindow::") + C.cpSlot +
                                               "(): clMainWindow::reinitEngine(): clString::ToInt(): not an integer"});
        // The old engine is gone and no half-made one takes its place.
        EXPECT_EQ(pTarvanelEngine, nullptr);
    }
}

TEST(MainWindowStop, StopRequestAfterTheEngineWentDoesNothing)
{
    clEngineWindow W("<settings><engine type=\"null\"/></settings>");
    W.Window().createEngine();
    // The request is queued while the engine lives and delivered after it was deleted, so the
    // deferred slot must cope with a null engine.
    Q_EMIT pTarvanelEngine->stopRequest();
    W.Window().deleteEngine();
    clLogLines Lines;
    QCoreApplication::processEvents();
    EXPECT_TRUE(Lines.lines().empty());
    EXPECT_EQ(pTarvanelEngine, nullptr);
}

TEST(MainWindowStop, ExitClosesTheWindow)
{
    clEngineWindow W("<settings><engine type=\"null\"/></settings>");
    // Without show() the window would be invisible from the start and the last check would prove
    // nothing.
    W.Window().show();
    W.Window().actionExit->trigger();
    EXPECT_FALSE(W.Window().isVisible());
}
