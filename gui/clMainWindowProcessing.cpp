// The processing row: output mode, filter, dither or modulator and output
// rate, and the controls a 1-bit source played straight to a 1-bit output
// locks.
#include <QAction>
#include <QMessageBox>
#include <QtGlobal>
#include <cstdint>
#include <string>

#include "core/clException.h"
#include "engine/EngineNames.h"
#include "engine/QTarvanelEngine.h"
#include "gui/EngineIds.h"
#include "gui/LoggedSlot.h"
#include "gui/OutputFormats.h"
#include "gui/ShellValues.h"
#include "gui/clMainWindow.h"
#include "system/clLogFile.h"

namespace
{

// One kind of identifier list: its name table, the stored value to select
// and hand to the engine, and the combo's tooltip.
struct IdList
{
    // Must end with a row whose cpName is null, because the fill loop has no other stop.
    const EngineNameEntry *pTable;
    int32_t iStored;
    QString strToolTip;
    // A plain function pointer, so the lambdas stored here can capture nothing; each converts the
    // stored number to the enum its engine setter takes.
    void (*fnSend)(QTarvanelEngine &Engine, int32_t iStored);
};

// Rebuilds pCombo with pSlot disconnected: every row of the list of the
// engine's output kind (Latin-1 name, value in the user role), the stored
// value selected (none when no row has it) and sent. Passes on what the
// engine throws, leaving the slot disconnected.
void rebuildIdList(QComboBox *pCombo, clMainWindow *pWindow, void (clMainWindow::*pSlot)(int), const IdList &OneBit,
                   const IdList &Pcm)
{
    // clear() moves the index to -1 and the first addItem() on an empty combo selects row 0. With
    // the slot still connected, that row would be sent to the engine as if the user had picked it.
    QObject::disconnect(pCombo, qOverload<int>(&QComboBox::currentIndexChanged), pWindow, pSlot);
    pCombo->clear();
    // Without an engine the output kind is unknown, so the combo stays empty and the slot is
    // simply connected again.
    if (QTarvanelEngine *pEngine = pTarvanelEngine)
    {
        const IdList &List = pEngine->GetSDM() ? OneBit : Pcm;
        for (const EngineNameEntry *pRow = List.pTable; pRow->cpName != nullptr; pRow++)
            pCombo->addItem(QString::fromLatin1(pRow->cpName), pRow->iValue);
        // findData() gives -1 for a value that no row has, which clears the selection; the value
        // still goes to the engine on the next line.
        pCombo->setCurrentIndex(pCombo->findData(List.iStored));
        List.fnSend(*pEngine, List.iStored);
        pCombo->setToolTip(List.strToolTip);
    }
    QObject::connect(pCombo, qOverload<int>(&QComboBox::currentIndexChanged), pWindow, pSlot);
}

}  // namespace

// Fills one combo from either of two tables. iOversampling and iFilter are separate fields because
// the ids belong to different tables; GetSDM() decides which pair is used, so the engine's mode
// must be set before this call.
void clMainWindow::updateFilters()
{
    rebuildIdList(
        comboBoxResampling, this, &clMainWindow::resamplerChanged,
        {SdmFilterNames, iOversampling, tr("Oversampling filter"),
         [](QTarvanelEngine &Engine, int32_t iId) { Engine.SetOversampling(toSdmFilterId(iId)); }},
        {PcmFilterNames, iFilter, tr("Resampling filter"),
         [](QTarvanelEngine &Engine, int32_t iId) { Engine.SetFilter(toPcmFilterId(iId)); }});
}

void clMainWindow::updateDithers()
{
    rebuildIdList(
        comboBoxDither, this, &clMainWindow::ditherChanged,
        {ModulatorNames, iModulator, tr("Modulator type"),
         [](QTarvanelEngine &Engine, int32_t iId) { Engine.SetModulator(toModulatorType(iId)); }},
        {DitherNames, iDither, tr("Dithering/noise-shaping algorithm"),
         [](QTarvanelEngine &Engine, int32_t iId) { Engine.SetDither(toDitherType(iId)); }});
}

// Switches the engine first and then rebuilds what depends on the mode: updateFilters() and
// updateDithers() read GetSDM(), so running them before SetMode() would fill the combos for the
// old output kind.
void clMainWindow::modeChanged(int iIndex)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (iIndex < 0 || pEngine == nullptr)
        return;
    runLogged("clMainWindow::modeChanged(): ", [&] {
        const uint32_t uMode = comboBoxMode->itemData(iIndex).toUInt();
        // Lifts the lock that updateSDMmode() may have put on these combos under the previous
        // mode.
        for (QComboBox *pCombo : {comboBoxResampling, comboBoxDither, comboBoxRate, comboBoxBits})
            pCombo->setEnabled(true);
        pEngine->SetAutoSDM(false);
        pEngine->SetMode(uMode);
        stopTriggered(false);
        updateFilters();
        updateDithers();
        updateBits();
        updateFormats();
        setDefaults(true);
        refreshTrackTable();
    });
}

