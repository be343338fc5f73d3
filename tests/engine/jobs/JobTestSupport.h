// Shared by the channel-job tests: the engine with the members its jobs use
// reachable, channels sized by hand as the chain set-up sizes them, and a
// scripted delta-sigma converter.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "platform/ProcessorLevel.h"
#include "tests/engine/EngineTestSupport.h"

// Runs fBody once at every processor level this machine has, the level
// forced for every thread, then returns to the detected level.
inline void ForEachLevel(const std::function<void()> &fBody)
{
    for (const clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        SCOPED_TRACE(DSPLevelName(eLevel));
        DSPForceLevel(eLevel);
        fBody();
    }
    DSPReleaseLevel();
}

class clJobEngine : public clTarvanelEngine
{
public:
    explicit clJobEngine(clXmlElement *pElement = nullptr) : clTarvanelEngine(pElement) {}
    // The pool's workers run jobs of this object: they end before it does.
    ~clJobEngine() override { ThreadPoolDestroy(); }

    // The output mode the jobs ask for; no back-end is needed.
    bool bSdmOutput = false;
    bool GetSDM() override { return bSdmOutput; }

    using clTarvanelEngine::bAdaptiveVolume;
    using clTarvanelEngine::bChannelConvolution;
    using clTarvanelEngine::bClip;
    using clTarvanelEngine::bConvolution;
    using clTarvanelEngine::bMatrix;
    using clTarvanelEngine::bPipelines;
    using clTarvanelEngine::bPreEmphasis;
    using clTarvanelEngine::bSdmInput;
    using clTarvanelEngine::bSpeakers;
    using clTarvanelEngine::bVolumeControl;
    using clTarvanelEngine::ChannelBuffer;
    using clTarvanelEngine::ChannelIntBuffer;
    using clTarvanelEngine::ChannelOp;
    using clTarvanelEngine::ChannelOutBuffer;
    using clTarvanelEngine::ClosedInterpolator;
    using clTarvanelEngine::ConvolutionFilter;
    using clTarvanelEngine::dAdaptiveGain;
    using clTarvanelEngine::dConvolutionGain;
    using clTarvanelEngine::DelayLine;
    using clTarvanelEngine::DelayLineSDM;
    using clTarvanelEngine::DeltaSigma;
    using clTarvanelEngine::Dither;
    using clTarvanelEngine::dRatio;
    using clTarvanelEngine::DSD;
    using clTarvanelEngine::FFTDecimator;
    using clTarvanelEngine::FFTInterpolator;
    using clTarvanelEngine::iClipCount;
    using clTarvanelEngine::iDirection;
    using clTarvanelEngine::iIntRatio;
    using clTarvanelEngine::iMeterMode;
    using clTarvanelEngine::InnerLoopPCM;
    using clTarvanelEngine::Interpolator;
    using clTarvanelEngine::iPcmFilter;
    using clTarvanelEngine::JobList;
    using clTarvanelEngine::Jobs;
    using clTarvanelEngine::Limiter;
    using clTarvanelEngine::Meters;
    using clTarvanelEngine::Polyphase;
    using clTarvanelEngine::ProcessList;
    using clTarvanelEngine::RampIn;
    using clTarvanelEngine::RecDecimator;
    using clTarvanelEngine::RecInterpolator;
    using clTarvanelEngine::ResampleChannel;
    using clTarvanelEngine::ReSampler;
    using clTarvanelEngine::ResetRamps;
    using clTarvanelEngine::ThreadPoolJob;
    using clTarvanelEngine::VolumeRamp;

    // Buffers of channel i for blocks of up to lInput input and lOutput
    // output samples, cleared; level controls of one sample of look-ahead at
    // gain 1; plain rounding to 24 bits.
    void SizeChannel(int32_t i, int32_t lInput, int32_t lOutput)
    {
        ChannelBuffer[i].SetSizeClear(int64_t(lInput) * int64_t(sizeof(double)));
        ChannelOutBuffer[i].SetSizeClear(int64_t(lOutput) * int64_t(sizeof(double)));
        ChannelIntBuffer[i].SetSizeClear(int64_t(lOutput) * int64_t(sizeof(int32_t)));
        Limiter[i].SetSize(1);
        VolumeRamp[i].SetSize(1);
        VolumeRamp[i].ResetTo(1.0);
        RampIn[i].SetSize(1);
        RampIn[i].ResetTo(1.0);
        Dither[i].Initialize(0, 24, 1);
    }
    double *In(int32_t i) { return static_cast<double *>(ChannelBuffer[i].GetPtr()); }
    double *Out(int32_t i) { return static_cast<double *>(ChannelOutBuffer[i].GetPtr()); }
    int32_t *IntOut(int32_t i) { return static_cast<int32_t *>(ChannelIntBuffer[i].GetPtr()); }
    void SetInput(int32_t i, const std::vector<double> &vecSamples)
    {
        std::copy(vecSamples.begin(), vecSamples.end(), In(i));
    }
    // One job of kind iKind over lCount samples on channel i, run on the
    // calling thread; returns its result.
    int64_t RunJob(int32_t i, int32_t iKind, int64_t lCount, uint8_t bConvert = 0)
    {
        Jobs[i].iKind = iKind;
        Jobs[i].lCount = lCount;
        Jobs[i].lResult = -12345;
        Jobs[i].bConvert = bConvert;
        ThreadPoolJob(i, &Jobs[i]);
        return Jobs[i].lResult;
    }
};

// A converter whose Convert calls answer with a scripted byte count and
// overload flag, or throw; it records which form ran.
class clScriptedConverter : public clTarvanelDeltaSigma
{
public:
    int32_t lAnswer = 0;
    bool bOverload = false;
    bool bThrow = false;
    std::string strCalled;
    double dMeters[3] = {-1.0, -2.0, -3.0};

    int32_t Convert(uint8_t *pDst, int32_t lDstLen, const uint8_t *, int32_t lSrcCount, bool *bpOverload) override
    {
        return Answer("Convert(1-bit)", pDst, lDstLen, lSrcCount, bpOverload);
    }
    int32_t Convert(uint8_t *pDst, int32_t lDstLen, const double *, int32_t lSrcCount, bool *bpOverload) override
    {
        return Answer("Convert(double)", pDst, lDstLen, lSrcCount, bpOverload);
    }
    int32_t ConvertPipelined(uint8_t *pDst, int32_t lDstLen, const uint8_t *, int32_t lSrcCount,
                             bool *bpOverload) override
    {
        return Answer("ConvertPipelined(1-bit)", pDst, lDstLen, lSrcCount, bpOverload);
    }
    int32_t ConvertPipelined(uint8_t *pDst, int32_t lDstLen, const double *, int32_t lSrcCount,
                             bool *bpOverload) override
    {
        return Answer("ConvertPipelined(double)", pDst, lDstLen, lSrcCount, bpOverload);
    }
    void GetMeters(double *dpMeters) override { std::copy(dMeters, dMeters + 3, dpMeters); }

    int32_t lLastCapacity = 0;
    int32_t lLastCount = 0;

private:
    int32_t Answer(const char *cpForm, uint8_t *pDst, int32_t lDstLen, int32_t lSrcCount, bool *bpOverload)
    {
        strCalled = cpForm;
        lLastCapacity = lDstLen;
        lLastCount = lSrcCount;
        if (bThrow)
            throw std::runtime_error("modulator failed");
        for (int32_t i = 0; i < lAnswer && i < lDstLen; i++)
            pDst[i] = static_cast<uint8_t>(i + 1);
        if (bpOverload != nullptr)
            *bpOverload = bOverload;
        return lAnswer;
    }
};
