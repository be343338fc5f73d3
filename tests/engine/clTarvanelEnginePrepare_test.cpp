// The preparation of each track: what counts as a change of format, the idle
// tail after a gapless change, and the output rate on the direct, fixed and
// automatic paths, over a source whose format the test sets and a null
// back-end whose rate list it chooses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/EngineTestSupport.h"

namespace
{
// One track of the format given.
class clFormatSource : public clOneBitTransport
{
public:
    uint64_t uBlockBytes = 2352;
    uint64_t uSampleBytes = 2;
    uint32_t uBits = 16;
    uint32_t uRate = 44100;
    uint32_t uChannelCount = 2;

    uint64_t GetBlockSize() override { return uBlockBytes; }
    uint64_t GetSampleSize() override { return uSampleBytes; }
    uint32_t GetSampleBits() override { return uBits; }
    uint32_t GetSampleRate() override { return uRate; }
    uint32_t GetNativeRate() override { return uRate; }
    uint32_t GetChannels() override { return uChannelCount; }
    uint32_t GetFirstTrack() override { return 1; }
    uint32_t GetLastTrack() override { return 1; }
    uint32_t GetCurrentTrack() override { return 1; }
};

// A null back-end whose stops are counted; the rate list is the test's.
class clPrepareOutput : public clNullEngine
{
public:
    using clAudioEngine::vecRates;
    int iStops = 0;
    void Stop() override
    {
        iStops++;
        clNullEngine::Stop();
    }
};

// The pair tests accept the rates of setAccepted (all when it is empty) and
// the source's rate is the transport's.
class clPrepareEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::bStartPending;
    using clTarvanelEngine::dBufferTime;
    using clTarvanelEngine::iPcmFilter1x;
    using clTarvanelEngine::iPcmFilterNx;
    using clTarvanelEngine::iPrerollBlocks;
    using clTarvanelEngine::lBlockBytes;
    using clTarvanelEngine::lBlockFrames;
    using clTarvanelEngine::lIdleTimeLeftUs;
    using clTarvanelEngine::lLatencyIn;
    using clTarvanelEngine::PrepareTrack;
    using clTarvanelEngine::uBaseRate;
    using clTarvanelEngine::uDefaultRatePCM;
    using clTarvanelEngine::uDefaultRateSDM;
    using clTarvanelEngine::uRequestedRate;

    std::set<uint32_t> setAccepted;
    std::vector<uint32_t> vecAsked;

    bool CanRatePCM(uint32_t uRate, PcmFilterId) override { return Accept(uRate); }
    bool CanRateSDM(uint32_t uRate, SdmFilterId, int32_t) override { return Accept(uRate); }

private:
    bool Accept(uint32_t uRate)
    {
        vecAsked.push_back(uRate);
        return setAccepted.empty() || setAccepted.count(uRate) != 0;
    }
};

using PrepareLines = std::vector<std::pair<char, std::string>>;

// The lines but those of the 1-bit stages' set-up for the output mode.
PrepareLines OwnLines(EngineLog &Lines)
{
    PrepareLines vecOwn;
    for (const auto &Line : Lines.Lines())
        if (Line.second.rfind("IntegratorM", 0) != 0 && Line.second.rfind("SDM conversion parameters", 0) != 0 &&
            Line.second.rfind("DSD 6 dB gain", 0) != 0)
            vecOwn.push_back(Line);
    return vecOwn;
}

struct TrackPreparation : public ::testing::Test
{
    clFormatSource Source;
    std::unique_ptr<clXmlElement> upElement = std::make_unique<clXmlElement>("engine");
    std::unique_ptr<clPrepareEngine> upEngine = std::make_unique<clPrepareEngine>(upElement.get());
    clPrepareOutput *pOutput = new clPrepareOutput;

    void SetUp() override
    {
        pOutput->Initialize("", 2, 0, 0, nullptr);
        upEngine->InitializeWith(pOutput, new clNullEngine);
        upEngine->Transport = &Source;
        Source.bOneBit = false;
        Filters(6, 6);
    }
    void Filters(PcmFilterId iFilter1x, PcmFilterId iFilterNx)
    {
        upEngine->iPcmFilter1x = iFilter1x;
        upEngine->iPcmFilterNx = iFilterNx;
    }
    // What a chain built for the source's current format records.
    void Prepared(uint64_t uFrames)
    {
        upEngine->uBaseRate = Source.uRate;
        upEngine->lBlockBytes = int64_t(Source.uBlockBytes);
        upEngine->lBlockFrames = int64_t(uFrames);
    }
};
}  // namespace

