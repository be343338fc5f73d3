// Look-ahead limiters that keep a signal within +-1.0. Both delay the signal
// by their ring length less one sample and spread every gain change over the
// rising half of a 4-term Blackman-Harris window. Not synchronised; not
// copied.
//
// clLimiter<T>: a peak limiter. Each input is multiplied by the input gain;
// a product beyond +-1.0 lowers the input gain to 1 / |sample| for it and all
// later samples, and attenuates the buffered samples in front of it along the
// window so that the transition ends exactly at the peak, which leaves as
// +-1.0: an extra factor from 1 at the oldest sample down to the drop of the
// input gain at the peak, so a later peak goes on from the gain in force.
// The gain never rises by itself; Reset restores 1.0.
//
// clLimiterRamp<T>: a gain stage with a settable level that moves from gain
// to gain along a ramp of one ring length and limits the same way: a sample
// beyond +-1.0 at the target gain lowers the target to 1 / |sample|, reached
// as that sample leaves. A new ramp (a peak or SetGain) while one runs first
// applies the rest of the running ramp to the buffered samples, relative to
// its end where the new ramp starts, so the output gain goes on from where it
// is.
//
// Both are instantiated for double.
#pragma once

#include <cstdint>

#include "core/clAlignedAlloc.h"

class clDSPOp;

template <class T>
class clLimiter
{
public:
    // Input gain 1.0, no ring: SetSize before processing.
    clLimiter();
    clLimiter(const clLimiter &) = delete;
    clLimiter &operator=(const clLimiter &) = delete;
    virtual ~clLimiter();

    // A ring of the smallest power of two not below lNewSize, which is also
    // the look-ahead, then Reset. lNewSize <= 0 throws std::runtime_error
    // "clLimiter::SetSize(): lNewSize <= 0"; above 2^30 std::range_error
    // "clDSPOp::ToPowerOfTwo(): overflow".
    virtual void SetSize(int32_t lNewSize);
    // Empties the ring; input gain 1.0.
    virtual void Reset();
    // Limits lCount samples from tpSrc into tpDst (may be the same); true
    // when a peak lowered the gain. lCount < 0 throws std::range_error
    // "clLimiter::Process(): lCount < 0"; 0 returns false.
    virtual bool Process(T *tpDst, const T *tpSrc, int32_t lCount);
    virtual bool Process(T *tpBuffer, int32_t lCount);
    virtual bool ProcessSample(T *tpDst, const T *tpSrc);
    virtual bool ProcessSample(T *tpSample);
    // The input gain.
    virtual T GetGain();

private:
    bool Step(T &tSample);

    int32_t lPos = 0;
    int32_t lSize = 0;
    int32_t lMask = 0;
    T tInGain = 1;
    T *tpRing = nullptr;
    const T *tpWindow = nullptr;  // rising half of the window, 1.0 at the end (shared)
    clDSPAlloc RingBlock;
    clDSPOp *DSP;
};

template <class T>
class clLimiterRamp
{
public:
    // Level, target and current gain 1.0, no ring: SetSize before processing.
    clLimiterRamp();
    clLimiterRamp(const clLimiterRamp &) = delete;
    clLimiterRamp &operator=(const clLimiterRamp &) = delete;
    virtual ~clLimiterRamp();

    // A ring of the smallest power of two not below lNewSize (also the ramp
    // length), then Reset. lNewSize <= 0 throws std::runtime_error
    // "clLimiterRamp::SetSize(): lNewSize <= 0".
    virtual void SetSize(int32_t lNewSize);
    // Empties the ring and sets level and gain to tLevel at once.
    virtual void ResetTo(T tLevel);
    // Empties the ring and ramps the gain from 0.0 up to the level while the
    // ring refills, so the first new sample leaves at the full level.
    virtual void Reset();
    // Empties the ring and sets the gain to the level, the samples that enter
    // next fading up from silence along the ramp over one ring length, so a
    // new signal starts without a step.
    void FadeIn();
    // As clLimiter: true when a peak lowered the target gain. lCount < 0
    // throws std::range_error "clLimiterRamp::Process(): lCount < 0".
    virtual bool Process(T *tpDst, const T *tpSrc, int32_t lCount);
    virtual bool Process(T *tpBuffer, int32_t lCount);
    virtual bool ProcessSample(T *tpDst, const T *tpSrc);
    virtual bool ProcessSample(T *tpSample);
    // ProcessSample over lCount samples in place, ucpPeaks[i] set to its
    // result for sample i; returns how many were peaks.
    int32_t ProcessPeaks(T *tpBuffer, int32_t lCount, uint8_t *ucpPeaks);
    // The target gain.
    virtual T GetGain();
    // Ramps to tLevel, or to 1 / the largest buffered magnitude when that is
    // lower (then returns true). A level within 2^-52 of the stored one
    // changes nothing and returns false.
    virtual bool SetGain(T tLevel);

private:
    bool Step(T &tSample);
    // The next entering sample's share of a running fade-in.
    T FadeGain();
    // Applies the rest of the running ramp to the ring from slot lFirst on.
    void FinishRamp(int32_t lFirst);
    void StartRamp(T tTarget);
    // The next gain of the running ramp, if one runs.
    void NextGain();
    // ProcessPeaks sample by sample.
    int32_t StepPeaks(T *tpBuffer, int32_t lCount, uint8_t *ucpPeaks);
    // lCount < ring length samples through the ring at the steady gain, no
    // ramp running and none of them a peak.
    void Delay(T *tpBuffer, int32_t lCount);

    int32_t lPos = 0;
    int32_t lSize = 0;
    int32_t lMask = 0;
    int32_t lStepsLeft = 0;
    int32_t lFadeLeft = 0;  // entering samples still to fade in
    T tLevel = 1;
    T tGain = 1;
    T tRampStart = 1;
    T tTarget = 1;
    T tRampSpan = 0;
    T *tpRing = nullptr;
    const T *tpWindow = nullptr;  // ramp shape, 1.0 at the end (shared)
    const T *tpCursor = nullptr;
    clDSPAlloc RingBlock;
    clDSPOp *DSP;
};
