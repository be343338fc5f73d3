// Polar forms, correlation, magnitude/phase/decibels, rate changes, levels,
// the sine generator, block means, interleaving and ReBuffer.

#include <cmath>
#include <stdexcept>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_Signal_kernels.h"
#include "dsp/primitives/clDSPOp_Stats_kernels.h"
#include "platform/ProcessorLevel.h"

namespace
{

// These masks tell the CartToPolar kernel which results to write. One kernel thus serves the polar
// forms, Magnitude, MagnitudeDB, Phase and MagnitudePhaseDB; a caller that leaves a flag out
// passes a null pointer for that result.
constexpr int32_t lMagnPhase = SignalMagnitude | SignalPhase;
// The decibel flag is combined with the magnitude flag, not used in its place.
constexpr int32_t lDecibels = SignalMagnitude | SignalDecibels;

// Views an array of complex elements as plain scalars, so element i has its parts at 2i and 2i +
// 1. This relies on the structure being two scalars with no padding. T cannot be deduced from the
// argument, so the caller names it.
template <class T, class C>
T *Parts(C *spVect)
{
    return reinterpret_cast<T *>(spVect);
}

template <class T, class C>
const T *Parts(const C *spVect)
{
    return reinterpret_cast<const T *>(spVect);
}

}  // namespace

// ---- Cartesian and polar forms ---------------------------------------------

void clDSPOp::CartToPolar(CplxD *spVect, int32_t lCount)
{
    // Returns before any pointer is formed or kernel chosen, so an empty call may pass any
    // pointers.
    if (lCount <= 0)
        return;
    double *dp = Parts<double>(spVect);
    // The arguments run: first output, second output, their step, first input, second input, their
    // step. A step of 2 walks one part of the interleaved pairs. Here the magnitude replaces the
    // first part and the phase the second, so the kernel has to read both parts of an element
    // before writing either.
    DSP_LEVEL_CALL(CartToPolar, dp, dp + 1, 2, dp, dp + 1, 2, lMagnPhase, lCount);
}

void clDSPOp::CartToPolar(CplxF *spVect, int32_t lCount)
{
    if (lCount <= 0)
        return;
    float *fp = Parts<float>(spVect);
    DSP_LEVEL_CALL(CartToPolar, fp, fp + 1, 2, fp, fp + 1, 2, lMagnPhase, lCount);
}

void clDSPOp::CartToPolar(CplxD *spDst, const CplxD *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    double *dpDst = Parts<double>(spDst);
    const double *dpSrc = Parts<double>(spSrc);
    // The destination keeps the interleaved layout: magnitude at 2i, phase at 2i + 1.
    DSP_LEVEL_CALL(CartToPolar, dpDst, dpDst + 1, 2, dpSrc, dpSrc + 1, 2, lMagnPhase, lCount);
}

void clDSPOp::CartToPolar(CplxF *spDst, const CplxF *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    float *fpDst = Parts<float>(spDst);
    const float *fpSrc = Parts<float>(spSrc);
    DSP_LEVEL_CALL(CartToPolar, fpDst, fpDst + 1, 2, fpSrc, fpSrc + 1, 2, lMagnPhase, lCount);
}

void clDSPOp::CartToPolar(double *dpMagn, double *dpPhase, const CplxD *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const double *dpSrc = Parts<double>(spSrc);
    // Output step 1 with input step 2: the pairs are split into two separate arrays.
    DSP_LEVEL_CALL(CartToPolar, dpMagn, dpPhase, 1, dpSrc, dpSrc + 1, 2, lMagnPhase, lCount);
}

void clDSPOp::CartToPolar(float *fpMagn, float *fpPhase, const CplxF *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const float *fpSrc = Parts<float>(spSrc);
    DSP_LEVEL_CALL(CartToPolar, fpMagn, fpPhase, 1, fpSrc, fpSrc + 1, 2, lMagnPhase, lCount);
}

void clDSPOp::CartToPolar(double *dpMagn, double *dpPhase, const double *dpReal,
                          const double *dpImag, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // All four arrays are separate, so both steps are 1.
    DSP_LEVEL_CALL(CartToPolar, dpMagn, dpPhase, 1, dpReal, dpImag, 1, lMagnPhase, lCount);
}

