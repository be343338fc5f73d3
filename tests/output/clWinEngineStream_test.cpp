// clWinEngine streaming on simulated endpoints with a stepped clock.
#include "output/endpoint/clWinEngine.h"

#include "platform/audio/SimulatedEndpoints.h"
#include "tests/core/Watchdog.h"
#include "tests/output/AcceptFormats.h"
#include "tests/output/ProbeEngine.h"
#include "tests/output/RunTogether.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace platform::audio;

namespace
{

class clStreamEngine : public clWinEngine
{
public:
    using clWinEngine::clWinEngine;
    using clWinEngine::IsQueueActive;
};

clXmlElement Keys(const std::vector<std::pair<const char *, const char *>> &vecKeys)
{
    clXmlElement El("wasapi");
    for (const auto &Key : vecKeys)
        El.SetAttribute(Key.first, Key.second);
    return El;
}

bool None(const WaveFormat &)
{
    return false;
}

// Little-endian packing of the top bytes of each sample, as a device takes it.
std::vector<unsigned char> Packed(const std::vector<int32_t> &vecSamples, uint32_t uBytes)
{
    std::vector<unsigned char> vecOut;
    for (const int32_t i : vecSamples)
        for (uint32_t b = 4 - uBytes; b < 4; ++b)
            vecOut.push_back(static_cast<unsigned char>(uint32_t(i) >> (8 * b)));
    return vecOut;
}

class clWinEngineStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Add(Accepting({{32, 24}, {24, 24}}, {44100, 48000}));
        SimulatedEndpoints::Device Mic{"{mic}", "USB Microphone", Flow::Capture, true,
                                       Accepting({{16, 16}}, {44100})};
        Sim.Add(Mic);
        Sim.SetClock(SimulatedEndpoints::Clock::Stepped);
        SetEndpointProvider(&Sim);
    }
    void TearDown() override { SetEndpointProvider(nullptr); }

    void Add(std::function<bool(const WaveFormat &)> fnAccepts, std::function<bool(const WaveFormat &)> fnInit = {},
             std::map<std::string, int> mapFailures = {})
    {
        SimulatedEndpoints::Device Spk{"{spk}", "Realtek Speakers", Flow::Render, true, fnAccepts};
        Spk.fnInitializes = std::move(fnInit);
        Spk.mapFailures = std::move(mapFailures);
        Sim.Add(Spk);
    }

    // Stops from another thread and lets the clock run once the queue is
    // inactive, so the thread sees the stop request at its next event.
    void StopRunning(clStreamEngine &Engine)
    {
        std::thread Stopper([&Engine] { Engine.Stop(); });
        while (Engine.IsQueueActive())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Sim.Step(SimulatedEndpoints::uUnlimited);
        Stopper.join();
        Sim.SetClock(SimulatedEndpoints::Clock::Stepped);
    }

    // Opens the endpoint in direction uDir for stereo at uRate with a queue of dSeconds.
    static void Prepare(clWinEngine &Engine, const char *cpId, uint32_t uDir, uint32_t uRate, double dSeconds = 0.1)
    {
        Engine.Initialize(cpId, 2, 0, uDir, nullptr);
        Engine.SetChannels(2);
        Engine.SetSampleRate(uRate);
        Engine.SetBufferTime(dSeconds);
    }

    bool Logged(char cLevel, const std::string &strText) { return Capture.Has(cLevel, strText); }

    SimulatedEndpoints Sim;
    LogCapture Capture;
};

