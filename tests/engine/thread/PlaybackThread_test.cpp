// The playback thread over tracks of 16-bit stereo samples on a null back-end
// that records what is pushed: a track played to its end and its tail, a
// gapless change, a change of rate through an idle tail, the automatic switch
// to 1-bit output, a bad rate, a failed preparation, a refused push, pauses
// and the real-time class request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/thread/ThreadTestSupport.h"
#include "tests/platform/ProAudioRecorder.h"

namespace
{
// The frame from which vecOut holds vecWant exactly, with silence before and
// after it; -1 when there is none within the first 1000 frames.
long ExactAfterDelay(const std::vector<int32_t> &vecOut, const std::vector<int32_t> &vecWant)
{
    for (size_t uLag = 0; uLag < 1000 && uLag + vecWant.size() <= vecOut.size(); uLag++)
        if (std::equal(vecWant.begin(), vecWant.end(), vecOut.begin() + long(uLag)) &&
            std::all_of(vecOut.begin(), vecOut.begin() + long(uLag), [](int32_t i) { return i == 0; }) &&
            std::all_of(vecOut.begin() + long(uLag + vecWant.size()), vecOut.end(), [](int32_t i) { return i == 0; }))
            return long(uLag);
    return -1;
}

// Records the later real-time steps (no thread's scheduling changes).
std::mutex StepMutex;
std::vector<std::string> vecSteps;
int RecordStep(const char *cpStep)
{
    std::lock_guard<std::mutex> Lock(StepMutex);
    vecSteps.emplace_back(cpStep);
    return 0;
}

struct PlaybackThread : public ::testing::Test, public ThreadRun
{
    clSampleTracks Source;
    clCountingBackend *pBackend = new clCountingBackend;
    std::unique_ptr<ProAudioRecorder> upJoins = std::make_unique<ProAudioRecorder>();

    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> Lock(StepMutex);
            vecSteps.clear();
        }
        platform::SetProAudioStepHook(&RecordStep);
        pBackend->Initialize(clString(), 2, 0, 0, nullptr);
        pBackend->SetChannels(2);
        pBackend->SetBits(16);
        Source.bOneBit = false;
        Attach(pBackend, &Source);
    }
    void TearDown() override
    {
        EndThread();
        upEngine.reset();
        platform::SetProAudioStepHook(nullptr);
    }
    // The recorded left channel as 16-bit values.
    std::vector<int32_t> LeftChannel()
    {
        std::vector<int32_t> vecLeft;
        for (size_t i = 0; i < pBackend->vecPCM.size(); i += 2)
            vecLeft.push_back(pBackend->vecPCM[i] >> 16);
        return vecLeft;
    }
    static std::vector<int32_t> Left(const std::vector<int16_t> &vecSamples)
    {
        std::vector<int32_t> vecLeft;
        for (size_t i = 0; i < vecSamples.size(); i += 2)
            vecLeft.push_back(vecSamples[i]);
        return vecLeft;
    }
};
}  // namespace

// One track to its end: the samples exactly, after the chain's delay, then
// the tail's silence, the stop request and the end steps.
TEST_F(PlaybackThread, TrackPlaysToItsEndThenTheTailThenStops)
{
    Source.vecTracks.push_back({SineFrames(0, 3000, 44.1), 44100});
    pBackend->SetSampleRate(44100);
    EngineLog Lines;
    PlayToEnd(Lines);
    const std::vector<int32_t> vecLeft = LeftChannel();
    EXPECT_GE(ExactAfterDelay(vecLeft, Left(Source.vecTracks[0].vecSamples)), 0);
    EXPECT_EQ(vecLeft.size(), 3000 + upEngine->GetBufferFrames());
    EXPECT_EQ(Lines.Count('+', "Playback engine running"), 1u);
    EXPECT_EQ(Lines.Count(' ', "Stop request (tail)"), 1u);
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOP_REQUESTED);
    EXPECT_EQ(pBackend->iStops, 1);
    // Every worker and the thread itself asked for the real-time class.
    EXPECT_EQ(upJoins->Recorded().size(), 9u);
    std::lock_guard<std::mutex> Lock(StepMutex);
    EXPECT_EQ(vecSteps, (std::vector<std::string>{"high", "leave"}));
}