void clDSPOp::CartToPolar(float *fpMagn, float *fpPhase, const float *fpReal,
                          const float *fpImag, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(CartToPolar, fpMagn, fpPhase, 1, fpReal, fpImag, 1, lMagnPhase, lCount);
}

void clDSPOp::PolarToCart(CplxD *spVect, int32_t lCount)
{
    if (lCount <= 0)
        return;
    double *dp = Parts<double>(spVect);
    // No flags here: both parts of the result are always wanted. As in the in-place CartToPolar,
    // input and output are the same memory.
    DSP_LEVEL_CALL(PolarToCart, dp, dp + 1, 2, dp, dp + 1, 2, lCount);
}

void clDSPOp::PolarToCart(CplxF *spVect, int32_t lCount)
{
    if (lCount <= 0)
        return;
    float *fp = Parts<float>(spVect);
    DSP_LEVEL_CALL(PolarToCart, fp, fp + 1, 2, fp, fp + 1, 2, lCount);
}

void clDSPOp::PolarToCart(CplxD *spDst, const CplxD *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    double *dpDst = Parts<double>(spDst);
    const double *dpSrc = Parts<double>(spSrc);
    // Magnitude is read at 2i and phase at 2i + 1, the layout that the interleaved CartToPolar
    // writes, so its result can be passed straight in.
    DSP_LEVEL_CALL(PolarToCart, dpDst, dpDst + 1, 2, dpSrc, dpSrc + 1, 2, lCount);
}

void clDSPOp::PolarToCart(CplxF *spDst, const CplxF *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    float *fpDst = Parts<float>(spDst);
    const float *fpSrc = Parts<float>(spSrc);
    DSP_LEVEL_CALL(PolarToCart, fpDst, fpDst + 1, 2, fpSrc, fpSrc + 1, 2, lCount);
}

void clDSPOp::PolarToCart(CplxD *spDst, const double *dpMagn, const double *dpPhase,
                          int32_t lCount)
{
    if (lCount <= 0)
        return;
    double *dpDst = Parts<double>(spDst);
    // Two separate inputs with step 1 are joined into pairs with step 2.
    DSP_LEVEL_CALL(PolarToCart, dpDst, dpDst + 1, 2, dpMagn, dpPhase, 1, lCount);
}

void clDSPOp::PolarToCart(CplxF *spDst, const float *fpMagn, const float *fpPhase,
                          int32_t lCount)
{
    if (lCount <= 0)
        return;
    float *fpDst = Parts<float>(spDst);
    DSP_LEVEL_CALL(PolarToCart, fpDst, fpDst + 1, 2, fpMagn, fpPhase, 1, lCount);
}

void clDSPOp::PolarToCart(double *dpReal, double *dpImag, const double *dpMagn,
                          const double *dpPhase, int32_t lCount)
{
    if (lCount <= 0)
        return;
    // Separate arrays on both sides, the counterpart of the CartToPolar that takes four arrays.
    DSP_LEVEL_CALL(PolarToCart, dpReal, dpImag, 1, dpMagn, dpPhase, 1, lCount);
}

void clDSPOp::PolarToCart(float *fpReal, float *fpImag, const float *fpMagn,
                          const float *fpPhase, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(PolarToCart, fpReal, fpImag, 1, fpMagn, fpPhase, 1, lCount);
}

// ---- Correlation ---------------------------------------------------------

double clDSPOp::CorrCoef(const double *dpX, const double *dpY, int32_t lCount)
{
    // The count goes to the kernel unchecked, unlike in the array functions: a value must be
    // returned, so there is no early way out here.
    return DSP_LEVEL_CALL(CorrCoef, dpX, dpY, lCount);
}

float clDSPOp::CorrCoef(const float *fpX, const float *fpY, int32_t lCount)
{
    return DSP_LEVEL_CALL(CorrCoef, fpX, fpY, lCount);
}

void clDSPOp::DelCrossCorr(double *dpDst, const double *dpX, const double *dpY, int32_t lCount,
                           const int32_t *lpDelays, int32_t lDelayCount)
{
    // Guards the number of delays, which is the number of results, and not lCount.
    if (lDelayCount <= 0)
        return;
    // One call covers the whole list of delays; lpDelays must hold lDelayCount entries.
    DSP_LEVEL_CALL(DelCrossCorr, dpDst, dpX, dpY, lCount, lpDelays, lDelayCount);
}

