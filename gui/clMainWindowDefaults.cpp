// The front panel's defaults from the settings document, the rate list and
// the track table's empty form.
#include <QAction>
#include <QHeaderView>
#include <QTableWidget>
#include <QtGlobal>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/DialogControls.h"
#include "gui/EngineIds.h"
#include "gui/OutputFormats.h"
#include "gui/SIFormat.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "output/clAudioEngine.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

// A volume bound: dValue truncated toward zero, kept where the dial's int
// range and the bound arithmetic stay defined (not a number gives 0).
int32_t truncatedBound(double dValue)
{
    // Must come first: every comparison with NaN is false, so it would get past both range tests
    // to the cast, where the result is undefined.
    if (std::isnan(dValue))
        return 0;
    const double dTruncated = std::trunc(dValue);
    if (dTruncated >= double(INT_MAX))
        return INT_MAX;
    // Stopping one above INT_MIN leaves room for setDefaults to compute iVolumeMax - 1 without
    // overflow. Ordinary values just lose their fraction: -60.9 gives -60.
    if (dTruncated <= double(INT_MIN + 1))
        return INT_MIN + 1;
    return static_cast<int32_t>(dTruncated);
}

}  // namespace

// Applies the settings to the members, the engine and the panel together. The mode comes first
// because the combos below show either the PCM or the SDM choice, depending on the engine's mode.
// With bKeepMode the current mode stays and the rest is applied again. Exceptions are logged and
// go no further, and what was applied before one stays applied.
void clMainWindow::setDefaults(bool bKeepMode)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine == nullptr || pSettingsDoc == nullptr)
        return;
    try
    {
        int32_t iVolumeMin = -60;
        int32_t iVolumeMax = 0;
        clXmlElement *pEngineElement = nullptr;
        clXmlElement *pDefaults = nullptr;
        // Without both elements nothing is changed, not even the volume range. The convolution
        // element is optional and is tested before its use.
        if (!pSettingsDoc->GetElement(&pEngineElement, "engine") ||
            !pEngineElement->GetElement(&pDefaults, "defaults"))
            return;
        clXmlElement *pConvolution = nullptr;
        pEngineElement->GetElement(&pConvolution, "convolution");

        // Passing nullptr only asks whether the attribute is present.
        if (!bKeepMode && pDefaults->GetAttribute(nullptr, "mode"))
        {
            readInt(*pDefaults, "mode", iMode);
            comboBoxMode->setCurrentIndex(comboBoxMode->findData(iMode));
        }
        const int iModeInEffect = comboBoxMode->currentData().toInt();

        // The engine gets the PCM filter and the SDM oversampling filter whatever the mode, but
        // the combo can show only one of them. The dither and modulator pair below is handled the
        // same way.
        readInt(*pDefaults, "filter", iFilter);
        readInt(*pDefaults, "oversampling", iOversampling);
        pEngine->SetFilter(toPcmFilterId(iFilter));
        pEngine->SetOversampling(toSdmFilterId(iOversampling));
        if (iModeInEffect >= 0)
            comboBoxResampling->setCurrentIndex(
                comboBoxResampling->findData(pEngine->GetSDM() ? iOversampling : iFilter));

        readInt(*pDefaults, "dither", iDither);
        readInt(*pDefaults, "modulator", iModulator);
        pEngine->SetDither(toDitherType(iDither));
        pEngine->SetModulator(toModulatorType(iModulator));
        if (iModeInEffect >= 0)
            comboBoxDither->setCurrentIndex(comboBoxDither->findData(pEngine->GetSDM() ? iModulator : iDither));

        // Both bounds must be loaded before updateRates, which uses them to pick a rate when the
        // chosen one is not on offer.
        readInt(*pDefaults, "samplerate", iPcmRateBound);
        readInt(*pDefaults, "bitrate", iSdmRateBound);
        if (iModeInEffect >= 0)
        {
            if (pEngine->GetSDM())
                updateRates(iOversampling, iModulator);
            else
                updateRates(iFilter, iDither);
        }

        readInt(*pDefaults, "bits", iBits);
        // The sign test comes before the cast, which would turn -1 into 4294967295.
        if (iBits > 0 && !pEngine->GetSDM())
            pEngine->SetBits(static_cast<uint32_t>(iBits));

        if (pConvolution != nullptr)
            readInt(*pConvolution, "engine", iConvolutionEngine);

        // Set again on each call, so a panel that earlier settings had disabled becomes usable
        // again.
        bVolumeControl = true;
        const clString *pValue = nullptr;
        if (pEngineElement->GetAttribute(&pValue, "volume_min"))
            iVolumeMin = truncatedBound(pValue->ToDouble());
        if (pEngineElement->GetAttribute(&pValue, "volume_limit"))
            iVolumeMax = truncatedBound(pValue->ToDouble());
        // The upper limit wins over a conflicting minimum: with a minimum of -60 and a limit of
        // -80 the range becomes -81 to -80.
        if (iVolumeMax < iVolumeMin)
            iVolumeMin = iVolumeMax - 1;
        dialVolume->setRange(iVolumeMin, iVolumeMax);
        // Two zero bounds switch the volume control off. The test sees the truncated values, so
        // -0.4 and 0.9 count as zero too.
        if (iVolumeMin == 0 && iVolumeMax == 0)
        {
            bVolumeControl = false;
            Log.Add('&', "Volume control disabled");
        }
        dialVolume->setEnabled(bVolumeControl);
        doubleSpinBoxVolume->setEnabled(bVolumeControl);
        pActionInvert->setEnabled(bVolumeControl);

        if (pEngineElement->GetAttribute(&pValue, "direct_sdm"))
            bDirectSDM = pValue->ToInt() != 0;

        updateSDMmode();
        // Every caller has stopped the run: the track panel's stopped form,
        // with the filter and shaper just applied.
        showTrackInfo(QStringLiteral("00 / 00"), 0, 0);
        // Sends the positions in the combos, not the ids stored with the items.
        Q_EMIT selectionsChanged(comboBoxMode->currentIndex(), comboBoxResampling->currentIndex(),
                                 comboBoxDither->currentIndex(), dVolume);
    }
    catch (const std::exception &X)
    {
        Log.Add('#', (std::string("clMainWindow::setDefaults(): ") + X.what()).c_str());
    }
    catch (...)
    {
        Log.Add('#', "clMainWindow::setDefaults(): unknown exception");
    }
}

