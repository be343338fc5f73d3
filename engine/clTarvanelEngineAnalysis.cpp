// Channel analysis, the matrix post-processing and the 1-bit output push.
#include <algorithm>

#include "dsp/primitives/clDSPOp.h"
#include "engine/BufferSamples.h"
#include "engine/ChannelLoop.h"
#include "engine/Crossfeed.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"

// Splits each channel into half-overlapping windowed frames to measure its spectrum,
// post-processes the matrix mix, and hands finished 1-bit blocks to the audio engine and the
// writers. AnalyzeChannel queues samples in a FIFO across calls, so a block needn't be a multiple
// of the hop. It alters the caller's samples only through the optional 20 kHz low-pass.
// ApplyPostProcess works in place on MixBuffer, so it belongs after the mix and before the result
// is copied back to the channel buffers.
void clTarvanelEngine::AnalyzeChannel(uint32_t uChannel, double *dpSamples, uint64_t uiCount)
{
    const auto lCount = static_cast<int32_t>(static_cast<uint32_t>(uiCount));
    const auto lSize = static_cast<int32_t>(uAnalysisSize);
    const auto lHop = static_cast<int32_t>(uAnalysisHop);
    const auto lBins = static_cast<int32_t>(uAnalysisBins);
    clDSPOp &Op = *AnalysisOp[uChannel];
    double *dpFrame = Samples<double>(AnalysisFrame[uChannel]);
    double *dpOverlap = Samples<double>(AnalysisOverlap[uChannel]);
    double *dpSpectrum = Samples<double>(Spectrum[uChannel]);
    CplxD *spBins = Samples<CplxD>(AnalysisBins[uChannel]);
    const double dBinWidth = double(uBaseRate) * 0.5 / double(lBins);

    AnalysisFifo[uChannel].PutDouble(dpSamples, lCount);
    // One call may complete no frame or several. With a hop of 256, 600 samples put into an empty
    // FIFO give two frames and leave 88 for the next call.
    while (AnalysisFifo[uChannel].GetDouble(dpFrame + lHop, lHop))
    {
        Op.Copy(dpFrame, dpOverlap, lHop);
        // The new half is saved before the window is multiplied into dpFrame, because the next
        // frame needs it unwindowed as its first half.
        Op.Copy(dpOverlap, dpFrame + lHop, lHop);
        const double dPeak = Op.PeakLevelDB(dpFrame, lSize);
        Op.Mul(dpFrame, Samples<double>(AnalysisWindow), lSize);
        // Scaled by 2 / N here: the variants' own scales of a real transform differ.
        Op.FFTRaw(spBins, dpFrame);
        Op.Mul(reinterpret_cast<double *>(spBins), 2.0 / double(lSize), 2 * lBins);
        Op.MagnitudeDB(dpSpectrum, spBins, lBins);
        if (dPeak < -0.001 && dpSpectrum[lBins - 1] > -72.0)
            iOverloadCount++;
        SpectrumUpdated(dpSpectrum, lBins, dBinWidth);
    }

    // Filtering comes after the analysis, so the spectrum still shows what the low-pass is about
    // to remove.
    if (bFilter20k && uBaseRate > 50000)
    {
        if (bThreadPools)
            Filter20kOp[uChannel]->FIRFilterMT(dpSamples, lCount);
        else
            Filter20kOp[uChannel]->FIRFilter(dpSamples, lCount);
    }
}

void clTarvanelEngine::ApplyPostProcess(uint64_t uiCount)
{
    if (uiCount == 0)
        return;
    const auto lCount = static_cast<int32_t>(static_cast<uint32_t>(uiCount));
    if (bLoudness)
    {
        const auto lOutputs = static_cast<int32_t>(std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS));
        ChannelLoop(lOutputs, [&](int32_t o) {
            double *dpMix = Samples<double>(MixBuffer[o]);
            if (LoudnessLowOp[o] != nullptr)
                LoudnessLowOp[o]->IIRFilterBiquad(dpMix, lCount);
            if (LoudnessHighOp[o] != nullptr)
                LoudnessHighOp[o]->IIRFilterBiquad(dpMix, lCount);
        });
    }
    if (Crossfeed != nullptr)
        CrossfeedProcessDouble(Crossfeed, Samples<double>(MixBuffer[0]), Samples<double>(MixBuffer[1]), uiCount);
}

void clTarvanelEngine::PushOutputSDM(const uint8_t *ucpData, uint64_t uiBytes)
{
    if (bFreeRunning)
        bStartPending = false;
    else if (!AEngine->PushSDM(ucpData, uiBytes, bStartPending))
        throw clXTarvanelEngine("push to FIFO failed");
    const uint64_t uiOutputs = std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS);
    // uiBytes and uiAt count bytes per channel, so the offset into the interleaved data is
    // multiplied by the number of outputs.
    OutputHold.Give(uiBytes, [&](uint64_t uiAt, uint64_t uiUnits) {
        if (WriterList.IsActive())
            WriterWrite([&] { WriterList.WriteSDM(ucpData + uiAt * uiOutputs, uiUnits); });
    });
}
