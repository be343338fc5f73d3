// The next-track step of the playback thread and the Next command, and the
// converter's output files opened at the start and closed at the end of a run.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"

namespace
{
// Tracks 1 .. 9 with the calls made; Next fails at the last track.
class clStepSource : public clOneBitTransport
{
public:
    uint32_t uCurrent = 1;
    std::vector<std::string> vecCalls;
    int iThrow = 0;  // 1: Next throws a standard exception, 2: something else

    uint32_t GetFirstTrack() override { return 1; }
    uint32_t GetLastTrack() override { return 9; }
    uint32_t GetCurrentTrack() override { return uCurrent; }
    bool SetTrack(uint32_t uTrack) override
    {
        vecCalls.push_back("SetTrack " + std::to_string(uTrack));
        uCurrent = uTrack;
        return true;
    }
    bool Next() override
    {
        if (iThrow == 1)
            throw std::runtime_error("boom");
        if (iThrow == 2)
            throw 42;
        vecCalls.push_back("Next");
        if (uCurrent == 9)
            return false;
        uCurrent++;
        return true;
    }
};

// A null back-end of two channels that counts the buffer resets (each fills
// its queue with silence).
class clFillCountingEngine : public clNullEngine
{
public:
    int iFills = 0;
    void FillSilence() override
    {
        iFills++;
        clNullEngine::FillSilence();
    }
};

class clStepEngine : public clIdleThreadEngine
{
public:
    using clIdleThreadEngine::clIdleThreadEngine;
    using clTarvanelEngine::bWriterFlag;
    using clTarvanelEngine::iWriterBits;
    using clTarvanelEngine::iWriterType;
    using clTarvanelEngine::lLatencyOut;
    using clTarvanelEngine::NextNL;
    using clTarvanelEngine::WriterBegin;
    using clTarvanelEngine::WriterEnd;
    using clTarvanelEngine::WriterList;

    int iVolumes = 0;
    void ApplyVolume(double dVolumeDb, bool bInvert, bool bReset) override
    {
        iVolumes++;
        clTarvanelEngine::ApplyVolume(dVolumeDb, bInvert, bReset);
    }
};

struct TrackSteps : public ::testing::Test
{
    clStepSource Source;
    std::unique_ptr<clXmlElement> upElement = std::make_unique<clXmlElement>("engine");
    std::unique_ptr<clStepEngine> upEngine = std::make_unique<clStepEngine>(upElement.get());
    clFillCountingEngine *pOutput = new clFillCountingEngine;

    void SetUp() override
    {
        upEngine->Initialize(clString(""), false);
        pOutput->Initialize("", 2, 0, 0, nullptr);
        delete upEngine->AEngineNormal;
        upEngine->AEngineNormal = pOutput;
        upEngine->AEngine = pOutput;
        upEngine->Transport = &Source;
    }
    void TearDown() override { upEngine->SetState(ENGINE_STOPPED); }

    // Channel 100 lies beyond the output channels: only the ramp reset
    // restarts its input ramp (the buffer reset restarts the output channels').
    void MarkRamp()
    {
        clLimiterRamp<double> &Ramp = upEngine->RampIn[100];
        Ramp.SetSize(8);
        Ramp.ResetTo(1.0);
        std::array<double, 16> dOnes{};
        dOnes.fill(1.0);
        Ramp.Process(dOnes.data(), 16);
    }
    bool RampRestarted()
    {
        double dSample = 0.0;
        upEngine->RampIn[100].Process(&dSample, 1);
        return dSample == 0.0;
    }
};

std::string NextError(const std::function<void()> &fCall)
{
    try
    {
        fCall();
    }
    catch (const clXTarvanelEngine &X)
    {
        return X.what();
    }
    return "";
}
}  // namespace