void clMainWindow::resamplerChanged(int iIndex)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (iIndex < 0 || pEngine == nullptr)
        return;
    runLogged("clMainWindow::resamplerChanged(): ", [&] {
        const int iFilterId = comboBoxResampling->itemData(iIndex).toInt();
        // The changed combo is read through iIndex, the other through its current row. With
        // nothing selected there, the invalid QVariant converts to 0.
        const int iShaperId = comboBoxDither->currentData().toInt();
        if (pEngine->GetSDM())
            pEngine->SetOversampling(toSdmFilterId(iFilterId));
        else
            pEngine->SetFilter(toPcmFilterId(iFilterId));
        updateRates(iFilterId, iShaperId);
    });
}

void clMainWindow::ditherChanged(int iIndex)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (iIndex < 0 || pEngine == nullptr)
        return;
    runLogged("clMainWindow::ditherChanged(): ", [&] {
        const int iFilterId = comboBoxResampling->currentData().toInt();
        const int iShaperId = comboBoxDither->itemData(iIndex).toInt();
        if (pEngine->GetSDM())
            pEngine->SetModulator(toModulatorType(iShaperId));
        else
            pEngine->SetDither(toDitherType(iShaperId));
        // The rates are worked out from the pair of ids, so a change of either combo has to pass
        // both.
        updateRates(iFilterId, iShaperId);
    });
}

void clMainWindow::rateChanged(int iIndex)
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (iIndex < 0 || pEngine == nullptr)
        return;
    runLogged("clMainWindow::rateChanged(): ", [&] {
        qDebug("rate index changed: %d/%d", iIndex, comboBoxRate->count());
        // A typed rate is an item without a value.
        const QVariant Value = comboBoxRate->itemData(iIndex);
        // A typed "96000" gives 96000 through its text; a typed "abc" converts to 0 and fails the
        // range test below.
        const uint32_t uRate = Value.isValid() ? Value.toUInt() : comboBoxRate->itemText(iIndex).toUInt();
        // Only a warning: the rate is still applied after the box is closed.
        if (comboBoxFormat->currentData().toInt() == iWriterMp3 && !isMp3Rate(uRate))
            QMessageBox::warning(this, tr("Warning"), tr("MP3 format supports only 32, 44.1 or 48 kHz!"),
                                 QMessageBox::Ok);
        // Rates outside 8000 to 100000000 are ignored, and so is the rate the engine already has,
        // which saves a needless reset and table refresh.
        if (uRate >= 8000 && uRate <= 100000000 && uRate != pEngine->GetSampleRate())
        {
            qDebug("set rate: %u", uRate);
            pEngine->SetSampleRate(uRate);
            uiChosenRate = uRate;
            refreshTrackTable();
        }
    });
}

void clMainWindow::updateSDMmode()
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    if (pEngine == nullptr || !pEngine->IsReady())
        return;
    // Both start as true, so a getter that throws leaves the controls it had not yet decided
    // enabled.
    bool bVolumeOn = true;
    bool bProcessingOn = true;
    try
    {
        // The volume lock needs only 1-bit output with bDirectSDM set; the processing lock also
        // needs FullSDM() and a transport other than the playlist. With a playlist on 1-bit output
        // and bDirectSDM set, the volume is locked while the combos stay usable.
        bVolumeOn = !(pEngine->GetSDM() && bDirectSDM);
        bProcessingOn = !(pEngine->FullSDM() && bDirectSDM && !pEngine->IsPlaylistTransport());
    }
    catch (const clException &e)
    {
        Log.Add('#', (std::string("clMainWindow::updateSDMmode(): ") + e.what()).c_str());
    }
    for (QComboBox *pCombo : {comboBoxResampling, comboBoxDither, comboBoxRate, comboBoxBits})
        pCombo->setEnabled(bProcessingOn);
    pActionConvolution->setEnabled(bProcessingOn);
    // bVolumeControl can keep the volume and invert controls off even when the signal path would
    // allow them.
    const bool bVolumeEnabled = bVolumeOn && bVolumeControl;
    dialVolume->setEnabled(bVolumeEnabled);
    doubleSpinBoxVolume->setEnabled(bVolumeEnabled);
    pActionInvert->setEnabled(bVolumeEnabled);
}