void clDSPOp::DelCrossCorr(float *fpDst, const float *fpX, const float *fpY, int32_t lCount,
                           const int32_t *lpDelays, int32_t lDelayCount)
{
    if (lDelayCount <= 0)
        return;
    DSP_LEVEL_CALL(DelCrossCorr, fpDst, fpX, fpY, lCount, lpDelays, lDelayCount);
}

double clDSPOp::CrossCorr(const double *dpX, const double *dpY, int32_t lDelay, int32_t lCount)
{
    // Compares x[i] with y[i + lDelay] over the part where both exist: with lCount 100 and lDelay
    // 10, x[0..89] against y[10..99]. The delay must not be negative, since it moves the start of
    // y, and it must be below lCount to leave something to compare.
    return CorrCoef(dpX, dpY + lDelay, lCount - lDelay);
}

float clDSPOp::CrossCorr(const float *fpX, const float *fpY, int32_t lDelay, int32_t lCount)
{
    return CorrCoef(fpX, fpY + lDelay, lCount - lDelay);
}

// ---- Energy, magnitude, phase, decibels --------------------------------------

double clDSPOp::Energy(const double *dpSrc, int32_t lCount)
{
    // RMS uses this same kernel, so RMS squared times lCount gives this value, apart from
    // rounding.
    return DSP_LEVEL_CALL(SignalSumSquares, dpSrc, lCount);
}

float clDSPOp::Energy(const float *fpSrc, int32_t lCount)
{
    return DSP_LEVEL_CALL(SignalSumSquares, fpSrc, lCount);
}

void clDSPOp::Magnitude(double *dpDst, const CplxD *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const double *dpSrc = Parts<double>(spSrc);
    // The null phase pointer goes with the missing SignalPhase flag; the two must be changed
    // together.
    DSP_LEVEL_CALL(CartToPolar, dpDst, nullptr, 1, dpSrc, dpSrc + 1, 2, SignalMagnitude, lCount);
}

void clDSPOp::Magnitude(float *fpDst, const CplxF *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const float *fpSrc = Parts<float>(spSrc);
    DSP_LEVEL_CALL(CartToPolar, fpDst, nullptr, 1, fpSrc, fpSrc + 1, 2, SignalMagnitude, lCount);
}

void clDSPOp::MagnitudeDB(double *dpDst, const CplxD *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const double *dpSrc = Parts<double>(spSrc);
    // As Magnitude, with the decibel flag added; the phase pointer is null here too.
    DSP_LEVEL_CALL(CartToPolar, dpDst, nullptr, 1, dpSrc, dpSrc + 1, 2, lDecibels, lCount);
}

void clDSPOp::MagnitudeDB(float *fpDst, const CplxF *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const float *fpSrc = Parts<float>(spSrc);
    DSP_LEVEL_CALL(CartToPolar, fpDst, nullptr, 1, fpSrc, fpSrc + 1, 2, lDecibels, lCount);
}

void clDSPOp::Phase(double *dpDst, const CplxD *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const double *dpSrc = Parts<double>(spSrc);
    // The reverse case: the first output is null and SignalPhase is the only flag.
    DSP_LEVEL_CALL(CartToPolar, nullptr, dpDst, 1, dpSrc, dpSrc + 1, 2, SignalPhase, lCount);
}

void clDSPOp::Phase(float *fpDst, const CplxF *spSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    const float *fpSrc = Parts<float>(spSrc);
    DSP_LEVEL_CALL(CartToPolar, nullptr, fpDst, 1, fpSrc, fpSrc + 1, 2, SignalPhase, lCount);
}

void clDSPOp::MagnitudePhaseDB(double *dpMagn, double *dpPhase, const CplxD *spSrc,
                               int32_t lCount)
{
    if (lCount <= 0)
        return;
    const double *dpSrc = Parts<double>(spSrc);
    // Both outputs are wanted. The decibel flag concerns the magnitude, and the phase is asked for
    // with the same flag as in Phase.
    DSP_LEVEL_CALL(CartToPolar, dpMagn, dpPhase, 1, dpSrc, dpSrc + 1, 2,
                   lDecibels | SignalPhase, lCount);
}