TEST_F(TrackSteps, OnlyPlayingOrPausedStep)
{
    for (const EngineState eState : {ENGINE_STOPPED, ENGINE_STOP_REQUESTED, ENGINE_IDLE, ENGINE_FAILED})
    {
        upEngine->SetState(eState);
        EngineLog Lines;
        EXPECT_FALSE(upEngine->NextNL(true));
        EXPECT_FALSE(upEngine->Next());
        EXPECT_TRUE(Lines.Lines().empty());
    }
    EXPECT_TRUE(Source.vecCalls.empty());
    EXPECT_EQ(upEngine->iTrackChanges, 0);
}

// The track chosen by repeat mode, each step one track change with the
// apodizing count in the log line and then restarted.
TEST_F(TrackSteps, RepeatModes)
{
    const struct
    {
        int32_t iRepeat;
        uint32_t uFrom;
        bool bResult;
        const char *cpCall;
        uint32_t uAfter;
    } Cases[] = {
        {0, 4, true, "Next", 5},        {0, 9, false, "Next", 9},       {1, 4, true, "SetTrack 4", 4},
        {1, 9, true, "SetTrack 9", 9},  {2, 4, true, "Next", 5},        {2, 9, true, "SetTrack 1", 1},
    };
    upEngine->SetState(ENGINE_PLAYING);
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.iRepeat * 10 + Case.uFrom);
        upEngine->iRepeat = Case.iRepeat;
        Source.uCurrent = Case.uFrom;
        Source.vecCalls.clear();
        upEngine->iOverloadCount = 17;
        const int32_t iChanges = upEngine->iTrackChanges;
        EngineLog Lines;
        EXPECT_EQ(upEngine->NextNL(true), Case.bResult);
        EXPECT_EQ(Source.vecCalls, std::vector<std::string>{Case.cpCall});
        EXPECT_EQ(Source.uCurrent, Case.uAfter);
        EXPECT_EQ(upEngine->iTrackChanges, iChanges + 1);
        EXPECT_EQ(upEngine->iOverloadCount, 0);
        EXPECT_EQ(Lines.Lines(), (std::vector<std::pair<char, std::string>>{{'&', "Next  (17)"}}));
    }
}

// Random order without repeat: every listed track once, then false without
// a track change; with repeat 2 the entries stay.
TEST_F(TrackSteps, RandomOrder)
{
    upEngine->SetState(ENGINE_PLAYING);
    upEngine->bRandom = true;
    upEngine->vecRandom = {5, 7, 2, 8};
    std::multiset<uint32_t> setPlayed;
    for (int i = 0; i < 4; i++)
    {
        ASSERT_TRUE(upEngine->NextNL(true));
        setPlayed.insert(Source.uCurrent);
    }
    EXPECT_EQ(setPlayed, (std::multiset<uint32_t>{2, 5, 7, 8}));
    EXPECT_TRUE(upEngine->vecRandom.empty());
    EXPECT_EQ(upEngine->iTrackChanges, 4);
    Source.vecCalls.clear();
    upEngine->iOverloadCount = 3;
    EXPECT_FALSE(upEngine->NextNL(true));
    EXPECT_TRUE(Source.vecCalls.empty());
    EXPECT_EQ(upEngine->iTrackChanges, 4);
    EXPECT_EQ(upEngine->iOverloadCount, 3);

    upEngine->iRepeat = 2;
    upEngine->vecRandom = {3, 6};
    std::set<uint32_t> setDrawn;
    for (int i = 0; i < 64; i++)
    {
        ASSERT_TRUE(upEngine->NextNL(true));
        setDrawn.insert(Source.uCurrent);
    }
    EXPECT_EQ(setDrawn, (std::set<uint32_t>{3, 6}));
    EXPECT_EQ(upEngine->vecRandom, (std::vector<uint32_t>{3, 6}));
    // Repeat 1 wins over the random order.
    upEngine->iRepeat = 1;
    Source.vecCalls.clear();
    EXPECT_TRUE(upEngine->NextNL(true));
    EXPECT_EQ(Source.vecCalls, std::vector<std::string>{"SetTrack " + std::to_string(Source.uCurrent)});
}

