// The playback commands over a three-track source and the null back-end,
// with a playback thread that idles until it is stopped.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dsp/resample/clFilter.h"
#include "engine/EngineRandom.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"

namespace
{
// Tracks 1 .. uLast (none when 0), the current one and every call the
// commands make.
class clTrackSource : public clOneBitTransport
{
public:
    uint32_t uLast = 3;
    uint32_t uCurrent = 0;
    bool bEmpty = false;
    std::vector<uint32_t> vecSetTracks;
    std::vector<std::string> vecCalls;

    bool IsEmpty() override { return bEmpty || uLast == 0; }
    uint32_t GetFirstTrack() override { return 1; }
    uint32_t GetLastTrack() override { return uLast; }
    uint32_t GetCurrentTrack() override { return uCurrent; }
    bool SetTrack(uint32_t uTrack) override
    {
        vecSetTracks.push_back(uTrack);
        uCurrent = uTrack;
        return true;
    }
    bool Previous() override
    {
        vecCalls.push_back("Previous");
        return uCurrent > 1 ? SetTrack(uCurrent - 1) : false;
    }
    void SeekForward(int32_t iSeconds) override { vecCalls.push_back("Forward " + std::to_string(iSeconds)); }
    void SeekBackward(int32_t iSeconds) override { vecCalls.push_back("Backward " + std::to_string(iSeconds)); }
    void SeekTo(int32_t iSeconds) override { vecCalls.push_back("To " + std::to_string(iSeconds)); }
};

// Marks on the input ramp and the delay line of a channel that a reset
// removes: both hold ones.
void Mark(clIdleThreadEngine &Engine, uint32_t uChannel)
{
    Engine.RampIn[uChannel].SetSize(8);
    Engine.RampIn[uChannel].ResetTo(1.0);
    std::array<double, 16> dOnes{};
    dOnes.fill(1.0);
    Engine.RampIn[uChannel].Process(dOnes.data(), 16);
    Engine.DelayLine[uChannel].SetSize(4, 1.0);
}

// The ramp's ring was emptied (it restarted): a silent sample pushes out
// silence rather than a buffered one.
bool RampRestarted(clIdleThreadEngine &Engine, uint32_t uChannel)
{
    double dSample = 0.0;
    Engine.RampIn[uChannel].Process(&dSample, 1);
    return dSample == 0.0;
}

// The delay line gives its fill of 0.0 (it was reset) rather than the ones.
bool DelayLineReset(clIdleThreadEngine &Engine, uint32_t uChannel)
{
    double dSample = 5.0;
    Engine.DelayLine[uChannel].Process(&dSample, 1);
    return dSample == 0.0;
}

struct Playback : public ::testing::Test
{
    clTrackSource Source;
    std::unique_ptr<clXmlElement> upElement = std::make_unique<clXmlElement>("engine");
    std::unique_ptr<clIdleThreadEngine> upEngine;

    void SetUp() override { Start("<engine/>"); }
    void Start(const char *cpXml)
    {
        upEngine.reset();
        upElement = std::make_unique<clXmlElement>("engine");
        upElement->ParseString(clString(cpXml));
        upEngine = std::make_unique<clIdleThreadEngine>(upElement.get());
        upEngine->Initialize(clString(""), false);
        upEngine->Transport = &Source;
    }
    EngineState State() { return upEngine->GetState(); }
    std::string PlayError(int32_t iTrack)
    {
        try
        {
            upEngine->PlayLocked(iTrack, false);
        }
        catch (const clXTarvanelEngine &X)
        {
            return X.what();
        }
        return "";
    }
};
}  // namespace

