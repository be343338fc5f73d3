#include "dsp/signal/clLimiter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "dsp/primitives/clDSPOp.h"

namespace
{

// Sizes the ring for lSize samples and points tpWindow at the rising half of
// 2 lSize - 1 points of a 4-term Blackman-Harris window, its last value
// exactly 1.0. An engine sizes hundreds of limiters alike: each half window
// is made once per length and shared, never changed or freed.
template <class T>
void SizeBlocks(clDSPOp *DSP, int32_t lSize, clDSPAlloc &RingBlock, T *&tpRing, const T *&tpWindow)
{
    tpRing = static_cast<T *>(RingBlock.SetSize(int64_t(lSize) * int64_t(sizeof(T))));
    static std::mutex WindowsLock;
    static std::map<int32_t, std::vector<T>> Windows;
    std::lock_guard<std::mutex> Guard(WindowsLock);
    auto itWindow = Windows.find(lSize);
    if (itWindow == Windows.end())
    {
        std::vector<T> vWindow(static_cast<size_t>(2 * int64_t(lSize) - 1));
        if (lSize > 1)
            DSP->WinBlackmanHarris(vWindow.data(), static_cast<int32_t>(vWindow.size()));
        vWindow.resize(static_cast<size_t>(lSize));
        vWindow.back() = T(1);
        itWindow = Windows.emplace(lSize, std::move(vWindow)).first;
    }
    tpWindow = itWindow->second.data();
}

// Limits lCount samples from tpSrc into tpDst with fnStep; true when any
// sample was a peak.
template <class T, class Step>
bool ProcessBlock(T *tpDst, const T *tpSrc, int32_t lCount, const char *cpNegative, Step fnStep)
{
    if (lCount < 0)
        throw std::range_error(cpNegative);
    bool bPeak = false;
    for (int32_t i = 0; i < lCount; i++)
    {
        tpDst[i] = tpSrc[i];
        bPeak |= fnStep(tpDst[i]);
    }
    return bPeak;
}

}  // namespace

// ---- clLimiter --------------------------------------------------------

template <class T>
clLimiter<T>::clLimiter() : DSP(dspop_new())
{
}

template <class T>
clLimiter<T>::~clLimiter()
{
    delete DSP;
}

template <class T>
void clLimiter<T>::SetSize(int32_t lNewSize)
{
    if (lNewSize <= 0)
        throw std::runtime_error("clLimiter::SetSize(): lNewSize <= 0");
    const int32_t lNewRing = clDSPOp::ToPowerOfTwo(lNewSize);
    lSize = 0;
    lMask = 0;
    SizeBlocks(DSP, lNewRing, RingBlock, tpRing, tpWindow);
    lSize = lNewRing;
    lMask = lNewRing - 1;
    Reset();
}

template <class T>
void clLimiter<T>::Reset()
{
    lPos = 0;
    tInGain = T(1);
    if (lSize > 0)
        DSP->Zero(tpRing, lSize);
}

template <class T>
inline bool clLimiter<T>::Step(T &tSample)
{
    const T tIn = tSample * tInGain;
    tpRing[lPos] = tIn;
    lPos = (lPos + 1) & lMask;
    bool bPeak = false;
    if (std::fabs(tIn) > T(1))
    {
        // The buffered samples, oldest first, take an extra factor falling
        // from 1 to f along the window; the peak itself leaves as +-1.
        const T tFactor = T(1) / std::fabs(tIn);
        tInGain = T(1) / std::fabs(tSample);
        const T tFall = tFactor - T(1);
        for (int32_t i = 0; i < lSize - 1; i++)
            tpRing[(lPos + i) & lMask] *= T(1) + tFall * tpWindow[i];
        tpRing[(lPos + lSize - 1) & lMask] = std::copysign(T(1), tIn);
        bPeak = true;
    }
    tSample = tpRing[lPos];
    return bPeak;
}

template <class T>
bool clLimiter<T>::Process(T *tpDst, const T *tpSrc, int32_t lCount)
{
    return ProcessBlock(tpDst, tpSrc, lCount, "clLimiter::Process(): lCount < 0",
                        [this](T &tSample) { return Step(tSample); });
}

template <class T>
bool clLimiter<T>::Process(T *tpBuffer, int32_t lCount)
{
    return Process(tpBuffer, tpBuffer, lCount);
}

template <class T>
bool clLimiter<T>::ProcessSample(T *tpDst, const T *tpSrc)
{
    *tpDst = *tpSrc;
    return Step(*tpDst);
}

template <class T>
bool clLimiter<T>::ProcessSample(T *tpSample)
{
    return Step(*tpSample);
}

template <class T>
T clLimiter<T>::GetGain()
{
    return tInGain;
}

// ---- clLimiterRamp ----------------------------------------------------

template <class T>
clLimiterRamp<T>::clLimiterRamp() : DSP(dspop_new())
{
}

template <class T>
clLimiterRamp<T>::~clLimiterRamp()
{
    delete DSP;
}

