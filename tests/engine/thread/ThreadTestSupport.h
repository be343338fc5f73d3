// Shared by the playback thread's tests: tracks of 16-bit stereo samples or
// of 1-bit bytes, a recording back-end that counts its blocks and stops, the
// engine with the members the tests set reachable, and the start, wait and
// join of one run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/block/BlockTestSupport.h"

constexpr uint64_t uThreadBlockFrames = 588;

// Tracks of interleaved stereo samples, each at its rate: 16-bit PCM, or
// 1-bit bytes (one per channel and frame of 8 bits) when vecBits is set.
class clSampleTracks : public clOneBitTransport
{
public:
    struct Track
    {
        std::vector<int16_t> vecSamples;
        uint32_t uRate;
        bool bEmphasis = false;
        std::vector<uint8_t> vecBits{};
    };
    std::vector<Track> vecTracks;
    uint32_t uTrack = 1;
    uint64_t uSample = 0;
    std::atomic<int> iReads{0};
    uint32_t uChannelCount = 2;
    bool bNoSampleRate = false;  // a native rate, but no block rate

    bool IsEmpty() override { return vecTracks.empty(); }
    bool IsSDM() override { return !Current().vecBits.empty(); }
    // 588 frames of PCM, 1/75 s of 1-bit data.
    uint64_t GetBlockSize() override { return IsSDM() ? Current().uRate / 75 / 8 * 2 : uThreadBlockFrames * 4; }
    uint64_t GetSampleSize() override { return IsSDM() ? 1 : 2; }
    uint32_t GetSampleBits() override { return IsSDM() ? 1 : 16; }
    uint32_t GetSampleRate() override { return bNoSampleRate ? 0 : Current().uRate; }
    uint32_t GetNativeRate() override { return Current().uRate; }
    uint32_t GetChannels() override { return uChannelCount; }
    uint32_t GetFirstTrack() override { return 1; }
    uint32_t GetLastTrack() override { return uint32_t(vecTracks.size()); }
    uint32_t GetCurrentTrack() override { return uTrack; }
    bool HasPreEmphasis(uint32_t uNumber) override { return vecTracks[uNumber - 1].bEmphasis; }
    double GetPosition() override { return double(uSample / 2) / std::max(FrameRate(), 1u); }
    double GetLength() override { return double(Count() / 2) / std::max(FrameRate(), 1u); }
    double GetRemaining() override { return GetLength() - GetPosition(); }
    bool SetTrack(uint32_t uNumber) override
    {
        if (uNumber < 1 || uNumber > vecTracks.size())
            return false;
        uTrack = uNumber;
        uSample = 0;
        return true;
    }
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override
    {
        iReads++;
        const uint64_t uCount = std::min<uint64_t>(uBlocks * GetBlockSize() / GetSampleSize(), Count() - uSample);
        if (IsSDM())
            std::memcpy(vpBuffer, Current().vecBits.data() + uSample, uCount);
        else
            std::memcpy(vpBuffer, Current().vecSamples.data() + uSample, uCount * 2);
        uSample += uCount;
        return uCount;
    }

private:
    const Track &Current() { return vecTracks[uTrack - 1]; }
    uint64_t Count() { return IsSDM() ? Current().vecBits.size() : Current().vecSamples.size(); }
    uint32_t FrameRate() { return IsSDM() ? Current().uRate / 8 : Current().uRate; }
};

// A sine of uFrames stereo frames, the right channel at half the level,
// from frame uStart of the whole tone.
inline std::vector<int16_t> SineFrames(uint64_t uStart, uint64_t uFrames, double dCycle)
{
    std::vector<int16_t> vecSamples;
    for (uint64_t i = uStart; i < uStart + uFrames; i++)
    {
        const double dValue = 16000.0 * std::sin(2.0 * M_PI * double(i) / dCycle);
        vecSamples.push_back(int16_t(std::lround(dValue)));
        vecSamples.push_back(int16_t(std::lround(dValue / 2)));
    }
    return vecSamples;
}

// A recording back-end whose stops and PCM blocks are counted.
class clCountingBackend : public clRecordingBackend
{
public:
    std::atomic<int> iStops{0};
    std::atomic<int> iBlocks{0};
    bool PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill) override
    {
        iBlocks++;
        return clRecordingBackend::PushPCM(ipSamples, uFrames, bPrefill);
    }
    void Stop() override
    {
        iStops++;
        clRecordingBackend::Stop();
    }
};

// The thread's engine with the members the tests set reachable; stop
// requests are counted. A thread still running is stopped as the window's
// engine stops it, before this class's part and the pool go.
class clThreadEngine : public clBlockEngine
{
public:
    using clBlockEngine::clBlockEngine;
    ~clThreadEngine() override { StopForDestruction(); }
    using clTarvanelEngine::bIdle;
    using clTarvanelEngine::bQuickPause;
    using clTarvanelEngine::iIdleTimeUs;
    using clTarvanelEngine::iModulator;
    using clTarvanelEngine::iPcmFilter1x;
    using clTarvanelEngine::iPcmFilterNx;
    using clTarvanelEngine::lIdleTimeLeftUs;
    using clTarvanelEngine::bPreEmphasis;
    using clTarvanelEngine::iBufferTimeUs;
    using clTarvanelEngine::iIdleMarginUs;
    using clTarvanelEngine::dBufferTime;
    using clTarvanelEngine::uRequestedRate;
    std::atomic<int> iStopRequests{0};
    void StopRequest() override
    {
        iStopRequests++;
        clTarvanelEngine::StopRequest();
    }

protected:
    uint32_t Execute(void *vpParam) override { return clTarvanelEngine::Execute(vpParam); }
};

// One engine on the back-ends given, playing Source through filter 0 in
// blocks of two transport blocks, with its thread started, awaited and
// joined as a play and a stop do.
struct ThreadRun
{
    std::unique_ptr<clXmlElement> upElement = std::make_unique<clXmlElement>("engine");
    std::unique_ptr<clThreadEngine> upEngine = std::make_unique<clThreadEngine>(upElement.get());

    void Attach(clAudioEngine *pNormal, clAudioTransport *pSource)
    {
        upEngine->InitializeWith(pNormal, new clNullEngine());
        upEngine->Transport = pSource;
        upEngine->iPcmFilter1x = 0;
        upEngine->iPcmFilterNx = 0;
        upEngine->iDither = 0;
        upEngine->bVantor = true;
        upEngine->lBlocksPerRead = 2;
        upEngine->dBufferTime = 0.1;
    }
    // Starts the thread as a play from stopped does.
    void StartThread()
    {
        upEngine->SetState(ENGINE_PLAYING);
        upEngine->bRunning = true;
        upEngine->Create(nullptr);
    }
    // Waits (at most 5 min) until the thread has logged its end, then joins.
    void WaitForEnd(EngineLog &Lines)
    {
        const auto tEnd = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (Lines.Count('-', "Playback engine stopped") == 0 && std::chrono::steady_clock::now() < tEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(Lines.Count('-', "Playback engine stopped"), 1u);
        EndThread();
    }
    void PlayToEnd(EngineLog &Lines)
    {
        StartThread();
        WaitForEnd(Lines);
    }
    void EndThread()
    {
        upEngine->bRunning = false;
        upEngine->Wait();
    }
};
