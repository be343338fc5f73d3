// Per-level bodies of the polar, correlation, decibel, rate-change, level,
// sine, block and interleaving operations.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

// What the Cartesian-to-polar kernel writes: the magnitude, the magnitude
// as 20 log10 (with SignalMagnitude), the phase.
inline constexpr int32_t SignalMagnitude = 1;
inline constexpr int32_t SignalDecibels = 2;
inline constexpr int32_t SignalPhase = 4;

DSP_LEVEL_DECLARE(
    // For i < lCount, from re = dpRe[i * lInStride], im = dpIm[i * lInStride]:
    // dpMagn[i * lOutStride] = hypot(re, im) (or its dB), dpPhase[i * lOutStride]
    // = atan2(im, re), as lMode asks. Every chunk of inputs is read before
    // its outputs are written, so an output may be an input array.
    void CartToPolar(double *dpMagn, double *dpPhase, int32_t lOutStride, const double *dpRe,
                     const double *dpIm, int32_t lInStride, int32_t lMode, int32_t lCount);
    void CartToPolar(float *fpMagn, float *fpPhase, int32_t lOutStride, const float *fpRe,
                     const float *fpIm, int32_t lInStride, int32_t lMode, int32_t lCount);
    // dpRe[i * lOutStride] = r cos p, dpIm[i * lOutStride] = r sin p with
    // r = dpMagn[i * lInStride], p = dpPhase[i * lInStride]; read before written.
    void PolarToCart(double *dpRe, double *dpIm, int32_t lOutStride, const double *dpMagn,
                     const double *dpPhase, int32_t lInStride, int32_t lCount);
    void PolarToCart(float *fpRe, float *fpIm, int32_t lOutStride, const float *fpMagn,
                     const float *fpPhase, int32_t lInStride, int32_t lCount);

    // The three sums of a correlation coefficient, and the coefficient.
    double CorrCoef(const double *dpX, const double *dpY, int32_t lCount);
    float CorrCoef(const float *fpX, const float *fpY, int32_t lCount);
    // dpDst[k] = CorrCoef(x, y + lag, lCount - lag) for every lag, over the
    // OpenMP team in static blocks.
    void DelCrossCorr(double *dpDst, const double *dpX, const double *dpY, int32_t lCount,
                      const int32_t *lpDelays, int32_t lDelayCount);
    void DelCrossCorr(float *fpDst, const float *fpX, const float *fpY, int32_t lCount,
                      const int32_t *lpDelays, int32_t lDelayCount);

    // The sum of the squares in partial sums; 0 for lCount <= 0 (the plain
    // sums and deviations are the statistics kernels SumK and SumSqDevK).
    double SignalSumSquares(const double *dpSrc, int32_t lCount);
    float SignalSumSquares(const float *fpSrc, int32_t lCount);

    // Rate changes by an integer factor lFactor >= 1 over lCount source samples.
    void Decimate(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount);
    void Decimate(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount);
    void DecimateAvg(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount);
    void DecimateAvg(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount);
    void Interpolate(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount);
    void Interpolate(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount);
    void InterpolateLinear(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount);
    void InterpolateLinear(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount);
    void InterpolateHold(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount);
    void InterpolateHold(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount);
    // Nearest-sample and averaging resampling, lDstCount >= 1, lSrcCount >= 1;
    // ResampleAvg for lDstCount != lSrcCount.
    void Resample(double *dpDst, int32_t lDstCount, const double *dpSrc, int32_t lSrcCount);
    void Resample(float *fpDst, int32_t lDstCount, const float *fpSrc, int32_t lSrcCount);
    void ResampleAvg(double *dpDst, int32_t lDstCount, const double *dpSrc, int32_t lSrcCount);
    void ResampleAvg(float *fpDst, int32_t lDstCount, const float *fpSrc, int32_t lSrcCount);

    // One step of the sine generator: sin(*phase - pi), then the phase
    // advanced by pi x modulo 2 pi.
    double SineStep(double *dpPhase, double dX, double dPi);
    float SineStep(float *fpPhase, float fX, float fPi);

    // Block means, pair averages, negated interleaving, channel moves.
    void BlockMean(double *dpDst, const double *dpSrc, int32_t lLength, int32_t lBlocks);
    void BlockMean(float *fpDst, const float *fpSrc, int32_t lLength, int32_t lBlocks);
    void Average(double *dpDst, const double *dpA, const double *dpB, int32_t lCount);
    void Average(float *fpDst, const float *fpA, const float *fpB, int32_t lCount);
    void AveragePairs(double *dpDst, const double *dpSrc, int32_t lCount);
    void AveragePairs(float *fpDst, const float *fpSrc, int32_t lCount);
    void InterleaveNegated(double *dpDst, const double *dpSrc, int32_t lCount);
    void InterleaveNegated(float *fpDst, const float *fpSrc, int32_t lCount);
    void Deinterleave(double *dpDst, const double *dpSrc, int32_t lChannel, int32_t lChannels,
                      int32_t lFrames);
    void Deinterleave(float *fpDst, const float *fpSrc, int32_t lChannel, int32_t lChannels,
                      int32_t lFrames);
    void Interleave(double *dpDst, const double *dpSrc, int32_t lChannel, int32_t lChannels,
                    int32_t lCount);
    void Interleave(float *fpDst, const float *fpSrc, int32_t lChannel, int32_t lChannels,
                    int32_t lCount);)