TEST_F(clWinEngineStreamTest, ClientFormatFollowsBitDepthAndMode)
{
    struct Case
    {
        const char *cpName;
        std::set<std::pair<uint32_t, uint32_t>> setPairs;
        const char *cpBits;
        bool bDoP;
        uint32_t uRate;
        uint32_t uClientRate;
        uint32_t uContainer;
        uint32_t uValid;
        const char *cpStarted;
    };
    const Case Cases[] = {
        {"depth 20 picks 24", {{32, 24}, {24, 24}}, "20", false, 44100, 44100, 24, 24,
         "WASAPI output engine started at 44.1 kHz / 20 bits / 2 channels, 441 frames buffer (2/2 channels)"},
        {"depth 0 takes the first entry", {{32, 24}, {24, 24}}, "0", false, 44100, 44100, 32, 24,
         "WASAPI output engine started at 44.1 kHz / 24 bits / 2 channels, 441 frames buffer (2/2 channels)"},
        {"depth 16 without 16-bit takes any", {{32, 24}}, "16", false, 44100, 44100, 32, 24, nullptr},
        {"DoP prefers 32", {{32, 24}, {24, 24}}, "0", true, 5644800, 352800, 32, 24,
         "WASAPI output engine started at 5644.8 kHz / 1 bits / 2 channels, 56448 frames buffer (2/2 channels)"},
        {"DoP on 24", {{24, 24}}, "0", true, 5644800, 352800, 24, 24, nullptr},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        Add(Accepting(c.setPairs, {44100, 352800}));
        Capture.Clear();
        const clXmlElement El = Keys({{"dac_bits", c.cpBits}, {"pack_sdm", "1"}});
        clStreamEngine Engine(&El);
        Engine.Initialize("{spk}", 2, 0, 0, nullptr);
        ASSERT_EQ(Engine.SetSDM(c.bDoP), c.bDoP);
        Engine.SetChannels(2);
        Engine.SetSampleRate(c.uRate);
        Engine.SetBufferTime(0.1);
        Engine.Start();
        StopRunning(Engine);
        const SimulatedEndpoints::Output Out = Sim.Played("{spk}");
        EXPECT_TRUE(Out.bExclusive);
        EXPECT_EQ(Out.Format.uSamplesPerSec, c.uClientRate);
        EXPECT_EQ(Out.Format.uBitsPerSample, c.uContainer);
        EXPECT_EQ(Out.Format.uValidBits, c.uValid);
        EXPECT_EQ(Out.iPeriod, 100000);
        if (c.cpStarted != nullptr)
        {
            EXPECT_TRUE(Logged(' ', c.cpStarted));
        }
        EXPECT_TRUE(Logged('-', "WASAPI output engine stopped"));
    }
}

TEST_F(clWinEngineStreamTest, PeriodIsTheDeviceDefaultOrRaisedToTheMinimum)
{
    const std::pair<const char *, int64_t> Cases[] = {{nullptr, 100000}, {"1", 30000}, {"5", 50000}};
    for (const auto &c : Cases)
    {
        Capture.Clear();
        clXmlElement El = c.first ? Keys({{"period_time", c.first}}) : Keys({});
        clStreamEngine Engine(&El);
        Prepare(Engine, "{spk}", 0, 48000);
        Engine.Start();
        StopRunning(Engine);
        EXPECT_EQ(Sim.Played("{spk}").iPeriod, c.second) << (c.first ? c.first : "default");
        EXPECT_EQ(Logged(' ', "WASAPI output using device default WASAPI period size"), c.first == nullptr);
        EXPECT_TRUE(Logged(' ', "WASAPI output device period (default/min, ms): 10/3"));
    }
}

