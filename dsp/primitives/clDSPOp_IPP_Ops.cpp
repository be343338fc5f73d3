// clDSPOp_IPP statistics, windows and tone on the vector library of platform/.

#include "dsp/primitives/clDSPOp_IPP.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/vector/VectorNormalize.h"
#include "platform/vector/VectorTone.h"
#include "platform/vector/VectorWindow.h"

namespace
{

// The vector library's allocator takes 1 .. 2^31 - 1 bytes.
template <class T>
void CheckScratch(int32_t lCount)
{
    // Widening to 64 bits before the product keeps the test itself from overflowing: 268435456
    // doubles make exactly 2^31 bytes and are refused, one fewer passes. Zero and negative counts
    // are refused with the same message.
    if (lCount <= 0 || int64_t(lCount) * int64_t(sizeof(T)) > std::numeric_limits<int32_t>::max())
        throw std::runtime_error("Out of memory!");
}

// The portable deviation (divisor n) turned into the sample deviation.
template <class T>
void ToSampleDeviation(T *tpStdDev, int32_t lCount)
{
    // Multiplies by sqrt(n / (n - 1)), in double for float data too: for 1, 2, 3, 4 the portable
    // 1.118 becomes 1.291. With a single value n - 1 would be zero, so the result is left alone.
    if (lCount >= 2)
        *tpStdDev = T(double(*tpStdDev) * std::sqrt(double(lCount) / double(lCount - 1)));
}

// Refuses NaN and both infinities. The tone methods call it before they hand over the stored
// phase, so a refused frequency leaves the phase untouched.
void CheckFinite(double dX, const char *cpMessage)
{
    if (!std::isfinite(dX))
        throw std::range_error(cpMessage);
}

}  // namespace

// ---- Clips -----------------------------------------------------------------------
// The upper limit applied after the lower one overrides it where the two
// cross, so the portable clip with the upper limit on both sides gives it.

void clDSPOp_IPP::Clip(double *dpDst, const double *dpSrc, double dMin, double dMax, int32_t lCount)
{
    // With dMin = 5 and dMax = 2 both limits become 2, so 1, 3 and 7 all come out as 2. Limits in
    // the right order pass unchanged.
    clDSPOp::Clip(dpDst, dpSrc, dMin > dMax ? dMax : dMin, dMax, lCount);
}

void clDSPOp_IPP::Clip(float *fpDst, const float *fpSrc, float fMin, float fMax, int32_t lCount)
{
    clDSPOp::Clip(fpDst, fpSrc, fMin > fMax ? fMax : fMin, fMax, lCount);
}

void clDSPOp_IPP::Clip(double *dpVect, double dMin, double dMax, int32_t lCount)
{
    clDSPOp::Clip(dpVect, dMin > dMax ? dMax : dMin, dMax, lCount);
}

void clDSPOp_IPP::Clip(float *fpVect, float fMin, float fMax, int32_t lCount)
{
    clDSPOp::Clip(fpVect, fMin > fMax ? fMax : fMin, fMax, lCount);
}

// ---- Median, reversal ---------------------------------------------------------

double clDSPOp_IPP::Median(const double *dpSrc, int32_t lCount)
{
    // An empty input therefore throws here and does not reach the portable median.
    CheckScratch<double>(lCount);
    return clDSPOp::Median(dpSrc, lCount);
}

float clDSPOp_IPP::Median(const float *fpSrc, int32_t lCount)
{
    CheckScratch<float>(lCount);
    return clDSPOp::Median(fpSrc, lCount);
}

void clDSPOp_IPP::Reverse(CplxD *spVect, int32_t lCount)
{
    // The limit counts whole complex elements, so it is reached at half the length that Median()
    // takes in the same precision. Reversing an empty array throws too.
    CheckScratch<CplxD>(lCount);
    clDSPOp::Reverse(spVect, lCount);
}

void clDSPOp_IPP::Reverse(CplxF *spVect, int32_t lCount)
{
    CheckScratch<CplxF>(lCount);
    clDSPOp::Reverse(spVect, lCount);
}

// ---- Scaling to a range -------------------------------------------------------

