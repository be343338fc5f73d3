/*
 * Runs IntegratorM on a test engine and compares the kind, filter, decimation and 6 dB flag of its
 * 48 DSD stages, mostly along with the logged lines. With false the call takes the three
 * attributes of the engine element; with true it goes by iSdmIntegrator and leaves those
 * attributes unread. A last test covers ParallelSteps alone: which steps still run when some
 * throw, and which exception reaches the caller.
 */
#include "EngineTestSupport.h"

#include "engine/ParallelSteps.h"
#include "system/clXmlElement.h"

#include <map>
#include <stdexcept>

namespace
{
struct StageSetUp
{
    uint32_t uKind;
    uint32_t uFilter;
    bool bDecimate;
    bool b6dB;
};

// Every one of the 48 stages is set up as Expected.
void ExpectStages(clTestEngine &E, const StageSetUp &Expected)
{
    for (int j = 0; j < 48; j++)
    {
        // The four checks fail at the same source line for each stage, so the trace is what tells
        // the stages apart.
        SCOPED_TRACE(j);
        EXPECT_EQ(E.DSD[j].GetDecimator(), Expected.uKind);
        EXPECT_EQ(E.DSD[j].GetFilter(), Expected.uFilter);
        EXPECT_EQ(E.DSD[j].IsDecimating(), Expected.bDecimate);
        EXPECT_EQ(E.DSD[j].Is6dB(), Expected.b6dB);
    }
}

clXmlElement EngineElement(const std::map<std::string, std::string> &mapAttributes)
{
    clXmlElement Element("engine");
    for (const auto &Attribute : mapAttributes)
        Element.SetAttribute(Attribute.first.c_str(), Attribute.second.c_str());
    return Element;
}
}  // namespace

TEST(TarvanelEngineIntegrator, PcmOutputTakesAllThreeSettingsOrNone)
{
    struct Case
    {
        const char *cpWhat;
        std::map<std::string, std::string> mapAttributes;
        StageSetUp Expected;
        const char *cpParameters;
        const char *cpGain;
    };
    // Two valid settings out of three still give the defaults 8 and 0, so the 3 and 2 of the
    // second case are ignored. Kind 254 is the one that turns decimation off. Values outside the
    // tables, 13 and 9, become 0 and 0 rather than the defaults, and decimation stays on.
    const Case Cases[] = {
        {"none", {}, {8, 0, true, false}, "SDM conversion parameters (8, 0)", "DSD 6 dB gain disabled"},
        {"two of three", {{"pdm_conv", "3"}, {"pdm_filt", "2"}}, {8, 0, true, false},
         "SDM conversion parameters (8, 0)", "DSD 6 dB gain disabled"},
        {"all three", {{"pdm_conv", "3"}, {"pdm_filt", "2"}, {"dsd_6db", "1"}}, {3, 2, true, true},
         "SDM conversion parameters (3, 2)", "DSD 6 dB gain enabled"},
        {"no conversion", {{"pdm_conv", "254"}, {"pdm_filt", "0"}, {"dsd_6db", "0"}}, {254, 0, false, false},
         "SDM conversion parameters (254, 0)", "DSD 6 dB gain disabled"},
        {"outside the tables", {{"pdm_conv", "13"}, {"pdm_filt", "9"}, {"dsd_6db", "0"}}, {0, 0, true, false},
         "SDM conversion parameters (0, 0)", "DSD 6 dB gain disabled"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpWhat);
        clXmlElement Element = EngineElement(C.mapAttributes);
        clTestEngine E(&Element);
        // Opened after the engine is built, so that the two expected lines are those of
        // IntegratorM alone.
        EngineLog Lines;
        E.IntegratorM(false);
        ExpectStages(E, C.Expected);
        const auto vecLines = Lines.Lines();
        ASSERT_EQ(vecLines.size(), 2u);
        EXPECT_EQ(vecLines[0], std::make_pair(' ', std::string(C.cpParameters)));
        EXPECT_EQ(vecLines[1], std::make_pair(' ', std::string(C.cpGain)));
    }
}

TEST(TarvanelEngineIntegrator, MalformedSettingTouchesNoStage)
{
    clXmlElement Element = EngineElement({{"pdm_conv", "3"}, {"pdm_filt", "x2"}, {"dsd_6db", "0"}});
    clTestEngine E(&Element);
    // Puts the stages into a state that the failing call would visibly change: 254 with filter 11.
    // The 3 in pdm_conv is valid, so a call that applied settings while still parsing would leave
    // kind 3 behind.
    E.IntegratorM(true);
    try
    {
        E.IntegratorM(false);
        FAIL() << "no exception";
    }
    catch (const clXString &X)
    {
        EXPECT_STREQ(X.what(), "clString::ToInt(): not an integer");
    }
    ExpectStages(E, {254, 11, false, true});
}

TEST(TarvanelEngineIntegrator, OneBitOutputChoosesTheIntegratorOnly)
{
    struct Case
    {
        int32_t iSetting;
        uint32_t uFilter;
        const char *cpLine;
    };
    // The setting is an index, not the filter number: 3 gives filter 1 and 4 gives filter 10.
    // Values beyond 0 to 7 fall back to the entry for 0.
    const Case Cases[] = {{0, 0, "IntegratorM: IIR"},   {1, 8, "IntegratorM: FIR"},   {2, 9, "IntegratorM: CIC"},
                          {3, 1, "IntegratorM: IIR2"},  {4, 10, "IntegratorM: IIR3"}, {5, 11, "IntegratorM: FIR2"},
                          {6, 12, "IntegratorM: FIR3"}, {7, 13, "IntegratorM: FIR4"}, {8, 0, "IntegratorM: IIR"},
                          {-1, 0, "IntegratorM: IIR"}};
    // Settings that would throw if they were read.
    clXmlElement Element = EngineElement({{"pdm_conv", "x"}, {"pdm_filt", "y"}, {"dsd_6db", "z"}});
    // One engine serves all cases, so 8 has to bring the stages back from filter 13, set by 7, to
    // filter 0.
    clTestEngine E(&Element);
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.iSetting);
        EngineLog Lines;
        E.iSdmIntegrator = C.iSetting;
        E.IntegratorM(true);
        ExpectStages(E, {254, C.uFilter, false, true});
        EXPECT_EQ(Lines.Lines(), (std::vector<std::pair<char, std::string>>{{' ', C.cpLine}}));
    }
}

TEST(ParallelSteps, FailedStepLeavesTheOthersAndTheFirstFailureIsRethrown)
{
    // Each step writes its own int, so the steps need no lock. A vector of bool would pack
    // neighbours together and make these writes race.
    std::vector<int> vecDone(48, 0);
    try
    {
        ParallelSteps(48, [&](int32_t i) {
            if (i == 7 || i == 30)
                throw std::runtime_error("step " + std::to_string(i));
            vecDone[i] = 1;
        });
        FAIL() << "no exception";
    }
    catch (const std::runtime_error &X)
    {
        // The failure of the lowest step number is expected, even if step 30 happens to throw
        // earlier in time.
        EXPECT_STREQ(X.what(), "step 7");
    }
    for (int i = 0; i < 48; i++)
        EXPECT_EQ(vecDone[i], i == 7 || i == 30 ? 0 : 1) << i;
}
