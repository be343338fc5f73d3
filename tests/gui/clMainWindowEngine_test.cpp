/*
 * Runs the main window's engine creation, re-creation and shutdown on small XML settings documents
 * and checks what is left behind: the global pTarvanelEngine, environment variables, combo box
 * items, the meter dialog and log lines. A back-end or driver under test has to be registered
 * before createEngine(), because that call looks the engine up by the type named in the document.
 * Log capture likewise starts before the step whose lines are compared. The engine pointer and the
 * environment belong to the whole process, so what one case leaves in them can reach the next.
 */
#include <QAction>
#include <QPointer>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/clDialogMeter.h"
#include "output/clAudioEngineFactory.h"
#include "output/clNullEngine.h"
#include "platform/asio/FakeAsioDriver.h"
#include "tests/gui/DeviceWorld.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/SettingsDialogSupport.h"

namespace
{

using StringList = std::vector<std::string>;

// qgetenv() gives an empty array both for an unset variable and for one set to nothing, so the
// unset state is turned into the marker "<unset>". The tests can then tell a removed variable from
// an emptied one.
std::string envValue(const char *cpName)
{
    return qEnvironmentVariableIsSet(cpName) ? qgetenv(cpName).toStdString() : std::string("<unset>");
}

StringList comboTexts(const QComboBox *pCombo)
{
    StringList vecTexts;
    for (int i = 0; i < pCombo->count(); i++)
        vecTexts.push_back(pCombo->itemText(i).toStdString());
    return vecTexts;
}

}  // namespace

TEST(MainWindowEngine, EnvironmentSwitchesBeforeTheEngineIsMade)
{
    struct Case
    {
        const char *cpCuda;  // null: no attribute
        std::string strFilterSwitch, strDeviceSwitch;
        StringList vecLines;  // the offload lines at ' '
    };
    // The value "convolution" switches on the filter variable and sets the device one to 0, while
    // a number goes to the device variable and removes the filter one. Without the attribute both
    // keep the values set at the top of the loop, "0" and "3".
    const Case Cases[] = {
        {"convolution", "1", "0", {"  CUDA convolution offload requested"}},
        {"2", "<unset>", "2", {"  CUDA offload requested"}},
        {"0", "<unset>", "0", {}},
        {nullptr, "0", "3", {}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpCuda == nullptr ? "no cuda" : C.cpCuda);
        // The starting values are picked so that a write or its absence shows. TARVANEL_CLIP
        // begins at 0 and must end at 1, while DSP_USE_CUDA begins at 3, which no cuda value in
        // the table produces, so 3 afterwards means untouched. These objects come before the
        // window, so they are destroyed after it.
        clScopedEnv CorePinning("TARVANEL_COREPINNING", "1");
        clScopedEnv Clip("TARVANEL_CLIP", "0");
        clScopedEnv NoPipe("DSP_SDM_NOPIPE", "", false);
        clScopedEnv Reserved("TARVANEL_RESERVED_CORES", "", false);
        clScopedEnv FilterCuda("DSP_FILTER_USE_CUDA", "0");
        clScopedEnv DeviceCuda("DSP_USE_CUDA", "3");
        clScopedEnv Dump("CUDA_COREDUMP_FILE", "core");
        const std::string strCuda = C.cpCuda == nullptr ? "" : std::string(" cuda=\"") + C.cpCuda + "\"";
        clEngineWindow W("<settings><engine type=\"null\"" + strCuda + "/></settings>");
        clLogLines Lines;
        W.Window().createEngine();

        EXPECT_EQ(envValue("TARVANEL_COREPINNING"), "1");
        EXPECT_EQ(envValue("TARVANEL_CLIP"), "1");
        EXPECT_EQ(envValue("DSP_SDM_NOPIPE"), "1");
        EXPECT_EQ(envValue("TARVANEL_RESERVED_CORES"), "0");
        EXPECT_EQ(envValue("DSP_FILTER_USE_CUDA"), C.strFilterSwitch);
        EXPECT_EQ(envValue("DSP_USE_CUDA"), C.strDeviceSwitch);
        // Having the attribute is enough to remove this variable, even with cuda="0"; it survives
        // only when the attribute is absent.
        EXPECT_EQ(envValue("CUDA_COREDUMP_FILE"), C.cpCuda == nullptr ? "core" : "<unset>");
        // Other messages share this log level, so only the offload lines are kept. The comparison
        // is then exact: cuda="0" and a missing attribute must yield an empty list.
        StringList vecOffload;
        for (const std::string &strLine : Lines.lines(' '))
            if (strLine.find("offload requested") != std::string::npos)
                vecOffload.push_back(strLine);
        EXPECT_EQ(vecOffload, C.vecLines);
        EXPECT_NE(pTarvanelEngine, nullptr);
    }
}

