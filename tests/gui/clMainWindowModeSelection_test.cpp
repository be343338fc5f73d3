/*
 * Checks how engine creation selects the output mode and fills the lists that depend on it, and
 * when a mode selection ends automatic SDM. Each test builds a window, calls createEngine() and
 * then reads the combo boxes together with the global pTarvanelEngine. For 1-bit output, a
 * replacement back-end has to be in place before createEngine() runs.
 */
#include <gtest/gtest.h>
#include <string>

#include "engine/QTarvanelEngine.h"
#include "output/clNullEngine.h"
#include "tests/gui/EngineWindowSupport.h"
#include "tests/gui/ProcessingRowSupport.h"

namespace
{

// The null back-end, in 1-bit output from its initialisation on.
class clOneBitFirstEngine : public clNullEngine
{
public:
    using clNullEngine::clNullEngine;
    // SetSDM() comes after the base call so that it acts on an initialised engine. Once this
    // returns, the engine already reports 1-bit output, which is what the window's mode selection
    // has to follow.
    void Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs, uint32_t uDir,
                    const clXmlElement *pSettingsElement) override
    {
        clNullEngine::Initialize(strDeviceName, uChannelCount, uPeriodMs, uDir, pSettingsElement);
        SetSDM(true);
    }
};

}  // namespace

TEST(MainWindowModeSelection, CreationSelectsTheOutputKindAndBuildsItsRow)
{
    struct Case
    {
        const char *cpName;
        bool bOneBit;
        const char *cpMode;
        int iFilters, iShapers, iBits;
        RowTexts vecFormats;
        const char *cpFirstRate;
    };
    const Case Cases[] = {
        // 1-bit output lists its one depth.
        {"1-bit output", true, "SDM (DSD)", 49, 14, 1, {"None", "DSDIFF", "DSF", "WavPack"}, "32k x64"},
        {"PCM output", false, "PCM", 46, 10, 25, {"None", "FLAC", "WAV", "AIFF", "WavPack", "MP3", "MP3dm"},
         "32k"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        // Declared before the window and therefore destroyed after it, so the replacement stays in
        // place for the window's whole life. It remains empty in the PCM case.
        std::unique_ptr<clScopedBackEnd> upBackEnd;
        if (C.bOneBit)
            upBackEnd = std::make_unique<clScopedBackEnd>("null", false, makerOf<clOneBitFirstEngine>());
        clEngineWindow EW(cpRowDocument);
        clMainWindow &W = EW.Window();
        // Has to exist before createEngine(), or the mode line looked for below would be missed.
        clLogLines Lines;

        W.createEngine();

        ASSERT_NE(pTarvanelEngine, nullptr);
        EXPECT_EQ(W.comboBoxMode->currentText().toStdString(), C.cpMode);
        EXPECT_EQ(pTarvanelEngine->GetSDM(), C.bOneBit);
        EXPECT_FALSE(pTarvanelEngine->GetAutoSDM());
        EXPECT_EQ(W.comboBoxResampling->count(), C.iFilters);
        EXPECT_EQ(W.comboBoxDither->count(), C.iShapers);
        EXPECT_EQ(W.comboBoxBits->count(), C.iBits);
        EXPECT_EQ(rowItemTexts(W.comboBoxFormat), C.vecFormats);
        // Stops here when the list is empty, as there would be no first item to compare.
        ASSERT_GT(W.comboBoxRate->count(), 0);
        EXPECT_EQ(W.comboBoxRate->itemText(0).toStdString(), C.cpFirstRate);
        // The selection ran the mode change.
        bool bModeLine = false;
        for (const std::string &strLine : Lines.lines(' '))
            bModeLine |= strLine == (C.bOneBit ? "  Audio engine SDM mode enabled" : "  Audio engine PCM mode enabled");
        EXPECT_TRUE(bModeLine);
    }
}

// Both halves end with item 0 current, so the index cannot tell them apart; GetAutoSDM() shows
// whether the mode change ran.
TEST(MainWindowModeSelection, AutomaticSdmEndsWhenTheModeListSelectsItsItem)
{
    clEngineWindow EW(cpRowDocument);
    clMainWindow &W = EW.Window();
    W.createEngine();
    QTarvanelEngine *pEngine = pTarvanelEngine;
    ASSERT_NE(pEngine, nullptr);
    ASSERT_EQ(W.comboBoxMode->currentIndex(), 0);

    // A list rebuilt as engine creation builds it selects its item anew: the
    // mode change switches automatic SDM off.
    ASSERT_TRUE(pEngine->SetAutoSDM(true));
    EW.Peer().FillModes();
    EXPECT_FALSE(pEngine->GetAutoSDM());
    EXPECT_EQ(W.comboBoxMode->currentIndex(), 0);

    // The current item chosen again changes nothing, so automatic SDM stays.
    ASSERT_TRUE(pEngine->SetAutoSDM(true));
    pickRowItem(W.comboBoxMode, 0);
    EXPECT_TRUE(pEngine->GetAutoSDM());
}