// Two tracks cut from one sine at an odd frame join with nothing between
// them; the change happens without an idle tail.
TEST_F(PlaybackThread, SameFormatChangesTrackWithoutAGap)
{
    Source.vecTracks.push_back({SineFrames(0, 1237, 50.3), 44100});
    Source.vecTracks.push_back({SineFrames(1237, 2000, 50.3), 44100});
    pBackend->SetSampleRate(44100);
    EngineLog Lines;
    PlayToEnd(Lines);
    EXPECT_GE(ExactAfterDelay(LeftChannel(), Left(SineFrames(0, 3237, 50.3))), 0);
    EXPECT_EQ(LeftChannel().size(), 3237 + upEngine->GetBufferFrames());
    EXPECT_EQ(Lines.Count(' ', "Idle for tail"), 0u);
    EXPECT_EQ(Lines.Count(' ', "Stop request (tail)"), 1u);
}

// A change of rate plays the old chain's tail, then builds a new chain.
TEST_F(PlaybackThread, RateChangePlaysATailThenANewChain)
{
    Source.vecTracks.push_back({SineFrames(0, 1000, 44.1), 44100});
    Source.vecTracks.push_back({SineFrames(0, 1000, 48.0), 48000});
    pBackend->SetSampleRate(44100);
    EngineLog Lines;
    PlayToEnd(Lines);
    std::vector<std::string> vecMarks;
    for (const auto &Line : Lines.Lines())
        if (Line.second == "Idle for tail" || Line.second == "Idle tail complete" ||
            Line.second.rfind("Rate: ", 0) == 0 || Line.second == "Stop request (tail)")
            vecMarks.push_back(Line.second);
    EXPECT_EQ(vecMarks, (std::vector<std::string>{"Rate: 44100, block size: 2352, frame size: 588", "Idle for tail",
                                                  "Idle tail complete",
                                                  "Rate: 48000, block size: 2352, frame size: 588",
                                                  "Stop request (tail)"}));
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOP_REQUESTED);
}

// A source without channels cannot be prepared: no block, yet the pool
// comes and goes and the output is stopped.
TEST_F(PlaybackThread, FailedFirstPreparationEndsTheThread)
{
    Source.vecTracks.push_back({SineFrames(0, 1000, 44.1), 44100});
    Source.uChannelCount = 0;
    EngineLog Lines;
    PlayToEnd(Lines);
    EXPECT_EQ(pBackend->iPushes, 0);
    EXPECT_EQ(Source.iReads, 0);
    EXPECT_EQ(pBackend->iStops, 1);
    EXPECT_EQ(upJoins->Recorded().size(), 9u);
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOP_REQUESTED);
}

// A refused push ends the thread through its handler.
TEST_F(PlaybackThread, RefusedPushFailsTheRun)
{
    Source.vecTracks.push_back({SineFrames(0, 30000, 44.1), 44100});
    pBackend->SetSampleRate(44100);
    pBackend->bRefuse = true;
    EngineLog Lines;
    PlayToEnd(Lines);
    const std::vector<std::string> vecErrors = Lines.Texts('!');
    ASSERT_EQ(vecErrors.size(), 1u);
    EXPECT_NE(vecErrors[0].find("clTarvanelEngine::Execute(): "), std::string::npos);
    EXPECT_NE(vecErrors[0].find("push to FIFO failed"), std::string::npos);
    EXPECT_EQ(Lines.Count(' ', "Stop request (reset)"), 1u);
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOP_REQUESTED);
    EXPECT_EQ(pBackend->iStops, 1);
    EXPECT_EQ(pBackend->iPushes, 1);
}

