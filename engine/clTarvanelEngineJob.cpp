// The per-channel job of the engine's worker pool and its delta-sigma
// branches for 1-bit output.
#include <algorithm>
#include <exception>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clFilter.h"
#include "engine/BufferSamples.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"

namespace
{
// Logs '!' cpPrefix and the text of the exception being handled; call only
// from a catch block.
void LogCurrentException(const char *cpPrefix)
{
    // Rethrowing lets one helper sort the current exception by type for several callers. With no
    // exception in flight, a bare throw would end the program.
    try
    {
        throw;
    }
    catch (const std::exception &X)
    {
        Log.Add('!', (std::string(cpPrefix) + X.what()).c_str());
    }
    catch (...)
    {
        Log.Add('!', (std::string(cpPrefix) + "unknown exception").c_str());
    }
}

// One block of the converter into the whole of Out; the bytes written.
template <class T>
int32_t ConvertBlock(clDeltaSigma &Converter, bool bPipelined, clDSPAlloc &Out, const T *tpIn, int32_t lCount,
                     bool &bOverload)
{
    // T is uint8_t for 1-bit input and double for PCM input. Both converter paths get the full
    // byte size of Out as their limit, and bOverload is theirs to set.
    uint8_t *ucpOut = Samples<uint8_t>(Out);
    return bPipelined ? Converter.ConvertPipelined(ucpOut, Out.GetSize(), tpIn, lCount, &bOverload)
                      : Converter.Convert(ucpOut, Out.GetSize(), tpIn, lCount, &bOverload);
}
}  // namespace

// Runs one step for channel lIndex, chosen by Job.iKind: 0 produces output, 1 converts the input,
// 2 convolves and 3 runs the matrix plugins. Kinds 0 and 1 set lResult, while 2 and 3 work in
// place and leave it alone.
void clTarvanelEngine::ThreadPoolJob(int32_t lIndex, void *vpArg)
{
    if (lIndex < 0 || lIndex >= ENGINE_CHANNELS || vpArg == nullptr)
        return;
    ChannelJob &Job = *static_cast<ChannelJob *>(vpArg);
    const auto lCount = static_cast<int32_t>(Job.lCount);
    double *dpBuffer = Samples<double>(ChannelBuffer[lIndex]);
    switch (Job.iKind)
    {
        case 0:
            // Nothing stale is left behind should the mode query fail.
            Job.lResult = 0;
            if (!GetSDM())
                InnerLoopPCM(lIndex, lCount, Job.lResult);
            else if (bSdmInput)
                InnerLoopSDM2SDM(lIndex, lCount, Job.lResult);
            else
                InnerLoopMBM2SDM(lIndex, lCount, Job.lResult);
            break;
        case 1:
        {
            Job.lResult = 0;
            // Without a conversion the block keeps its length. The limit of 48 matches the number
            // of DSD stages, so higher channels pass through unconverted.
            int32_t lSamples = lCount;
            if (Job.bConvert != 0 && lIndex < 48)
                lSamples = DSD[lIndex].Process(dpBuffer, lCount);
            // A negative count from the stage becomes 0 before the ramp uses it as a length.
            Job.lResult = std::max(lSamples, 0);
            if (bMatrix)
                RampIn[lIndex].Process(dpBuffer, static_cast<int32_t>(Job.lResult));
            break;
        }
        case 2:
            if (!bConvolution)
            {
                // Without convolution, the level playback with it has.
                if (dConvolutionGain > 1.0)
                    ChannelOp[lIndex]->Mul(dpBuffer, 1.0 / dConvolutionGain, lCount);
            }
            else if (bChannelConvolution[lIndex] && ConvolutionFilter[lIndex] != nullptr)
            {
                // The filter reads from and writes to the same buffer. When it has no output yet
                // the block is silenced, since the unfiltered input would otherwise still be
                // there.
                clFilter &Filter = *ConvolutionFilter[lIndex];
                Filter.Put(dpBuffer, lCount);
                if (!Filter.Get(dpBuffer, lCount))
                    ChannelOp[lIndex]->Zero(dpBuffer, lCount);
            }
            break;
        case 3:
            // The plugins run in list order, each working on what the one before it left in the
            // buffer.
            for (const std::shared_ptr<clMatrixPlugin> &spPlugin : ProcessList[lIndex])
                spPlugin->Process(dpBuffer, static_cast<uint32_t>(Job.lCount));
            break;
        default:
            break;
    }
}

// The channel buffer is read as bytes of 1-bit data here, so there is no adaptive gain step as in
// InnerLoopMBM2SDM.
void clTarvanelEngine::InnerLoopSDM2SDM(int32_t lChannel, int32_t lCount, int64_t &lResult)
{
    try
    {
        bool bOverload = false;
        const int32_t lBytes = ConvertBlock(*DeltaSigma[lChannel], bPipelines, ChannelOutBuffer[lChannel],
                                            Samples<uint8_t>(ChannelBuffer[lChannel]), lCount, bOverload);
        FinishSDM(lChannel, lBytes, bOverload, lResult);
    }
    catch (...)
    {
        lResult = 0;
        LogCurrentException("clTarvanelEngine::InnerLoopSDM2SDM(): ");
    }
}

void clTarvanelEngine::InnerLoopMBM2SDM(int32_t lChannel, int32_t lCount, int64_t &lResult)
{
    try
    {
        double *dpIn = Samples<double>(ChannelBuffer[lChannel]);
        // The gain has to be applied while the samples are still doubles, before the converter
        // turns them into a bit stream.
        if (bAdaptiveVolume)
            ChannelOp[lChannel]->Mul(dpIn, dAdaptiveGain, lCount);
        bool bOverload = false;
        const int32_t lBytes =
            ConvertBlock(*DeltaSigma[lChannel], bPipelines, ChannelOutBuffer[lChannel], dpIn, lCount, bOverload);
        FinishSDM(lChannel, lBytes, bOverload, lResult);
    }
    catch (...)
    {
        lResult = 0;
        LogCurrentException("clTarvanelEngine::InnerLoopMBM2SDM(): ");
    }
}

// Common ending of both delta-sigma branches. A block without output returns early, so it is not
// delayed, metered or counted as an overload.
void clTarvanelEngine::FinishSDM(int32_t lChannel, int32_t lBytes, bool bOverload, int64_t &lResult)
{
    if (lBytes <= 0)
    {
        lResult = 0;
        return;
    }
    if (bSpeakers)
        DelayLineSDM[lChannel].Process(Samples<uint8_t>(ChannelOutBuffer[lChannel]), lBytes);
    // The readings come from the converter itself, whereas the PCM loop computes them from its
    // output samples.
    if (iMeterMode != 0)
        DeltaSigma[lChannel]->GetMeters(Meters[lChannel]);
    lResult = lBytes;
    // An overload adds one per block, however long it lasted.
    if (bOverload)
        iClipCount++;
}