TEST_F(Playback, PlayFromStoppedSelectsAndStartsTheThread)
{
    for (const bool bPaused : {false, true})
    {
        SCOPED_TRACE(bPaused);
        Source.vecSetTracks.clear();
        const int32_t iChanges = upEngine->iTrackChanges;
        upEngine->iOverloadCount = 4;
        upEngine->uBaseRate = 44100;
        EngineLog Lines;
        upEngine->PlayLocked(-1, bPaused);
        EXPECT_EQ(State(), bPaused ? ENGINE_PAUSED : ENGINE_PLAYING);
        EXPECT_EQ(Source.vecSetTracks, std::vector<uint32_t>{1});
        EXPECT_EQ(upEngine->iTrackChanges, iChanges + 1);
        EXPECT_EQ(upEngine->iOverloadCount, 0);
        EXPECT_EQ(upEngine->uBaseRate, 0u);  // the first block rebuilds the chain
        EXPECT_TRUE(upEngine->bRunning);
        EXPECT_EQ(Lines.Count('&', "Play"), 1u);
        upEngine->Stop();
        EXPECT_EQ(State(), ENGINE_STOPPED);
        EXPECT_FALSE(upEngine->bRunning);
        EXPECT_EQ(Lines.Count('&', "Stop..."), 1u);
        EXPECT_EQ(Lines.Count('&', "...stopped"), 1u);
    }
    EXPECT_EQ(upEngine->iThreadRuns, 2);
}