void clDSPOp::MagnitudePhaseDB(float *fpMagn, float *fpPhase, const CplxF *spSrc,
                               int32_t lCount)
{
    if (lCount <= 0)
        return;
    const float *fpSrc = Parts<float>(spSrc);
    DSP_LEVEL_CALL(CartToPolar, fpMagn, fpPhase, 1, fpSrc, fpSrc + 1, 2,
                   lDecibels | SignalPhase, lCount);
}

// ---- Rate changes ------------------------------------------------------------

void clDSPOp::Decimate(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount)
{
    // The factor is tested first, since the division after it would fail on zero. The second test
    // drops blocks too short for one whole output: 3 samples with a factor of 4 give 3 / 4 = 0.
    if (lFactor < 1 || lCount / lFactor <= 0)
        return;
    // The kernel receives the number of source samples, not of outputs.
    DSP_LEVEL_CALL(Decimate, dpDst, dpSrc, lFactor, lCount);
}

void clDSPOp::Decimate(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    if (lFactor < 1 || lCount / lFactor <= 0)
        return;
    DSP_LEVEL_CALL(Decimate, fpDst, fpSrc, lFactor, lCount);
}

void clDSPOp::DecimateAvg(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount)
{
    // The same limits as Decimate: 10 samples with a factor of 4 count as 2 whole groups, and
    // fewer than 4 samples leave dpDst untouched.
    if (lFactor < 1 || lCount / lFactor <= 0)
        return;
    DSP_LEVEL_CALL(DecimateAvg, dpDst, dpSrc, lFactor, lCount);
}

void clDSPOp::DecimateAvg(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    if (lFactor < 1 || lCount / lFactor <= 0)
        return;
    DSP_LEVEL_CALL(DecimateAvg, fpDst, fpSrc, lFactor, lCount);
}

void clDSPOp::Interpolate(double *dpDst, const double *dpSrc, int32_t lFactor, int32_t lCount)
{
    // Here one source sample is enough, so lCount is tested directly and not divided by the
    // factor.
    if (lFactor < 1 || lCount <= 0)
        return;
    DSP_LEVEL_CALL(Interpolate, dpDst, dpSrc, lFactor, lCount);
}

void clDSPOp::Interpolate(float *fpDst, const float *fpSrc, int32_t lFactor, int32_t lCount)
{
    if (lFactor < 1 || lCount <= 0)
        return;
    DSP_LEVEL_CALL(Interpolate, fpDst, fpSrc, lFactor, lCount);
}

void clDSPOp::InterpolateLinear(double *dpDst, const double *dpSrc, int32_t lFactor,
                                int32_t lCount)
{
    // A factor of 1 is allowed and still goes through the kernel.
    if (lFactor < 1 || lCount <= 0)
        return;
    DSP_LEVEL_CALL(InterpolateLinear, dpDst, dpSrc, lFactor, lCount);
}

void clDSPOp::InterpolateLinear(float *fpDst, const float *fpSrc, int32_t lFactor,
                                int32_t lCount)
{
    if (lFactor < 1 || lCount <= 0)
        return;
    DSP_LEVEL_CALL(InterpolateLinear, fpDst, fpSrc, lFactor, lCount);
}

void clDSPOp::InterpolateHold(double *dpDst, const double *dpSrc, int32_t lFactor,
                              int32_t lCount)
{
    if (lFactor < 1 || lCount <= 0)
        return;
    DSP_LEVEL_CALL(InterpolateHold, dpDst, dpSrc, lFactor, lCount);
}

void clDSPOp::InterpolateHold(float *fpDst, const float *fpSrc, int32_t lFactor,
                              int32_t lCount)
{
    if (lFactor < 1 || lCount <= 0)
        return;
    DSP_LEVEL_CALL(InterpolateHold, fpDst, fpSrc, lFactor, lCount);
}

void clDSPOp::Resample(double *dpDst, int32_t lDstCount, const double *dpSrc, int32_t lSrcCount)
{
    // The lengths are free of each other, so either may be the larger; both must be positive, or
    // nothing is written.
    if (lDstCount <= 0 || lSrcCount <= 0)
        return;
    DSP_LEVEL_CALL(Resample, dpDst, lDstCount, dpSrc, lSrcCount);
}

void clDSPOp::Resample(float *fpDst, int32_t lDstCount, const float *fpSrc, int32_t lSrcCount)
{
    if (lDstCount <= 0 || lSrcCount <= 0)
        return;
    DSP_LEVEL_CALL(Resample, fpDst, lDstCount, fpSrc, lSrcCount);
}

