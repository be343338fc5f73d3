// The status display: the engine's published record mirrored in the track
// counter, the time, the slider, the table's row, the panels and the meter;
// the time-display buttons and the two check boxes.
#include <QAction>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/ShellValues.h"
#include "gui/clDialogMeter.h"
#include "gui/clMainWindow.h"
#include "system/clLogFile.h"

namespace
{

// For the whole process: the track-change counter and the audible second
// the display last acted on.
int32_t iSeenTrackChanges = 0;
int32_t iSeenSeconds = 0;

}  // namespace

void clMainWindow::positionUpdated()
{
    // Defers the work to the event loop, so the engine's signal returns without waiting for the
    // display. updateDisplay reads the status when it runs, not when the signal was sent.
    QTimer::singleShot(0, this, &clMainWindow::updateDisplay);
}

// Works at two speeds. Each call sends statusChanged and, during a run, feeds the meter; the
// labels, the slider and the table row are updated only when the audible second has changed. Once
// a stop is requested the panel keeps what it last showed.
void clMainWindow::updateDisplay()
{
    runLogged("clMainWindow::updateDisplay(): ", [this] {
        // Done before the engine test, so it happens even when there is no engine.
        removeBusy();
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        clEngineStatus Status;
        pEngine->GetStatus(&Status);
        const uint32_t uiTrack = uint32_t(Status.track);
        const uint32_t uiLimited = uint32_t(Status.clips);
        Q_EMIT statusChanged(Status.state, uiTrack, Status.heardMinutes, Status.heardSeconds, uiLimited);
        // Comes after statusChanged, so listeners still hear of the stop.
        if (Status.state == ENGINE_STOPPED || Status.state == ENGINE_STOP_REQUESTED)
            return;
        if (pMeter != nullptr)
            pMeter->updateLevels(Status);

        // The counter is stored only inside this branch, so a track change seen while transient is
        // 0 stays pending until transient is set.
        if (Status.trackChanges != iSeenTrackChanges && Status.transient != 0)
        {
            // Played transient entries leave the list.
            iSeenTrackChanges = Status.trackChanges;
            const QSignalBlocker Blocker(tableTracks);
            setTrackTableHeaders();
            updateTrackList();
            // The rebuilt table has lost its current row. No track has the number -1, so the next
            // pass that gets beyond the seconds test selects the row again.
            iLastTrack = -1;
        }

        if (Status.heardSeconds == iSeenSeconds)
            return;
        iSeenSeconds = Status.heardSeconds;

        // Within the same track only the format text can need renewal; the row, the slider's range
        // and the picture belong to a track change.
        if (int32_t(uiTrack) == iLastTrack)
            updateFormatText();
        else
        {
            iLastTrack = int32_t(uiTrack);
            {
                // Selecting the shown row must not order a jump to it.
                const QSignalBlocker Blocker(tableTracks);
                // Tracks count from 1 and rows from 0, so track 3 is row 2.
                tableTracks->setCurrentCell(int(uiTrack) - 1, 0);
            }
            // A track of 4:05 gives a range of 0 to 245. The range must be set before the value
            // further down, which Qt clamps to it.
            horizontalSliderTime->setRange(0, Status.lengthMinutes * 60 + Status.lengthSeconds);
            loadTrackImage(uiTrack);
        }

        const QString strCounter = QString::number(uiTrack) + QStringLiteral(" / ") +
                                   QString::number(uint32_t(Status.lastTrack));
        const QString strTime = QString::number(Status.heardMinutes) +
                                (Status.heardSeconds >= 10 ? QStringLiteral(":") : QStringLiteral(":0")) +
                                QString::number(Status.heardSeconds);
        showTrackInfo(strCounter, uiLimited, uint32_t(Status.overloads));
        showTimeInfo(strTime, pEngine->GetSampleRate(), pEngine->GetBits(), pEngine->GetChannels());
        // Leaves the handle alone while the user is dragging it.
        if (!horizontalSliderTime->isSliderDown())
            horizontalSliderTime->setValue(Status.positionMinutes * 60 + Status.positionSeconds);

        // The seconds part may be negative, and the sum still comes out right: 4:05 long with 3:50
        // heard gives 60 + (5 - 50) = 15, sent as 0 and 15.
        const int iRemaining =
            (Status.lengthMinutes - Status.heardMinutes) * 60 + (Status.lengthSeconds - Status.heardSeconds);
        Q_EMIT positionChanged(uiTrack, uint32_t(Status.lastTrack), Status.heardMinutes, Status.heardSeconds,
                               iRemaining / 60, iRemaining % 60, uiLimited);
    });
}

void clMainWindow::setDisplay(int iNewMode)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine == nullptr)
        return;
    pEngine->SetDisplayMode(int32_t(iNewMode));
    // Reads back what the engine actually took. A value outside 0 to 2 becomes 0, since it serves
    // as an index into the three buttons.
    iDisplayMode = pEngine->GetDisplayMode();
    QRadioButton *const Buttons[] = {radioButtonTime, radioButtonRemain, radioButtonTotalRemain};
    if (iDisplayMode < 0 || iDisplayMode > 2)
        iDisplayMode = 0;
    Buttons[iDisplayMode]->setChecked(true);
}

void clMainWindow::chooseDisplayMode(bool bChecked, int32_t iNewMode)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    // Only the button that ends up checked sets the mode.
    if (pEngine == nullptr || !bChecked)
        return;
    iDisplayMode = iNewMode;
    pEngine->SetDisplayMode(uint32_t(iNewMode));
}

void clMainWindow::timeClicked(bool bChecked)
{
    chooseDisplayMode(bChecked, 0);
}

void clMainWindow::remainClicked(bool bChecked)
{
    chooseDisplayMode(bChecked, 1);
}

void clMainWindow::totalRemainClicked(bool bChecked)
{
    chooseDisplayMode(bChecked, 2);
}

void clMainWindow::filter20kChanged(int iState)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    // The partially checked state is neither of the two and is ignored, here and in
    // freeRunChanged.
    if (pEngine == nullptr || (iState != Qt::Unchecked && iState != Qt::Checked))
        return;
    pEngine->Set20kFilter(iState == Qt::Checked);
}

void clMainWindow::freeRunChanged(int iState)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine == nullptr || (iState != Qt::Unchecked && iState != Qt::Checked))
        return;
    pEngine->SetFreeRunning(iState == Qt::Checked);
}

void clMainWindow::meterToggled(bool bChecked)
{
    // There is no meter before the first createEngine, nor between deleteEngine and the next one.
    if (pMeter == nullptr)
        return;
    if (bChecked)
        pMeter->show();
    else
        pMeter->hide();
}

void clMainWindow::showOffloadStatus()
{
    runLogged("clMainWindow::showOffloadStatus(): ", [this] {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        // Bit 0 stands for the resampler and bit 1 for the convolution, so a value of 2 reports
        // only the convolution as enabled. The message stays for 10000 ms; the log line is built
        // separately because it is not translated.
        const uint32_t uFlags = pEngine->GetOffloadFlags();
        const bool bResampler = (uFlags & 1) != 0;
        const bool bConvolution = (uFlags & 2) != 0;
        statusBarW->showMessage(tr("Offload: resampler=") + (bResampler ? tr("enabled") : tr("disabled")) +
                                    tr(" convolution=") + (bConvolution ? tr("enabled") : tr("disabled")),
                                10000);
        const std::string strLine = std::string("Offload: resampler=") + (bResampler ? "enabled" : "disabled") +
                                    " convolution=" + (bConvolution ? "enabled" : "disabled");
        Log.Add(' ', strLine.c_str());
    });
}