template <class T>
void clLimiterRamp<T>::SetSize(int32_t lNewSize)
{
    if (lNewSize <= 0)
        throw std::runtime_error("clLimiterRamp::SetSize(): lNewSize <= 0");
    const int32_t lNewRing = clDSPOp::ToPowerOfTwo(lNewSize);
    lSize = 0;
    lMask = 0;
    lStepsLeft = 0;
    lFadeLeft = 0;
    SizeBlocks(DSP, lNewRing, RingBlock, tpRing, tpWindow);
    lSize = lNewRing;
    lMask = lNewRing - 1;
    Reset();
}

template <class T>
void clLimiterRamp<T>::ResetTo(T tNewLevel)
{
    lPos = 0;
    lStepsLeft = 0;
    lFadeLeft = 0;
    if (lSize > 0)
        DSP->Zero(tpRing, lSize);
    tLevel = tNewLevel;
    tTarget = tNewLevel;
    tGain = tNewLevel;
}

template <class T>
void clLimiterRamp<T>::Reset()
{
    lPos = 0;
    lFadeLeft = 0;
    if (lSize > 0)
        DSP->Zero(tpRing, lSize);
    tGain = T(0);
    StartRamp(tLevel);
}

template <class T>
void clLimiterRamp<T>::FadeIn()
{
    ResetTo(tLevel);
    lFadeLeft = lSize;
}

template <class T>
inline T clLimiterRamp<T>::FadeGain()
{
    // window[0] to window[size - 1] (= 1.0), one per entering sample.
    return lFadeLeft > 0 ? tpWindow[lSize - lFadeLeft--] : T(1);
}

template <class T>
void clLimiterRamp<T>::StartRamp(T tNewTarget)
{
    tTarget = tNewTarget;
    tRampStart = tGain;
    tRampSpan = tNewTarget - tGain;
    tpCursor = tpWindow;
    lStepsLeft = lSize;
}

template <class T>
inline void clLimiterRamp<T>::NextGain()
{
    if (lStepsLeft == 0)
        return;
    // The last step lands on the target exactly.
    tGain = --lStepsLeft > 0 ? tRampStart + tRampSpan * *tpCursor++ : tTarget;
}

template <class T>
void clLimiterRamp<T>::FinishRamp(int32_t lFirst)
{
    // Each slot takes the gain the running ramp had for it, relative to the
    // target where the next ramp starts, so that the gain at the output goes
    // on from where it is instead of being applied twice.
    // A ramp to silence cannot be taken relative to its end: then the
    // slots take the gains themselves.
    if (lStepsLeft == 0)
        return;
    const bool bRelative = tTarget != T(0);
    const T tScale = bRelative ? T(1) / tTarget : T(1);
    // The ramp's gains for all slots but the last, in runs up to the ring's
    // end, each the product NextGain gives: a loop that vectorises.
    const int32_t lRamp = lStepsLeft - 1;
    const T tStart = tRampStart, tSpan = tRampSpan;
    const T *__restrict tpW = tpCursor;
    for (int32_t j = 0; j < lRamp;)
    {
        const int32_t lSlot = (lFirst + j) & lMask;
        const int32_t lRun = std::min(lRamp - j, lSize - lSlot);
        T *__restrict tpR = tpRing + lSlot;
        for (int32_t k = 0; k < lRun; k++)
            tpR[k] *= (tStart + tSpan * tpW[j + k]) * tScale;
        j += lRun;
    }
    // The slot that leaves at the target keeps its value exactly.
    tpRing[(lFirst + lRamp) & lMask] *= bRelative ? T(1) : tTarget * tScale;
    tpCursor += lRamp;
    lStepsLeft = 0;
    tGain = tTarget;
}

template <class T>
inline bool clLimiterRamp<T>::Step(T &tSample)
{
    if (lFadeLeft > 0) [[unlikely]]
        tSample *= FadeGain();
    tpRing[lPos] = tSample;
    lPos = (lPos + 1) & lMask;
    bool bPeak = false;
    if (std::fabs(tSample) * tTarget > T(1))
    {
        // This call's output is the first slot of the rest of the ramp.
        FinishRamp(lPos);
        StartRamp(T(1) / std::fabs(tSample));
        bPeak = true;
    }
    NextGain();
    tSample = tGain * tpRing[lPos];
    return bPeak;
}

template <class T>
bool clLimiterRamp<T>::Process(T *tpDst, const T *tpSrc, int32_t lCount)
{
    return ProcessBlock(tpDst, tpSrc, lCount, "clLimiterRamp::Process(): lCount < 0",
                        [this](T &tSample) { return Step(tSample); });
}

template <class T>
bool clLimiterRamp<T>::Process(T *tpBuffer, int32_t lCount)
{
    return Process(tpBuffer, tpBuffer, lCount);
}

template <class T>
bool clLimiterRamp<T>::ProcessSample(T *tpDst, const T *tpSrc)
{
    *tpDst = *tpSrc;
    return Step(*tpDst);
}