TEST(MainWindowEngine, BadSettingsFailTheCreation)
{
    struct Case
    {
        const char *cpXml;
        const char *cpText;
    };
    // The first document fails while a value is converted, the second while the element is looked
    // up. Both texts are compared whole, so createEngine() must pass the message on without a
    // prefix, unlike reinitEngine(), which puts its own name in front.
    const Case Cases[] = {
        {"<settings><engine type=\"null\" cuda=\"x\"/></settings>", "clString::ToInt(): not an integer"},
        {"<settings/>", "clXmlElement::GetElement(\"engine\"): not found"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpXml);
        clEngineWindow W(C.cpXml);
        try
        {
            W.Window().createEngine();
            ADD_FAILURE() << "created";
        }
        catch (const std::exception &e)
        {
            EXPECT_STREQ(e.what(), C.cpText);
        }
        // Checked after the catch: a creation that throws must not leave the global pointer on a
        // partly made engine.
        EXPECT_EQ(pTarvanelEngine, nullptr);
    }
}

namespace
{

// An output back-end that answers chosen PCM and SDM support.
template <bool bAcceptsPCM, bool bAcceptsSDM>
class clSupportEngine : public clNullEngine
{
public:
    using clNullEngine::clNullEngine;
    // Only the two support answers differ from clNullEngine. Its constructors are inherited, so
    // this class is built from the same arguments.
    bool SupportsPCM() override { return bAcceptsPCM; }
    bool SupportsSDM() override { return bAcceptsSDM; }
};

}  // namespace

TEST(MainWindowEngine, ModesFollowTheBackEndsSupport)
{
    struct Case
    {
        const char *cpName;
        clAudioEngineFactory::Maker fnBackEnd;  // in place of "null"; empty: its own
        StringList vecModes;
        int iCurrent;  // PCM output: the item of data 0, when offered
    };
    // The two "(N/O)" modes appear whatever the back-end answers; only "PCM" and "SDM (DSD)"
    // depend on it. Selection goes by the item's data and not by its position: in "SDM only" the
    // list is not empty, yet nothing is current, because no item with data 0 is offered.
    const Case Cases[] = {
        {"both", {}, {"PCM", "SDM (DSD)", "PCM (N/O)", "SDM (N/O)"}, 0},
        {"PCM only", makerOf<clSupportEngine<true, false>>(), {"PCM", "PCM (N/O)", "SDM (N/O)"}, 0},
        {"SDM only", makerOf<clSupportEngine<false, true>>(), {"SDM (DSD)", "PCM (N/O)", "SDM (N/O)"}, -1},
        {"neither", makerOf<clSupportEngine<false, false>>(), {"PCM (N/O)", "SDM (N/O)"}, -1},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        // Declared before the window, so that it is destroyed after it and the replaced back-end
        // stays registered for as long as the window exists.
        std::unique_ptr<clScopedBackEnd> upBackEnd;
        if (C.fnBackEnd)
            upBackEnd = std::make_unique<clScopedBackEnd>("null", false, C.fnBackEnd);
        clEngineWindow W("<settings><engine type=\"null\"/></settings>");
        QComboBox *pMode = W.Window().comboBoxMode;
        // This item must be gone afterwards, which shows that createEngine() rebuilds the list and
        // does not append to it.
        pMode->addItem(QStringLiteral("stale"), 9);
        QSignalSpy Changes(pMode, qOverload<int>(&QComboBox::currentIndexChanged));
        W.Window().createEngine();
        EXPECT_EQ(comboTexts(pMode), C.vecModes);
        EXPECT_EQ(pMode->currentIndex(), C.iCurrent);
        if (C.iCurrent >= 0)
        {
            EXPECT_EQ(pMode->currentData().toInt(), 0);
            // The stale item already held index 0 before the spy was attached. An entry ending in
            // 0 therefore means that the index left 0 and came back, so a slot connected to the
            // signal hears of the new selection.
            ASSERT_FALSE(Changes.isEmpty());
            EXPECT_EQ(Changes.last().at(0).toInt(), C.iCurrent);
        }
        // The selection reaches modeChanged: the slot is connected again.
        EXPECT_TRUE(QObject::disconnect(pMode, qOverload<int>(&QComboBox::currentIndexChanged), &W.Window(),
                                        &clMainWindow::modeChanged));
    }
}