TEST_F(clWinEngineStreamTest, StopPlaysOutWholePeriodsThenOneSilentPeriod)
{
    const clXmlElement El = Keys({{"dac_bits", "24"}});
    clStreamEngine Engine(&El);
    Prepare(Engine, "{spk}", 0, 44100);
    // 3.5 periods of 441 frames; the samples count up from -2^31.
    std::vector<int32_t> vecSamples(441 * 7);
    for (size_t i = 0; i < vecSamples.size(); ++i)
        vecSamples[i] = int32_t(uint32_t(0x80000000u) + uint32_t(i) * 0x00123456u);
    bool bPrefill = true;
    ASSERT_TRUE(Engine.PushPCM(vecSamples.data(), vecSamples.size() / 2, bPrefill));
    Engine.Start();
    ASSERT_TRUE(Sim.WaitForWaiter(2000));
    StopRunning(Engine);

    const SimulatedEndpoints::Output Out = Sim.Played("{spk}");
    ASSERT_EQ(Out.vecPeriods.size(), 5u);
    EXPECT_EQ(Out.vecPeriods[0].uFlags, uBufferFlagSilent);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(Out.vecPeriods[i].uFlags, 0u);
    EXPECT_EQ(Out.vecPeriods[4].uFlags, uBufferFlagSilent);
    const std::vector<int32_t> vecWhole(vecSamples.begin(), vecSamples.begin() + 441 * 2 * 3);
    std::vector<unsigned char> vecExpect(441 * 6, 0);
    const std::vector<unsigned char> vecBody = Packed(vecWhole, 3);
    vecExpect.insert(vecExpect.end(), vecBody.begin(), vecBody.end());
    vecExpect.resize(vecExpect.size() + 441 * 6, 0);
    EXPECT_EQ(Out.vecBytes, vecExpect);
    EXPECT_EQ(Out.vecCalls, (std::vector<std::string>{"Initialize", "Start", "Stop", "Reset"}));
    EXPECT_TRUE(Logged('-', "WASAPI output engine stopped"));
}

TEST_F(clWinEngineStreamTest, UnderrunsAreSaidWithCountAndTimeTheFirstAsAWarning)
{
    SimulatedEndpoints::Device Spk{"{spk}", "Realtek Speakers", Flow::Render, true, Accepting({{24, 24}}, {44100})};
    Spk.uUnderrunEvery = 2;
    Sim.Add(Spk);
    clStreamEngine Engine;
    Prepare(Engine, "{spk}", 0, 44100);
    std::vector<int32_t> vecSamples(441 * 7, 1 << 20);
    bool bPrefill = true;
    ASSERT_TRUE(Engine.PushPCM(vecSamples.data(), vecSamples.size() / 2, bPrefill));
    Engine.Start();
    ASSERT_TRUE(Sim.WaitForWaiter(2000));
    StopRunning(Engine);

    // The pre-roll and four periods: underruns at the second and fourth.
    ASSERT_EQ(Sim.Played("{spk}").vecPeriods.size(), 5u);
    EXPECT_TRUE(Logged(' ', "WASAPI output device granted a period of 441 frames (10 ms) in a buffer of 882 frames (20 ms)"));
    EXPECT_TRUE(Logged('?', "WASAPI output device underrun 1 at 0.02 s: samples were lost (a longer period_time may help)"));
    EXPECT_TRUE(Logged(' ', "WASAPI output device underrun 2 at 0.04 s"));
    size_t sizeSaid = 0;
    for (const auto &Line : Capture.Lines())
        sizeSaid += Line.second.find(" device underrun ") != std::string::npos;
    EXPECT_EQ(sizeSaid, 2u);
}

TEST_F(clWinEngineStreamTest, StalledEndpointLogsAndStopStillReturns)
{
    clStreamEngine Engine;
    Prepare(Engine, "{spk}", 0, 48000);
    Sim.SetStalled(true);
    Engine.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(Logged('-', "WASAPI output engine stalled..."));
    const auto tpStop = std::chrono::steady_clock::now();
    Engine.Stop();
    // A hang check, not a speed figure: one wait of 1 s at most.
    EXPECT_LT(std::chrono::steady_clock::now() - tpStop, std::chrono::seconds(3));
    EXPECT_TRUE(Logged('-', "WASAPI output engine stopped"));
    EXPECT_FALSE(Engine.IsQueueActive());
}

