// The stop handling: the user's Stop, the engine's stop request, the
// driver's reset request and the deferred re-creations.
#include <QAction>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <exception>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/LoggedSlot.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "output/clAudioEngine.h"
#include "system/clLogFile.h"

void clMainWindow::stopTriggered(bool bStopped)
{
    static const char cpPrefix[] = "clMainWindow::stopTriggered(): ";
    try
    {
        removeBusy();
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        try
        {
            iLastTrack = -1;
            if (!bStopped)
                pEngine->Stop();
        }
        catch (const clException &e)
        {
            logFailure('#', cpPrefix, e.what());
        }
        const bool bRunEnded = RunClock.isValid();
        if (bRunEnded)
        {
            dRunSeconds = double(RunClock.nsecsElapsed()) / 1e9;
            RunClock.invalidate();
        }
        releasePlayControls();
        for (QString *pText : {&strAlbumArtist, &strArtist, &strPerformer, &strComposer, &strAlbum, &strTitle,
                               &strGenre, &strDate, &strSourceFormat})
            pText->clear();
        showTrackInfo(QStringLiteral("00 / 00"), 0, 0);
        showTimeInfo(QStringLiteral("00:00"), 0, 0, 0);
        tableTracks->blockSignals(true);
        if (pEngine->IsPlaylistTransport())
        {
            setTrackTableHeaders();
            updateTrackList();
        }
        tableTracks->setCurrentCell(-1, 0);
        tableTracks->blockSignals(false);
        labelPicture->setPixmap(QPixmap(QStringLiteral(":/cover.png")));
        uiLastLimited = 0;
        updateSplices();
        // A run that failed says why, its first failure; one that ended as
        // asked, how long it took, which tracks it left out and what it lost;
        // a stop without a run says nothing. Shown last, over what the rebuilt
        // splices logged, and a failure once more after the log lines of the
        // run still on their way to the status line, which follow from it.
        const std::string strFailure = pEngine->GetRunFailure();
        const std::string strLosses = pEngine->GetRunLosses();
        if (!strFailure.empty())
        {
            const QString strShown = QString::fromStdString(strFailure);
            statusBarW->showMessage(strShown);
            QTimer::singleShot(0, statusBarW, [this, strShown] { statusBarW->showMessage(strShown); });
        }
        else if (bRunEnded)
            statusBarW->showMessage(tr("Processing time: ") + QString::number(dRunSeconds, 'f', 3) +
                                    QStringLiteral(" s") + leftOutNote() +
                                    (strLosses.empty() ? QString() : QStringLiteral("  ") + QString::fromStdString(strLosses)));
    }
    catch (const std::exception &e)
    {
        logFailure('#', cpPrefix, e.what());
    }
    catch (...)
    {
        logFailure('#', cpPrefix, "unknown exception");
    }
}

void clMainWindow::releasePlayControls()
{
    setProcessingEnabled(true);
    updateSDMmode();
    pActionPlay->setChecked(false);
    pActionPause->setChecked(false);
    pActionPlay->setEnabled(true);
}

void clMainWindow::stopActivated()
{
    pActionStop->activate(QAction::Trigger);
}

void clMainWindow::stopRequest()
{
    QTimer::singleShot(0, this, &clMainWindow::timerStop);
}

void clMainWindow::timerStop()
{
    static const char cpPrefix[] = "clMainWindow::timerStop(): ";
    try
    {
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine == nullptr)
            return;
        clAudioEngine *pOutput = pEngine->GetOutputEngine();
        if (pOutput != nullptr && pOutput->TakeResetRequest())
        {
            Log.Add('%', "Reset requested by the driver");
            reinitEngine();
            Log.Add('%', "Reset complete");
            return;
        }
        if (pEngine->StopIfRequested())
            stopTriggered(true);
    }
    catch (const std::exception &e)
    {
        logFailure('#', cpPrefix, e.what());
    }
    catch (...)
    {
        logFailure('#', cpPrefix, "unknown exception");
    }
}

void clMainWindow::timerRestart()
{
    static const char cpPrefix[] = "clMainWindow::timerRestart(): ";
    try
    {
        reinitEngine();
    }
    catch (const std::exception &e)
    {
        logFailure('#', cpPrefix, e.what());
    }
    catch (...)
    {
        logFailure('#', cpPrefix, "unknown exception");
    }
}

void clMainWindow::exitTriggered(bool)
{
    close();
}