namespace
{

// A fake ASIO driver for the mode list: which I/O formats it can do, the
// one it starts in and its PCM sample type.
struct AsioModeDriver
{
    const char *cpName;
    bool bCanPCM, bCanDSD;
    int32_t iFormat;
    ASIOSampleType iPCMType;
    const char *cpPacking;  // the asio element's pack_sdm
    StringList vecModes;
    // Empty when no mode is selected, since currentText() of a combo box without a current item is
    // an empty string.
    const char *cpCurrent;
};

}  // namespace

TEST(MainWindowEngine, ModesOfFakeAsioDrivers)
{
    // With pack_sdm "0" the driver must do DSD itself for "SDM (DSD)" to be offered. With "1" the
    // mode rests on PCM instead, and the sample type decides: type 19 gets it, type 16 does not.
    const AsioModeDriver Drivers[] = {
        {"DSD only", false, true, AsioFormatDSD, 18, "0", {"SDM (DSD)", "PCM (N/O)", "SDM (N/O)"}, "SDM (DSD)"},
        {"16-bit PCM only, DoP", true, false, AsioFormatPCM, 16, "1", {"PCM", "PCM (N/O)", "SDM (N/O)"}, "PCM"},
        {"24-bit PCM only, DoP", true, false, AsioFormatPCM, 19, "1",
         {"PCM", "SDM (DSD)", "PCM (N/O)", "SDM (N/O)"}, "PCM"},
        // Native DSD only while DoP packing is asked for: neither.
        {"DSD only, DoP", false, true, AsioFormatDSD, 18, "1", {"PCM (N/O)", "SDM (N/O)"}, ""},
    };
    for (const AsioModeDriver &D : Drivers)
    {
        SCOPED_TRACE(D.cpName);
        // The state is filled in before Install(), so the driver already has its final abilities
        // when createEngine() opens it.
        auto spState = std::make_shared<FakeAsioState>();
        spState->bCanPCM = D.bCanPCM;
        spState->bCanDSD = D.bCanDSD;
        spState->iFormat = D.iFormat;
        spState->iPCMType = D.iPCMType;
        spState->setDSDRates = {2822400, 5644800};
        // Leaves "Mode ASIO" as the only installed driver. Its name must match the device
        // attribute in the document below.
        AsioDrivers::UninstallAll();
        FakeAsioDriver::Install("Mode ASIO", spState);
        clEngineWindow W(std::string("<settings><engine type=\"asio\"><asio device=\"Mode ASIO\" pack_sdm=\"") +
                         D.cpPacking + "\"/></engine></settings>");
        QComboBox *pMode = W.Window().comboBoxMode;
        clLogLines Lines;
        W.Window().createEngine();
        EXPECT_EQ(comboTexts(pMode), D.vecModes);
        EXPECT_EQ(pMode->currentText().toStdString(), D.cpCurrent);
        // The selection ran the mode change.
        const StringList vecInfo = Lines.lines(' ');
        // In the last case cpCurrent is empty, so bSdm is false and the PCM line is the one looked
        // for. It must then occur 0 times, as no mode was selected.
        const bool bSdm = std::string(D.cpCurrent) == "SDM (DSD)";
        EXPECT_EQ(std::count(vecInfo.begin(), vecInfo.end(),
                             bSdm ? "  Audio engine SDM mode enabled" : "  Audio engine PCM mode enabled"),
                  *D.cpCurrent != '\0' ? 1 : 0);
        // Deletes the engine while its driver is still installed; the next round begins by
        // uninstalling it.
        W.Window().deleteEngine();
    }
    // The installed drivers are shared by the whole process. The loop uses only non-fatal checks,
    // so a failed expectation does not skip this call.
    deviceworld::restore();
}