// Rebuilds the rate list for one filter and shaper pair and passes the resulting rate to the
// engine. The user's chosen rate wins if it is still offered; otherwise the last offered rate
// within the settings' bound is taken. The ids are parameters so that setDefaults can pass the
// values it has just read.
void clMainWindow::updateRates(int iFilterId, int iShaperId)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine == nullptr)
        return;
    // clear() and the first addItem both move the current index, and each move would otherwise run
    // rateChanged with a half-built list.
    disconnect(comboBoxRate, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::rateChanged);
    comboBoxRate->clear();
    const clAudioEngine *pOutput = pEngine->GetOutputEngine();
    if (pOutput == nullptr || pOutput->GetRateList().empty())
        return;
    const std::vector<uint32_t> vecRates = pOutput->GetRateList();

    const int iFormat = comboBoxFormat->currentData().toInt();
    uint32_t uChosen = 0;
    uint32_t uFallback = 0;
    const bool bSdm = pEngine->GetSDM();
    for (const uint32_t uRate : vecRates)
    {
        if (bSdm)
        {
            // In SDM mode entries below 2000000 are left out even if the engine could do them:
            // 2822400 stays, 192000 goes.
            if (!pEngine->CanRateSDM(uRate, toSdmFilterId(iFilterId), toModulatorType(iShaperId)) || uRate < 2000000)
                continue;
            comboBoxRate->addItem(formatRateMultiple(uRate), uRate);
            if (uRate == uiChosenRate)
                uChosen = uRate;
            // Also before a source is known: the converter's files are cut
            // at the rate shown.
            if (int64_t(uRate) <= iSdmRateBound)
                uFallback = uRate;
        }
        else
        {
            if (!pEngine->CanRatePCM(uRate, toPcmFilterId(iFilterId)))
                continue;
            // Applies to PCM only, and only while the output format is MP3. A rate refused here
            // can become neither the chosen nor the fallback rate.
            if (iFormat == iWriterMp3 && !isMp3Rate(uRate))
                continue;
            comboBoxRate->addItem(formatSIValue(uRate), uRate);
            // The rate is widened to 64 bits so that a negative bound compares as negative and
            // admits nothing. With a bound of 96000 and the rates 44100, 48000, 96000 and 192000
            // in that order, the fallback ends as 96000.
            if (int64_t(uRate) <= iPcmRateBound)
                uFallback = uRate;
            if (uRate == uiChosenRate)
                uChosen = uRate;
        }
    }

    if (comboBoxRate->count() > 0)
    {
        if (uChosen != 0)
        {
            comboBoxRate->setCurrentIndex(comboBoxRate->findData(uChosen));
            pEngine->SetSampleRate(uChosen);
            qDebug("iSetRate=%d, iLastRate=%d", int(uChosen), int(uFallback));
        }
        else
        {
            // With neither a chosen rate nor one within the bound, the combo shows no selection
            // and the engine gets 0.
            comboBoxRate->setCurrentIndex(uFallback != 0 ? comboBoxRate->findData(uFallback) : -1);
            pEngine->SetSampleRate(uFallback);
        }
        refreshTrackTable();
    }
    connect(comboBoxRate, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::rateChanged);
}