// What a step resets, by state, quick pause and who asked.
TEST_F(TrackSteps, ResetsAfterTheStep)
{
    const struct
    {
        EngineState eState;
        bool bQuickPause, bGapless;
        int iBufferResets;
        bool bRampsRestarted;
    } Cases[] = {
        {ENGINE_PLAYING, false, true, 0, false},  {ENGINE_PLAYING, true, true, 0, false},
        {ENGINE_PLAYING, false, false, 1, true},  {ENGINE_PLAYING, true, false, 1, true},
        {ENGINE_PAUSED, true, true, 1, false},    {ENGINE_PAUSED, true, false, 1, false},
        {ENGINE_PAUSED, false, false, 0, true},   {ENGINE_PAUSED, false, true, 0, false},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.eState * 100 + Case.bQuickPause * 10 + Case.bGapless);
        upEngine->SetState(Case.eState);
        upEngine->bQuickPause = Case.bQuickPause;
        pOutput->iFills = 0;
        MarkRamp();
        EXPECT_TRUE(upEngine->NextNL(Case.bGapless));
        EXPECT_EQ(pOutput->iFills, Case.iBufferResets);
        EXPECT_EQ(RampRestarted(), Case.bRampsRestarted);
    }
}

TEST_F(TrackSteps, AdaptiveVolumeAppliedAgainOnEveryStep)
{
    upEngine->SetState(ENGINE_PLAYING);
    upEngine->iVolumes = 0;  // the initialisation applied the start volume
    EXPECT_TRUE(upEngine->NextNL(true));
    EXPECT_EQ(upEngine->iVolumes, 0);
    upEngine->bAdaptiveVolume = true;
    Source.uCurrent = 9;
    EXPECT_FALSE(upEngine->NextNL(true));  // also when no track follows
    EXPECT_EQ(upEngine->iVolumes, 1);
}

// The step's failures behind its prefix; the Next command adds its own.
TEST_F(TrackSteps, FailureTexts)
{
    upEngine->SetState(ENGINE_PAUSED);
    const struct
    {
        int iThrow;
        const char *cpStep, *cpCommand;
    } Cases[] = {
        {1, "clTarvanelEngine::NextNL(): boom", "TarvanelEngine::Next(): clTarvanelEngine::NextNL(): boom"},
        {2, "clTarvanelEngine::NextNL(): unknown exception",
         "TarvanelEngine::Next(): clTarvanelEngine::NextNL(): unknown exception"},
    };
    for (const auto &Case : Cases)
    {
        Source.iThrow = Case.iThrow;
        EXPECT_EQ(NextError([&] { upEngine->NextNL(false); }), Case.cpStep);
        EXPECT_EQ(NextError([&] { upEngine->Next(); }), Case.cpCommand);
    }
    Source.iThrow = 0;
    upEngine->Transport = nullptr;
    EXPECT_EQ(NextError([&] { upEngine->NextNL(false); }), "clTarvanelEngine::NextNL(): Transport == NULL");
    upEngine->Transport = &Source;
}

// The output format must suit the output mode; without splices nothing is
// opened.
TEST_F(TrackSteps, WriterFormatMustSuitTheOutputMode)
{
    const struct
    {
        int32_t iType;
        bool bPcm, bSdm;
    } Cases[] = {{1, true, false}, {2, true, false}, {3, true, false}, {4, false, true},
                 {5, false, true}, {6, true, true},  {7, true, false}};
    for (const auto &Case : Cases)
        for (const bool bSdmOutput : {false, true})
        {
            SCOPED_TRACE(Case.iType * 10 + bSdmOutput);
            pOutput->SetSDM(bSdmOutput);
            pOutput->SetSampleRate(bSdmOutput ? 2822400 : 44100);
            upEngine->iWriterType = Case.iType;
            EngineLog Lines;
            const bool bSuits = bSdmOutput ? Case.bSdm : Case.bPcm;
            EXPECT_EQ(upEngine->WriterBegin(), bSuits);
            if (bSuits)
                EXPECT_EQ(Lines.Count('#', "clTarvanelEngine::WriterBegin(): format content type mismatch"), 0u);
            else
                EXPECT_EQ(Lines.Lines(), (std::vector<std::pair<char, std::string>>{
                                             {'#', "clTarvanelEngine::WriterBegin(): format content type mismatch"}}));
        }
    // No writer type: nothing at all.
    upEngine->iWriterType = 0;
    EngineLog Lines;
    EXPECT_TRUE(upEngine->WriterBegin());
    upEngine->WriterEnd();
    EXPECT_TRUE(Lines.Lines().empty());
}

