// Helpers of the front-panel tests: the window's stored values, a back-end
// with chosen rate lists, and the window over a settings file with a
// recording engine, made as engine creation makes it.
#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "GuiTestSupport.h"
#include "engine/EngineNames.h"
#include "gui/ApplicationSetup.h"
#include "gui/ShellValues.h"
#include "output/clAudioEngineFactory.h"
#include "output/clNullEngine.h"
#include "system/clLogFile.h"
#include "system/clXmlElement.h"
#include "tests/gui/RecordingEngine.h"

// The window's stored front-panel values.
class clMainWindowTestPeer
{
public:
    explicit clMainWindowTestPeer(clMainWindow &Window) : W(Window) {}
    uint32_t &RememberedRate() { return W.uiChosenRate; }
    bool &DirectSDM() { return W.bDirectSDM; }
    bool &VolumeControl() { return W.bVolumeControl; }
    bool &Invert() { return W.bInvert; }
    int32_t &ConvolutionEngine() { return W.iConvolutionEngine; }
    int32_t &PcmRateBound() { return W.iPcmRateBound; }
    int32_t &SdmRateBound() { return W.iSdmRateBound; }
    double Volume() const { return W.dVolume; }
    clDialogProgress *&Progress() { return W.pProgress; }
    clDialogMeter *Meter() const { return W.pMeter; }
    bool &DeviceFailed() { return W.bDeviceFailed; }
    void TakeStartupFiles() { W.takeStartupFiles(); }
    // The window's own log hook, as its start installs it; off with false.
    void HookLog(bool bOn)
    {
        Log.pHookContext = bOn ? &W : nullptr;
        clLogFile::pHookFunc = bOn ? &clMainWindow::logCallback : nullptr;
    }
    // The mode list as engine creation builds and selects it.
    void FillModes() { W.fillModes(); }
    void SetTransport(const char *cpSource) { W.setTransport(clString(cpSource)); }
    const QImage &Cover() const { return W.imgCover; }
    uint32_t LastLimited() const { return W.uiLastLimited; }
    QAction *Action(const char *cpText) const
    {
        for (QAction *pAction : W.findChildren<QAction *>())
            if (pAction->text() == QString::fromUtf8(cpText))
                return pAction;
        return nullptr;
    }

private:
    clMainWindow &W;
};

// The back-end "null" of the shared engine: the null back-end, or once
// given lists, a back-end announcing those rates for PCM and SDM.
class clListedRatesEngine : public clNullEngine
{
public:
    // From now on the rate lists of PCM and SDM output, the current one at
    // once.
    void UseRates(std::vector<uint32_t> vecPcmRates, std::vector<uint32_t> vecSdmRates)
    {
        vecPcm = std::move(vecPcmRates);
        vecSdm = std::move(vecSdmRates);
        bListed = true;
        vecRates = bSDM ? vecSdm : vecPcm;
    }
    // Back to the null back-end's own tables.
    void UseNullRates()
    {
        bListed = false;
        clNullEngine::SetSDM(bSDM);
    }
    bool SetSDM(bool bEnable) override
    {
        clNullEngine::SetSDM(bEnable);
        if (bListed)
            vecRates = bEnable ? vecSdm : vecPcm;
        return bEnable;
    }

private:
    bool bListed = false;
    std::vector<uint32_t> vecPcm;
    std::vector<uint32_t> vecSdm;
};

// The engines of the window tests, each made once per test program (a
// construction takes seconds, tens of them under the sanitizers) over an
// element of its own and deleted when the program ends: bInitialized, an
// engine initialised on a clListedRatesEngine; otherwise one never
// initialised, without back-end. Reset before it is handed out.
clRecordingEngine &sharedEngine(bool bInitialized);

// The main window over a settings file of the given text, its actions built
// and the document loaded, with a shared engine (initialised or not) as the
// process-wide engine. The window's Qt settings group starts empty.
class clFrontPanel
{
public:
    explicit clFrontPanel(const std::string &strSettingsXml, const QStringList &ExtraArgs = {},
                          bool bInitialized = true)
        : pEngine(&sharedEngine(bInitialized))
    {
        clearStore();
        const QString strPath = Folder.path() + QStringLiteral("/front.xml");
        {
            clXmlElement Root;
            Root.ParseString(strSettingsXml.c_str());
            Root.WriteFile(strPath.toUtf8().constData());
        }
        pWindow = makeMainWindow(QStringList{QStringLiteral("tarvanel")} << ExtraArgs << strPath);
        pWindow->loadConfig();
        pTarvanelEngine = pEngine;
    }
    ~clFrontPanel()
    {
        pTarvanelEngine = nullptr;
        pWindow.reset();
        if (auto *pOutput = dynamic_cast<clListedRatesEngine *>(pEngine->GetOutputEngine()))
            pOutput->UseNullRates();
        pEngine->Reset();
        clearStore();
        StartupFileList.clear();
    }
    clFrontPanel(const clFrontPanel &) = delete;
    clFrontPanel &operator=(const clFrontPanel &) = delete;

    clMainWindow &Window() { return *pWindow; }
    clRecordingEngine &Engine() { return *pEngine; }
    clMainWindowTestPeer Peer() { return clMainWindowTestPeer(*pWindow); }
    // The engine's back-end announces these rates from now on.
    void UseRates(const std::vector<uint32_t> &vecPcm, const std::vector<uint32_t> &vecSdm)
    {
        auto *pOutput = dynamic_cast<clListedRatesEngine *>(pEngine->GetOutputEngine());
        ASSERT_NE(pOutput, nullptr);
        pOutput->UseRates(vecPcm, vecSdm);
    }

    // The window's Qt settings group, as a second store sees it.
    static void clearStore()
    {
        QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
        Store.remove(QStringLiteral("MainWindow"));
        Store.sync();
    }
    static void storeValue(const char *cpKey, const QVariant &Value)
    {
        QSettings Store(QString::fromUtf8(cpOrganisationName), QString::fromUtf8(cpApplicationName));
        Store.setValue(QStringLiteral("MainWindow/") + QString::fromUtf8(cpKey), Value);
        Store.sync();
    }

private:
    QTemporaryDir Folder;
    clRecordingEngine *pEngine;
    std::unique_ptr<clMainWindow> pWindow;
};

// Fills a combo with (text, id) items of an engine name table, all rows.
inline void fillFromTable(QComboBox *pCombo, const EngineNameEntry *pTable)
{
    pCombo->clear();
    for (const EngineNameEntry *pRow = pTable; pRow->cpName != nullptr; pRow++)
        pCombo->addItem(QString::fromLatin1(pRow->cpName), pRow->iValue);
}