template <class T>
bool clLimiterRamp<T>::ProcessSample(T *tpSample)
{
    return Step(*tpSample);
}

template <class T>
int32_t clLimiterRamp<T>::StepPeaks(T *tpBuffer, int32_t lCount, uint8_t *ucpPeaks)
{
    // Step with the ring position and the ramp in locals: the ring's stores
    // would otherwise force them through memory on every sample.
    int32_t lPeaks = 0;
    int32_t lAt = lPos;
    int32_t lLeft = lStepsLeft;
    T tG = tGain;
    const T *tpAt = tpCursor;
    T tTgt = tTarget, tStart = tRampStart, tSpan = tRampSpan;
    T *const tpR = tpRing;
    const int32_t lM = lMask;
    for (int32_t i = 0; i < lCount; i++)
    {
        const T tSample = lFadeLeft > 0 ? tpBuffer[i] * FadeGain() : tpBuffer[i];
        tpR[lAt] = tSample;
        lAt = (lAt + 1) & lM;
        const bool bPeak = std::fabs(tSample) * tTgt > T(1);
        if (bPeak) [[unlikely]]
        {
            lPos = lAt;
            lStepsLeft = lLeft;
            tGain = tG;
            tpCursor = tpAt;
            FinishRamp(lAt);
            StartRamp(T(1) / std::fabs(tSample));
            lLeft = lStepsLeft;
            tG = tGain;
            tpAt = tpCursor;
            tTgt = tTarget;
            tStart = tRampStart;
            tSpan = tRampSpan;
        }
        if (lLeft > 0)
            tG = --lLeft > 0 ? tStart + tSpan * *tpAt++ : tTgt;
        tpBuffer[i] = tG * tpR[lAt];
        ucpPeaks[i] = bPeak ? 1 : 0;
        lPeaks += bPeak ? 1 : 0;
    }
    lPos = lAt;
    lStepsLeft = lLeft;
    tGain = tG;
    tpCursor = tpAt;
    return lPeaks;
}

template <class T>
void clLimiterRamp<T>::Delay(T *__restrict tpBuffer, int32_t lCount)
{
    // Sample i goes into slot lPos + i and the one of slot lPos + i + 1,
    // written a ring length earlier, leaves: in runs up to the ring's end.
    const T tG = tGain;
    for (int32_t i = 0; i < lCount;)
    {
        const int32_t lSlot = (lPos + i) & lMask;
        T *__restrict tpR = tpRing + lSlot;
        if (lSlot == lMask)
        {
            tpR[0] = tpBuffer[i];
            tpBuffer[i++] = tG * tpRing[0];
            continue;
        }
        const int32_t lRun = std::min(lCount - i, lMask - lSlot);
        T *__restrict tpB = tpBuffer + i;
        for (int32_t k = 0; k < lRun; k++)
        {
            const T tOld = tpR[k + 1];
            tpR[k] = tpB[k];
            tpB[k] = tG * tOld;
        }
        i += lRun;
    }
    lPos = (lPos + lCount) & lMask;
}

template <class T>
int32_t clLimiterRamp<T>::ProcessPeaks(T *tpBuffer, int32_t lCount, uint8_t *ucpPeaks)
{
    // Without a running ramp a piece shorter than the ring and free of peaks
    // is a delay at the steady gain: the products of the steps, in runs.
    int32_t lPeaks = 0;
    const int32_t lPiece = std::max(lSize - 1, 1);
    for (int32_t lDone = 0; lDone < lCount; lDone += lPiece)
    {
        const int32_t n = std::min(lPiece, lCount - lDone);
        T *tpPiece = tpBuffer + lDone;
        // The product with the target rises with the magnitude, so the
        // largest one decides whether any sample is a peak.
        T tMin, tMax;
        DSP->MinMax(&tMin, &tMax, tpPiece, n);
        if (lStepsLeft > 0 || lFadeLeft > 0 || n >= lSize || std::max(-tMin, tMax) * tTarget > T(1))
        {
            lPeaks += StepPeaks(tpPiece, n, ucpPeaks + lDone);
            continue;
        }
        Delay(tpPiece, n);
        std::fill_n(ucpPeaks + lDone, n, uint8_t(0));
    }
    return lPeaks;
}

template <class T>
T clLimiterRamp<T>::GetGain()
{
    return tTarget;
}

template <class T>
bool clLimiterRamp<T>::SetGain(T tNewLevel)
{
    if (std::fabs(tNewLevel - tLevel) < T(2.220446049250313e-16))
        return false;
    tLevel = tNewLevel;
    // Between calls the next sample to leave is the one after the position.
    FinishRamp((lPos + 1) & lMask);
    T tPeak = 0;
    for (int32_t i = 0; i < lSize; i++)
        tPeak = std::max(tPeak, std::fabs(tpRing[i]));
    const bool bLimited = tNewLevel * tPeak > T(1);
    StartRamp(bLimited ? T(1) / tPeak : tNewLevel);
    return bLimited;
}

template class clLimiter<double>;
template class clLimiterRamp<double>;
