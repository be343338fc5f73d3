// The output rate choice: the filter pair for the source rate, the direct
// paths and the automatic search, over a back-end whose rate list the test
// sets and pair tests that accept the rates the test names.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace
{
// A null back-end with a rate list of the test's and its stops counted.
class clRateChoiceOutput : public clNullEngine
{
public:
    using clAudioEngine::vecRates;
    // Tells the tests whether a search stopped the back-end: one stop goes with a newly set rate,
    // none with a failed search or a rate already in force.
    int iStops = 0;
    // Mode support as the engine sees it. Both start true, and only DirectPaths varies them.
    bool bPcm = true;
    bool bSdm = true;

    void Stop() override
    {
        iStops++;
        clNullEngine::Stop();
    }
    bool SupportsPCM() override { return bPcm; }
    bool SupportsSDM() override { return bSdm; }
};

// The pair tests answer from setAccepted and record what they were asked.
class clRateChoiceEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::bAutoFamily;
    using clTarvanelEngine::CanDirectPCM;
    using clTarvanelEngine::CanDirectSDM;
    using clTarvanelEngine::FindRatePCM;
    using clTarvanelEngine::FindRateSDM;
    using clTarvanelEngine::iPcmFilter1x;
    using clTarvanelEngine::iPcmFilterNx;
    using clTarvanelEngine::iSdmFilter;
    using clTarvanelEngine::iSdmFilter1x;
    using clTarvanelEngine::iSdmFilterNx;
    using clTarvanelEngine::IsSameFamily;
    using clTarvanelEngine::SelectFilters;
    using clTarvanelEngine::uBaseRate;
    using clTarvanelEngine::uDefaultRatePCM;
    using clTarvanelEngine::uDefaultRateSDM;

    // An empty set refuses every rate here, unlike in clPrepareEngine, where it accepts all. A
    // test that leaves it empty therefore gets a full scan ending in false.
    std::set<uint32_t> setAccepted;
    // One entry per pair test in call order, such as "PCM 96000 37", or "SDM 2822400 43/13" with
    // the modulator after the slash. It grows across searches until a test clears it.
    std::vector<std::string> vecAsked;

    bool CanRatePCM(uint32_t uRate, PcmFilterId iFilter) override
    {
        // Recorded before the answer, so refused rates show up as well as the accepted one.
        vecAsked.push_back("PCM " + std::to_string(uRate) + " " + std::to_string(iFilter));
        return setAccepted.count(uRate) != 0;
    }
    bool CanRateSDM(uint32_t uRate, SdmFilterId iFilter, int32_t iModulatorId) override
    {
        vecAsked.push_back("SDM " + std::to_string(uRate) + " " + std::to_string(iFilter) + "/" +
                           std::to_string(iModulatorId));
        return setAccepted.count(uRate) != 0;
    }
};

using RateLogLines = std::vector<std::pair<char, std::string>>;

struct RateChoice : public ::testing::Test
{
    // Declared before upEngine, so it is destroyed after the engine that holds its address.
    clOneBitTransport Source;
    std::unique_ptr<clRateChoiceEngine> upEngine = std::make_unique<clRateChoiceEngine>();
    // The fixture never deletes this itself; SetUp hands it to the engine as AEngineNormal.
    clRateChoiceOutput *pOutput = new clRateChoiceOutput;

    void SetUp() override
    {
        pOutput->Initialize("", 2, 0, 0, nullptr);
        // Both pointers name the same back-end, so whatever the engine does through either one
        // shows up in pOutput.
        upEngine->AEngineNormal = pOutput;
        upEngine->AEngine = pOutput;
        upEngine->Transport = &Source;
        // PCM is the starting point for each test; DirectPaths changes it row by row.
        Source.bOneBit = false;
    }
};
}  // namespace

