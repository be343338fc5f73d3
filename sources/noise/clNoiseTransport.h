// clNoiseTransport: the test-signal source of two endless tracks of pink
// noise, 32-bit float at 44100 Hz: track 1 on every channel at once, track 2
// on one channel at a time, moving to the next every 5 seconds. White noise
// from one uniform generator is shaped per channel by an FFT convolution
// filter whose power falls 3 dB per octave above 20 Hz. The track table
// stays empty; the source takes no lock (the playback thread alone reads).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clFilter.h"
#include "dsp/sdm/clFastPRNG.h"
#include "sources/clAudioTransport.h"

class clNoiseTransport : public clAudioTransport
{
public:
    // Track numbers; NOISE_LAST is the first invalid one.
    enum : uint32_t
    {
        NOISE_ALL = 1,
        NOISE_ROTATE = 2,
        NOISE_LAST = 3
    };
    static constexpr uint32_t SampleRate = 44100;
    static constexpr double TrackSeconds = 5940.0;
    static constexpr int64_t RotateFrames = 5 * int64_t(SampleRate);

    // dspop_new() and filter errors pass through.
    clNoiseTransport();
    ~clNoiseTransport() override;

    // Channels 2 for "stereo", 6 for "5.1", else 8; sets up their filters.
    // Always true. Filter errors pass through.
    bool Open(const char *cpWord, bool bInfoOnly) override;
    // Releases the filters of the open channels.
    void Close() override;

    uint64_t GetBlockSize() override { return GetSampleSize() * uiBlockFrames * uChannels; }
    uint64_t GetSampleSize() override { return 4; }
    uint32_t GetSampleBits() override { return 32; }
    bool IsFloat() override { return true; }
    uint32_t GetSampleRate() override { return SampleRate; }
    uint32_t GetNativeRate() override { return SampleRate; }
    uint32_t GetChannels() override { return uChannels; }
    // uBlocks blocks of noise (silence before any SetTrack); returns
    // frames x channels. Allocation errors pass through.
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;

    uint32_t GetFirstTrack() override { return NOISE_ALL; }
    uint32_t GetLastTrack() override { return NOISE_ROTATE; }
    // Starts track 1 or 2 from channel 0 and position 0; the filters keep
    // their history. Throws clXTransport "clNoiseTransport::SetTrack():
    // uTrack == 0" or "...: uTrack >= NOISE_LAST", nothing changed.
    bool SetTrack(uint32_t uTrack) override;
    uint32_t GetCurrentTrack() override { return uTrack; }
    // The track's name; throws as SetTrack does for 0 and NOISE_LAST on.
    const char *GetTrackName(uint32_t uTrack) override;
    double GetTrackLength(uint32_t) override { return TrackSeconds; }
    double GetPosition() override { return double(uiPosition.load()) / SampleRate; }
    bool IsEmpty() override { return false; }

private:
    // Fills the scratch with iFrames filtered samples of channel uChannel.
    void RunChannel(uint32_t uChannel, int32_t iFrames);

    uint32_t uTrack = 0;
    uint32_t uActive = 0;
    uint32_t uChannels = 2;
    int32_t iActiveFrames = 0;
    uint64_t uiBlockFrames = SampleRate / 75;
    clDSPAlloc Scratch;
    std::unique_ptr<clDSPOp> DSP;
    clFastPRNG Generator;
    std::array<clFilter, 8> Filters;
};
