// The transport front: Play, Pause, the track and seek steps, Convolution,
// the repeat buttons, the track table's rows and the playback keys.
#include <QAction>
#include <QComboBox>
#include <QStatusBar>
#include <QTableWidget>
#include <exception>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/ShellValues.h"
#include "gui/clDialogProgress.h"
#include "gui/clMainWindow.h"
#include "sources/clAudioTransport.h"
#include "system/clLogFile.h"

namespace
{

// fnCommand with the engine, its failures logged '#' after cpPrefix; nothing
// without an engine.
template <class Command>
void forwardToEngine(const char *cpPrefix, Command &&fnCommand)
{
    // One read of the global serves both the check and the call.
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine != nullptr)
        runLogged(cpPrefix, [&] { fnCommand(*pEngine); });
}

}  // namespace

// Derives the mode from the buttons: 1 for Repeat 1, 2 for Repeat All, 0 for neither. Repeat 1
// wins if both are checked.
int32_t clMainWindow::repeatMode() const
{
    if (pActionRepeat1->isChecked())
        return 1;
    return pActionRepeatAll->isChecked() ? 2 : 0;
}

// Brings the engine in line with the window before a start. Both startPlay() and trackSelected()
// call it ahead of the engine call that begins playing.
void clMainWindow::handOverPlaySettings(QTarvanelEngine &Engine)
{
    Engine.SetConvolution(iConvolutionEngine != 0 ? 1 : 0);
    Engine.SetRepeat(repeatMode());
    Engine.SetRandom(pActionRandom->isChecked());
}

// The dialog is created on first use and kept until removeBusy(), so a second call while it is up
// only restarts it.
void clMainWindow::showBusy()
{
    if (pProgress == nullptr)
    {
        pProgress = new clDialogProgress(this);
        pProgress->initialize();
    }
    pProgress->start();
}

void clMainWindow::removeBusy()
{
    // Deleting a null pointer does nothing, so failure paths may call this whether or not the
    // dialog was shown.
    delete pProgress;
    pProgress = nullptr;
}

// Starts playing, or starts in pause if bPaused is set. The window is put into its playing state
// before the engine is called, so a failure has to undo that: through stopRequest() if the engine
// got under way, else through releasePlayControls().
void clMainWindow::startPlay(bool bPaused)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine == nullptr)
        return;
    static const char cpPrefix[] = "clMainWindow::startPlay(): ";
    std::string strFailure;
    try
    {
        if (comboBoxRate->count() == 0)
        {
            // No output rate is possible.
            pActionPlay->setChecked(false);
            return;
        }
        handOverPlaySettings(*pEngine);
        uiLastLimited = 0;
        setVolume(dVolume);
        showBusy();
        iLastTrack = -1;
        pActionPlay->setChecked(true);
        pActionPlay->setEnabled(false);
        setProcessingEnabled(false);
        RunClock.start();
        pEngine->PlayLocked(-1, bPaused);
        pEngine->SetDisplayMode(int32_t(iDisplayMode));
        return;
    }
    catch (const std::exception &e)
    {
        // Kept as text because it is needed twice, in the log and in the status line.
        strFailure = std::string(cpPrefix) + e.what();
    }
    catch (...)
    {
        strFailure = std::string(cpPrefix) + "unknown exception";
    }
    Log.Add('#', strFailure.c_str());
    RunClock.invalidate();
    removeBusy();
    // The engine may have left the stopped state before it threw. Then it is asked to stop, and
    // the controls are not released here.
    if (pEngine->GetState() != ENGINE_STOPPED)
    {
        stopRequest();
        return;
    }
    // Refused: the controls as they were, and why in the status line.
    releasePlayControls();
    statusBarW->showMessage(QStringLiteral("# ") + QString::fromStdString(strFailure));
}

// Plays the table's current row. From a standstill it prepares the engine and locks the controls
// as startPlay() does; during playback it only jumps.
void clMainWindow::trackSelected()
{
    const int iRow = tableTracks->currentRow();
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (iRow < 0 || pEngine == nullptr)
        return;
    try
    {
        clAudioTransport *pTransport = pEngine->GetTransport();
        if (comboBoxRate->count() == 0 || pTransport == nullptr)
            return;
        pActionPlay->setChecked(true);
        pActionPause->setChecked(false);
        // While playing, the settings have already been handed over and the run clock is going;
        // starting it again would lose the elapsed time.
        if (pEngine->GetState() == ENGINE_STOPPED)
        {
            handOverPlaySettings(*pEngine);
            setVolume(dVolume);
            pActionPlay->setEnabled(false);
            setProcessingEnabled(false);
            RunClock.start();
        }
        const uint32_t uFirst = pTransport->GetFirstTrack();
        showBusy();
        // Table rows count from 0, tracks from uFirst: row 3 with a first track of 1 is track 4.
        pEngine->GoTo(uint32_t(iRow) + uFirst);
        iLastTrack = -1;
        return;
    }
    catch (const std::exception &e)
    {
        Log.Add('#', (std::string("clMainWindow::trackSelected(): ") + e.what()).c_str());
    }
    catch (...)
    {
        Log.Add('#', "clMainWindow::trackSelected(): unkown exception");
    }
    // Reached only after an exception; on success the busy dialog is left showing.
    removeBusy();
}