void clMainWindow::updateRates()
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    // Does nothing during a run, so the engine's rate is not changed under a playing track.
    if (pEngine == nullptr || pEngine->GetState() != ENGINE_STOPPED)
        return;
    updateRates(comboBoxResampling->currentData().toInt(), comboBoxDither->currentData().toInt());
}

void clMainWindow::setProcessingEnabled(bool bOn)
{
    // pActionRandom is a QAction and not a QWidget, so it cannot join this array and is handled
    // after the loop.
    QWidget *const Controls[] = {comboBoxMode,   comboBoxResampling,     comboBoxDither,
                                 comboBoxRate,   comboBoxBits,           comboBoxSource,
                                 comboBoxDestination, comboBoxFormat,    pushButtonSourceBrowse,
                                 pushButtonDestinationBrowse};
    for (QWidget *pControl : Controls)
        if (pControl->isEnabled() != bOn)
            pControl->setEnabled(bOn);
    if (pActionRandom->isEnabled() != bOn)
        pActionRandom->setEnabled(bOn);
}

void clMainWindow::setTrackTableHeaders()
{
    // clear() removes the header items too but keeps the number of rows, hence the new headers and
    // the setRowCount call. The table owns the items it is given. Its four columns must already
    // exist, because Qt ignores a header item for a column out of range.
    tableTracks->clear();
    tableTracks->setRowCount(0);
    tableTracks->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("#")));
    tableTracks->setHorizontalHeaderItem(1, new QTableWidgetItem(tr("Length")));
    tableTracks->setHorizontalHeaderItem(2, new QTableWidgetItem(tr("Source")));
    tableTracks->setHorizontalHeaderItem(3, new QTableWidgetItem(tr("Destination")));
    tableTracks->resizeColumnToContents(0);
    tableTracks->resizeColumnToContents(1);
}

void clMainWindow::refreshTrackTable()
{
    if (pTarvanelEngine == nullptr || pTarvanelEngine->GetTransport() == nullptr)
        return;
    // Must come first, as it empties the table that updateTrackList then fills.
    setTrackTableHeaders();
    updateTrackList();
}
