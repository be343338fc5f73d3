// The front panel's last state from the Qt settings store.
#include <QAction>
#include <QByteArray>
#include <QSettings>
#include <QtGlobal>
#include <exception>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "gui/StoredPanel.h"
#include "gui/clMainWindow.h"
#include "system/clLogFile.h"

// Puts the stored panel values back in an order that matters: mode first, then display, source and
// destination texts, format, and the transport last. modeChanged() stops playback and rebuilds the
// format list, so a format or transport restored before the mode could be lost. An exception is
// logged and ends the restore, leaving the values already set in place.
void clMainWindow::restoreUIState()
{
    if (bNoState)
        return;
    try
    {
        const clStoredPanel Stored = readStoredPanel(*pSettings, dialVolume->minimum(), dialVolume->maximum());
        pActionMeter->setChecked(Stored.bMeter);
        setVolume(Stored.dVolume);

        if (comboBoxMode->count() > 1)
        {
            // Valid indexes run from 0 to count - 1: with 5 modes, a stored 5 is dropped and
            // logged as not within 0 to 4.
            if (Stored.iMode < comboBoxMode->count())
                comboBoxMode->setCurrentIndex(Stored.iMode);
            else
                Log.Add('#', QStringLiteral("Window state value mode dropped: %1 is not within 0 to %2")
                                 .arg(Stored.iMode)
                                 .arg(comboBoxMode->count() - 1)
                                 .toUtf8()
                                 .constData());
        }

        if (pTarvanelEngine != nullptr)
        {
            pTarvanelEngine->SetDisplayMode(int32_t(Stored.iDisplay));
            // Read back from the engine, so the radio buttons show the mode in force rather than
            // the stored number.
            iDisplayMode = pTarvanelEngine->GetDisplayMode();
            if (iDisplayMode == 0)
                radioButtonTime->setChecked(true);
            else if (iDisplayMode == 1)
                radioButtonRemain->setChecked(true);
            else if (iDisplayMode == 2)
                radioButtonTotalRemain->setChecked(true);
        }

        // Changing the text in code does not emit the line edit's editingFinished, so this alone
        // selects no transport; that happens separately below.
        comboBoxSource->setCurrentText(Stored.strSource);
        comboBoxDestination->setCurrentText(Stored.strDestination);
        const int iFormatIndex = comboBoxFormat->findData(Stored.iFormat);
        if (iFormatIndex >= 0)
            comboBoxFormat->setCurrentIndex(iFormatIndex);
        else
            Log.Add('#', QStringLiteral("Window state value format dropped: %1 is no output format")
                             .arg(Stored.iFormat)
                             .toUtf8()
                             .constData());

        // Two or more command-line entries mean that takeStartupFiles() will choose the transport,
        // so the stored one is skipped.
        if (StartupFileList.size() < 2 && pTarvanelEngine != nullptr)
        {
            if (Stored.bTransport && !Stored.Transport.isEmpty())
                setTransport(clString(Stored.Transport.constData()));
            qDebug("restore transport: %s", Stored.Transport.constData());
            refreshTrackTable();
        }
    }
    catch (const std::exception &X)
    {
        Log.Add('#', (std::string("clMainWindow::restoreUIState(): ") + X.what()).c_str());
    }
    catch (...)
    {
        Log.Add('#', "clMainWindow::restoreUIState(): unknown exception");
    }
}
