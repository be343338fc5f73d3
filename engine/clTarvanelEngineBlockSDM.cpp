// The block loop for 1-bit output: pass-through, re-modulation of 1-bit
// channels, and PCM (or unpacked 1-bit) channels through the chain into the
// channels' modulators.
#include <algorithm>
#include <cstring>

#include "dsp/primitives/clDSPOp.h"
#include "engine/BlockBytes.h"
#include "engine/BlockSamples.h"
#include "engine/BufferSamples.h"
#include "engine/ChannelLoop.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"

namespace
{
// Produces 1-bit output blocks along one of three paths: input bytes passed through, 1-bit
// channels re-modulated, or multi-bit samples run through the full chain. ProcessBlockSDM picks
// the path and rejects zero channel counts, which the helpers rely on when they divide. The last
// two paths meet in OutputBlockSDM, which interleaves what the output jobs left in
// ChannelOutBuffer. Frame counts on the output side are bytes per channel, each holding eight
// 1-bit samples.
uint64_t Bytes(const clDSPAlloc &Buffer)
{
    return static_cast<uint64_t>(std::max(Buffer.GetSize(), 0));
}

// Alternating ones and zeros average to silence in a 1-bit stream, so this fills outputs that have
// no source.
constexpr uint8_t ucIdle = 0xAA;
}  // namespace

void clTarvanelEngine::ProcessBlockSDM(uint32_t, uint32_t uChannels, uint32_t uBits, bool bFloat,
                                       uint64_t lSampleSize, bool bSDM, uint64_t lFeatures)
{
    const uint32_t uOutputs = std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS);
    // No source channel or no output channel: nothing to give.
    if (uChannels == 0 || uOutputs == 0)
        return;
    const uint32_t uInner = bMatrix ? uOutputs : std::min(uChannels, uOutputs);
    // With the matrix on, 1-bit input can't stay packed because pipelines are scaled and summed,
    // so it takes the multi-bit path below.
    if (bSDM && !bMatrix)
    {
        if (bDirectSDM)
            DirectBlockSDM(uChannels, uOutputs, uInner);
        else
            RemodulateBlockSDM(uChannels, uOutputs, uInner);
        return;
    }
    MultiBitBlockSDM(uChannels, uBits, bFloat, lSampleSize, bSDM, (lFeatures & 1) != 0, uOutputs, uInner);
}

// Passes the bits on unmodulated, with no gain applied. The channels are split only when the
// speaker delays need them one by one; otherwise a single restride moves the bytes from the input
// layout to the output layout.
void clTarvanelEngine::DirectBlockSDM(uint32_t uChannels, uint32_t uOutputs, uint32_t uInner)
{
    // Never beyond what the work areas hold.
    const uint64_t uiFrames = std::min({uint64_t(lSamplesRead) / uChannels, Bytes(DirectSdmBuffer) / uOutputs,
                                        Bytes(ChannelBuffer[0])});
    auto *ucpOut = Samples<uint8_t>(DirectSdmBuffer);
    const auto *ucpIn = Samples<const uint8_t>(InputBuffer);
    // Presets every output, because the steps below write only the first uInner of them.
    std::memset(ucpOut, ucIdle, uiFrames * uOutputs);
    if (!bSpeakers)
        RestrideBytes(ucpOut, uOutputs, ucpIn, uChannels, uInner, uiFrames);
    else
    {
        uint8_t *ucpChannels[ENGINE_CHANNELS];
        for (uint32_t c = 0; c < uInner; c++)
            ucpChannels[c] = Samples<uint8_t>(ChannelBuffer[c]);
        DeinterleaveBytes(ucpChannels, uInner, ucpIn, uChannels, uiFrames);
        if (uiFrames > 0)
            ChannelLoop(int32_t(uInner),
                        [&](int32_t c) { DelayLineSDM[c].Process(ucpChannels[c], static_cast<int32_t>(uiFrames)); });
        InterleaveBytes(ucpOut, uOutputs, ucpChannels, uInner, uiFrames);
    }
    PushOutputSDM(ucpOut, uiFrames);
}

// Places the packed bytes in the channel buffers, which hold doubles on the multi-bit path.
// lInputFrames therefore counts bytes per channel here.
void clTarvanelEngine::RemodulateBlockSDM(uint32_t uChannels, uint32_t uOutputs, uint32_t uInner)
{
    const uint64_t uiFrames = std::min(uint64_t(lSamplesRead) / uChannels, Bytes(ChannelBuffer[0]));
    uint8_t *ucpChannels[ENGINE_CHANNELS];
    for (uint32_t c = 0; c < uInner; c++)
        ucpChannels[c] = Samples<uint8_t>(ChannelBuffer[c]);
    DeinterleaveBytes(ucpChannels, uInner, Samples<const uint8_t>(InputBuffer), uChannels, uiFrames);
    lInputFrames = int64_t(uiFrames);
    // Must be set before the jobs start, as it tells this block from one of doubles;
    // MultiBitBlockSDM sets it back to false.
    bSdmInput = true;
    {
        clSafeMutex Guard(&GainMutex);
        Guard.Lock();
        SubmitJobs(0, uInner, lInputFrames);
    }
    OutputBlockSDM(uOutputs, uInner);
}