TEST_F(TrackPreparation, SourceWithoutFormatCannotPlay)
{
    const struct
    {
        uint64_t uBlock, uSample;
        uint32_t uChannels;
    } Cases[] = {{0, 2, 2}, {2352, 0, 2}, {2352, 2, 0}};
    for (const auto &Case : Cases)
    {
        Source.uBlockBytes = Case.uBlock;
        Source.uSampleBytes = Case.uSample;
        Source.uChannelCount = Case.uChannels;
        EngineLog Lines;
        bool bTrackChange = true;
        EXPECT_FALSE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_TRUE(Lines.Lines().empty());
        EXPECT_EQ(upEngine->GetState(), ENGINE_STOPPED);
    }
    bool bTrackChange = false;
    upEngine->Transport = nullptr;
    EXPECT_FALSE(upEngine->PrepareTrack(bTrackChange));
    upEngine->Transport = &Source;
    Source.uBlockBytes = 2352;  // a format that plays, but no back-end
    Source.uSampleBytes = 2;
    Source.uChannelCount = 2;
    upEngine->AEngine = nullptr;
    EXPECT_FALSE(upEngine->PrepareTrack(bTrackChange));
    upEngine->AEngine = pOutput;
}

// Rate, block size and frames as prepared: nothing to do, the change flag
// cleared; a 1-bit block counts eight frames a byte.
TEST_F(TrackPreparation, SameFormatPlaysOn)
{
    const struct
    {
        bool bOneBit;
        uint32_t uRate, uChannels;
        uint64_t uBlock, uSample, uFrames;
    } Cases[] = {
        {false, 44100, 2, 2352, 2, 588},
        {false, 96000, 6, 23040, 3, 1280},
        {true, 2822400, 2, 9408, 1, 37632},
        {true, 5644800, 1, 4096, 1, 32768},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.uFrames);
        Source.bOneBit = Case.bOneBit;
        Source.uRate = Case.uRate;
        Source.uChannelCount = Case.uChannels;
        Source.uBlockBytes = Case.uBlock;
        Source.uSampleBytes = Case.uSample;
        Prepared(Case.uFrames);
        for (const bool bChange : {true, false})
        {
            bool bTrackChange = bChange;
            EngineLog Lines;
            EXPECT_TRUE(upEngine->PrepareTrack(bTrackChange));
            EXPECT_FALSE(bTrackChange);
            EXPECT_TRUE(Lines.Lines().empty());
            EXPECT_EQ(upEngine->GetState(), ENGINE_STOPPED);
        }
    }
}

// After a gapless change to another format the old chain plays out its
// buffered frames first, the flag staying set.
TEST_F(TrackPreparation, FormatChangeAfterAGaplessStepStartsAnIdleTail)
{
    upEngine->SetState(ENGINE_PLAYING);
    upEngine->lLatencyIn = 100;
    upEngine->dBufferTime = 1.0;
    const struct
    {
        uint32_t uRate;
        uint64_t uBlock, uSample;
    } Changes[] = {{48000, 2352, 2}, {44100, 2560, 2}, {44100, 2352, 3}};
    for (const auto &Change : Changes)
    {
        SCOPED_TRACE(Change.uRate + Change.uBlock + Change.uSample);
        Source.uRate = 44100;
        Source.uBlockBytes = 2352;
        Prepared(588);
        Source.uRate = Change.uRate;
        Source.uBlockBytes = Change.uBlock;
        Source.uSampleBytes = Change.uSample;
        upEngine->lIdleTimeLeftUs = 5;
        upEngine->SetState(ENGINE_PLAYING);
        bool bTrackChange = true;
        EngineLog Lines;
        EXPECT_TRUE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_TRUE(bTrackChange);
        EXPECT_EQ(Lines.Lines(), (PrepareLines{{'*', "Idle for tail"}}));
        EXPECT_EQ(upEngine->GetState(), ENGINE_IDLE);
        EXPECT_EQ(upEngine->lIdleTimeLeftUs, 0);
        EXPECT_EQ(upEngine->lTailFramesLeft, 44100 + 100);  // the old chain's buffer
        EXPECT_EQ(upEngine->uBaseRate, 44100u);
        EXPECT_EQ(pOutput->iStops, 0);
    }
}

