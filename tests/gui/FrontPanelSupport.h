// Helpers of the front-panel tests: log lines and Qt messages while they
// live, the window's stored values, a back-end with chosen rate lists, and
// the window over a settings file with a recording engine, made as engine
// creation makes it.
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

// Log lines as "<level> <text>", while it lives.
class clPanelLog
{
public:
    clPanelLog()
    {
        Log.pHookContext = this;
        clLogFile::pHookFunc = &Hook;
    }
    ~clPanelLog()
    {
        clLogFile::pHookFunc = nullptr;
        Log.pHookContext = nullptr;
    }
    clPanelLog(const clPanelLog &) = delete;
    clPanelLog &operator=(const clPanelLog &) = delete;

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> Lock(Mtx);
        return vecLines;
    }
    // The lines of level cLevel.
    std::vector<std::string> Lines(char cLevel)
    {
        std::vector<std::string> vecLevel;
        for (const std::string &strLine : Lines())
            if (strLine[0] == cLevel)
                vecLevel.push_back(strLine);
        return vecLevel;
    }

private:
    static void Hook(void *vpContext, char cLevel, const char *cpText, const char *)
    {
        auto *pLog = static_cast<clPanelLog *>(vpContext);
        std::lock_guard<std::mutex> Lock(pLog->Mtx);
        pLog->vecLines.push_back(std::string(1, cLevel) + " " + cpText);
    }
    std::mutex Mtx;
    std::vector<std::string> vecLines;
};

// Qt debug messages, while it lives.
class clQtDebugMessages
{
public:
    clQtDebugMessages()
    {
        pActive = this;
        Previous = qInstallMessageHandler(&Handler);
    }
    ~clQtDebugMessages()
    {
        qInstallMessageHandler(Previous);
        pActive = nullptr;
    }
    clQtDebugMessages(const clQtDebugMessages &) = delete;
    clQtDebugMessages &operator=(const clQtDebugMessages &) = delete;
    QStringList Messages;

private:
    static void Handler(QtMsgType eType, const QMessageLogContext &, const QString &strText)
    {
        if (eType == QtDebugMsg && pActive != nullptr)
            pActive->Messages << strText;
    }
    inline static clQtDebugMessages *pActive = nullptr;
    QtMessageHandler Previous = nullptr;
};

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

// A null back-end announcing the rates the test chooses, for PCM and SDM.
class clListedRatesEngine : public clNullEngine
{
public:
    clListedRatesEngine(std::vector<uint32_t> vecPcmRates, std::vector<uint32_t> vecSdmRates)
        : vecPcm(std::move(vecPcmRates)), vecSdm(std::move(vecSdmRates))
    {
    }
    void Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs, uint32_t uDir,
                    const clXmlElement *pSettingsElement) override
    {
        clNullEngine::Initialize(strDeviceName, uChannelCount, uPeriodMs, uDir, pSettingsElement);
        vecRates = vecPcm;
    }
    bool SetSDM(bool bEnable) override
    {
        clNullEngine::SetSDM(bEnable);
        vecRates = bEnable ? vecSdm : vecPcm;
        return bEnable;
    }

private:
    std::vector<uint32_t> vecPcm;
    std::vector<uint32_t> vecSdm;
};

// While it lives the back-end type "null" is a clListedRatesEngine.
class clListedRates
{
public:
    clListedRates(const std::vector<uint32_t> &vecPcm, const std::vector<uint32_t> &vecSdm)
    {
        clAudioEngineFactory::Register("null", false, [vecPcm, vecSdm](const clXmlElement *) {
            return std::make_unique<clListedRatesEngine>(vecPcm, vecSdm);
        });
    }
    ~clListedRates() { clAudioEngineFactory::Unregister("null"); }
    clListedRates(const clListedRates &) = delete;
    clListedRates &operator=(const clListedRates &) = delete;
};

// The main window over a settings file of the given text, its actions built
// and the document loaded, with a recording engine made from the document's
// "engine" element and initialised ("null" unless the element names a type)
// as the process-wide engine. The window's Qt settings group starts empty.
class clFrontPanel
{
public:
    explicit clFrontPanel(const std::string &strSettingsXml, const QStringList &ExtraArgs = {},
                          bool bInitialize = true)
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
        clXmlElement *pEngineElement = nullptr;
        pWindow->settingsRoot()->GetElement(&pEngineElement, "engine");
        pEngine = std::make_unique<clRecordingEngine>(pEngineElement);
        if (bInitialize)
            pEngine->Initialize(clString(""), false);
        pEngine->ClearCalls();
        pTarvanelEngine = pEngine.get();
    }
    ~clFrontPanel()
    {
        pTarvanelEngine = nullptr;
        pEngine.reset();
        pWindow.reset();
        clearStore();
        StartupFileList.clear();
    }
    clFrontPanel(const clFrontPanel &) = delete;
    clFrontPanel &operator=(const clFrontPanel &) = delete;

    clMainWindow &Window() { return *pWindow; }
    clRecordingEngine &Engine() { return *pEngine; }
    clMainWindowTestPeer Peer() { return clMainWindowTestPeer(*pWindow); }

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
    std::unique_ptr<clMainWindow> pWindow;
    std::unique_ptr<clRecordingEngine> pEngine;
};

// Fills a combo with (text, id) items of an engine name table, all rows.
inline void fillFromTable(QComboBox *pCombo, const EngineNameEntry *pTable)
{
    pCombo->clear();
    for (const EngineNameEntry *pRow = pTable; pRow->cpName != nullptr; pRow++)
        pCombo->addItem(QString::fromLatin1(pRow->cpName), pRow->iValue);
}