namespace
{
// What wvunpack's summary of the file says, one text.
std::string WavpackSummary(const std::string &strPath)
{
    std::string strText;
    FILE *pPipe = popen(("wvunpack -s '" + strPath + "' 2>&1").c_str(), "r");
    if (pPipe == nullptr)
        return strText;
    char cBuffer[256];
    while (std::fgets(cBuffer, sizeof(cBuffer), pPipe) != nullptr)
        strText += cBuffer;
    pclose(pPipe);
    return strText;
}
}  // namespace

// WavPack takes either mode: the first splice's file is opened with the
// back-end's format and gains half the chain's output span at both ends.
TEST_F(TrackSteps, WavpackOutputInBothModes)
{
    for (const bool bSdmOutput : {false, true})
    {
        SCOPED_TRACE(bSdmOutput);
        pOutput->SetSDM(bSdmOutput);
        pOutput->SetSampleRate(bSdmOutput ? 2822400 : 48000);
        upEngine->iWriterType = 6;
        upEngine->lLatencyOut = 65;
        clSplice Splice;
        Splice.path = clString((testing::TempDir() + "engine_writer_" + std::to_string(bSdmOutput) + ".wv").c_str());
        Splice.frames = 1000;
        upEngine->WriterList.AddSplice(Splice);
        ASSERT_TRUE(upEngine->WriterBegin());
        const std::deque<clSplice> Splices = upEngine->WriterList.GetSplices();
        ASSERT_EQ(Splices.size(), 1u);
        EXPECT_EQ(Splices.front().frames, 1000 + 32 + 32);
        if (bSdmOutput)
        {
            // The whole splice, 1064 samples: a short file takes no name.
            std::vector<uint8_t> vecBytes(2 * 133, 0x69);
            upEngine->WriterList.WriteSDM(vecBytes.data(), 133);
        }
        else
        {
            std::vector<int32_t> vecSamples(2 * 1064, 1 << 20);
            upEngine->WriterList.WritePCM(vecSamples.data(), 1064);
        }
        EngineLog Lines;
        upEngine->WriterEnd();
        EXPECT_EQ(Lines.Count('#', "clTarvanelEngine::WriterEnd(): "), 0u);
        const std::string strSummary = WavpackSummary(Splice.path.c_str());
        EXPECT_NE(strSummary.find(bSdmOutput ? "1-bit DSD at 2822400 Hz" : "32-bit ints at 48000 Hz"), std::string::npos)
            << strSummary;
        EXPECT_NE(strSummary.find("2 (stereo)"), std::string::npos) << strSummary;
        std::remove(Splice.path.c_str());
    }
}

// A format the file sink refuses: its text behind the prefix.
TEST_F(TrackSteps, WriterRefusedBySink)
{
    pOutput->Initialize("", 8, 0, 0, nullptr);
    pOutput->SetSDM(true);
    pOutput->SetSampleRate(2822400);
    upEngine->iWriterType = 5;
    EngineLog Lines;
    EXPECT_FALSE(upEngine->WriterBegin());
    const auto vecLines = Lines.Lines();
    ASSERT_EQ(vecLines.size(), 1u);
    EXPECT_EQ(vecLines[0].first, '#');
    EXPECT_EQ(vecLines[0].second.rfind("clTarvanelEngine::WriterBegin(): ", 0), 0u) << vecLines[0].second;
}