TEST_F(clWinEngineStreamTest, RefusedFormatsFailOverThenFailOutputOrShareInput)
{
    Add(Accepting({{32, 24}, {24, 24}}, {44100}), None);
    clStreamEngine Out;
    Prepare(Out, "{spk}", 0, 44100);
    ExpectThrowText<clXWinEngine>([&] { Out.Start(); }, "clWinEngine::StartAudioClient(): no formats available");
    EXPECT_EQ(Capture.Texts('#').size(), 3u);  // two refusals and the error
    EXPECT_TRUE(Logged('#', "WASAPI output failed, trying another format (if available)"));
    EXPECT_TRUE(Logged('#', "WASAPI output clWinEngine::Execute: clWinEngine::StartAudioClient(): no formats available"));
    EXPECT_FALSE(Out.IsQueueActive());
    // Once the device takes the format, the same engine starts.
    Add(Accepting({{32, 24}, {24, 24}}, {44100}));
    Out.Start();
    StopRunning(Out);
    EXPECT_EQ(Sim.Played("{spk}").vecCalls.back(), "Reset");

    SimulatedEndpoints::Device Mic{"{mic}", "USB Microphone", Flow::Capture, true, Accepting({{16, 16}}, {44100}), 0,
                                   0, None};
    Mic.uMixRate = 96000;
    Sim.Add(Mic);
    clStreamEngine In;
    Prepare(In, "{mic}", 1, 44100);
    In.Start();
    EXPECT_EQ(In.GetSampleRate(), 96000u);
    StopRunning(In);
    const SimulatedEndpoints::Output Shared = Sim.Played("{mic}");
    EXPECT_FALSE(Shared.bExclusive);
    EXPECT_EQ(Shared.Format.SubFormat, SubTypeFloat);
    EXPECT_EQ(Shared.Format.uChannels, 2);
    EXPECT_TRUE(Logged('?', "WASAPI input no formats available - trying shared mode"));
    EXPECT_TRUE(Logged(' ', "WASAPI input mix format: 96000/32/2"));
}

TEST_F(clWinEngineStreamTest, SetUpFailuresReachStartAndLoopFailuresTheLog)
{
    struct Case
    {
        const char *cpCall;
        int iError;
        const char *cpMessage;
        bool bAtStart;
    };
    const Case Cases[] = {
        {"GetDevicePeriod", EIO, "clWinEngine::StartAudioClient(): IAudioClient::GetDevicePeriod()", true},
        {"SetEventHandle", EBADF, "clWinEngine::StartAudioClient(): IAudioClient::SetEventHandle()", true},
        {"GetBufferSize", EIO, "clWinEngine::StartAudioClient(): IAudioClient::GetBufferSize()", true},
        {"GetService", ENOTSUP, "clWinEngine::StartAudioClient(): IAudioClient::GetService(IAudioRenderClient)", true},
        {"Start", EBUSY, "IAudioClient::Start()", true},
        {"WaitEvent", EINVAL, "WaitForSingleObject()", false},
        {"GetBuffer", ENODEV, "IAudioRenderClient::GetBuffer()", false},
        {"ReleaseBuffer", EIO, "IAudioRenderClient::ReleaseBuffer()", false},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpCall);
        Add(Accepting({{32, 24}}, {48000}));
        Capture.Clear();
        clStreamEngine Engine;
        Prepare(Engine, "{spk}", 0, 48000);
        Add(Accepting({{32, 24}}, {48000}), {}, {{c.cpCall, c.iError}});
        const std::string strText = clXWinEngine(c.cpMessage, c.iError).what();
        EXPECT_NE(strText, c.cpMessage);  // the system's text follows
        const auto tpStart = std::chrono::steady_clock::now();
        if (c.bAtStart)
        {
            ExpectThrowText<clXWinEngine>([&] { Engine.Start(); }, strText.c_str());
            EXPECT_LT(std::chrono::steady_clock::now() - tpStart, std::chrono::seconds(1));
            EXPECT_FALSE(Engine.IsQueueActive());
        }
        else
        {
            Sim.Step(SimulatedEndpoints::uUnlimited);
            Engine.Start();
            while (!Logged('-', "WASAPI output engine stopped"))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Engine.Stop();
            EXPECT_EQ(Sim.Played("{spk}").vecCalls.back(), "Reset");
        }
        EXPECT_TRUE(Logged('#', "WASAPI output clWinEngine::Execute: " + strText));
        EXPECT_TRUE(Logged('-', "WASAPI output engine stopped"));
        Sim.SetClock(SimulatedEndpoints::Clock::Stepped);
    }

    // The endpoint vanished between discovery and the start.
    clStreamEngine Engine;
    Engine.Initialize("{spk}", 2, 0, 0, nullptr);
    SimulatedEndpoints::Device Gone{"{spk}", "Realtek Speakers", Flow::Render, true, nullptr, ENODEV};
    Sim.Add(Gone);
    Engine.SetChannels(2);
    Engine.SetSampleRate(48000);
    Engine.SetBufferTime(0.1);
    ExpectThrowText<clXWinEngine>(
        [&] { Engine.Start(); },
        clXWinEngine("clWinEngine::InitAudioBase(): IMMDeviceEnumerator::GetDevice()", ENODEV).what());
}

