// The window's engine: creation, deletion and re-creation.
#include <QAction>
#include <QComboBox>
#include <QSettings>
#include <exception>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "gui/ShellValues.h"
#include "gui/StateStore.h"
#include "gui/clDialogMeter.h"
#include "gui/clMainWindow.h"
#include "output/clAudioEngine.h"
#include "sources/clReadAudio.h"
#include "system/clEnvironment.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"

namespace
{

struct EnvSwitch
{
    const char *cpName;
    const char *cpValue;
    bool bOverwrite;
};

// What the engine and the DSP classes read from the environment.
const EnvSwitch EngineSwitches[] = {
    {"DSP_SDM_NOPIPE", "1", true},        {"DSP_SDM_CLIP", "1", true},
    {"TARVANEL_CLIP", "1", true},         {"TARVANEL_VANTOR", "1", true},
    {"TARVANEL_NOCHMAP", "1", false},     {"TARVANEL_COREPINNING", "0", false},
    {"TARVANEL_RESERVED_CORES", "0", false},
};

// The GPU offload switches from the "cuda" value, when there is one.
void applyGpuSwitches(const clXmlElement &EngineElement)
{
    const clString *pCuda = nullptr;
    // Without the attribute the environment stays exactly as it was.
    if (!EngineElement.GetAttribute(&pCuda, "cuda"))
        return;
    // Removed first, so that after a change of settings the switch does not linger from the
    // previous engine.
    clEnvironment::Remove("DSP_FILTER_USE_CUDA");
    int32_t iDevice = 0;
    if (pCuda->Compare("convolution") == 0)
    {
        clEnvironment::SetValue("DSP_FILTER_USE_CUDA", "1", true);
        Log.Add(' ', "CUDA convolution offload requested");
    }
    else
    {
        iDevice = pCuda->ToInt();
        if (iDevice != 0)
            Log.Add(' ', "CUDA offload requested");
    }
    // In the convolution case this writes 0, leaving only the filter switch on. Otherwise it
    // writes the attribute's number: a "cuda" value of 2 gives 2, and 0 gives 0 without a log
    // line.
    clEnvironment::SetValue("DSP_USE_CUDA", clString(iDevice).c_str(), true);
    for (const char *cpName :
         {"CUDA_ENABLE_COREDUMP_ON_EXCEPTION", "CUDA_ENABLE_CPU_COREDUMP_ON_EXCEPTION", "CUDA_COREDUMP_FILE"})
        clEnvironment::Remove(cpName);
}

// A capture source that shows the input back-end it opened.
class clCaptureProbe : public clReadAudio
{
public:
    using clReadAudio::clReadAudio;
    // Dereferences upEngine, so it may be called only after Open has succeeded. The reference must
    // not outlive the probe.
    clAudioEngine &Input() { return *upEngine; }
};

}  // namespace

