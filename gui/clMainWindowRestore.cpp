// The front panel's last state from the Qt settings store.
#include <QAction>
#include <QByteArray>
#include <QSettings>
#include <QtGlobal>
#include <cmath>
#include <exception>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "system/clLogFile.h"

void clMainWindow::restoreUIState()
{
    if (bNoState)
        return;
    try
    {
        const int iDialMinimum = dialVolume->minimum();
        pActionMeter->setChecked(pSettings->value(QStringLiteral("meter"), true).toBool());

        double dStoredVolume = pSettings->value(QStringLiteral("volume"), double(iDialMinimum)).toDouble();
        if (std::isnan(dStoredVolume))
            dStoredVolume = iDialMinimum;
        if (dStoredVolume > dialVolume->maximum())
            dStoredVolume = dialVolume->maximum();
        setVolume(dStoredVolume);

        if (comboBoxMode->count() > 1)
            comboBoxMode->setCurrentIndex(pSettings->value(QStringLiteral("mode"), 0).toInt());

        const int iDisplay = pSettings->value(QStringLiteral("display"), 0).toInt();
        if (pTarvanelEngine != nullptr)
        {
            pTarvanelEngine->SetDisplayMode(int32_t(iDisplay));
            iDisplayMode = pTarvanelEngine->GetDisplayMode();
            if (iDisplayMode == 0)
                radioButtonTime->setChecked(true);
            else if (iDisplayMode == 1)
                radioButtonRemain->setChecked(true);
            else if (iDisplayMode == 2)
                radioButtonTotalRemain->setChecked(true);
        }

        comboBoxSource->setCurrentText(pSettings->value(QStringLiteral("source")).toString());
        comboBoxDestination->setCurrentText(pSettings->value(QStringLiteral("destination")).toString());
        comboBoxFormat->setCurrentIndex(comboBoxFormat->findData(pSettings->value(QStringLiteral("format"), 0).toInt()));

        if (StartupFileList.size() < 2 && pTarvanelEngine != nullptr)
        {
            QByteArray Transport;
            if (pSettings->contains(QStringLiteral("transport")))
            {
                Transport = pSettings->value(QStringLiteral("transport")).toString().toUtf8();
                if (!Transport.isEmpty())
                    setTransport(clString(Transport.constData()));
            }
            qDebug("restore transport: %s", Transport.constData());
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