TEST_F(clWinEngineStreamTest, CaptureSkipsEmptyBuffersAndWidensSamples)
{
    // Two periods of 441 stereo 16-bit frames: left counts up, right down.
    std::vector<unsigned char> vecInput;
    for (uint32_t f = 0; f < 882; ++f)
        for (const uint16_t s : {uint16_t(f * 37), uint16_t(0xFFFF - f * 11)})
        {
            vecInput.push_back(uint8_t(s));
            vecInput.push_back(uint8_t(s >> 8));
        }
    Sim.SetInput("{mic}", vecInput);
    clStreamEngine Engine;
    Prepare(Engine, "{mic}", 1, 44100);
    Engine.Start();
    // Two periods of data, then events on an empty buffer.
    Sim.Step(6);
    std::vector<int32_t> vecGot(882 * 2);
    ASSERT_TRUE(Engine.PullPCM(vecGot.data(), 882));
    for (uint32_t f = 0; f < 882; ++f)
    {
        ASSERT_EQ(vecGot[2 * f], int32_t(uint32_t(uint16_t(f * 37)) << 16)) << f;
        ASSERT_EQ(vecGot[2 * f + 1], int32_t(uint32_t(uint16_t(0xFFFF - f * 11)) << 16)) << f;
    }
    ASSERT_TRUE(Sim.WaitForWaiter(2000));
    StopRunning(Engine);
    EXPECT_TRUE(Capture.Texts('#').empty());
    EXPECT_TRUE(Logged('-', "WASAPI input engine stopped"));
}

// A stereo output endpoint on the real clock with periods of 1 ms.
void AddFastSpeakers(SimulatedEndpoints &Sim)
{
    SimulatedEndpoints::Device Fast{"{fast}", "Fast Speakers", Flow::Render, true,
                                    Accepting({{32, 24}}, {48000}, 2)};
    Fast.iDefaultPeriod = 10000;
    Fast.iMinimumPeriod = 10000;
    Sim.Add(Fast);
    Sim.SetClock(SimulatedEndpoints::Clock::Real);
}

TEST_F(clWinEngineStreamTest, StopMeetingAFailingStartJoinsTheThreadOnce)
{
    Watchdog Dog(kHangSeconds, "Stop meeting a failing Start");
    AddFastSpeakers(Sim);
    // Eight channels on a stereo endpoint: the set-up on the thread fails.
    clStreamEngine Engine;
    Engine.Initialize("{fast}", 8, 0, 0, nullptr);
    Engine.SetChannels(8);
    Engine.SetSampleRate(48000);
    Engine.SetBufferTime(0.1);
    for (int iRound = 0; iRound < 250; ++iRound)
    {
        std::string strError;
        RunTogether(
            [&] {
                try
                {
                    Engine.Start();
                }
                catch (const clXWinEngine &e)
                {
                    strError = e.what();
                }
            },
            [&] { Engine.Stop(); });
        // A Start that the Stop overtook starts nothing and fails nothing.
        if (!strError.empty())
        {
            ASSERT_EQ(strError, "clWinEngine::StartAudioClient(): no formats available") << "round " << iRound;
        }
        ASSERT_FALSE(Engine.IsQueueActive()) << "round " << iRound;
    }
    ExpectThrowText<clXWinEngine>([&] { Engine.Start(); }, "clWinEngine::StartAudioClient(): no formats available");
    EXPECT_FALSE(Engine.IsQueueActive());
}

