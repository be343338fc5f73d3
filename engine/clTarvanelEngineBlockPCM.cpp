// The PCM block loop and the steps it shares with the 1-bit one: input
// conversion, pipeline routing, the matrix mix and the job batches.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "dsp/primitives/clDSPOp.h"
#include "engine/BlockSamples.h"
#include "engine/BufferSamples.h"
#include "engine/ChannelLoop.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"

namespace
{
// Whole items of uiItemSize bytes the buffer holds.
uint64_t Capacity(const clDSPAlloc &Buffer, uint64_t uiItemSize)
{
    return static_cast<uint64_t>(std::max(Buffer.GetSize(), 0)) / uiItemSize;
}
}  // namespace

// Fills SampleBuffer with interleaved doubles and sets lInputFrames, also when it returns false
// for a format SamplesToDouble doesn't handle. IdleBlockSDM relies on that count. uChannels must
// not be zero, as it is a divisor here; both block loops return early in that case.
bool clTarvanelEngine::ConvertInput(uint32_t uChannels, uint32_t uBits, bool bFloat, uint64_t lSampleSize,
                                    bool bMQA)
{
    const auto uiRead = static_cast<uint64_t>(std::max<int64_t>(lSamplesRead, 0));
    const uint64_t uiCapacity = uint64_t(lBlockSamples) * uint64_t(lBlocksPerRead);
    double *dpDst = Samples<double>(SampleBuffer);
    const auto *ucpSrc = Samples<const uint8_t>(InputBuffer);
    // The channel buffers, all of one size, bound the frames of a block.
    const uint64_t uiChannelCapacity = Capacity(ChannelBuffer[0], sizeof(double));
    if (lSampleSize == 1)
    {
        DSD[0].Convert(dpDst, static_cast<uint32_t>(uiCapacity), ucpSrc, static_cast<uint32_t>(uiRead), uChannels);
        // Each input byte unpacks to eight samples: 4096 bytes of two channels give 2048 * 8 =
        // 16384 frames, unless the channel buffer holds fewer.
        lInputFrames = int64_t(std::min(uiRead / uChannels * 8, uiChannelCapacity));
        return true;
    }
    // Never beyond what either buffer holds.
    const uint64_t uiSize = lSampleSize != 0 ? lSampleSize : 1;
    const uint64_t uiCount = std::min({uiRead, Capacity(SampleBuffer, sizeof(double)), Capacity(InputBuffer, uiSize)});
    const bool bKnown = SamplesToDouble(dpDst, ucpSrc, uiCount, lSampleSize, bFloat, uBits, bMQA);
    lInputFrames = int64_t(std::min(uiCount / uChannels, uiChannelCapacity));
    return bKnown;
}

// Gives each matrix pipeline its own copy of its source channel. The result is the highest active
// index plus one, not the number of active pipelines: with only 0 and 5 active it is 6, and
// pipelines 1 to 4 are processed as silence.
uint32_t clTarvanelEngine::RoutePipelines(uint32_t uChannels)
{
    const auto *dpSamples = Samples<const double>(SampleBuffer);
    const auto uiFrames = uint64_t(lInputFrames);
    ChannelLoop(ENGINE_CHANNELS, [&](int32_t p) {
        MatrixMapEntry &Pipeline = ChannelMap[p];
        double *dpChannel = Samples<double>(ChannelBuffer[p]);
        Pipeline.bActive = Pipeline.uSource < uChannels;
        if (Pipeline.bActive)
            DeinterleaveChannel(dpChannel, dpSamples, uiFrames, Pipeline.uSource, uChannels);
        else
            std::fill_n(dpChannel, uiFrames, 0.0);
    });
    for (uint32_t p = ENGINE_CHANNELS; p > 0; p--)
        if (ChannelMap[p - 1].bActive)
            return p;
    return 0;
}