// Paused without the quick pause, with the edition switch off and on:
// whole silent blocks go out and the source does not move.
TEST_F(PlaybackThread, PausedPlaysSilenceAndKeepsThePosition)
{
    Source.vecTracks.push_back({SineFrames(0, 30000, 44.1), 44100});
    pBackend->SetSampleRate(44100);
    for (const bool bVantor : {false, true})
    {
        SCOPED_TRACE(bVantor);
        upEngine->bVantor = bVantor;
        pBackend->vecPCM.clear();
        pBackend->iPushes = 0;
        pBackend->iBlocks = 0;
        upEngine->SetState(ENGINE_PAUSED);
        upEngine->bRunning = true;
        upEngine->Create(nullptr);
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (pBackend->iBlocks < 4 && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EndThread();
        EXPECT_GE(pBackend->iPushes, 4);
        EXPECT_EQ(Source.iReads, 0);
        EXPECT_EQ(Source.uSample, 0u);
        EXPECT_TRUE(std::all_of(pBackend->vecPCM.begin(), pBackend->vecPCM.end(), [](int32_t i) { return i == 0; }));
    }
}

// A refused real-time class is logged with the system's text; the track
// still plays.
TEST_F(PlaybackThread, RefusedRealTimeClassPlaysOn)
{
    upJoins.reset();
    upJoins = std::make_unique<ProAudioRecorder>(EPERM);
    Source.vecTracks.push_back({SineFrames(0, 1000, 44.1), 44100});
    pBackend->SetSampleRate(44100);
    EngineLogFile File;
    EngineLog Lines;
    PlayToEnd(Lines);
    const std::vector<std::string> vecDetails =
        Lines.Details('#', "clTarvanelEngine::Execute(): AvSetMmThreadCharacteristics()");
    ASSERT_EQ(vecDetails.size(), 1u);
    EXPECT_NE(vecDetails[0].find(std::strerror(EPERM)), std::string::npos);
    EXPECT_GE(ExactAfterDelay(LeftChannel(), Left(Source.vecTracks[0].vecSamples)), 0);
    std::lock_guard<std::mutex> Lock(StepMutex);
    EXPECT_EQ(vecSteps, (std::vector<std::string>{"leave"}));
}

// Idle mode after the last track: 100 ms waits while the output drains, the
// tail frames taken at a time left of 0, silence until the idle time has
// passed, the tail frames, then the stop.
TEST_F(PlaybackThread, IdleModeWaitsThenPlaysTimedSilenceThenTheTail)
{
    Source.vecTracks.push_back({SineFrames(0, 1000, 44.1), 44100});
    pBackend->SetSampleRate(44100);
    upEngine->bIdle = true;
    upEngine->iBufferTimeUs = 300000;
    upEngine->iIdleMarginUs = 0;
    upEngine->iIdleTimeUs = -200000;
    EngineLog Lines;
    const auto tStart = std::chrono::steady_clock::now();
    PlayToEnd(Lines);
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(300));
    // From a time left of -100000 us, blocks of 1176 frames (26666 us) until
    // it is -200000 or less: four.
    const std::vector<int32_t> vecLeft = LeftChannel();
    EXPECT_EQ(vecLeft.size(), 1000 + 4 * 1176 + upEngine->GetBufferFrames());
    EXPECT_GE(ExactAfterDelay(vecLeft, Left(Source.vecTracks[0].vecSamples)), 0);
    EXPECT_EQ(Lines.Count(' ', "Idle request"), 1u);
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOP_REQUESTED);
}