TEST_F(Playback, PlayWhilePlayingOrPaused)
{
    upEngine->PlayLocked(2, false);
    EXPECT_EQ(Source.vecSetTracks, std::vector<uint32_t>{2});
    // Out of range: only the ramps restart.
    Mark(*upEngine, 0);
    Mark(*upEngine, 127);
    const int32_t iChanges = upEngine->iTrackChanges;
    upEngine->PlayLocked(7, false);
    EXPECT_EQ(Source.vecSetTracks, std::vector<uint32_t>{2});
    EXPECT_EQ(upEngine->iTrackChanges, iChanges);
    EXPECT_EQ(State(), ENGINE_PLAYING);
    EXPECT_TRUE(RampRestarted(*upEngine, 0));
    EXPECT_TRUE(RampRestarted(*upEngine, 127));
    EXPECT_FALSE(DelayLineReset(*upEngine, 0));
    // In range: the track and a change.
    upEngine->PlayLocked(3, false);
    EXPECT_EQ(Source.vecSetTracks, (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(upEngine->iTrackChanges, iChanges + 1);
    // Paused: resumes, selects nothing.
    upEngine->Pause();
    EXPECT_EQ(State(), ENGINE_PAUSED);
    upEngine->PlayLocked(1, false);
    EXPECT_EQ(State(), ENGINE_PLAYING);
    EXPECT_EQ(Source.vecSetTracks, (std::vector<uint32_t>{2, 3}));
    upEngine->Stop();
    EXPECT_EQ(upEngine->iThreadRuns, 1);
}

TEST_F(Playback, RandomOrderRebuildsTheListOnEveryPlay)
{
    upEngine->bRandom = true;
    for (const int32_t iRepeat : {0, 0, 1})
    {
        SCOPED_TRACE(iRepeat);
        upEngine->iRepeat = iRepeat;
        upEngine->vecRandom = {9, 9, 9, 9, 9};
        upEngine->PlayLocked(2, false);
        const uint32_t uDrawn = Source.uCurrent;
        ASSERT_GE(uDrawn, 1u);
        ASSERT_LE(uDrawn, 3u);
        std::vector<uint32_t> vecExpected;
        for (uint32_t u = 1; u <= 3; u++)
            if (u != uDrawn || iRepeat != 0)
                vecExpected.push_back(u);
        EXPECT_EQ(upEngine->vecRandom, vecExpected);
        upEngine->Stop();
    }
}

TEST(TrackRandom, DrawsAreUniform)
{
    // 60000 draws below 3 and below 7: each count within 5 standard deviations.
    SeedTrackRandom(12345);
    for (const size_t sizeCount : {size_t(3), size_t(7)})
    {
        std::vector<int> vecCounts(sizeCount);
        const int iDraws = 60000;
        for (int i = 0; i < iDraws; i++)
            vecCounts.at(DrawTrackIndex(sizeCount))++;
        const double dMean = double(iDraws) / double(sizeCount);
        const double dSigma = std::sqrt(dMean * (1.0 - 1.0 / double(sizeCount)));
        for (int iCount : vecCounts)
            EXPECT_NEAR(iCount, dMean, 5 * dSigma);
    }
}

TEST_F(Playback, RefusalTexts)
{
    upEngine->Transport = nullptr;
    EXPECT_EQ(PlayError(-1), "clTarvanelEngine::Play(): Transport == NULL");
    struct
    {
        std::function<void()> fCall;
        const char *cpText;
    } const Cases[] = {
        {[&] { upEngine->PlayLast(); }, "clTarvanelEngine::PlayLast(): Transport == NULL"},
        {[&] { upEngine->GoTo(1); }, "clTarvanelEngine::GoTo(): Transport == NULL"},
    };
    for (const auto &Case : Cases)
    {
        try
        {
            Case.fCall();
            ADD_FAILURE() << Case.cpText;
        }
        catch (const clXTarvanelEngine &X)
        {
            EXPECT_STREQ(X.what(), Case.cpText);
        }
    }
    upEngine->Transport = &Source;
    Source.bEmpty = true;
    Mark(*upEngine, 0);
    EXPECT_EQ(PlayError(-1), "clTarvanelEngine::Play(): Empty transport");
    EXPECT_TRUE(RampRestarted(*upEngine, 0));  // what came before the refusal stays
    // A source that is not empty but has no track numbers in order.
    Source.bEmpty = false;
    Source.uLast = 0;
    struct NoOrder : clTrackSource
    {
        bool IsEmpty() override { return false; }
    } Unordered;
    Unordered.uLast = 0;
    upEngine->Transport = &Unordered;
    upEngine->bRandom = true;
    EXPECT_EQ(PlayError(-1), "clTarvanelEngine::Play(): vecRandom.empty()");
    // The compact disc opens again on play.
    upEngine->Transport = &upEngine->Ripdisc;
    upEngine->strTransportName = "/nonexistent/cdrom";
    EXPECT_EQ(PlayError(-1), "clTarvanelEngine::Play(): clAudioTransport::Open(): failed");
    EXPECT_EQ(State(), ENGINE_STOPPED);
    EXPECT_EQ(upEngine->iThreadRuns, 0);
}

TEST_F(Playback, StopCommandsAndRequests)
{
    EngineLog Lines;
    // Stopped: the locked Stop does nothing, the unlocked one only logs.
    upEngine->Stop();
    EXPECT_TRUE(Lines.Lines().empty());
    upEngine->StopNL();
    EXPECT_EQ(Lines.Lines(), (std::vector<std::pair<char, std::string>>{{'&', "Stop..."}}));
    EXPECT_FALSE(upEngine->StopIfRequested());
    // Playing: no request, nothing; then a request is stopped.
    upEngine->PlayLocked(-1, false);
    EXPECT_FALSE(upEngine->StopIfRequested());
    EXPECT_EQ(State(), ENGINE_PLAYING);
    upEngine->StopRequest();
    upEngine->iClipCount = 3;
    upEngine->Meters[1][2] = -3.0;
    EXPECT_TRUE(upEngine->StopIfRequested());
    EXPECT_EQ(State(), ENGINE_STOPPED);
    EXPECT_FALSE(upEngine->bRunning);
    EXPECT_EQ(upEngine->iClipCount, 0);
    EXPECT_EQ(upEngine->Meters[1][2], -386.0);
    clEngineStatus Published{};
    upEngine->GetStatus(&Published);
    EXPECT_EQ(Published.state, ENGINE_STOPPED);
    EXPECT_EQ(Published.trackChanges, 0);  // Status zeroed after the publication
}

TEST_F(Playback, IdleAndStopIdle)
{
    upEngine->PlayLocked(-1, false);
    Mark(*upEngine, 0);
    upEngine->Idle();
    EXPECT_EQ(State(), ENGINE_IDLE);
    EXPECT_EQ(upEngine->lIdleTimeLeftUs, 1000000 - 500000);
    EXPECT_TRUE(RampRestarted(*upEngine, 0));
    EXPECT_FALSE(DelayLineReset(*upEngine, 0));
    // Idle again: nothing. StopIdle clears the counters, the tail goes on.
    upEngine->iOverloadCount = 2;
    upEngine->Meters[0][0] = -1.0;
    upEngine->StopIdle();
    EXPECT_EQ(State(), ENGINE_IDLE);
    EXPECT_TRUE(upEngine->bRunning);
    EXPECT_EQ(upEngine->iOverloadCount, 0);
    EXPECT_EQ(upEngine->Meters[0][0], -386.0);
    // Play from idle selects without a new thread.
    upEngine->PlayLocked(3, true);
    EXPECT_EQ(State(), ENGINE_PAUSED);
    EXPECT_EQ(Source.uCurrent, 3u);
    // Paused with quick pause: the buffers are reset, not the ramps (those
    // of the output channels restart with the buffers).
    upEngine->bQuickPause = true;
    Mark(*upEngine, 1);
    Mark(*upEngine, 100);
    upEngine->Idle();
    EXPECT_EQ(State(), ENGINE_IDLE);
    EXPECT_TRUE(DelayLineReset(*upEngine, 1));
    EXPECT_FALSE(RampRestarted(*upEngine, 100));
    // StopIdle outside idle stops.
    upEngine->PlayLocked(-1, false);
    upEngine->StopIdle();
    EXPECT_EQ(State(), ENGINE_STOPPED);
    EXPECT_EQ(upEngine->iThreadRuns, 1);
}

TEST_F(Playback, PauseTogglesAndStartsPaused)
{
    upEngine->Pause();
    EXPECT_EQ(State(), ENGINE_PAUSED);
    EXPECT_TRUE(upEngine->bRunning);
    upEngine->Pause();
    EXPECT_EQ(State(), ENGINE_PLAYING);
    upEngine->Pause();
    EXPECT_EQ(State(), ENGINE_PAUSED);
    // A stop request is stopped first, then play starts paused.
    upEngine->StopRequest();
    upEngine->Pause();
    EXPECT_EQ(State(), ENGINE_PAUSED);
    upEngine->Stop();
    EXPECT_EQ(upEngine->iThreadRuns, 2);
    // The capture source: nothing at all.
    upEngine->Transport = &upEngine->ReadAudio;
    EngineLog Lines;
    upEngine->Pause();
    EXPECT_EQ(State(), ENGINE_STOPPED);
    EXPECT_TRUE(Lines.Lines().empty());
}

TEST_F(Playback, TrackAndSeekSteps)
{
    EngineLog Lines;
    // Stopped: the steps log and do nothing.
    upEngine->Forw();
    upEngine->Back();
    upEngine->Seek(42);
    EXPECT_FALSE(upEngine->Prev());
    upEngine->Eject();
    EXPECT_TRUE(Source.vecCalls.empty());
    EXPECT_EQ(Lines.Lines(), (std::vector<std::pair<char, std::string>>{
                                 {'&', "Forw"}, {'&', "Back"}, {'&', "Seek to: 42"}, {'&', "Prev"}, {'&', "Eject"}}));
    EXPECT_EQ(State(), ENGINE_STOPPED);
    // Playing: seeks restart the ramps only; Prev and GoTo the buffers too.
    upEngine->PlayLocked(3, false);
    Mark(*upEngine, 1);
    upEngine->Forw();
    upEngine->Back();
    upEngine->Seek(42);
    EXPECT_EQ(Source.vecCalls, (std::vector<std::string>{"Forward 10", "Backward 10", "To 42"}));
    EXPECT_TRUE(RampRestarted(*upEngine, 1));
    EXPECT_FALSE(DelayLineReset(*upEngine, 1));
    Mark(*upEngine, 1);
    const int32_t iChanges = upEngine->iTrackChanges;
    EXPECT_TRUE(upEngine->Prev());
    EXPECT_EQ(Source.uCurrent, 2u);
    EXPECT_EQ(upEngine->iTrackChanges, iChanges + 1);
    EXPECT_TRUE(RampRestarted(*upEngine, 1));
    EXPECT_TRUE(DelayLineReset(*upEngine, 1));
    // GoTo out of range: no track, still both resets.
    Mark(*upEngine, 1);
    upEngine->GoTo(9);
    EXPECT_EQ(Source.uCurrent, 2u);
    EXPECT_EQ(upEngine->iTrackChanges, iChanges + 1);
    EXPECT_TRUE(RampRestarted(*upEngine, 1));
    EXPECT_TRUE(DelayLineReset(*upEngine, 1));
    upEngine->GoTo(1);
    EXPECT_EQ(Source.uCurrent, 1u);
    EXPECT_EQ(upEngine->iTrackChanges, iChanges + 2);
    // Paused with quick pause: the buffers, the ramps stay.
    upEngine->Pause();
    upEngine->bQuickPause = true;
    Mark(*upEngine, 1);
    Mark(*upEngine, 100);
    upEngine->Seek(3);
    EXPECT_FALSE(RampRestarted(*upEngine, 100));
    EXPECT_TRUE(DelayLineReset(*upEngine, 1));
    // PlayLast goes to the last track; from stopped GoTo plays it.
    upEngine->PlayLast();
    EXPECT_EQ(Source.uCurrent, 3u);
    upEngine->Stop();
    upEngine->GoTo(2);
    EXPECT_EQ(State(), ENGINE_PLAYING);
    EXPECT_EQ(Source.uCurrent, 2u);
    upEngine->Stop();
    EXPECT_EQ(upEngine->iThreadRuns, 2);
}

// After every step that restarts the input ramps, a full-scale tone that
// enters them fades up from silence: its first samples lie below -60 dBFS and
// it stands at full level within the ramp's length. Channel 1 is an output
// channel (Prev and GoTo reset its buffers first), channel 100 is not.
TEST_F(Playback, StepsFadeTheInputUpFromSilence)
{
    const int32_t lRamp = 4096;  // a PCM source's input ramp (chain set-up)
    std::vector<double> vecTone(3 * lRamp);
    for (size_t i = 0; i < vecTone.size(); i++)
        vecTone[i] = std::sin(2.0 * M_PI * 1000.0 / 44100.0 * double(i) + 1.0);
    const std::pair<const char *, std::function<void()>> Steps[] = {
        {"Seek", [&] { upEngine->Seek(42); }},
        {"Forw", [&] { upEngine->Forw(); }},
        {"Back", [&] { upEngine->Back(); }},
        {"Prev", [&] { EXPECT_TRUE(upEngine->Prev()); }},
        {"GoTo", [&] { upEngine->GoTo(3); }},
        {"Play from idle",
         [&] {
             upEngine->SetState(ENGINE_IDLE);
             upEngine->PlayLocked(-1, false);
         }},
    };
    upEngine->PlayLocked(3, false);
    for (const auto &[cpStep, fStep] : Steps)
    {
        SCOPED_TRACE(cpStep);
        for (const uint32_t uChannel : {1u, 100u})
        {
            clLimiterRamp<double> &Ramp = upEngine->RampIn[uChannel];
            Ramp.SetSize(lRamp);
            Ramp.ResetTo(1.0);
            std::vector<double> vecBefore = vecTone;
            Ramp.Process(vecBefore.data(), int32_t(vecBefore.size()));
        }
        fStep();
        ASSERT_EQ(State(), ENGINE_PLAYING);
        for (const uint32_t uChannel : {1u, 100u})
        {
            SCOPED_TRACE(uChannel);
            std::vector<double> vecOut = vecTone;
            upEngine->RampIn[uChannel].Process(vecOut.data(), int32_t(vecOut.size()));
            // Entering sample k leaves lRamp - 1 samples later.
            const double *dpEntered = vecOut.data() + lRamp - 1;
            double dStart = 0.0;
            for (int32_t k = 0; k < 64; k++)
                dStart = std::max(dStart, std::fabs(dpEntered[k]));
            EXPECT_LT(20.0 * std::log10(dStart), -60.0);
            for (int32_t k = lRamp - 1; k < 2 * lRamp; k++)
                ASSERT_EQ(dpEntered[k], vecTone[k]) << k;
        }
    }
    upEngine->Stop();
}

TEST_F(Playback, ChannelTestPicksTheLayoutAndStopRestoresTheSpeakers)
{
    const struct
    {
        const char *cpXml;
        const char *cpLayout;
        uint32_t uChannels;
    } Cases[] = {{"<engine channels=\"2\"/>", "stereo", 2},
                 {"<engine channels=\"6\"/>", "5.1", 6},
                 {"<engine channels=\"8\"/>", "7.1", 8}};
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpLayout);
        Start(Case.cpXml);
        upEngine->PlayChannelTest(1);
        EXPECT_EQ(upEngine->GetTransport(), &upEngine->NoiseTransport);
        EXPECT_STREQ(upEngine->GetTransportName().c_str(), Case.cpLayout);
        EXPECT_EQ(upEngine->NoiseTransport.GetChannels(), Case.uChannels);
        EXPECT_TRUE(upEngine->bSpeakers);
        EXPECT_EQ(State(), ENGINE_PLAYING);
        // Again: the source stays, the track changes.
        upEngine->PlayChannelTest(2);
        EXPECT_EQ(upEngine->NoiseTransport.GetCurrentTrack(), 2u);
        upEngine->Stop();
        EXPECT_FALSE(upEngine->bSpeakers);
    }
}

