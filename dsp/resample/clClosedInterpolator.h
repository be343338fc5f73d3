// clClosedInterpolator: raises one channel's rate by a power-of-two factor F
// with the ideal band-limited interpolator: each block of N input samples is
// windowed, transformed, padded with zero bins to F x N points and
// transformed back, and the part the window leaves flat is kept. Normal mode
// overlaps blocks by three quarters and averages two estimates per output
// quarter; fast mode overlaps by half and keeps each block's central half.
// Input and output pass through queues, so any counts may be fed and taken.
// An object carries double or float samples, never both.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/rebuffer/clReBuffer.h"

class clClosedInterpolator
{
public:
    // A clClosedInterpolatorCuda when clClosedInterpolatorCuda::SelectDevice
    // chooses a device, else this processor class; the selection's errors
    // pass through. The caller owns the result.
    static clClosedInterpolator *Create();

    clClosedInterpolator();
    clClosedInterpolator(const clClosedInterpolator &) = delete;
    clClosedInterpolator &operator=(const clClosedInterpolator &) = delete;
    virtual ~clClosedInterpolator();

    // Sets up factor lFactor (a power of two), block length lN (a power of
    // two of at least 4) and the mode (non-zero: normal). lFactor < 1 throws
    // std::range_error "clClosedInterpolator::Initialize(): lFactor <= 0";
    // allocation and transform errors pass through.
    virtual void Initialize(int32_t lFactor, int32_t lN, int32_t lNormal);
    // Feeds lSrcLen samples, then delivers exactly lDstLen outputs and returns
    // true, or returns false with dpDst untouched while fewer are ready.
    // Throws std::runtime_error "clClosedInterpolator::Process(): not
    // initialized" before Initialize.
    virtual bool Process(double *dpDst, int32_t lDstLen, const double *dpSrc, int32_t lSrcLen);
    virtual bool Process(float *fpDst, int32_t lDstLen, const float *fpSrc, int32_t lSrcLen);
    // Empties both queues and the carried state; stays primed, so the next
    // outputs wait for a full hop.
    virtual void Reset();
    virtual bool IsAccelerated();

    // N, the stage's delay in input samples as the callers count it.
    int32_t GetLength() const { return lN; }

protected:
    template <class T>
    bool Run(T *tpDst, int32_t lDstLen, const T *tpSrc, int32_t lSrcLen);

    int32_t lNormal = 0;
    bool bPrimed = false;
    int32_t lN = 0;
    int32_t lOverlap = 0;
    int32_t lBins = 0;
    int32_t lM = 0;
    int32_t lShift = 0;
    std::unique_ptr<clDSPOp> DSP;
    std::unique_ptr<clDSPOp> InTransform;
    std::unique_ptr<clDSPOp> OutTransform;
    clDSPAlloc TimeBuffer;
    clDSPAlloc OverlapBuffer;
    clDSPAlloc Spectrum;
    clDSPAlloc SavedQuarter;
    clDSPAlloc WindowF;
    clDSPAlloc WindowD;
    clReBuffer InQueue;
    clReBuffer OutQueue;
};

// True when n >= 1 has exactly one bit set.
bool IsPowerOfTwo(int32_t n);