void clDSPOp::ResampleAvg(double *dpDst, int32_t lDstCount, const double *dpSrc,
                          int32_t lSrcCount)
{
    if (lDstCount <= 0 || lSrcCount <= 0)
        return;
    // Equal lengths leave nothing to average, so the samples are copied exactly, without rounding.
    if (lDstCount == lSrcCount)
        Copy(dpDst, dpSrc, lDstCount);
    else
        DSP_LEVEL_CALL(ResampleAvg, dpDst, lDstCount, dpSrc, lSrcCount);
}

void clDSPOp::ResampleAvg(float *fpDst, int32_t lDstCount, const float *fpSrc,
                          int32_t lSrcCount)
{
    if (lDstCount <= 0 || lSrcCount <= 0)
        return;
    if (lDstCount == lSrcCount)
        Copy(fpDst, fpSrc, lDstCount);
    else
        DSP_LEVEL_CALL(ResampleAvg, fpDst, lDstCount, fpSrc, lSrcCount);
}

// ---- Levels ------------------------------------------------------------------

double clDSPOp::RMS(const double *dpSrc, int32_t lCount)
{
    // The sum is not scaled, so samples whose squares overflow the type give an infinite result.
    const double dSum = DSP_LEVEL_CALL(SignalSumSquares, dpSrc, lCount);
    // lCount is the divisor and must be positive. For samples 3 and 4 the sum is 25, the mean
    // square 12.5 and the result about 3.54.
    return std::sqrt(dSum / static_cast<double>(lCount));
}

float clDSPOp::RMS(const float *fpSrc, int32_t lCount)
{
    const float fSum = DSP_LEVEL_CALL(SignalSumSquares, fpSrc, lCount);
    // The float overload of sqrt is chosen, so the work stays in single precision.
    return std::sqrt(fSum / static_cast<float>(lCount));
}

double clDSPOp::Variance(double *dpVariance, double *dpMean, const double *dpSrc,
                         int32_t lCount)
{
    // Takes two passes: the first finds the mean, the second sums the squared deviations from it,
    // so the source must not change in between. lCount is the divisor of both and must be
    // positive.
    const double dCount = static_cast<double>(lCount);
    const double dMean = DSP_LEVEL_CALL(SumK, dpSrc, lCount) / dCount;
    // Divides by lCount, not lCount - 1. For 1, 2, 3, 4 the mean is 2.5 and the variance 5 / 4 =
    // 1.25.
    const double dVariance =
        DSP_LEVEL_CALL(SumSqDevK, dpSrc, dMean, lCount) / dCount;
    // Either output pointer may be null; the variance is returned in any case.
    if (dpVariance != nullptr)
        *dpVariance = dVariance;
    if (dpMean != nullptr)
        *dpMean = dMean;
    return dVariance;
}

float clDSPOp::Variance(float *fpVariance, float *fpMean, const float *fpSrc, int32_t lCount)
{
    // A float holds whole numbers exactly up to 16777216; larger counts may be rounded here.
    const float fCount = static_cast<float>(lCount);
    const float fMean = DSP_LEVEL_CALL(SumK, fpSrc, lCount) / fCount;
    const float fVariance =
        DSP_LEVEL_CALL(SumSqDevK, fpSrc, fMean, lCount) / fCount;
    if (fpVariance != nullptr)
        *fpVariance = fVariance;
    if (fpMean != nullptr)
        *fpMean = fMean;
    return fVariance;
}

double clDSPOp::PeakLevelDB(const double *dpSrc, int32_t lCount)
{
    double dMin, dMax;
    // MinMax is virtual, so a clDSPOp_SSE object uses its own loop here, which skips NaN elements.
    MinMax(&dMin, &dMax, dpSrc, lCount);
    // The peak may lie on either side of zero: a minimum of -0.5 and a maximum of 0.25 give 0.5,
    // or about -6.02 dB.
    const double dPeak = std::fmax(std::fabs(dMin), std::fabs(dMax));
    // Keeps zero away from log10, which would give minus infinity. The limit is about -313 dB, so
    // the result steps from there straight down to -386.
    if (dPeak < 0x1p-52)
        return -386.0;
    return 20.0 * std::log10(dPeak);
}

