#include <QAction>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "engine/QTarvanelEngine.h"
#include "gui/clDialogMeter.h"
#include "output/clAudioEngineFactory.h"
#include "output/clNullEngine.h"
#include "tests/gui/EngineWindowSupport.h"

namespace
{

using StringList = std::vector<std::string>;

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
    const Case Cases[] = {
        {"convolution", "1", "0", {"  CUDA convolution offload requested"}},
        {"2", "<unset>", "2", {"  CUDA offload requested"}},
        {"0", "<unset>", "0", {}},
        {nullptr, "0", "3", {}},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpCuda == nullptr ? "no cuda" : C.cpCuda);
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
        EXPECT_EQ(envValue("CUDA_COREDUMP_FILE"), C.cpCuda == nullptr ? "core" : "<unset>");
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
        EXPECT_EQ(pTarvanelEngine, nullptr);
    }
}
