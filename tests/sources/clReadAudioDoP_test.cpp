// clReadAudio following a DoP capture that turns into plain PCM, over the
// simulated endpoints and the fake ASIO driver.
#include "sources/clReadAudio.h"

#include "output/asio/clASIOEngine.h"
#include "output/clAudioEngineFactory.h"
#include "platform/asio/FakeAsioDriver.h"
#include "platform/audio/SimulatedEndpoints.h"
#include "tests/core/Watchdog.h"
#include "tests/output/AcceptFormats.h"
#include "tests/output/ProbeEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace read_audio_dop_test
{

namespace
{

using namespace platform::audio;

constexpr uint32_t uDoPRate = 2822400;
constexpr uint32_t uWordRate = 176400;
// One block of 1/75 s: SDM bytes per channel in DoP, frames in PCM.
constexpr uint32_t uBlockBytes = uDoPRate / 8 / 75;
constexpr uint32_t uBlockFrames = uWordRate / 75;

// The captured DoP word of frame f, channel c: markers alternating by frame.
int32_t DoPWord(uint64_t f, uint32_t c)
{
    const uint32_t uMarker = f % 2 == 0 ? 0x05 : 0xFA;
    return int32_t(uMarker << 24 | uint32_t((f * 7 + c) & 0xFF) << 16 | uint32_t((f * 13 + c * 3) & 0xFF) << 8);
}

// A plain PCM word of channel c: no marker in the top byte.
int32_t PlainWord(uint32_t c)
{
    return int32_t(0x00400000u + (c << 12));
}

// Reads single SDM blocks (the unpacked words from frame 0 on) until one
// gives 0, which must come at once with the rate change pending; after Next
// the capture is PCM at 176400 and, once fnPlain has supplied plain words, a
// block of them reads back.
void FollowDoPToPCM(clReadAudio &Source, LogCapture &Capture, const std::function<void()> &fnDoPEnds,
                    const std::function<void()> &fnPlain)
{
    ASSERT_TRUE(Source.IsSDM());
    ASSERT_EQ(Source.GetSampleRate(), uDoPRate);
    std::vector<unsigned char> vecBlock(uBlockBytes * 2);
    uint32_t uBlocks = 0;
    for (;; ++uBlocks)
    {
        ASSERT_LT(uBlocks, 100u);
        const auto tpRead = std::chrono::steady_clock::now();
        const uint64_t uGot = Source.Read(vecBlock.data(), 1);
        if (uGot == 0)
        {
            // A hang check against the pull's own wait of 10 s, not a speed figure.
            EXPECT_LT(std::chrono::steady_clock::now() - tpRead, std::chrono::seconds(5));
            break;
        }
        ASSERT_EQ(uGot, uBlockBytes * 2);
        for (uint32_t k = 0; k < uBlockBytes / 2; ++k)
            for (uint32_t c = 0; c < 2; ++c)
            {
                const auto uWord = uint32_t(DoPWord(uint64_t(uBlocks) * (uBlockBytes / 2) + k, c));
                ASSERT_EQ(vecBlock[(2 * k) * 2 + c], (uWord >> 16) & 0xFF) << uBlocks << " " << k;
                ASSERT_EQ(vecBlock[(2 * k + 1) * 2 + c], (uWord >> 8) & 0xFF) << uBlocks << " " << k;
            }
        if (uBlocks == 0)
            fnDoPEnds();
    }
    EXPECT_GE(uBlocks, 1u);
    EXPECT_TRUE(Capture.Has(' ', "Audio transport rate change to 176400 pending"));

    EXPECT_TRUE(Source.Next());
    EXPECT_FALSE(Source.IsSDM());
    EXPECT_EQ(Source.GetSampleRate(), uWordRate);
    fnPlain();
    std::vector<int32_t> vecPCM(uBlockFrames * 2);
    ASSERT_EQ(Source.Read(vecPCM.data(), 1), uBlockFrames * 2);
    for (uint32_t f = 0; f < uBlockFrames; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            ASSERT_EQ(vecPCM[2 * f + c], PlainWord(c)) << f;
}

// Little-endian 32-bit stereo frames.
std::vector<unsigned char> Bytes(const std::vector<int32_t> &vecWords)
{
    std::vector<unsigned char> vecBytes(vecWords.size() * 4);
    std::memcpy(vecBytes.data(), vecWords.data(), vecBytes.size());
    return vecBytes;
}

std::vector<int32_t> PlainFrames(uint32_t uFrames)
{
    std::vector<int32_t> vecWords;
    for (uint32_t f = 0; f < uFrames; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            vecWords.push_back(PlainWord(c));
    return vecWords;
}

TEST(clReadAudioDoP, EndpointCaptureFollowsDoPIntoPCMAtOnce)
{
    Watchdog Dog(kHangSeconds, "DoP capture into PCM over an endpoint");
    SimulatedEndpoints Sim;
    SetEndpointProvider(&Sim);
    SimulatedEndpoints::Device Dop{"{dop}", "Digital In", Flow::Capture, true, Accepting({{32, 24}}, {uWordRate})};
    Sim.Add(Dop);
    Sim.SetClock(SimulatedEndpoints::Clock::Real);
    // Periods of 10 ms (1764 frames): three of DoP, then two of plain PCM.
    std::vector<int32_t> vecWords;
    for (uint32_t f = 0; f < 3 * 1764; ++f)
        for (uint32_t c = 0; c < 2; ++c)
            vecWords.push_back(DoPWord(f, c));
    const std::vector<int32_t> vecPlain = PlainFrames(2 * 1764);
    vecWords.insert(vecWords.end(), vecPlain.begin(), vecPlain.end());
    Sim.SetInput("{dop}", Bytes(vecWords));

    LogCapture Capture;
    {
        clReadAudio Source;
        const clXmlElement El = MakeKeys("input", {{"type", "wasapi"}, {"pack_sdm", "1"}});
        Source.SetDefaults(&El);
        ASSERT_TRUE(Source.Open("audio:{dop}/2822400/2/auto", false));
        FollowDoPToPCM(
            Source, Capture, [] {}, [&] { Sim.SetInput("{dop}", Bytes(PlainFrames(2 * 1764))); });
    }
    EXPECT_TRUE(Capture.Texts('#').empty());
    SetEndpointProvider(nullptr);
}

// The back-end without the start and stop waits.
class clQuickASIOEngine : public clASIOEngine
{
public:
    clQuickASIOEngine()
    {
        uSettleMs = 0;
        uStopPollMs = 1;
    }
};

TEST(clReadAudioDoP, AsioCaptureFollowsDoPIntoPCMAtOnce)
{
    Watchdog Dog(kHangSeconds, "DoP capture into PCM over ASIO");
    AsioDrivers::UninstallAll();
    auto spState = std::make_shared<FakeAsioState>();
    spState->iPreferredSize = 256;
    spState->iMinSize = 16;
    FakeAsioDriver::Install("Fake", spState);
    clAudioEngineFactory::Register("asio", true, [](const clXmlElement *) { return std::unique_ptr<clAudioEngine>(new clQuickASIOEngine); });

    // The driver's clock: each switch first writes the captured words of its
    // half, DoP until the test ends it, then plain PCM.
    std::atomic<bool> bDoP{true};
    std::atomic<bool> bQuit{false};
    std::thread Driver([&] {
        uint64_t uFrame = 0;
        for (int32_t iHalf = 0; !bQuit.load(); iHalf ^= 1)
        {
            {
                std::lock_guard<std::mutex> Lock(spState->SwitchMutex);
                if (spState->bRunning.load())
                {
                    const bool bWords = bDoP.load();
                    for (int32_t f = 0; f < spState->iBufferSize; ++f, ++uFrame)
                        for (uint32_t c = 0; c < 2; ++c)
                        {
                            const int32_t iWord = bWords ? DoPWord(uFrame, c) : PlainWord(c);
                            std::memcpy(spState->Half(c, iHalf) + 4 * size_t(f), &iWord, 4);
                        }
                    spState->Switch(iHalf);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    LogCapture Capture;
    {
        clReadAudio Source("asio");
        const clXmlElement El = MakeKeys("input", {{"type", "asio"}, {"pack_sdm", "1"}});
        Source.SetDefaults(&El);
        ASSERT_TRUE(Source.Open("audio:default/2822400/2/auto", false));
        EXPECT_EQ(spState->dRate, double(uWordRate));
        FollowDoPToPCM(
            Source, Capture, [&] { bDoP = false; }, [] {});
    }
    bQuit = true;
    Driver.join();
    clAudioEngineFactory::Unregister("asio");
    AsioDrivers::UninstallAll();
    EXPECT_TRUE(Capture.Texts('!').empty());
}

}  // namespace

}  // namespace read_audio_dop_test