// The window asks which rates the next track can reach between the gapless
// step and the next preparation: the engine's own answers (not the
// fixture's) leave the prepared rate alone, so the change is still seen and
// the 48 kHz track gets its own chain after the 44.1 kHz one's tail.
TEST_F(TrackPreparation, RateQueriesBetweenTracksHideNoChange)
{
    using Query = std::function<bool(clPrepareEngine &)>;
    const std::pair<const char *, Query> Queries[] = {
        {"PCM", [](clPrepareEngine &E) { return E.clTarvanelEngine::CanRatePCM(96000, 6); }},
        {"SDM", [](clPrepareEngine &E) { return E.clTarvanelEngine::CanRateSDM(5644800, 0, 0); }},
        {"either", [](clPrepareEngine &E) { return E.clTarvanelEngine::CanRate(192000); }},
    };
    for (const auto &[cpName, fQuery] : Queries)
    {
        SCOPED_TRACE(cpName);
        Source.uRate = 44100;
        Prepared(588);
        upEngine->SetState(ENGINE_PLAYING);
        Source.uRate = 48000;  // the gapless step to the next track
        fQuery(*upEngine);
        EXPECT_EQ(upEngine->uBaseRate, 44100u);
        bool bTrackChange = true;
        EngineLog Lines;
        EXPECT_TRUE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_TRUE(bTrackChange);
        EXPECT_EQ(Lines.Lines(), (PrepareLines{{'*', "Idle for tail"}}));
        // After the tail the chain is built for the new rate.
        upEngine->SetState(ENGINE_PLAYING);
        bTrackChange = false;
        EngineLog Rebuild;
        EXPECT_TRUE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_EQ(Rebuild.Count(' ', "Rate or blocksize change triggered"), 1u);
        EXPECT_EQ(upEngine->uBaseRate, 48000u);
    }
}

// A rate the device does not offer on the direct or the fixed path: the
// back-end stopped, false, nothing logged.
TEST_F(TrackPreparation, RateTheDeviceLacksCannotPlay)
{
    pOutput->SetSampleRate(48000);
    pOutput->vecRates = {44100, 48000};
    const struct
    {
        PcmFilterId iFilter;
        uint32_t uRequested, uSource;
    } Cases[] = {
        {0, 0, 32000},      // direct: the source's rate
        {6, 96000, 44100},  // fixed
        {0, 96000, 32000},  // the direct path wins over the fixed rate
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.uSource + Case.uRequested);
        Filters(Case.iFilter, Case.iFilter);
        upEngine->uRequestedRate = Case.uRequested;
        Source.uRate = Case.uSource;
        pOutput->iStops = 0;
        EngineLog Lines;
        bool bTrackChange = false;
        EXPECT_FALSE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_EQ(pOutput->iStops, 1);
        EXPECT_EQ(pOutput->GetSampleRate(), 48000u);
        EXPECT_EQ(Lines.Count(' ', "Rate or blocksize change triggered"), 0u);
        EXPECT_EQ(OwnLines(Lines), PrepareLines{});
    }
    EXPECT_TRUE(upEngine->vecAsked.empty());
}