// The old engine goes first, and the environment is set before the new one is constructed.
// pSettingsDoc must be set on entry. An exception passes to the caller, and reinitEngine then
// clears away the partly built engine.
void clMainWindow::createEngine()
{
    deleteEngine();
    for (const EnvSwitch &Switch : EngineSwitches)
        clEnvironment::SetValue(Switch.cpName, Switch.cpValue, Switch.bOverwrite);

    clXmlElement &EngineElement = pSettingsDoc->GetElement("engine");
    applyGpuSwitches(EngineElement);

    QTarvanelEngine *pEngine = new QTarvanelEngine(&EngineElement);
    // Stored before Initialize, so slots called meanwhile find the engine, and deleteEngine can
    // free it if Initialize throws.
    pTarvanelEngine = pEngine;
    connect(pEngine, &QTarvanelEngine::stopRequest, this, &clMainWindow::stopRequest);
    connect(pEngine, &QTarvanelEngine::positionUpdated, this, &clMainWindow::positionUpdated);
    pEngine->Initialize(strBackendOverride, false);
    pEngine->SetDisplayMode(iDisplayMode);
    pEngine->SetMeterMode(1);

    fillModes();
    addSources(EngineElement);

    // Made after Initialize because it needs the engine's channel count, and before setChecked,
    // whose toggled signal runs meterToggled and uses pMeter.
    pMeter = new clDialogMeter(pEngine->GetChannels(), this,
                               Qt::Tool | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    if (!bNoState)
        pActionMeter->setChecked(storedBool(*pSettings, "meter", true));
    // Needed as well, because toggled is not sent when the mark was already set; meterToggled
    // would then never show the new dialog.
    if (pActionMeter->isChecked())
        pMeter->show();

    // Reached only if nothing above threw. reinitEngine reads the flag to decide whether the
    // panel's state is worth saving.
    bDeviceFailed = false;
}

// The item data is the mode's id and need not equal its position: without PCM support, SDM is the
// first item but keeps the id 1. Selections therefore go through findData.
void clMainWindow::fillModes()
{
    QTarvanelEngine *pEngine = pTarvanelEngine;
    disconnect(comboBoxMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::modeChanged);
    comboBoxMode->clear();
    if (clAudioEngine *pOutput = pEngine->GetOutputEngine())
    {
        if (pOutput->SupportsPCM())
            comboBoxMode->addItem(tr("PCM"), 0);
        if (pOutput->SupportsSDM())
            comboBoxMode->addItem(tr("SDM (DSD)"), 1);
        comboBoxMode->addItem(tr("PCM (N/O)"), 2);
        comboBoxMode->addItem(tr("SDM (N/O)"), 3);
    }
    // The first addItem has already made index 0 current. Going back to -1 makes the selection
    // below a real change, so modeChanged runs even when the first item is picked.
    comboBoxMode->setCurrentIndex(-1);
    connect(comboBoxMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &clMainWindow::modeChanged);
    if (pEngine->GetAutoSDM())
        comboBoxMode->setCurrentIndex(0);
    else
        comboBoxMode->setCurrentIndex(comboBoxMode->findData(pEngine->GetSDM() ? 1 : 0));
}

void clMainWindow::addEngineSource(const QString &strSource)
{
    // The text doubles as item data, so that addSources can find the entry again through findData.
    comboBoxSource->addItem(strSource, strSource);
    EngineSources << strSource;
}

void clMainWindow::addSources(const clXmlElement &EngineElement)
{
    // Typed entries stay; only the previous engine's own go. The line keeps
    // its text: a listed source is not chosen by being listed.
    const QString strShown = comboBoxSource->currentText();
    for (const QString &strOld : EngineSources)
    {
        const int iIndex = comboBoxSource->findData(strOld);
        if (iIndex >= 0)
            comboBoxSource->removeItem(iIndex);
    }
    EngineSources.clear();

    const clString *pCdDrive = nullptr;
    if (EngineElement.GetAttribute(&pCdDrive, "cd_drive") && !pCdDrive->IsEmpty())
        addEngineSource(QStringLiteral("cd:"));

    // The cast is only for calling EqualRange; the elements themselves are just read.
    const auto Inputs = const_cast<clXmlElement &>(EngineElement).EqualRange("input");
    for (auto It = Inputs.first; It != Inputs.second; ++It)
    {
        const clXmlElement &Input = *It->second;
        const clString *pName = nullptr;
        // A name takes precedence over a type and needs no device; only an unnamed input is opened
        // to learn its rates.
        if (Input.GetAttribute(&pName, "name"))
            addEngineSource(QStringLiteral("input:") + QString::fromUtf8(pName->c_str()));
        else if (Input.GetAttribute(nullptr, "type"))
        {
            // An input that cannot be opened is logged and the loop goes on to the next.
            try
            {
                addCaptureSources(Input);
            }
            catch (const clException &e)
            {
                Log.Add('#', e.what());
            }
        }
    }
    // Adding to an empty combo or removing its current item changes the line, so the earlier text
    // is put back.
    if (comboBoxSource->currentText() != strShown)
        comboBoxSource->setEditText(strShown);
}

void clMainWindow::addCaptureSources(const clXmlElement &InputElement)
{
    clCaptureProbe Capture(InputElement.GetAttribute("type").c_str());
    Capture.SetDefaults(&InputElement);
    if (!Capture.Open(nullptr, false))
        throw clXReadAudio("failed to open input device");
    clAudioEngine &Input = Capture.Input();
    // Two channels at 44100 give the entry audio:default/44100/2.
    const QString strTail = QStringLiteral("/") + QString::number(Input.GetChannels());
    for (uint32_t uRate : Input.GetRateList())
        addEngineSource(QStringLiteral("audio:default/") + QString::number(uRate) + strTail);
    // The rates are read again after the switch to SDM, and only those from 2000000 up are added
    // in this pass.
    if (Input.SetSDM(true))
    {
        for (uint32_t uRate : Input.GetRateList())
            if (uRate >= 2000000)
                addEngineSource(QStringLiteral("audio:default/") + QString::number(uRate) + strTail);
    }
}

void clMainWindow::deleteEngine()
{
    // The run is stopped while the meter and the engine still exist. createEngine comes here on
    // the first start too, when there is neither.
    stopTriggered(false);
    if (pMeter != nullptr)
    {
        pMeter->close();
        delete pMeter;
        pMeter = nullptr;
    }
    if (QTarvanelEngine *pEngine = pTarvanelEngine)
    {
        // Cleared before the delete, so a slot that runs during the destruction sees null and
        // returns instead of using a dying engine.
        pTarvanelEngine = nullptr;
        delete pEngine;
    }
}

// Rebuilds the engine and brings the panel back. The panel's state is saved first, because
// createEngine refills the combos, and restored last, so that it overrides the defaults. After a
// device failure the save is skipped and the earlier saved state stays.
void clMainWindow::reinitEngine()
{
    std::string strFailure;
    try
    {
        stopTriggered(false);
        if (!bDeviceFailed)
            saveUIState();
        setTrackTableHeaders();
        createEngine();
        if (comboBoxMode->currentData().toInt() >= 0)
            updateRates();
        switchConvolutionOn();
        setDefaults(false);
        restoreUIState();
        return;
    }
    catch (const std::exception &e)
    {
        strFailure = std::string("clMainWindow::reinitEngine(): ") + e.what();
    }
    catch (...)
    {
        strFailure = "clMainWindow::reinitEngine(): unknown exception";
    }
    // Only failures get here, as success returns inside the try. The remains are deleted before
    // throwing, and the caller sees one exception type whatever the cause.
    deleteEngine();
    throw clException(strFailure.c_str());
}

void clMainWindow::switchConvolutionOn()
{
    // The button takes the result of Conv, so it shows whether convolution really came on.
    // setChecked does not emit triggered, so convolutionTriggered is not run by this. An engine
    // must exist.
    if (pTarvanelEngine->IsConvolutionConfigured())
        pActionConvolution->setChecked(pTarvanelEngine->Conv(true));
}
