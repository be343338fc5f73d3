// The PCM inner loop of one channel and its resampling stage.
#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clClosedInterpolator.h"
#include "engine/ChannelClip_kernels.h"
#include "platform/ProcessorLevel.h"
#include "engine/clTarvanelEngine.h"

namespace
{
// A meter reading of silence.
constexpr double dSilenceDb = -386.0;
// Floor for the RMS reading, which keeps log10 away from zero. A block at this level would read
// about -313 dB, and anything quieter is reported as dSilenceDb.
constexpr double dEpsilon = 2.220446049250313e-16;  // 2^-52

// Logs the limiting of one block.
void LogLimiting(int32_t lChannel, double dGain)
{
    // dGain is a linear factor, so 0.5 is logged as about -6.02 dB.
    const clString strLine = clString("Limiting for channel ") + clString(lChannel) + " gain " +
                             clString(20.0 * std::log10(dGain)) + " dB";
    Log.Add(' ', strLine.c_str());
}

// lCount samples of a fixed-count stage, checked against the output buffer.
int32_t FixedCount(int64_t lCount, int64_t lCapacity)
{
    // The comparison is made in 64 bits, before the narrowing cast, so a large block times a large
    // ratio cannot wrap round and pass the check.
    if (lCount > lCapacity)
        throw std::length_error("clTarvanelEngine::ResampleChannel(): output buffer too small");
    return static_cast<int32_t>(lCount);
}

// Put, then Get of lWanted samples, zeros while the stage fills.
template <class Stage>
int32_t PutGet(Stage &Filter, clDSPOp &Op, double *dpOut, const double *dpIn, int32_t lCount, int32_t lWanted)
{
    // The input is handed over even when no output is ready yet. A failed Get becomes lWanted
    // zeros, so the block length stays the same while the stage fills.
    Filter.Put(dpIn, lCount);
    if (!Filter.Get(dpOut, lWanted))
        Op.Zero(dpOut, lWanted);
    return lWanted;
}

// Turns a null filter pointer into an exception, which InnerLoopPCM catches and reports as an
// empty block.
template <class T>
T &Require(T *pObject)
{
    if (pObject == nullptr)
        throw std::logic_error("clTarvanelEngine::ResampleChannel(): filter not set up");
    return *pObject;
}
}  // namespace

// Works in a fixed order: gain, resampling, level control, delay, metering, quantising. lResult
// receives the output sample count, or 0 after an exception. Exceptions are caught here because
// the method runs as a pool job.
void clTarvanelEngine::InnerLoopPCM(int32_t lChannel, int32_t lCount, int64_t &lResult)
{
    try
    {
        clDSPOp &Op = *ChannelOp[lChannel];
        double *dpIn = static_cast<double *>(ChannelBuffer[lChannel].GetPtr());
        double *dpOut = static_cast<double *>(ChannelOutBuffer[lChannel].GetPtr());
        // The gain is applied in place, so the contents of ChannelBuffer are changed before
        // resampling.
        if (bAdaptiveVolume)
            Op.Mul(dpIn, dAdaptiveGain, lCount);
        const int32_t lSamples = ResampleChannel(dpOut, dpIn, lCount, lChannel, bPreEmphasis);
        // An empty block has nothing to limit, delay, meter or quantise.
        if (lSamples > 0)
        {
            if (bClip)
            {
                // In clip mode the gain is only read and handed to the kernel, in place of a
                // Process call. iClipCount grows by the kernel's count here, but by one per block
                // in the two branches below.
                const double dGain = bVolumeControl ? VolumeRamp[lChannel].GetGain() : Limiter[lChannel].GetGain();
                if (const int64_t lClipped = DSP_LEVEL_CALL(ClipScaled, dpOut, lSamples, dGain))
                    iClipCount += static_cast<int32_t>(lClipped);
            }
            else if (bVolumeControl)
            {
                if (VolumeRamp[lChannel].Process(dpOut, lSamples))
                {
                    LogLimiting(lChannel, VolumeRamp[lChannel].GetGain());
                    iClipCount++;
                }
            }
            else if (Limiter[lChannel].Process(dpOut, lSamples))
            {
                LogLimiting(lChannel, Limiter[lChannel].GetGain());
                iClipCount++;
            }
            // The delay comes before metering, so the meters describe the delayed signal.
            if (bSpeakers)
                DelayLine[lChannel].Process(dpOut, lSamples);
            if (iMeterMode != 0)
            {
                double *dpMeters = Meters[lChannel];
                const double dPeak = Op.PeakLevelDB(dpOut, lSamples);
                dpMeters[1] = dPeak;
                // Slot 0 keeps the highest peak so far, while slots 1 and 2 are overwritten with
                // this block's peak and RMS.
                dpMeters[0] = std::max(dPeak, dpMeters[0]);
                const double dRms = Op.RMS(dpOut, lSamples);
                dpMeters[2] = dRms < dEpsilon ? dSilenceDb : 20.0 * std::log10(dRms);
            }
            // Quantising comes last because the steps above need the samples as doubles. The
            // integers go to a buffer of their own.
            Dither[lChannel].ConvertMSB(static_cast<int32_t *>(ChannelIntBuffer[lChannel].GetPtr()), dpOut, lSamples);
        }
        lResult = lSamples;
    }
    catch (const std::exception &X)
    {
        lResult = 0;
        Log.Add('!', (std::string("clTarvanelEngine::InnerLoopPCM(): ") + X.what()).c_str());
    }
    catch (...)
    {
        lResult = 0;
        Log.Add('!', "clTarvanelEngine::InnerLoopPCM(): unknown exception");
    }
}

