// The window's state in the Qt settings store, written at close and before
// the engine is replaced.
#include <QAction>
#include <QCloseEvent>
#include <QSettings>
#include <QtGlobal>
#include <exception>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "system/clLogFile.h"

// Saves in two parts: first the values that the controls and the engine give directly, then the
// transport entry, which needs an engine. An exception is logged and ends the save where it
// happened, so entries set before it stay and the later ones keep what was stored earlier.
void clMainWindow::saveUIState()
{
    try
    {
        // Without a meter the stored choice is left as it was.
        if (pMeter != nullptr)
            pSettings->setValue(QStringLiteral("meter"), pActionMeter->isChecked());
        pSettings->setValue(QStringLiteral("volume"), dVolume);
        pSettings->setValue(QStringLiteral("mode"), comboBoxMode->currentIndex());
        QTarvanelEngine *pEngine = pTarvanelEngine;
        if (pEngine != nullptr)
            pSettings->setValue(QStringLiteral("display"), pEngine->GetDisplayMode());
        pSettings->setValue(QStringLiteral("source"), comboBoxSource->currentText());
        pSettings->setValue(QStringLiteral("destination"), comboBoxDestination->currentText());
        pSettings->setValue(QStringLiteral("format"), comboBoxFormat->currentData().toInt());
        if (pEngine == nullptr)
            return;

        const clString strPlaylistPath = strDataFolder + "current.m3u8";
        clString strName = pEngine->GetTransportName();
        pEngine->PlaylistSave(strPlaylistPath.c_str());
        if (strName.IsEmpty())
            strName = strPlaylistPath;
        // The transport is forgotten only when the playlist is empty and is itself the transport.
        // An empty name has just become the playlist path, so it counts as the playlist too; a
        // named folder is stored even while the playlist is empty.
        if (pEngine->PlaylistIsEmpty() && strName.Compare(strPlaylistPath.c_str()) == 0)
            pSettings->remove(QStringLiteral("transport"));
        else
            pSettings->setValue(QStringLiteral("transport"), QString::fromUtf8(strName.c_str()));
        qDebug("store transport: %s", strName.c_str());
    }
    catch (const std::exception &X)
    {
        Log.Add('#', (std::string("clMainWindow::saveUIState(): ") + X.what()).c_str());
    }
    catch (...)
    {
        Log.Add('#', "clMainWindow::saveUIState(): unknown exception");
    }
}

void clMainWindow::closeEvent(QCloseEvent *pEvent)
{
    Log.Add(' ', "Store GUI state");
    // After a device failure the stored control values are kept; the window layout below is saved
    // in either case.
    if (!bDeviceFailed)
        saveUIState();
    pSettings->setValue(QStringLiteral("geometry"), saveGeometry());
    // The 1 is a layout version: restoreState() accepts the data only when given the same number.
    pSettings->setValue(QStringLiteral("state"), saveState(1));
    pSettings->setValue(QStringLiteral("splitter"), splitterTransport->saveState());
    pSettings->setValue(QStringLiteral("tracksgeo"), tableTracks->saveGeometry());
    pEvent->accept();
}