float clDSPOp::PeakLevelDB(const float *fpSrc, int32_t lCount)
{
    float fMin, fMax;
    MinMax(&fMin, &fMax, fpSrc, lCount);
    const float fPeak = std::fmax(std::fabs(fMin), std::fabs(fMax));
    // The float limit is higher, 2 to the power -23 or about -138.5 dB. A quieter signal that the
    // double version still measures gives -386 here.
    if (fPeak < 0x1p-23f)
        return -386.0f;
    return 20.0f * std::log10(fPeak);
}

// ---- Sine generator ------------------------------------------------------------

void clDSPOp::SineGenerate(double *dpDst, double dX, int32_t lCount)
{
    // The phase is kept in the object between samples, so two blocks of 100 made one after the
    // other continue as one block of 200 would.
    for (int32_t i = 0; i < lCount; i++)
        dpDst[i] = SineSample(dX);
}

void clDSPOp::SineGenerate(float *fpDst, float fX, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        fpDst[i] = SineSample(fX);
}

double clDSPOp::SineSample(double dX)
{
    // The phase is passed by address so that the kernel can move it on. Calls to SineSample and
    // SineGenerate advance the same dSinePhase, so mixing them on one object, or calling from two
    // threads, disturbs the sequence.
    return DSP_LEVEL_CALL(SineStep, &dSinePhase, dX, dPi);
}

float clDSPOp::SineSample(float fX)
{
    // The float generator has a phase of its own, so it and the double one can run side by side.
    return DSP_LEVEL_CALL(SineStep, &fSinePhase, fX, fPi);
}

// ---- Block means, averages, stereo pairs ---------------------------------------

void clDSPOp::BlockMean(double *dpDst, const double *dpSrc, int32_t lLength, int32_t lBlocks)
{
    // Tests the number of blocks, which is the number of results; the source holds lLength samples
    // for each.
    if (lBlocks <= 0)
        return;
    DSP_LEVEL_CALL(BlockMean, dpDst, dpSrc, lLength, lBlocks);
}

void clDSPOp::BlockMean(float *fpDst, const float *fpSrc, int32_t lLength, int32_t lBlocks)
{
    if (lBlocks <= 0)
        return;
    DSP_LEVEL_CALL(BlockMean, fpDst, fpSrc, lLength, lBlocks);
}

void clDSPOp::Average(double *dpDst, const double *dpA, const double *dpB, int32_t lCount)
{
    // Nothing is written for an empty call, so dpDst keeps its old contents.
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(Average, dpDst, dpA, dpB, lCount);
}

void clDSPOp::Average(float *fpDst, const float *fpA, const float *fpB, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(Average, fpDst, fpA, fpB, lCount);
}

void clDSPOp::AveragePairs(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(AveragePairs, dpDst, dpSrc, lCount);
}

void clDSPOp::AveragePairs(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(AveragePairs, fpDst, fpSrc, lCount);
}

void clDSPOp::InterleaveNegated(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(InterleaveNegated, dpDst, dpSrc, lCount);
}

void clDSPOp::InterleaveNegated(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return;
    DSP_LEVEL_CALL(InterleaveNegated, fpDst, fpSrc, lCount);
}

void clDSPOp::CopyAndNegate(double *__restrict dpDst, double *__restrict dpNegDst,
                            const double *__restrict dpSrc, int32_t lCount)
{
    // The __restrict qualifiers promise that the three arrays do not overlap, so neither output
    // may be the source itself. A count of zero or less simply runs no step.
    for (int32_t i = 0; i < lCount; i++)
    {
        dpDst[i] = dpSrc[i];
        // Negation flips the sign bit, so 0 becomes -0.
        dpNegDst[i] = -dpSrc[i];
    }
}

void clDSPOp::CopyAndNegate(float *__restrict fpDst, float *__restrict fpNegDst,
                            const float *__restrict fpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        fpDst[i] = fpSrc[i];
        fpNegDst[i] = -fpSrc[i];
    }
}

// ---- Interleaving and re-buffering -------------------------------------------------