TEST_F(clWinEngineStreamTest, StartAndStopOnTwoThreadsThenDelete)
{
    Watchdog Dog(kHangSeconds, "Start and Stop on two threads");
    AddFastSpeakers(Sim);
    for (int iRound = 0; iRound < 250; ++iRound)
    {
        // The back-end itself, whose destructor stops a thread still running.
        auto upEngine = std::make_unique<clWinEngine>();
        Prepare(*upEngine, "{fast}", 0, 48000);
        RunTogether([&] { upEngine->Start(); }, [&] { upEngine->Stop(); });
        // Stop joined the thread after the client's stop and reset, or it
        // overtook the Start, which then started nothing, or it returned
        // before the Start was called and the thread streams.
        const std::vector<std::string> vecCalls = Sim.Played("{fast}").vecCalls;
        if (upEngine->IsQueueActive())
            ASSERT_EQ(vecCalls.back(), "Start") << "round " << iRound;
        else
            ASSERT_TRUE(vecCalls.empty() || vecCalls.back() == "Reset") << "round " << iRound;
        upEngine.reset();
        ASSERT_TRUE(Sim.Played("{fast}").vecCalls.empty() || Sim.Played("{fast}").vecCalls.back() == "Reset")
            << "round " << iRound;
    }
}

TEST_F(clWinEngineStreamTest, StartCalledDuringAStopStartsNothingAfterIt)
{
    clStreamEngine Engine;
    Prepare(Engine, "{spk}", 0, 48000);
    Engine.Start();
    ASSERT_TRUE(Sim.WaitForWaiter(2000));
    // The thread sees the stop at its next wait of 1 s; meanwhile a Start
    // waits for the Stop and then leaves the back-end stopped.
    std::thread Stopper([&Engine] { Engine.Stop(); });
    while (Engine.IsQueueActive())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Engine.Start();
    Stopper.join();
    EXPECT_FALSE(Engine.IsQueueActive());
    EXPECT_EQ(Sim.Played("{spk}").vecCalls, (std::vector<std::string>{"Initialize", "Start", "Stop", "Reset"}));
    // A Start called after the Stop returned starts again.
    Engine.Start();
    ASSERT_TRUE(Engine.IsQueueActive());
    StopRunning(Engine);
}

