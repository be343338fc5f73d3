// Play and Stop (or the engine's destruction) at random moments of the
// thread's start, play and end, many times over.
#include <gtest/gtest.h>
#include "tests/SanitizerBuild.h"

#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "tests/core/Watchdog.h"
#include "tests/engine/thread/ThreadTestSupport.h"
#include "tests/platform/ProAudioRecorder.h"

namespace
{
// A Stop that meets the thread before it has taken the engine's lock for its
// start-up is the narrowest moment: about one cycle in ninety in Release, one in
// seventeen under the sanitizers (slower thread starts), so that each build
// alone meets it with near certainty; every hundredth cycle is a destruction.
#if defined(TARVANEL_ASAN) || defined(TARVANEL_TSAN)
constexpr int iStopCycles = 150;
#else
constexpr int iStopCycles = 400;
#endif
}  // namespace

// The cheapest chain (filter 0, equal rates, no DSD-to-PCM stages) so that
// the cycles test the thread's start and stop, not the chain: each Stop
// returns with the thread ended, and each start logged its end.
TEST(PlaybackThreadStop, PlayThenStopOrDestructionAtAnyMoment)
{
    // A cycle takes under a tenth of a second on a quiet machine.
    Watchdog Dog(kHangSeconds + 2 * iStopCycles, "Play and stop cycles");
    ProAudioRecorder Joins;
    clSampleTracks Source;
    Source.bOneBit = false;
    Source.vecTracks.push_back({SineFrames(0, 441000, 44.1), 44100});
    std::mt19937 Random(7);
    std::unique_ptr<ThreadRun> upRun;
    EngineLog Lines;
    int iDestructions = 0;
    for (int i = 0; i < iStopCycles; i++)
    {
        if (!upRun)
        {
            upRun = std::make_unique<ThreadRun>();
            auto *pBackend = new clRecordingBackend;
            pBackend->Initialize(clString(), 2, 0, 0, nullptr);
            pBackend->SetChannels(2);
            pBackend->SetSampleRate(44100);
            upRun->Attach(pBackend, &Source);
            upRun->upElement->SetAttribute("pdm_conv", "254");
            upRun->upElement->SetAttribute("pdm_filt", "0");
            upRun->upElement->SetAttribute("dsd_6db", "0");
        }
        upRun->upEngine->PlayLocked(-1, false);
        // Mostly within the start (the pool's 128 workers), sometimes later.
        std::this_thread::sleep_for(std::chrono::microseconds(Random() % (i % 10 == 0 ? 30000 : 3000)));
        if (i % 100 == 99)
        {
            upRun.reset();
            iDestructions++;
        }
        else
        {
            upRun->upEngine->Stop();
            ASSERT_EQ(upRun->upEngine->GetState(), ENGINE_STOPPED) << "cycle " << i;
        }
        ASSERT_EQ(Lines.Count('+', "Playback engine running"), 1u) << "cycle " << i;
        ASSERT_EQ(Lines.Count('-', "Playback engine stopped"), 1u) << "cycle " << i;
        ASSERT_EQ(Lines.Count('&', "...stopped"), 1u) << "cycle " << i;
        Lines.Clear();
    }
    EXPECT_GT(iDestructions, 0);
}