// Sums the pipelines into their target outputs. The loop runs over outputs on the outside, so each
// parallel step writes just its own MixBuffer and no two steps add to the same one.
void clTarvanelEngine::MixPipelines(uint32_t uOutputs)
{
    const auto lFrames = static_cast<int32_t>(lInputFrames);
    ChannelLoop(static_cast<int32_t>(uOutputs), [&](int32_t o) {
        // MulAdd accumulates, so without this the previous block would stay in the sum.
        MixBuffer[o].Clear();
        double *dpMix = Samples<double>(MixBuffer[o]);
        for (int32_t p = 0; p < ENGINE_CHANNELS; p++)
        {
            const MatrixMapEntry &Pipeline = ChannelMap[p];
            if (Pipeline.bActive && Pipeline.iTarget == o)
                ChannelOp[o]->MulAdd(dpMix, Samples<double>(ChannelBuffer[p]), Pipeline.dGain, lFrames);
        }
    });
}

void clTarvanelEngine::SubmitJobs(int32_t iKind, uint32_t uJobs, int64_t lCount)
{
    if (uJobs == 0)
        return;
    for (uint32_t i = 0; i < uJobs; i++)
    {
        Jobs[i].iKind = iKind;
        Jobs[i].lCount = lCount;
        if (iKind == 1)
            Jobs[i].bConvert = 1;
    }
    ThreadPoolSubmit(static_cast<int32_t>(uJobs), JobList);
}

// Analyzes before the ramp is applied, so a fade-in doesn't show in the spectrum.
void clTarvanelEngine::AnalyzePipelines(uint32_t uActive)
{
    ChannelLoop(int32_t(uActive), [&](int32_t p) {
        double *dpChannel = Samples<double>(ChannelBuffer[p]);
        AnalyzeChannel(uint32_t(p), dpChannel, uint64_t(lInputFrames));
        RampIn[p].Process(dpChannel, static_cast<int32_t>(lInputFrames));
    });
}

void clTarvanelEngine::SubmitConvolution()
{
    if (!bConvolutionEnabled)
        return;
    // The base of the reverse iterator points one past the last channel that has a filter. With
    // filters on channels 0 and 2 the batch has three jobs; with none the difference is zero and
    // SubmitJobs returns at once.
    const bool *bpLast = std::find(std::rbegin(bChannelConvolution), std::rend(bChannelConvolution), true).base();
    SubmitJobs(2, uint32_t(bpLast - bChannelConvolution), lInputFrames);
}

// Runs the process lists, mixes the pipelines, post-processes the mix and copies it back. Before
// the copy a ChannelBuffer index means a pipeline, afterwards an output. Both callers hold
// GainMutex around this and the output jobs that follow.
void clTarvanelEngine::RunMatrix(uint32_t uOutputs, bool bSdmOutput)
{
    const auto *pLast =
        std::find_if(std::rbegin(ProcessList), std::rend(ProcessList), [](const auto &List) { return !List.empty(); })
            .base();
    SubmitJobs(3, uint32_t(pLast - ProcessList), lInputFrames);
    MixPipelines(uOutputs);
    ApplyPostProcess(uint64_t(lInputFrames));
    ChannelLoop(int32_t(uOutputs), [&](int32_t o) {
        // The mix needs its own buffer up to here: a pipeline may feed any output, so writing into
        // ChannelBuffer directly would destroy input that another output still has to read.
        ChannelOp[o]->Copy(Samples<double>(ChannelBuffer[o]), Samples<double>(MixBuffer[o]),
                           static_cast<int32_t>(lInputFrames));
        // The 1-bit buffers are preset to 0xAA, whose alternating bits average to silence; bytes
        // of zero would be a full-scale offset there.
        if (bSdmOutput)
            std::memset(ChannelOutBuffer[o].GetPtr(), 0xAA, size_t(std::max(ChannelOutBuffer[o].GetSize(), 0)));
        else
            ChannelIntBuffer[o].Clear();
    });
}