TEST_F(clWinEngineStreamTest, DoPCaptureGoesOnPastAPeriodWithoutMarkers)
{
    // 441-frame periods at 176400: DoP, plain PCM, DoP again.
    SimulatedEndpoints::Device Dop{"{dop}", "Digital In", Flow::Capture, true, Accepting({{32, 24}}, {176400})};
    Dop.iDefaultPeriod = 25000;
    Dop.iMinimumPeriod = 25000;
    Sim.Add(Dop);
    const uint32_t uPeriod = 441;
    std::vector<int32_t> vecWords;
    for (uint32_t f = 0; f < 3 * uPeriod; ++f)
        for (uint32_t c = 0; c < 2; ++c)
        {
            const uint32_t uMarker = f / uPeriod == 1 ? 0x00 : f % 2 == 0 ? 0x05 : 0xFA;
            vecWords.push_back(int32_t(uMarker << 24 | ((f * 7 + c) & 0xFF) << 16 | ((f * 13 + c * 3) & 0xFF) << 8));
        }
    std::vector<unsigned char> vecInput(vecWords.size() * 4);
    std::memcpy(vecInput.data(), vecWords.data(), vecInput.size());
    Sim.SetInput("{dop}", vecInput);

    const clXmlElement El = Keys({{"pack_sdm", "1"}});
    clStreamEngine Engine(&El);
    Engine.Initialize("{dop}", 2, 0, 1, nullptr);
    ASSERT_TRUE(Engine.SetSDM(true));
    Engine.SetChannels(2);
    Engine.SetSampleRate(2822400);
    Engine.SetBufferTime(0.1);
    Engine.Start();
    Sim.Step(2);
    ASSERT_TRUE(Sim.WaitForWaiter(2000));
    EXPECT_EQ(Engine.TakeStatusWord(), 176400u);
    Sim.Step(1);
    ASSERT_TRUE(Sim.WaitForWaiter(2000));
    // The DoP periods, unpacked: two byte-frames per word.
    std::vector<unsigned char> vecGot(2 * uPeriod * 2 * 2);
    ASSERT_TRUE(Engine.PullSDM(vecGot.data(), 2 * uPeriod * 2));
    for (uint32_t k = 0; k < 2 * uPeriod; ++k)
    {
        const uint32_t f = k < uPeriod ? k : k + uPeriod;
        for (uint32_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ(vecGot[(2 * k) * 2 + c], (f * 7 + c) & 0xFF) << k;
            ASSERT_EQ(vecGot[(2 * k + 1) * 2 + c], (f * 13 + c * 3) & 0xFF) << k;
        }
    }
    StopRunning(Engine);
    EXPECT_TRUE(Logged('-', "WASAPI input engine stopped"));
}

TEST_F(clWinEngineStreamTest, DualWireCarriesEachStreamChannelOnTwoDeviceChannels)
{
    // Output: a 512-frame device period holds 1024 stream frames.
    Add(Accepting({{32, 32}}, {44100}));
    const clXmlElement El = Keys({{"dualwire", "1"}, {"period_time", "0"}});
    SimulatedEndpoints::Device Spk{"{spk}", "Speakers", Flow::Render, true, Accepting({{32, 32}}, {44100})};
    Spk.iDefaultPeriod = 512 * 10000000LL / 44100 + 1;
    Sim.Add(Spk);
    clStreamEngine Out(&El);
    Prepare(Out, "{spk}", 0, 88200, 0.2);
    std::vector<int32_t> vecStream(1024 * 2);
    for (size_t i = 0; i < vecStream.size(); ++i)
        vecStream[i] = int32_t(i * 0x10001 + 7);
    bool bPrefill = true;
    ASSERT_TRUE(Out.PushPCM(vecStream.data(), 1024, bPrefill));
    Out.Start();
    ASSERT_TRUE(Sim.WaitForWaiter(2000));
    StopRunning(Out);
    const SimulatedEndpoints::Output Played = Sim.Played("{spk}");
    ASSERT_GE(Played.vecPeriods.size(), 2u);
    EXPECT_EQ(Played.vecPeriods[1].uFrames, 512u);
    EXPECT_TRUE(Logged(' ', "WASAPI output buffer size 512"));
    // Device frame f, channel 2c + p carries stream frame 2f + p of channel c.
    std::vector<int32_t> vecDevice(512 * 4);
    std::memcpy(vecDevice.data(), Played.vecBytes.data() + 512 * 16, 512 * 16);
    for (uint32_t f = 0; f < 512; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t p = 0; p < 2; ++p)
                ASSERT_EQ(vecDevice[f * 4 + 2 * c + p], vecStream[(2 * f + p) * 2 + c]) << f << " " << c << " " << p;

    // Input: 512 captured device frames give 1024 stream frames.
    SimulatedEndpoints::Device Mic{"{mic}", "Line In", Flow::Capture, true, Accepting({{32, 32}}, {44100})};
    Mic.iDefaultPeriod = Spk.iDefaultPeriod;
    Sim.Add(Mic);
    std::vector<unsigned char> vecBytes(Played.vecBytes.begin() + 512 * 16, Played.vecBytes.begin() + 512 * 32);
    Sim.SetInput("{mic}", vecBytes);
    clStreamEngine In(&El);
    Prepare(In, "{mic}", 1, 88200, 0.2);
    In.Start();
    Sim.Step(1);
    std::vector<int32_t> vecBack(1024 * 2);
    ASSERT_TRUE(In.PullPCM(vecBack.data(), 1024));
    EXPECT_EQ(vecBack, vecStream);
    StopRunning(In);
}