// A pre-emphasised track: one line per output, and its 10 kHz tone comes out
// below its 1 kHz tone by the de-emphasis response; the next track without
// pre-emphasis clears the state without a line.
TEST_F(PlaybackThread, PreEmphasisedTrackIsDeEmphasised)
{
    std::vector<int16_t> vecTones;
    for (int i = 0; i < 22050; i++)
    {
        vecTones.push_back(int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0))));
        vecTones.push_back(int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 10000.0 * i / 44100.0))));
    }
    Source.vecTracks.push_back({vecTones, 44100, true});
    Source.vecTracks.push_back({SineFrames(0, 1000, 44.1), 44100});
    pBackend->SetSampleRate(44100);
    EngineLog Lines;
    PlayToEnd(Lines);
    EXPECT_EQ(Lines.Count(' ', "Track 1 has pre-emphasis, de-emphasis enabled (FIR)"), 2u);
    EXPECT_FALSE(upEngine->bPreEmphasis);
    double dPower[2] = {0.0, 0.0};
    for (size_t i = 4000; i < 20000; i++)
        for (size_t c = 0; c < 2; c++)
            dPower[c] += std::pow(double(pBackend->vecPCM[2 * i + c]), 2.0);
    // 50/15 us de-emphasis.
    const auto Response = [](double dHz) {
        const double dW = 2.0 * M_PI * dHz;
        return 10.0 * std::log10((1.0 + std::pow(dW * 15e-6, 2.0)) / (1.0 + std::pow(dW * 50e-6, 2.0)));
    };
    EXPECT_NEAR(10.0 * std::log10(dPower[1] / dPower[0]), Response(10000.0) - Response(1000.0), 0.3);
}

// A block format without a rate after a preparation that found one: one
// line, a stop request, no block.
TEST_F(PlaybackThread, BlockWithoutRateStops)
{
    Source.vecTracks.push_back({SineFrames(0, 3000, 44.1), 44100});
    Source.bNoSampleRate = true;
    pBackend->SetSampleRate(44100);
    EngineLog Lines;
    PlayToEnd(Lines);
    EXPECT_EQ(Lines.Texts('!'), (std::vector<std::string>{"Invalid transport rate=0 channels=2"}));
    EXPECT_EQ(pBackend->iBlocks, 0);
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOP_REQUESTED);
}

// With the automatic mode on, a 1-bit track after a PCM one: the PCM chain's
// tail, the switch of the output to 1-bit, a new chain, then the 1-bit bytes
// passed through unchanged, each track whole.
TEST_F(PlaybackThread, OneBitTrackSwitchesTheOutputToSDM)
{
    std::vector<uint8_t> vecBits(9408 * 3 + 2 * 77);
    std::mt19937 Random(5);
    for (uint8_t &ucByte : vecBits)
        ucByte = uint8_t(Random());
    Source.vecTracks.push_back({SineFrames(0, 3000, 44.1), 44100});
    Source.vecTracks.push_back({{}, 2822400, false, vecBits});
    pBackend->SetSampleRate(44100);
    upEngine->bAutoSDM = true;
    upEngine->bDirectSDM = true;
    EngineLog Lines;
    PlayToEnd(Lines);
    std::vector<std::string> vecMarks;
    for (const auto &Line : Lines.Lines())
        if (Line.second == "Idle for tail" || Line.second == "Idle tail complete" ||
            Line.second.rfind("Auto-switch", 0) == 0 || Line.second.rfind("Rate: ", 0) == 0 ||
            Line.second == "Stop request (tail)")
            vecMarks.push_back(Line.second);
    EXPECT_EQ(vecMarks, (std::vector<std::string>{"Rate: 44100, block size: 2352, frame size: 588", "Idle for tail",
                                                  "Idle tail complete", "Auto-switch to SDM mode",
                                                  "Rate: 2822400, block size: 9408, frame size: 37632",
                                                  "Stop request (tail)"}));
    EXPECT_TRUE(pBackend->IsSDM());
    EXPECT_EQ(pBackend->GetSampleRate(), 2822400u);
    EXPECT_GE(ExactAfterDelay(LeftChannel(), Left(Source.vecTracks[0].vecSamples)), 0);
    const std::vector<uint8_t> &vecOut = pBackend->vecSDM;
    const auto itStart = std::search(vecOut.begin(), vecOut.end(), vecBits.begin(), vecBits.end());
    ASSERT_NE(itStart, vecOut.end());
    EXPECT_TRUE(std::all_of(vecOut.begin(), itStart, [](uint8_t uc) { return uc == 0xAA; }));
    EXPECT_TRUE(std::all_of(itStart + long(vecBits.size()), vecOut.end(), [](uint8_t uc) { return uc == 0xAA; }));
    EXPECT_EQ(upEngine->GetState(), ENGINE_STOP_REQUESTED);
}