// auto_family with a 48000 Hz source: the highest rates first, the other
// family skipped before the pair test, the first accepted rate set.
TEST_F(RateChoice, FamilyScanFromTheTop)
{
    pOutput->vecRates = {44100, 48000, 88200, 96000, 176400, 192000};
    upEngine->bAutoFamily = true;
    upEngine->bTrace = true;
    upEngine->uBaseRate = 48000;
    // Equal to the top of the list, so the limit drops nothing and only the family check and the
    // pair test decide.
    upEngine->uDefaultRatePCM = 192000;
    {
        EngineLog Lines;
        // Nothing is accepted yet, so the scan runs through the whole list. 176400, 88200 and
        // 44100 stand in no whole ratio to 48000 and never reach the pair test.
        EXPECT_FALSE(upEngine->FindRatePCM(37));
        EXPECT_EQ(upEngine->vecAsked, (std::vector<std::string>{"PCM 192000 37", "PCM 96000 37", "PCM 48000 37"}));
        // The checks run in a fixed order for each rate: limit, family, pair test. The last line a
        // rate leaves shows which check ended it, and "\t-" closes a search that found nothing.
        const RateLogLines vecExpected = {
            {' ', "FindRatePCM:"},
            {' ', "\t192000 > 192000"},
            {' ', "\tIsSameFamily: 48000 192000"},
            {' ', "\tCanRate: 192000 37"},
            {' ', "\t176400 > 192000"},
            {' ', "\tIsSameFamily: 48000 176400"},
            {' ', "\t96000 > 192000"},
            {' ', "\tIsSameFamily: 48000 96000"},
            {' ', "\tCanRate: 96000 37"},
            {' ', "\t88200 > 192000"},
            {' ', "\tIsSameFamily: 48000 88200"},
            {' ', "\t48000 > 192000"},
            {' ', "\tIsSameFamily: 48000 48000"},
            {' ', "\tCanRate: 48000 37"},
            {' ', "\t44100 > 192000"},
            {' ', "\tIsSameFamily: 48000 44100"},
            {' ', "\t-"},
        };
        EXPECT_EQ(Lines.Lines(), vecExpected);
        // A failed search must leave the back-end alone: no stop, and the rate still unset.
        EXPECT_EQ(pOutput->iStops, 0);
        EXPECT_EQ(pOutput->GetSampleRate(), 0u);
    }
    // The first accepted one is set after a stop.
    upEngine->setAccepted = {96000, 48000};
    // Without this the three entries of the first scan would precede the new ones. 48000 is
    // accepted too but never asked, because the search ends at 96000.
    upEngine->vecAsked.clear();
    upEngine->bTrace = false;
    EngineLog Lines;
    EXPECT_TRUE(upEngine->FindRatePCM(37));
    EXPECT_EQ(upEngine->vecAsked, (std::vector<std::string>{"PCM 192000 37", "PCM 96000 37"}));
    EXPECT_EQ(pOutput->GetSampleRate(), 96000u);
    EXPECT_EQ(pOutput->iStops, 1);
    EXPECT_EQ(Lines.Count(' ', "Automatic output rate: 96000"), 1u);
}

// Without auto_family the default rate bounds the search, whatever the
// source; the back-end's current rate is kept without a stop or a line.
TEST_F(RateChoice, DefaultRateIsTheLimit)
{
    pOutput->vecRates = {32000, 44100, 48000, 96000, 192000};
    // Set above the limit on purpose. 192000, 96000 and 48000 all exceed 44100 and are dropped
    // unasked although the pair test would take them, so 44100 is the first one asked.
    upEngine->uBaseRate = 96000;
    upEngine->setAccepted = {32000, 44100, 48000, 96000, 192000};
    // The test relies on this built-in default without setting it, so a changed default fails here
    // first.
    EXPECT_EQ(upEngine->uDefaultRatePCM, 44100u);
    EXPECT_TRUE(upEngine->FindRatePCM(6));
    EXPECT_EQ(upEngine->vecAsked, std::vector<std::string>{"PCM 44100 6"});
    EXPECT_EQ(pOutput->GetSampleRate(), 44100u);
    EXPECT_EQ(pOutput->iStops, 1);
    // Again: the rate is already in force.
    EngineLog Lines;
    EXPECT_TRUE(upEngine->FindRatePCM(6));
    EXPECT_EQ(pOutput->iStops, 1);
    EXPECT_TRUE(Lines.Lines().empty());
    // Only rates above the limit: none.
    pOutput->vecRates = {88200, 96000};
    // Both rates exceed 44100, so the search fails and the earlier rate stays in force even though
    // the new list no longer holds it.
    EXPECT_FALSE(upEngine->FindRatePCM(6));
    EXPECT_EQ(pOutput->GetSampleRate(), 44100u);
}

// The 1-bit search: its own limit, heading and filter text.
TEST_F(RateChoice, OneBitSearch)
{
    pOutput->SetSDM(true);
    pOutput->vecRates = {2822400, 5644800, 11289600};
    upEngine->uBaseRate = 44100;
    upEngine->setAccepted = {2822400};
    upEngine->bTrace = true;
    EngineLog Lines;
    EXPECT_TRUE(upEngine->FindRateSDM(43, 13));
    EXPECT_EQ(upEngine->vecAsked, std::vector<std::string>{"SDM 2822400 43/13"});
    // The two higher rates leave only their limit line, and no family lines appear because
    // bAutoFamily is not set. The back-end's line comes before the "Automatic output rate" one, so
    // the rate is set first and reported afterwards.
    const RateLogLines vecExpected = {
        {' ', "FindRateSDM:"},
        {' ', "\t11289600 > 2822400"},
        {' ', "\t5644800 > 2822400"},
        {' ', "\t2822400 > 2822400"},
        {' ', "\tCanRate: 2822400 43/13"},
        {' ', "Output set sampling rate: 2822400 (2822400)"},  // the back-end's own line
        {' ', "Automatic output rate: 2822400"},
    };
    EXPECT_EQ(Lines.Lines(), vecExpected);
    EXPECT_EQ(pOutput->GetSampleRate(), 2822400u);
    // A higher default rate lets the higher rates through.
    upEngine->uDefaultRateSDM = 11289600;
    // 11289600 now passes the limit but is refused by the pair test, so the search moves down to
    // 5644800.
    upEngine->setAccepted = {5644800};
    upEngine->bTrace = false;
    EXPECT_TRUE(upEngine->FindRateSDM(40, 2));
    EXPECT_EQ(pOutput->GetSampleRate(), 5644800u);
}