TEST_F(Playback, ResetBuffersRestartsTheChannelState)
{
    // A null back-end whose queue the test reads.
    struct QueueEngine : clNullEngine
    {
        using clNullEngine::PCMQueue;
    };
    auto *pQueue = new QueueEngine;
    pQueue->Initialize("", 2, 0, 0, nullptr);
    pQueue->SetFormat({0, 44100, 24, 2}, 0.001);
    const size_t sizeQueue = pQueue->PCMQueue.GetSize();
    ASSERT_GT(sizeQueue, 2u);
    const int32_t ipTwo[2] = {3, 4};
    ASSERT_EQ(pQueue->PCMQueue.TryPushStatus(ipTwo, 2), 0);
    delete upEngine->AEngineNormal;
    upEngine->AEngineNormal = pQueue;
    upEngine->AEngine = pQueue;
    // A convolution filter of 64 taps half-way through a block.
    clFilter *pFilter = clFilter::Create();
    upEngine->ConvolutionFilter[0] = pFilter;
    std::vector<double> vecImpulse(64, 0.0);
    vecImpulse[0] = 1.0;
    ASSERT_TRUE(pFilter->Initialize(vecImpulse.data(), 64, OverlapAdd));
    const int32_t lBlock = pFilter->GetBlockSize();
    ASSERT_GT(lBlock, 1);
    std::vector<double> vecHalf(size_t(lBlock / 2), 0.75);
    pFilter->Put(vecHalf.data(), lBlock / 2);
    upEngine->bConvolutionEnabled = true;
    upEngine->bChannelConvolution[0] = true;
    upEngine->DelayLine[1].SetSize(3, 0.5);
    upEngine->DelayLineSDM[1].SetSize(3, 0x00);
    upEngine->DelayLine[5].SetSize(3, 0.5);  // beyond the output channels

    upEngine->ResetBuffers();

    EXPECT_EQ(pQueue->PCMQueue.GetCount(), sizeQueue);
    std::vector<int32_t> vecQueue(sizeQueue, 1);
    pQueue->PCMQueue.TryPullStatus(vecQueue.data(), sizeQueue);
    EXPECT_EQ(vecQueue, std::vector<int32_t>(sizeQueue, 0));
    // The filter holds exactly one block of zeros.
    std::vector<double> vecOut(size_t(lBlock), 1.0);
    EXPECT_TRUE(pFilter->Get(vecOut.data(), lBlock));
    EXPECT_EQ(vecOut, std::vector<double>(size_t(lBlock), 0.0));
    EXPECT_FALSE(pFilter->Get(vecOut.data(), 1));
    for (int i = 0; i < 2; i++)
    {
        double dSample = 9.0;
        unsigned char ucByte = 0x11;
        upEngine->DelayLine[1].Process(&dSample, 1);
        upEngine->DelayLineSDM[1].Process(&ucByte, 1);
        EXPECT_EQ(dSample, 0.0);
        EXPECT_EQ(ucByte, 0xAA);
        dSample = 9.0;
        upEngine->DelayLine[5].Process(&dSample, 1);
        EXPECT_EQ(dSample, 0.5);
    }
}

