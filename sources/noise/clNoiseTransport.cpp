/*
 * Produces interleaved float noise on demand, with no end of stream. Read sizes one mono scratch
 * buffer and, channel by channel, has RunChannel fill it or fills it with zeros, then interleaves
 * it into the caller's buffer. Open has to come first, as it sets the channel count and the
 * filters; SetTrack picks which channels sound and restarts the rotation.
 */
#include "sources/noise/clNoiseTransport.h"

#include <algorithm>

namespace
{
constexpr int32_t FilterLength = 1024;
constexpr float FilterOverlap = 0.75f;
constexpr float WindowLevel = 5.9604645e-8f;  // 2^-24
}  // namespace

clNoiseTransport::clNoiseTransport() : DSP(dspop_new()) {}

clNoiseTransport::~clNoiseTransport() = default;

bool clNoiseTransport::Open(const char *cpWord, bool bInfoOnly)
{
    bDirect = bInfoOnly;
    const clString Word(cpWord != nullptr ? cpWord : "");
    if (Word.Compare("stereo") == 0)
        uChannels = 2;
    else if (Word.Compare("5.1") == 0)
        uChannels = 6;
    else
        uChannels = 8;
    // 44100 / 75 = 588 frames to a block.
    uiBlockFrames = GetSampleRate() / 75;
    for (uint32_t uChannel = 0; uChannel < uChannels; uChannel++)
    {
        clFilter &Filter = Filters[uChannel];
        Filter.InitializeSized(FilterLength, static_cast<const float *>(nullptr), FilterOverlap, WindowLevel,
                               clFilter::DolphChebyshev, OverlapAdd);
        Filter.SetPinkResponse(float(SampleRate));
    }
    uActive = 0;
    iActiveFrames = 0;
    uiPosition = 0;
    return true;
}

void clNoiseTransport::Close()
{
    for (uint32_t uChannel = 0; uChannel < uChannels; uChannel++)
        Filters[uChannel].Uninitialize();
}

bool clNoiseTransport::SetTrack(uint32_t uNewTrack)
{
    if (uNewTrack == 0)
        throw clXTransport("clNoiseTransport::SetTrack(): uTrack == 0");
    if (uNewTrack >= NOISE_LAST)
        throw clXTransport("clNoiseTransport::SetTrack(): uTrack >= NOISE_LAST");
    uTrack = uNewTrack;
    uActive = 0;
    iActiveFrames = 0;
    uiPosition = 0;
    return true;
}

const char *clNoiseTransport::GetTrackName(uint32_t uNumber)
{
    if (uNumber == 0)
        throw clXTransport("clNoiseTransport::GetTrackName(): uTrack == 0");
    if (uNumber >= NOISE_LAST)
        throw clXTransport("clNoiseTransport::GetTrackName(): uTrack >= NOISE_LAST");
    // Both names are string literals, valid for the whole run and not to be freed by the caller.
    return uNumber == NOISE_ALL ? "Pink noise on all channels" : "Rotating pink noise";
}

void clNoiseTransport::RunChannel(uint32_t uChannel, int32_t iFrames)
{
    auto *fpScratch = static_cast<float *>(Scratch.GetPtr());
    clFilter &Filter = Filters[uChannel];
    // Noise goes in until the filter can hand out iFrames at once; what it holds beyond that
    // serves later calls. The scratch is both input and output, so Read must have sized it before.
    // All channels draw on one generator in turn, so each gets its own stretch of noise.
    while (!Filter.Get(fpScratch, iFrames))
    {
        Generator.FillUniform(fpScratch, iFrames);
        Filter.Put(fpScratch, iFrames);
    }
}

uint64_t clNoiseTransport::Read(void *vpBuffer, uint64_t uBlocks)
{
    const uint64_t uiFrames = uiBlockFrames * uBlocks;
    const int32_t iFrames = int32_t(uiFrames);
    Scratch.SetSize(int64_t(uiFrames * sizeof(float)));
    auto *fpDst = static_cast<float *>(vpBuffer);
    auto *fpScratch = static_cast<float *>(Scratch.GetPtr());
    for (uint32_t uChannel = 0; uChannel < uChannels; uChannel++)
    {
        if ((uTrack == NOISE_ALL) || (uTrack == NOISE_ROTATE && uChannel == uActive))
        {
            RunChannel(uChannel, iFrames);
            if (uTrack == NOISE_ROTATE)
            {
                iActiveFrames += iFrames;
                // Tested once per call, so the active channel changes only after a whole Read.
                // RotateFrames is 220500: reading one block at a time from SetTrack, the 375th
                // call reaches it.
                if (iActiveFrames >= RotateFrames)
                {
                    uActive = (uActive + 1) % uChannels;
                    iActiveFrames = 0;
                }
            }
        }
        else
            std::fill_n(fpScratch, uiFrames, 0.0f);
        // Silent channels are written too, so no old data stays in the caller's buffer.
        DSP->Interleave(fpDst, fpScratch, int32_t(uChannel), int32_t(uChannels), iFrames);
    }
    uiPosition += uiFrames;
    return uiFrames * uChannels;
}