void clDSPOp::Deinterleave(double *dpDst, const double *dpSrc, int32_t lChannel,
                           int32_t lChannels, int32_t lCount)
{
    // lCount is the number of samples over all channels, so fewer samples than channels hold no
    // whole frame. The channel count is tested first to keep zero out of the division.
    if (lChannels < 1 || lCount / lChannels <= 0)
        return;
    // The kernel is given frames: 10 samples of 4 channels make 2 frames, and the 2 samples left
    // over are not counted.
    DSP_LEVEL_CALL(Deinterleave, dpDst, dpSrc, lChannel, lChannels, lCount / lChannels);
}

void clDSPOp::Deinterleave(float *fpDst, const float *fpSrc, int32_t lChannel,
                           int32_t lChannels, int32_t lCount)
{
    if (lChannels < 1 || lCount / lChannels <= 0)
        return;
    DSP_LEVEL_CALL(Deinterleave, fpDst, fpSrc, lChannel, lChannels, lCount / lChannels);
}

void clDSPOp::Interleave(double *dpDst, const double *dpSrc, int32_t lChannel,
                         int32_t lChannels, int32_t lCount)
{
    // Here lCount already counts the samples of one channel, so it is not divided as in
    // Deinterleave.
    if (lChannels < 1 || lCount <= 0)
        return;
    // One call places one channel, so a full interleaved block takes one call for each value of
    // lChannel.
    DSP_LEVEL_CALL(Interleave, dpDst, dpSrc, lChannel, lChannels, lCount);
}

void clDSPOp::Interleave(float *fpDst, const float *fpSrc, int32_t lChannel,
                         int32_t lChannels, int32_t lCount)
{
    if (lChannels < 1 || lCount <= 0)
        return;
    DSP_LEVEL_CALL(Interleave, fpDst, fpSrc, lChannel, lChannels, lCount);
}

template <class T>
int32_t clDSPOp::ReBufferT(T *tpDst, const T *tpSrc, int32_t lDstCount, int32_t lSrcCount)
{
    // A destination of no samples could never be filled: its caller would
    // loop on the status forever.
    if (lDstCount <= 0)
        throw std::range_error("clDSPOp::ReBuffer(): destination length must be positive");
    // A block shorter than its position (its length changed mid-stream) has
    // nothing left; the count never goes negative.
    const int32_t lDstLeft = lDstCount - lReBufDstPos;
    // Both positions are members that carry over between calls, so one object can serve one stream
    // at a time; the double and float forms share them too.
    const int32_t lSrcLeft = lSrcCount - lReBufSrcPos;
    // Moves as much as both sides allow. With destinations of 4 and sources of 6, the first call
    // moves 4 and returns 2, the next moves the last 2 and returns 0, then a new source gives 2
    // and returns 2, and its last 4 return 1.
    int32_t lMove = lDstLeft < lSrcLeft ? lDstLeft : lSrcLeft;
    if (lMove < 0)
        lMove = 0;
    Copy(tpDst + lReBufDstPos, tpSrc + lReBufSrcPos, lMove);
    const int32_t lDstPos = lReBufDstPos + lMove;
    const int32_t lSrcPos = lReBufSrcPos + lMove;
    if (lDstPos >= lDstCount)
    {
        // The destination is full, so the next call starts a new one at its beginning.
        lReBufDstPos = 0;
        if (lSrcPos >= lSrcCount)
        {
            // Both ended together: the caller takes the full block and brings a new source.
            lReBufSrcPos = 0;
            return 1;
        }
        // Samples are left over, so the caller must pass this same source again, with a new
        // destination, after status 2.
        lReBufSrcPos = lSrcPos;
        return 2;
    }
    // Reached when the source ran out first. The part-filled destination must be passed again, as
    // its next samples go in at this position.
    lReBufDstPos = lDstPos;
    // The source is used up, so the next one is read from its start.
    lReBufSrcPos = 0;
    return 0;
}

int32_t clDSPOp::ReBuffer(double *dpDst, const double *dpSrc, int32_t lDstCount,
                          int32_t lSrcCount)
{
    // A loop over one source calls again while the status is 2, and fetches new samples on 0 or 1;
    // a block is ready on 1 or 2.
    return ReBufferT(dpDst, dpSrc, lDstCount, lSrcCount);
}

int32_t clDSPOp::ReBuffer(float *fpDst, const float *fpSrc, int32_t lDstCount,
                          int32_t lSrcCount)
{
    return ReBufferT(fpDst, fpSrc, lDstCount, lSrcCount);
}