namespace
{

// A capture back-end that lists 44100 and 48000 Hz for PCM and 1411200,
// 2822400 and 5644800 Hz for SDM; bOpens false: the device never answers.
template <bool bOpens>
class clCaptureEngine : public clAudioEngine
{
public:
    explicit clCaptureEngine(const clXmlElement *) {}
    void Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs, uint32_t uDir,
                    const clXmlElement *pSettingsElement) override
    {
        // The base call comes first, so whatever it does to vecRates is replaced by the two PCM
        // rates.
        clAudioEngine::Initialize(strDeviceName, uChannelCount, uPeriodMs, uDir, pSettingsElement);
        vecRates = {44100, 48000};
    }
    // Answers at once and ignores the timeout, so the failing device costs the test no waiting
    // time.
    bool InitializeWait(uint32_t) override { return bOpens; }
    bool SetSDM(bool bEnable) override
    {
        bSDM = bEnable;
        // Swaps the whole list, so a caller has to read the rates again after changing the mode;
        // PCM and SDM rates are never listed together.
        vecRates = bEnable ? std::vector<uint32_t>{1411200, 2822400, 5644800} : std::vector<uint32_t>{44100, 48000};
        return true;
    }
    // This count is the last part of the source names, as in "audio:default/44100/2".
    uint32_t GetChannels() override { return 2; }
};

}  // namespace

TEST(MainWindowEngine, SourcesOfTheEngineElementListedOnceAcrossRecreations)
{
    clScopedBackEnd Capture("capture", true, makerOf<clCaptureEngine<true>>());
    clScopedBackEnd Deaf("deaf", true, makerOf<clCaptureEngine<false>>());
    // The drive comes first, then the inputs in document order, with the PCM rates before the SDM
    // ones. The back-end also reports 1411200, which must not be listed. The deaf device and the
    // input without attributes add nothing, and the item "typed" by the user stays in front.
    const StringList Expected = {"typed",
                                 "cd:",
                                 "input:Line In",
                                 "audio:default/44100/2",
                                 "audio:default/48000/2",
                                 "audio:default/2822400/2",
                                 "audio:default/5644800/2",
                                 "input:Mic"};
    clEngineWindow W("<settings><engine type=\"null\" cd_drive=\"D:\"><input name=\"Line In\"/>"
                     "<input type=\"deaf\"/><input type=\"capture\"/><input/><input name=\"Mic\"/>"
                     "</engine></settings>");
    QComboBox *pSource = W.Window().comboBoxSource;
    pSource->addItem(QStringLiteral("typed"));
    // The first round fills the list, the other two re-create the engine over entries that already
    // exist. An entry added without looking for an equal one would show up twice from the second
    // round on.
    for (int iRound = 0; iRound < 3; iRound++)
    {
        SCOPED_TRACE(iRound);
        clLogLines Lines;
        W.Window().createEngine();
        EXPECT_EQ(comboTexts(pSource), Expected);
        // After the capture source's own line.
        const StringList vecFailed = Lines.lines('#');
        ASSERT_FALSE(vecFailed.empty());
        EXPECT_EQ(vecFailed.back(), "# failed to open input device");
    }

    // Without a drive no "cd:".
    clEngineWindow NoDrive("<settings><engine type=\"null\" cd_drive=\"\"><input name=\"Mic\"/></engine></settings>");
    NoDrive.Window().createEngine();
    EXPECT_EQ(comboTexts(NoDrive.Window().comboBoxSource), StringList{"input:Mic"});
    clEngineWindow::settle();
}

TEST(MainWindowEngine, MeterMadeWithEachEngineFollowsTheStoredChoice)
{
    for (bool bStored : {true, false})
    {
        SCOPED_TRACE(bStored);
        clEngineWindow W("<settings><engine type=\"null\"/></settings>");
        // Stored before createEngine(), since the meter made there takes its visibility from this
        // value.
        clFrontPanel::storeValue("meter", bStored);
        W.Window().show();
        W.Window().createEngine();
        // Makes a second engine and with it a second meter. The count of one below shows that the
        // first dialog was deleted and not just hidden.
        W.Window().reinitEngine();
        ASSERT_NE(W.Peer().Meter(), nullptr);
        EXPECT_EQ(W.Window().findChildren<clDialogMeter *>().size(), 1);
        // Qt::Tool consists of several bits, and testFlag() is true only if all of them are set,
        // so a plain dialog would not pass as a tool window.
        const Qt::WindowFlags Flags = W.Peer().Meter()->windowFlags();
        for (Qt::WindowType eFlag :
             {Qt::Tool, Qt::WindowTitleHint, Qt::WindowStaysOnTopHint, Qt::CustomizeWindowHint})
            EXPECT_TRUE(Flags.testFlag(eFlag)) << eFlag;
        EXPECT_EQ(W.Peer().Action("Metering display")->isChecked(), bStored);
        EXPECT_EQ(W.Peer().Meter()->isVisible(), bStored);
        EXPECT_FALSE(W.Peer().DeviceFailed());
    }
}