// The rate steps that refuse with a line: no automatic rate, a pair the
// filter cannot serve; a fixed rate on a back-end without a rate takes the
// mode's default rate.
TEST_F(TrackPreparation, RateRefusals)
{
    pOutput->vecRates = {44100, 48000, 96000};
    const struct
    {
        uint32_t uRequested, uDefault, uStartRate;
        std::set<uint32_t> setAccepted;
        char cLevel;
        const char *cpLine;
        uint32_t uRateAfter;
    } Cases[] = {
        {0, 44100, 0, {96000}, ' ', "No suitable output rate for 44100, stop", 0},
        {0, 96000, 0, {1}, ' ', "No suitable output rate for 44100, stop", 0},
        {96000, 44100, 48000, {48000}, '#', "Requested filter not possible with this rate combination 44100/96000, stop",
         96000},
        {96000, 48000, 0, {96000}, '#', "Requested filter not possible with this rate combination 44100/48000, stop",
         48000},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpLine);
        pOutput->SetSampleRate(Case.uStartRate);
        upEngine->uRequestedRate = Case.uRequested;
        upEngine->uDefaultRatePCM = Case.uDefault;
        upEngine->setAccepted = Case.setAccepted;
        EngineLog Lines;
        bool bTrackChange = false;
        EXPECT_FALSE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_EQ(Lines.Count(Case.cLevel, Case.cpLine), 1u);
        EXPECT_EQ(Lines.Count(' ', "Rate or blocksize change triggered"), 0u);
        EXPECT_EQ(pOutput->GetSampleRate(), Case.uRateAfter);
    }
}

// The filter pair in force follows the new source's rate.
TEST_F(TrackPreparation, FilterPairFollowsTheSource)
{
    Filters(2, 40);
    pOutput->vecRates = {44100};
    upEngine->setAccepted = {1};
    for (const auto &[uRate, iFilter] : std::vector<std::pair<uint32_t, PcmFilterId>>{{96000, 40}, {44100, 2}})
    {
        Source.uRate = uRate;
        bool bTrackChange = false;
        EXPECT_FALSE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_EQ(upEngine->GetFilter(), iFilter);
        EXPECT_EQ(upEngine->uBaseRate, uRate);
    }
}

namespace
{
// A back-end whose queue sizing is seen.
class clSizedOutput : public clPrepareOutput
{
public:
    using clAudioEngine::dBufferTime;
    int iSized = 0;
    void SetBufferTime(double dSeconds) override
    {
        iSized++;
        clPrepareOutput::SetBufferTime(dSeconds);
    }
};
}  // namespace

// A new format builds the chain: the output rate, the lines, one silent
// block, the queue primed; the next call finds nothing to change.
TEST_F(TrackPreparation, NewFormatBuildsTheChain)
{
    auto *pSized = new clSizedOutput;
    pSized->Initialize("", 2, 0, 0, nullptr);
    delete upEngine->AEngineNormal;
    upEngine->AEngineNormal = upEngine->AEngine = pSized;
    pOutput = pSized;
    upEngine->dBufferTime = 0.25;
    const struct
    {
        bool bVantor, bQueueActive;
        int32_t iSilentBlocks, iSized;
    } Cases[] = {{false, false, 1, 1}, {true, false, 0, 1}, {false, true, 1, 0}};
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.bVantor * 10 + Case.bQueueActive);
        upEngine->bVantor = Case.bVantor;
        upEngine->uBaseRate = 0;
        upEngine->iPrerollBlocks = 0;
        upEngine->bStartPending = false;
        pSized->iSized = 0;
        pSized->SetQueueActive(Case.bQueueActive);
        EngineLog Lines;
        bool bTrackChange = false;
        ASSERT_TRUE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_FALSE(bTrackChange);
        EXPECT_EQ(pSized->GetSampleRate(), 44100u);  // automatic: the default rate
        EXPECT_EQ(upEngine->iPrerollBlocks, Case.iSilentBlocks);
        EXPECT_EQ(upEngine->bStartPending, !Case.bQueueActive);
        EXPECT_EQ(pSized->iSized, Case.iSized);
        if (Case.iSized != 0)
        {
            EXPECT_EQ(pSized->dBufferTime, 0.25);
        }
        const auto vecLines = Lines.Lines();
        const std::string strRate = "Rate: 44100, block size: 2352, frame size: 588";
        size_t sizeChange = 0;
        while (sizeChange < vecLines.size() && vecLines[sizeChange].second != "Rate or blocksize change triggered")
            sizeChange++;
        ASSERT_LT(sizeChange + 1, vecLines.size());
        EXPECT_EQ(vecLines[sizeChange + 1], (std::pair<char, std::string>{' ', strRate}));
        ASSERT_GE(vecLines.size(), 2u);
        EXPECT_EQ(vecLines[vecLines.size() - 2],
                  (std::pair<char, std::string>{' ', "Offload: resampler=disabled convolution=disabled"}));
        EXPECT_EQ(vecLines.back(), (std::pair<char, std::string>{' ', "Initialization complete, starting audio engine"}));
        // Prepared: the next block plays on.
        Lines.Clear();
        bTrackChange = true;
        EXPECT_TRUE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_FALSE(bTrackChange);
        EXPECT_TRUE(Lines.Lines().empty());
    }
}