void clMainWindow::playTriggered(bool)
{
    // The engine argument goes unused: the wrapper supplies the null check, and startPlay()
    // fetches the engine itself.
    forwardToEngine("clMainWindow::playTriggered(): ", [this](QTarvanelEngine &) { startPlay(false); });
}

void clMainWindow::pauseTriggered(bool)
{
    forwardToEngine("clMainWindow::pauseTriggered(): ", [this](QTarvanelEngine &Engine) {
        // The Play button's check mark stands for a running playback. Without it, Pause begins a
        // new one that starts paused.
        if (pActionPlay->isChecked())
            Engine.Pause();
        else
            startPlay(true);
    });
}

void clMainWindow::previousTriggered(bool)
{
    forwardToEngine("clMainWindow::previousTriggered(): ", [](QTarvanelEngine &Engine) { Engine.Prev(); });
}

void clMainWindow::nextTriggered(bool)
{
    forwardToEngine("clMainWindow::nextTriggered(): ", [](QTarvanelEngine &Engine) { Engine.Next(); });
}

void clMainWindow::backwardTriggered(bool)
{
    forwardToEngine("clMainWindow::backwardTriggered(): ", [](QTarvanelEngine &Engine) { Engine.Back(); });
}

void clMainWindow::forwardTriggered(bool)
{
    forwardToEngine("clMainWindow::forwardTriggered(): ", [](QTarvanelEngine &Engine) { Engine.Forw(); });
}

void clMainWindow::positionValueChanged(int iValue)
{
    forwardToEngine("clMainWindow::positionValueChanged(): ",
                    [iValue](QTarvanelEngine &Engine) { Engine.Seek(int32_t(iValue)); });
}

void clMainWindow::convolutionTriggered(bool bChecked)
{
    forwardToEngine("clMainWindow::convolutionTriggered(): ", [this, bChecked](QTarvanelEngine &Engine) {
        // The button shows the state Conv() returns, so a refused switch falls back. setChecked()
        // does not emit triggered(), so this does not feed back through that signal.
        pActionConvolution->setChecked(Engine.Conv(bChecked));
    });
}

void clMainWindow::repeatTriggered(bool)
{
    if (QTarvanelEngine *pEngine = pTarvanelEngine)
        pEngine->SetRepeat(repeatMode());
}

// Sets the buttons from outside: 1 checks Repeat 1, 2 checks Repeat All, anything else clears
// both. The engine then gets the mode read back from the buttons, so the two agree.
void clMainWindow::repeatChanged(int iKind)
{
    pActionRepeat1->setChecked(iKind == 1);
    pActionRepeatAll->setChecked(iKind == 2);
    if (QTarvanelEngine *pEngine = pTarvanelEngine)
        pEngine->SetRepeat(repeatMode());
}

void clMainWindow::trackActivated(int iRow)
{
    tableTracks->setCurrentCell(iRow, 0);
}

void clMainWindow::trackActivated2(int iTrack)
{
    // iTrack counts from 1, so track 1 selects row 0, and 0 or less is ignored.
    if (iTrack - 1 >= 0)
        tableTracks->setCurrentCell(iTrack - 1, 0);
}

// The play key does not toggle. While Play is unchecked it acts as a click; while checked it calls
// PlayLocked() again and clears the Pause button.
void clMainWindow::playActivated()
{
    if (!pActionPlay->isChecked())
    {
        // trigger() does nothing on a disabled action, so the key is dead while startPlay() has
        // Play locked.
        pActionPlay->trigger();
        return;
    }
    forwardToEngine("clMainWindow::playActivated(): ", [this](QTarvanelEngine &Engine) {
        qDebug("shortcut");
        Engine.PlayLocked(-1, false);
        pActionPause->setChecked(false);
    });
}

void clMainWindow::previousActivated()
{
    // This key and those below go through their actions, so they respect a disabled button just as
    // a click does.
    pActionPrevious->trigger();
}

void clMainWindow::nextActivated()
{
    pActionNext->trigger();
}

void clMainWindow::pauseActivated()
{
    pActionPause->trigger();
}

void clMainWindow::backwardActivated()
{
    pActionBackward->trigger();
}

void clMainWindow::forwardActivated()
{
    pActionForward->trigger();
}

void clMainWindow::convolutionActivated()
{
    pActionConvolution->trigger();
}

void clMainWindow::invertActivated()
{
    pActionInvert->trigger();
}

void clMainWindow::repeat1Activated()
{
    // trigger() flips a checkable action before it emits triggered(), so a slot calling
    // repeatMode() sees the new state.
    pActionRepeat1->trigger();
}

void clMainWindow::repeatAllActivated()
{
    pActionRepeatAll->trigger();
}

void clMainWindow::randomActivated()
{
    // The resulting check mark is read by handOverPlaySettings() at the next start.
    pActionRandom->trigger();
}