TEST_F(clWinEngineStreamTest, UnsignedBytesAndSharedFloatsConvertBothWays)
{
    // 8-bit containers carry unsigned samples: the top byte plus 0x80.
    Add(Accepting({{8, 8}}, {48000}));
    clStreamEngine Out;
    Prepare(Out, "{spk}", 0, 48000);
    const int32_t Samples[] = {int32_t(0x80000000u), -1, 0, 0x00FFFFFF, 0x01000000, 0x7FFFFFFF};
    const unsigned char Bytes[] = {0x00, 0x7F, 0x80, 0x80, 0x81, 0xFF};
    std::vector<int32_t> vecStream(480 * 2);
    for (size_t i = 0; i < vecStream.size(); ++i)
        vecStream[i] = Samples[i % 6];
    bool bPrefill = true;
    ASSERT_TRUE(Out.PushPCM(vecStream.data(), 480, bPrefill));
    Out.Start();
    ASSERT_TRUE(Sim.WaitForWaiter(2000));
    StopRunning(Out);
    const std::vector<unsigned char> vecPlayed = Sim.Played("{spk}").vecBytes;
    ASSERT_GE(vecPlayed.size(), 480u * 2 * 2);
    for (size_t i = 0; i < 480 * 2; ++i)
        ASSERT_EQ(vecPlayed[480 * 2 + i], Bytes[i % 6]) << i;

    SimulatedEndpoints::Device Mic{"{mic}", "Line In", Flow::Capture, true, Accepting({{8, 8}}, {48000})};
    Sim.Add(Mic);
    Sim.SetInput("{mic}", std::vector<unsigned char>(vecPlayed.begin() + 480 * 2, vecPlayed.begin() + 480 * 4));
    clStreamEngine In;
    Prepare(In, "{mic}", 1, 48000);
    In.Start();
    Sim.Step(1);
    std::vector<int32_t> vecBack(480 * 2);
    ASSERT_TRUE(In.PullPCM(vecBack.data(), 480));
    for (size_t i = 0; i < vecBack.size(); ++i)
        ASSERT_EQ(vecBack[i], int32_t(uint32_t(Bytes[i % 6] ^ 0x80) << 24)) << i;
    StopRunning(In);

    // The shared mix format delivers floats: scaled by 2^31, saturating.
    Mic.fnAccepts = None;
    Mic.uMixRate = 48000;
    Sim.Add(Mic);
    const float Floats[] = {0.5f, -0.25f, 1.0f, -1.0f, 1.5f, 0.0f};
    const int32_t Expect[] = {0x40000000, -0x20000000, 0x7FFFFFFF, int32_t(0x80000000u), 0x7FFFFFFF, 0};
    std::vector<unsigned char> vecFloats(480 * 2 * 4);
    for (size_t i = 0; i < 480 * 2; ++i)
        std::memcpy(&vecFloats[4 * i], &Floats[i % 6], 4);
    Sim.SetInput("{mic}", vecFloats);
    clStreamEngine Shared;
    Prepare(Shared, "{mic}", 1, 48000);
    Shared.Start();
    Sim.Step(1);
    ASSERT_TRUE(Shared.PullPCM(vecBack.data(), 480));
    for (size_t i = 0; i < vecBack.size(); ++i)
        ASSERT_EQ(vecBack[i], Expect[i % 6]) << i;
    StopRunning(Shared);
}

}  // namespace