// A fixed rate on a back-end that has none yet: the mode's default rate, not
// the requested one.
TEST_F(TrackPreparation, FixedRateOnABackendWithoutRateTakesTheDefault)
{
    pOutput->vecRates = {44100, 48000, 96000};
    upEngine->uRequestedRate = 96000;
    upEngine->uDefaultRatePCM = 48000;
    bool bTrackChange = false;
    EXPECT_TRUE(upEngine->PrepareTrack(bTrackChange));
    EXPECT_EQ(pOutput->GetSampleRate(), 48000u);
    // Once the back-end has a rate, the requested one.
    Source.uRate = 48000;
    EXPECT_TRUE(upEngine->PrepareTrack(bTrackChange));
    EXPECT_EQ(pOutput->GetSampleRate(), 96000u);
}

namespace
{
// The engine's own pair tests.
class clOwnPairEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::bAutoFamily;
    using clTarvanelEngine::iPcmFilter1x;
    using clTarvanelEngine::iPcmFilterNx;
    using clTarvanelEngine::PrepareTrack;
    using clTarvanelEngine::uDefaultRatePCM;
};
}  // namespace

// A 48000 Hz source with a polyphase filter on the null back-end's PCM
// rates: the highest rate the filter serves within the default rate, of the
// source's family with auto_family.
TEST(TrackPreparationRates, EnginePairTestsChooseTheRate)
{
    const struct
    {
        bool bAutoFamily;
        uint32_t uDefault, uChosen;
    } Cases[] = {{false, 44100, 44100}, {false, 48000, 48000}, {true, 192000, 192000}, {true, 176400, 96000}};
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.uDefault);
        clFormatSource Source;
        Source.bOneBit = false;
        Source.uRate = 48000;
        auto upEngine = std::make_unique<clOwnPairEngine>();
        auto *pOutput = new clNullEngine;
        pOutput->Initialize("", 2, 0, 0, nullptr);
        upEngine->InitializeWith(pOutput, new clNullEngine);
        upEngine->Transport = &Source;
        upEngine->iPcmFilter1x = upEngine->iPcmFilterNx = 6;
        upEngine->bAutoFamily = Case.bAutoFamily;
        upEngine->uDefaultRatePCM = Case.uDefault;
        EngineLog Lines;
        bool bTrackChange = false;
        EXPECT_TRUE(upEngine->PrepareTrack(bTrackChange));
        EXPECT_EQ(pOutput->GetSampleRate(), Case.uChosen);
        EXPECT_EQ(Lines.Count(' ', "Automatic output rate: " + std::to_string(Case.uChosen)), 1u);
        EXPECT_EQ(Lines.Count(' ', "Initialization complete, starting audio engine"), 1u);
    }
}

// Automatic SDM switching turns the output to 1-bit for a 1-bit source
// before the rate is chosen from the 1-bit rates.
TEST_F(TrackPreparation, AutomaticSdmSwitchComesFirst)
{
    upEngine->bAutoSDM = true;
    Source.bOneBit = true;
    Source.uRate = 2822400;
    Source.uBlockBytes = 9408;
    Source.uSampleBytes = 1;
    upEngine->setAccepted = {1};
    EngineLog Lines;
    bool bTrackChange = false;
    EXPECT_FALSE(upEngine->PrepareTrack(bTrackChange));
    EXPECT_TRUE(pOutput->IsSDM());
    EXPECT_EQ(Lines.Count(' ', "Auto-switch to SDM mode"), 1u);
    EXPECT_EQ(Lines.Count(' ', "No suitable output rate for 2822400, stop"), 1u);
    ASSERT_FALSE(upEngine->vecAsked.empty());
    for (const uint32_t uAsked : upEngine->vecAsked)
    {
        EXPECT_GE(uAsked, 2000000u);
        EXPECT_LE(uAsked, 2822400u);  // the default 1-bit rate
    }
}