// Mirrors the PCM block loop up to the output jobs, whose results are then 1-bit. When there is
// nothing usable to process it emits an idle block, so the output still receives data for this
// stretch of time.
void clTarvanelEngine::MultiBitBlockSDM(uint32_t uChannels, uint32_t uBits, bool bFloat, uint64_t lSampleSize,
                                        bool bSDM, bool bMQA, uint32_t uOutputs, uint32_t uInner)
{
    bSdmInput = false;
    if (!ConvertInput(uChannels, uBits, bFloat, lSampleSize, bMQA))
    {
        IdleBlockSDM(uOutputs);
        return;
    }
    // Only PCM reaches this branch, since ProcessBlockSDM sends 1-bit input without the matrix
    // elsewhere. The 1-bit conversion is thus needed just in the matrix branch.
    if (!bMatrix)
    {
        const auto *dpSamples = Samples<const double>(SampleBuffer);
        ChannelLoop(int32_t(uInner), [&](int32_t c) {
            double *dpChannel = Samples<double>(ChannelBuffer[c]);
            DeinterleaveChannel(dpChannel, dpSamples, uint64_t(lInputFrames), uint64_t(c), uChannels);
            AnalyzeChannel(uint32_t(c), dpChannel, uint64_t(lInputFrames));
        });
    }
    else
    {
        const uint32_t uActive = RoutePipelines(uChannels);
        // 1-bit pipelines go through a conversion batch that changes the frame count, whereas PCM
        // ones are analyzed and ramped directly.
        if (bSDM)
        {
            if (uActive == 0)
            {
                IdleBlockSDM(uOutputs);
                return;
            }
            SubmitJobs(1, uActive, lInputFrames);
            lInputFrames = Jobs[0].lResult;
            if (lInputFrames <= 0)
                return;
        }
        else
            AnalyzePipelines(uActive);
    }

    SubmitConvolution();
    {
        clSafeMutex Guard(&GainMutex);
        Guard.Lock();
        if (bMatrix)
            RunMatrix(uOutputs, true);
        SubmitJobs(0, uInner, lInputFrames);
    }
    OutputBlockSDM(uOutputs, uInner);
}

// Relies on the output jobs having just run with at least one job, because the length is taken
// from Jobs[0] and applied to every channel.
void clTarvanelEngine::OutputBlockSDM(uint32_t uOutputs, uint32_t uInner)
{
    lOutputFrames = Jobs[0].lResult;
    // The converters may still be filling their pipeline.
    if (lOutputFrames <= 0)
        return;
    // Never beyond what the output block holds.
    lOutputFrames = std::min<int64_t>(lOutputFrames, int64_t(Bytes(OutputBuffer) / uOutputs));
    const auto uiFrames = uint64_t(lOutputFrames);
    auto *ucpOut = Samples<uint8_t>(OutputBuffer);
    // Needed only when some outputs have no inner channel, as interleaving would leave their slots
    // with bytes from an earlier block.
    if (uInner < uOutputs)
        std::memset(ucpOut, ucIdle, uiFrames * uOutputs);
    const uint8_t *ucpChannels[ENGINE_CHANNELS];
    for (uint32_t c = 0; c < uInner; c++)
        ucpChannels[c] = Samples<const uint8_t>(ChannelOutBuffer[c]);
    InterleaveBytes(ucpOut, uOutputs, ucpChannels, uInner, uiFrames);
    PushOutputSDM(ucpOut, uiFrames);
}

// Emits silence as long as the modulator's output for lInputFrames would be, so the caller must
// have set that count first.
void clTarvanelEngine::IdleBlockSDM(uint32_t uOutputs)
{
    const auto uiCount = uint64_t(std::max<int64_t>(lInputFrames, 0));
    // GetOutputBytes is given a 32-bit count, so larger values are capped instead of wrapping to a
    // negative number.
    const int32_t lBytes = DeltaSigma[0]->GetOutputBytes(uiCount > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(uiCount));
    lOutputFrames = std::min<int64_t>(lBytes, int64_t(Bytes(OutputBuffer) / uOutputs));
    if (lOutputFrames <= 0)
        return;
    auto *ucpOut = Samples<uint8_t>(OutputBuffer);
    std::memset(ucpOut, ucIdle, uint64_t(lOutputFrames) * uOutputs);
    PushOutputSDM(ucpOut, uint64_t(lOutputFrames));
}