template <class T>
void clDSPOp_IPP::ScaleRange(T *tpDst, const T *tpSrc, bool bBipolar, int32_t lCount)
{
    // Unlike Median() and Reverse(), an empty input is quietly ignored, and MinMax() gets at least
    // one value.
    if (lCount <= 0)
        return;
    T tMin, tMax;
    // Both limits are taken before anything is written, which the in-place forms need, as tpDst
    // and tpSrc are the same array there.
    MinMax(&tMin, &tMax, tpSrc, lCount);
    const T tRange = tMax - tMin;
    // Subtracts the minimum and divides by the range, or by half of it when bipolar. For 2, 4, 6
    // the range is 4: unipolar gives 0, 0.5, 1; bipolar divides by 2 to 0, 1, 2, and the -1 below
    // shifts that to -1, 0, 1.
    platform::VectorNormalize(tpDst, tpSrc, tMin, bBipolar ? tRange * T(0.5) : tRange, lCount);
    if (bBipolar)
        Add(tpDst, T(-1), lCount);
}

void clDSPOp_IPP::ScaleBipolar(double *dpDst, const double *dpSrc, int32_t lCount)
{
    ScaleRange(dpDst, dpSrc, true, lCount);
}

void clDSPOp_IPP::ScaleBipolar(float *fpDst, const float *fpSrc, int32_t lCount)
{
    ScaleRange(fpDst, fpSrc, true, lCount);
}

void clDSPOp_IPP::ScaleBipolar(double *dpVect, int32_t lCount)
{
    ScaleRange(dpVect, dpVect, true, lCount);
}

void clDSPOp_IPP::ScaleBipolar(float *fpVect, int32_t lCount)
{
    ScaleRange(fpVect, fpVect, true, lCount);
}

void clDSPOp_IPP::Scale(double *dpDst, const double *dpSrc, int32_t lCount)
{
    ScaleRange(dpDst, dpSrc, false, lCount);
}

void clDSPOp_IPP::Scale(float *fpDst, const float *fpSrc, int32_t lCount)
{
    ScaleRange(fpDst, fpSrc, false, lCount);
}

void clDSPOp_IPP::Scale(double *dpVect, int32_t lCount)
{
    ScaleRange(dpVect, dpVect, false, lCount);
}

void clDSPOp_IPP::Scale(float *fpVect, int32_t lCount)
{
    ScaleRange(fpVect, fpVect, false, lCount);
}

// ---- Moments --------------------------------------------------------------------

void clDSPOp_IPP::MeanStdDev(double *dpStdDev, double *dpMean, const double *dpSrc, int32_t lCount)
{
    clDSPOp::MeanStdDev(dpStdDev, dpMean, dpSrc, lCount);
    // Only the deviation depends on the divisor; the mean from the base call stands.
    ToSampleDeviation(dpStdDev, lCount);
}

void clDSPOp_IPP::MeanStdDev(float *fpStdDev, float *fpMean, const float *fpSrc, int32_t lCount)
{
    clDSPOp::MeanStdDev(fpStdDev, fpMean, fpSrc, lCount);
    ToSampleDeviation(fpStdDev, lCount);
}

// ---- Windows: ones, then the window applied in place ------------------------------
// A length the window does not take keeps the ones.

void clDSPOp_IPP::WinBartlett(double *dpDst, int32_t lCount)
{
    // Without the ones, the window call would weight whatever the buffer held before.
    Set(dpDst, 1.0, lCount);
    platform::VectorWinBartlett(dpDst, lCount);
}

void clDSPOp_IPP::WinBartlett(float *fpDst, int32_t lCount)
{
    Set(fpDst, 1.0f, lCount);
    platform::VectorWinBartlett(fpDst, lCount);
}

void clDSPOp_IPP::WinBlackman(double *dpDst, int32_t lCount, double dAlpha)
{
    Set(dpDst, 1.0, lCount);
    // Exactly zero selects the optimal form and is not passed on as an alpha; other values,
    // negative ones included, go through unchanged.
    if (dAlpha == 0.0)
        platform::VectorWinBlackmanOptimal(dpDst, lCount);
    else
        platform::VectorWinBlackman(dpDst, dAlpha, lCount);
}

void clDSPOp_IPP::WinBlackman(float *fpDst, int32_t lCount, float fAlpha)
{
    Set(fpDst, 1.0f, lCount);
    if (fAlpha == 0.0f)
        platform::VectorWinBlackmanOptimal(fpDst, lCount);
    else
        platform::VectorWinBlackman(fpDst, fAlpha, lCount);
}