// Play then Stop at once: every Stop finds the run flag and joins.
TEST_F(Playback, PlayThenStopAtOnce)
{
    std::atomic<bool> bDone{false};
    std::thread Watchdog([&] {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(600);
        while (!bDone && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!bDone)
        {
            std::fprintf(stderr, "PlayThenStopAtOnce: no progress in 600 s\n");
            std::abort();
        }
    });
    for (int i = 0; i < 10000; i++)
    {
        upEngine->PlayLocked(-1, false);
        upEngine->Stop();
        if (State() != ENGINE_STOPPED || upEngine->bRunning)
        {
            ADD_FAILURE() << "iteration " << i;
            break;
        }
    }
    bDone = true;
    Watchdog.join();
    EXPECT_EQ(upEngine->iThreadRuns, 10000);
}

// A start refused ("already running!": the engine's thread was started
// behind the command's back) leaves no run flag and the stopped state.
TEST_F(Playback, ThreadThatCannotStartLeavesTheEngineStopped)
{
    struct Holding : clIdleThreadEngine
    {
        using clIdleThreadEngine::clIdleThreadEngine;
        std::atomic<bool> bRelease{false};
        uint32_t Execute(void *) override
        {
            while (!bRelease)
                std::this_thread::yield();
            return 0;
        }
    };
    auto upHolding = std::make_unique<Holding>(upElement.get());
    upHolding->Initialize(clString(""), false);
    upHolding->Transport = &Source;
    upHolding->Create(nullptr);
    try
    {
        upHolding->PlayLocked(-1, false);
        ADD_FAILURE() << "no refusal";
    }
    catch (const clXTarvanelEngine &X)
    {
        EXPECT_STREQ(X.what(), "clTarvanelEngine::Play(): clThread::Create(): already running!");
    }
    EXPECT_FALSE(upHolding->bRunning);
    EXPECT_EQ(upHolding->GetState(), ENGINE_STOPPED);
    upHolding->bRelease = true;
    upHolding->Wait();
}

// ReInitConvolution waits for a running block and for a command: it takes
// both locks.
TEST_F(Playback, ReInitConvolutionWaitsForBlocksAndCommands)
{
    for (clMutex *pMutex : {&upEngine->BlockMutex, &upEngine->EngineMutex})
        for (int i = 0; i < 20; i++)
        {
            std::atomic<bool> bHeld{false};
            std::atomic<bool> bReleased{false};
            std::thread Holder([&] {
                clSafeMutex Guard(pMutex);
                Guard.Lock();
                bHeld = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                bReleased = true;
            });
            while (!bHeld)
                std::this_thread::yield();
            upEngine->ReInitConvolution();
            EXPECT_TRUE(bReleased);
            Holder.join();
        }
}