TEST(MainWindowEngine, UninitializeClosesTheOpenMeter)
{
    clEngineWindow W("<settings><engine type=\"null\"/></settings>");
    W.Window().show();
    W.Window().createEngine();
    // QPointer turns null when its object is deleted. That separates the two outcomes checked
    // below: the meter must be closed by uninitialize(), but still exist.
    QPointer<clDialogMeter> pMeter = W.Peer().Meter();
    ASSERT_TRUE(pMeter && pMeter->isVisible());
    W.Window().uninitialize();
    EXPECT_EQ(pTarvanelEngine, nullptr);
    ASSERT_FALSE(pMeter.isNull());
    EXPECT_FALSE(pMeter->isVisible());
}

TEST(MainWindowEngine, FailedRecreationLeavesNoEngineAndIdleControls)
{
    clEngineWindow W("<settings><engine type=\"null\"/></settings>");
    W.Window().show();
    W.Window().createEngine();
    // Spoils the live settings after a successful creation, so the failure arises in the
    // re-creation alone.
    W.Window().settingsRoot()->GetElement("engine").SetAttribute("cuda", "x");
    try
    {
        W.Window().reinitEngine();
        ADD_FAILURE() << "re-created";
    }
    catch (const clException &e)
    {
        EXPECT_STREQ(e.what(), "clMainWindow::reinitEngine(): clString::ToInt(): not an integer");
    }
    // The old engine and its meter are already gone when the new creation fails; there is no
    // falling back to them.
    EXPECT_EQ(pTarvanelEngine, nullptr);
    EXPECT_EQ(W.Peer().Meter(), nullptr);
    EXPECT_TRUE(W.Window().findChildren<clDialogMeter *>().isEmpty());

    clLogLines Lines;
    // The message serves as a marker: if Stop or Play put any text in the status bar without an
    // engine, "before" would be replaced.
    W.Window().statusBarW->showMessage(QStringLiteral("before"));
    W.Peer().Action("Stop")->trigger();
    W.Peer().Action("Play")->trigger();
    EXPECT_EQ(W.Window().statusBarW->currentMessage(), QStringLiteral("before"));
    EXPECT_TRUE(Lines.lines().empty());
}

TEST(MainWindowEngine, FirstCreationFailureIsLoggedAndFlagged)
{
    clEngineWindow W("<settings/>");
    clLogLines Lines;
    {
        // The warning and the settings dialog follow; Cancel leaves the document without an engine.
        clModalAnswers Answers(false);
        W.Window().splashDone();
        EXPECT_EQ(Answers.Seen,
                  (StringList{"box Warning: Failed to open audio device. Please check settings!", "dialog"}));
    }
    const std::string strNotFound = "clXmlElement::GetElement(\"engine\"): not found";
    // One missing element is reported three times, in this order: by the first creation, by the
    // settings dialog while it opens, and by the re-creation after the dialog, which is tried even
    // though the dialog was cancelled.
    EXPECT_EQ(Lines.lines('!'),
              (StringList{"! createEngine(): " + strNotFound, "! clDialogSettings::realize(): " + strNotFound,
                          "! clMainWindow::settingsTriggered(): clMainWindow::reinitEngine(): " + strNotFound}));
    EXPECT_TRUE(W.Peer().DeviceFailed());

    clEngineWindow Good("<settings><engine type=\"null\"/></settings>");
    // The flag is raised by hand so that the check below proves that a successful start clears it.
    Good.Peer().DeviceFailed() = true;
    Good.Window().splashDone();
    EXPECT_NE(pTarvanelEngine, nullptr);
    EXPECT_FALSE(Good.Peer().DeviceFailed());
}