void clDSPOp_IPP::WinBlackman(double *dpDst, int32_t lCount)
{
    Set(dpDst, 1.0, lCount);
    // This alpha gives the conventional Blackman weights 0.42, 0.5 and 0.08: (1 - 0.16) / 2 = 0.42
    // and 0.16 / 2 = 0.08.
    platform::VectorWinBlackman(dpDst, -0.16, lCount);
}

void clDSPOp_IPP::WinBlackman(float *fpDst, int32_t lCount)
{
    Set(fpDst, 1.0f, lCount);
    platform::VectorWinBlackman(fpDst, -0.16f, lCount);
}

void clDSPOp_IPP::WinHamming(double *dpDst, int32_t lCount)
{
    Set(dpDst, 1.0, lCount);
    // 0.54 is the constant term and the cosine gets the remaining 0.46, so the ends of the window
    // lie at 0.08.
    platform::VectorWinRaisedCosine(dpDst, 0.54, lCount);
}

void clDSPOp_IPP::WinHamming(float *fpDst, int32_t lCount)
{
    Set(fpDst, 1.0f, lCount);
    platform::VectorWinRaisedCosine(fpDst, 0.54, lCount);
}

void clDSPOp_IPP::WinHann(double *dpDst, int32_t lCount)
{
    Set(dpDst, 1.0, lCount);
    // Equal weights of 0.5 bring the ends down to 0.
    platform::VectorWinRaisedCosine(dpDst, 0.5, lCount);
}

void clDSPOp_IPP::WinHann(float *fpDst, int32_t lCount)
{
    Set(fpDst, 1.0f, lCount);
    platform::VectorWinRaisedCosine(fpDst, 0.5, lCount);
}

// The library's shape parameter is beta per half-length.
void clDSPOp_IPP::WinKaiser(double *dpDst, double dBeta, int32_t lCount)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // as well.
    if (!(std::fabs(dBeta) <= 700.0))
        throw std::range_error("clDSPOp::WinKaiser(): beta out of range");
    Set(dpDst, 1.0, lCount);
    // Nine samples have a half-length of (9 - 1) * 0.5 = 4, so a beta of 8 is passed as 2.
    platform::VectorWinKaiser(dpDst, dBeta / ((double(lCount) - 1.0) * 0.5), lCount);
}

void clDSPOp_IPP::WinKaiser(float *fpDst, float fBeta, int32_t lCount)
{
    if (!(std::fabs(fBeta) <= 700.0f))
        throw std::range_error("clDSPOp::WinKaiser(): beta out of range");
    Set(fpDst, 1.0f, lCount);
    platform::VectorWinKaiser(fpDst, fBeta / ((float(lCount) - 1.0f) * 0.5f), lCount);
}

// ---- Tone ---------------------------------------------------------------------------
// The library's frequency is in cycles per sample, x / 2.

void clDSPOp_IPP::SineGenerate(double *dpDst, double dX, int32_t lCount)
{
    CheckFinite(dX, "clDSPOp::SineGenerate(): frequency not finite");
    // A dX of 0.01 is 0.005 cycles per sample, a period of 200 samples; 1 is half the sample rate.
    // The phase goes in by address, so that a tone can continue from one block to the next.
    platform::VectorTone(dpDst, lCount, dX * 0.5, &dSinePhase);
}

void clDSPOp_IPP::SineGenerate(float *fpDst, float fX, int32_t lCount)
{
    CheckFinite(fX, "clDSPOp::SineGenerate(): frequency not finite");
    // The float tone has a phase of its own, so it and the double tone run independently. The
    // frequency is widened before it is halved.
    platform::VectorTone(fpDst, lCount, double(fX) * 0.5, &fSinePhase);
}

double clDSPOp_IPP::SineSample(double dX)
{
    CheckFinite(dX, "clDSPOp::SineSample(): frequency not finite");
    double dValue;
    // A block of one on the same phase as SineGenerate(), so single samples and blocks can be
    // mixed within one tone.
    platform::VectorTone(&dValue, 1, dX * 0.5, &dSinePhase);
    return dValue;
}

float clDSPOp_IPP::SineSample(float fX)
{
    CheckFinite(fX, "clDSPOp::SineSample(): frequency not finite");
    float fValue;
    platform::VectorTone(&fValue, 1, double(fX) * 0.5, &fSinePhase);
    return fValue;
}