// Returns the samples written to dpOut. Some stages have an output count known beforehand, which
// FixedCount checks; the others receive lCapacity and return their own count.
int32_t clTarvanelEngine::ResampleChannel(double *dpOut, double *dpIn, int32_t lCount, int32_t lChannel,
                                          bool bDeEmphasis)
{
    clDSPOp &Op = *ChannelOp[lChannel];
    if (bDeEmphasis)
        Op.FIRFilter(dpIn, lCount);
    // GetSize is in bytes, so 8192 bytes give room for 1024 doubles.
    const int32_t lCapacity = ChannelOutBuffer[lChannel].GetSize() / static_cast<int32_t>(sizeof(double));
    const int64_t lUp = int64_t(lCount) * iIntRatio;
    // A ratio of 0 gives 0 samples instead of a division by zero. With 4096 samples and a ratio of
    // 4, lUp is 16384 and lDown is 1024.
    const int64_t lDown = iIntRatio > 0 ? lCount / iIntRatio : 0;
    switch (iPcmFilter)
    {
        case 0:
            Op.Copy(dpOut, dpIn, FixedCount(lCount, lCapacity));
            return lCount;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            if (iDirection > 0)
                return PutGet(RecInterpolator[lChannel], Op, dpOut, dpIn, lCount, FixedCount(lUp, lCapacity));
            if (iDirection < 0)
                return PutGet(RecDecimator[lChannel], Op, dpOut, dpIn, lCount, FixedCount(lDown, lCapacity));
            // With no direction set there is no output, and InnerLoopPCM skips the rest of its
            // work for the block.
            return 0;
        case 10:
            return ReSampler[lChannel].Process(dpOut, lCapacity, dpIn, lCount);
        case 11:
        case 12:
            return Interpolator[lChannel].Process(dpOut, lCapacity, dpIn, lCount);
        case 16:
        case 17:
        case 23:
        {
            const int32_t lWanted = FixedCount(lUp, lCapacity);
            if (!Require(ClosedInterpolator[lChannel]).Process(dpOut, lWanted, dpIn, lCount))
                Op.Zero(dpOut, lWanted);
            return lWanted;
        }
        case 25:
        case 29:
        case 30:
        case 31:
        case 43:
        case 44:
        case 45:
            // Direction 0 counts as interpolation here, unlike filters 1 to 5, which return no
            // samples for it.
            if (iDirection >= 0)
                return PutGet(FFTInterpolator[lChannel], Op, dpOut, dpIn, lCount, FixedCount(lUp, lCapacity));
            return PutGet(FFTDecimator[lChannel], Op, dpOut, dpIn, lCount, FixedCount(lDown, lCapacity));
        default:
            // Numbers from 0 to 45 without a case of their own, such as 13, go to the polyphase
            // stage. Numbers outside that range, such as 46, produce nothing.
            if (iPcmFilter < 0 || iPcmFilter > 45)
                return 0;
            return Require(Polyphase[lChannel]).Process(dpOut, lCapacity, dpIn, lCount);
    }
}