TEST_F(RateChoice, EmptyRateListFindsNothing)
{
    pOutput->vecRates.clear();
    upEngine->bTrace = true;
    // An acceptable rate is named so that the failure can only come from the empty list. Heading
    // and "\t-" are still traced.
    upEngine->setAccepted = {44100};
    EngineLog Lines;
    EXPECT_FALSE(upEngine->FindRatePCM(37));
    EXPECT_FALSE(upEngine->FindRateSDM(40, 13));
    EXPECT_TRUE(upEngine->vecAsked.empty());
    EXPECT_EQ(Lines.Lines(),
              (RateLogLines{{' ', "FindRatePCM:"}, {' ', "\t-"}, {' ', "FindRateSDM:"}, {' ', "\t-"}}));
    EXPECT_EQ(pOutput->iStops, 0);
}

TEST_F(RateChoice, SameFamily)
{
    // Two rates match when the larger is a whole multiple of the smaller, in either order:
    // 96000/32000 is 3, while 132300/88200 is 1.5 and fails although both are multiples of 44100.
    // A zero matches only another zero.
    const struct
    {
        uint32_t uA, uB;
        bool bSame;
    } Cases[] = {
        {44100, 44100, true},  {44100, 176400, true}, {176400, 44100, true},  {48000, 44100, false},
        {32000, 96000, true},  {44100, 2822400, true}, {44100, 132300, true}, {88200, 132300, false},
        {0, 0, true},          {0, 44100, false},      {44100, 0, false},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(upEngine->IsSameFamily(Case.uA, Case.uB), Case.bSame) << Case.uA << " " << Case.uB;
    upEngine->bTrace = true;
    EngineLog Lines;
    upEngine->IsSameFamily(32000, 96000);
    EXPECT_EQ(Lines.Lines(), (RateLogLines{{' ', "\tIsSameFamily: 32000 96000"}}));
}

// Above 50000 Hz the Nx pair, else the 1x pair.
TEST_F(RateChoice, FilterPairBySourceRate)
{
    // Four different ids, so a swapped pair or a PCM/SDM mix-up shows in the result.
    upEngine->iPcmFilter1x = 6;
    upEngine->iPcmFilterNx = 40;
    upEngine->iSdmFilter1x = 3;
    upEngine->iSdmFilterNx = 43;
    // 50000 and 50001 pin the strict comparison. An unset rate of 0 falls to the 1x pair, and
    // 1-bit rates land on the Nx one.
    const struct
    {
        uint32_t uRate;
        PcmFilterId iPcm;
        SdmFilterId iSdm;
    } Cases[] = {{50001, 40, 43}, {50000, 6, 3}, {2822400, 40, 43}, {44100, 6, 3}, {0, 6, 3}, {96000, 40, 43}};
    for (const auto &Case : Cases)
    {
        upEngine->uBaseRate = Case.uRate;
        // Reads uBaseRate, so the rate must be set before the call; the getters then return the
        // filters in force.
        upEngine->SelectFilters();
        EXPECT_EQ(upEngine->GetFilter(), Case.iPcm) << Case.uRate;
        EXPECT_EQ(upEngine->GetOversampling(), Case.iSdm) << Case.uRate;
    }
}

TEST_F(RateChoice, DirectPaths)
{
    // Direct PCM needs a PCM source, filter 0 and a back-end with PCM; bDirectSDM makes no
    // difference to it, as the last row shows. For a 1-bit source, rows four and five differ only
    // in bDirectSDM, and that alone opens the direct SDM path.
    const struct
    {
        bool bOneBit;
        PcmFilterId iFilter;
        bool bDirectSdm, bPcm, bSdm;
        bool bDirectPcmPath, bDirectSdmPath;
    } Cases[] = {
        {false, 0, false, true, true, true, false},    {false, 6, false, true, true, false, false},
        {false, 0, true, false, true, false, false},   {true, 0, false, true, true, false, false},
        {true, 0, true, true, true, false, true},      {true, 6, true, true, false, false, false},
        {false, 0, true, true, true, true, false},
    };
    for (const auto &Case : Cases)
    {
        // The loop binds by reference, so this difference is the row's index; a copy would break
        // it.
        SCOPED_TRACE(&Case - Cases);
        Source.bOneBit = Case.bOneBit;
        // Both filters get the same id, so the choice by source rate cannot affect the row.
        // SelectFilters then puts it in force before the paths are queried.
        upEngine->iPcmFilter1x = Case.iFilter;
        upEngine->iPcmFilterNx = Case.iFilter;
        upEngine->SelectFilters();
        upEngine->bDirectSDM = Case.bDirectSdm;
        pOutput->bPcm = Case.bPcm;
        pOutput->bSdm = Case.bSdm;
        EXPECT_EQ(upEngine->CanDirectPCM(), Case.bDirectPcmPath);
        EXPECT_EQ(upEngine->CanDirectSDM(), Case.bDirectSdmPath);
    }
}