// Takes one block through conversion, routing or plain deinterleaving, convolution, the matrix and
// the output jobs, then pushes it. lInputFrames follows the data and shrinks when 1-bit input is
// converted to a lower rate.
void clTarvanelEngine::ProcessBlockPCM(uint32_t, uint32_t uChannels, uint32_t uBits, bool bFloat,
                                       uint64_t lSampleSize, bool bSDM, uint64_t lFeatures)
{
    if (uChannels == 0)
        return;
    const uint32_t uOutputs = std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS);
    const uint32_t uInner = bMatrix ? uOutputs : std::min(uChannels, uOutputs);

    ConvertInput(uChannels, uBits, bFloat, lSampleSize, (lFeatures & 1) != 0 && iPcmFilter != 0);

    if (!bMatrix)
    {
        const auto *dpSamples = Samples<const double>(SampleBuffer);
        for (uint32_t c = 0; c < uInner; c++)
            DeinterleaveChannel(Samples<double>(ChannelBuffer[c]), dpSamples, uint64_t(lInputFrames), c, uChannels);
        if (bSDM)
        {
            if (uInner > 0)
            {
                SubmitJobs(1, uInner, lInputFrames);
                // The frame count after conversion replaces the unpacked one for all later steps.
                // Zero means that the converter has given nothing for this block yet.
                lInputFrames = Jobs[0].lResult;
                if (lInputFrames == 0)
                    return;
            }
        }
        else
            ChannelLoop(int32_t(uInner), [&](int32_t c) {
                AnalyzeChannel(uint32_t(c), Samples<double>(ChannelBuffer[c]), uint64_t(lInputFrames));
            });
    }
    else
    {
        const uint32_t uActive = RoutePipelines(uChannels);
        if (bSDM)
        {
            if (uActive > 0)
            {
                SubmitJobs(1, uActive, lInputFrames);
                lInputFrames = Jobs[0].lResult;
                if (lInputFrames == 0)
                    return;
            }
            else if (DSD[0].IsDecimating())
                lInputFrames /= 16;  // silence at the converted rate
        }
        else
            AnalyzePipelines(uActive);
    }

    SubmitConvolution();
    {
        // One lock spans the matrix and the output jobs, so code that changes gains under the same
        // mutex can't do so halfway through a block. It is released before the push.
        clSafeMutex Guard(&GainMutex);
        Guard.Lock();
        if (bMatrix)
            RunMatrix(uOutputs, false);
        // No output channel: the block ends here.
        if (uInner == 0)
            return;
        SubmitJobs(0, uInner, lInputFrames);
    }
    lOutputFrames = Jobs[0].lResult;
    if (lOutputFrames <= 0)
        return;

    // Never beyond what the output block holds.
    int32_t *ipOutput = Samples<int32_t>(OutputBuffer);
    // uOutputs can't be zero here, since uInner never exceeds it and a zero uInner has already
    // returned.
    lOutputFrames = std::min<int64_t>(lOutputFrames, int64_t(Capacity(OutputBuffer, sizeof(int32_t)) / uOutputs));
    // Interleaving writes just the slots of the inner channels. With stereo input on six outputs,
    // the other four would otherwise repeat old samples.
    if (uInner < uOutputs)
        std::fill_n(ipOutput, uint64_t(lOutputFrames) * uOutputs, 0);
    for (uint32_t c = 0; c < uInner; c++)
        InterleaveChannel(ipOutput, Samples<const int32_t>(ChannelIntBuffer[c]), uint64_t(lOutputFrames), c, uOutputs);

    // When free running, nothing goes to the audio engine; the block is still offered to the
    // writers below.
    if (bFreeRunning)
        bStartPending = false;
    else if (!AEngine->PushPCM(ipOutput, uint64_t(lOutputFrames), bStartPending))
        throw clXTarvanelEngine("push to FIFO failed");
    OutputHold.Give(uint64_t(lOutputFrames), [&](uint64_t uiAt, uint64_t uiFrames) {
        if (WriterList.IsActive())
            WriterWrite([&] { WriterList.WritePCM(ipOutput + uiAt * uOutputs, uiFrames); });
    });
}
