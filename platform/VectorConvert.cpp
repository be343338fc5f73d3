/*
 * Converts sample arrays between integers and floating point, scaling by a power of two. The
 * public overloads pick the types and forward to ToInt, which multiplies by 2^iScaleExp, or to
 * FromInt, which divides by it, so the same exponent undoes the scaling. A count of zero or less
 * converts nothing.
 */
#include "platform/VectorConvert.h"

#include <cmath>

namespace platform
{
namespace
{

template <class I, class S>
void ToInt(I *ipDst, const S *tpSrc, int iScaleExp, int32_t lCount)
{
    const double dScale = std::ldexp(1.0, iScaleExp);
    constexpr double dLow = double(INT64_C(-1) << (sizeof(I) * 8 - 1));
    constexpr double dHigh = -dLow - 1.0;
    for (int32_t i = 0; i < lCount; ++i)
    {
        // Rounds in the current rounding mode, by default to nearest with ties to even, so 2.5
        // gives 2.
        double v = std::nearbyint(double(tpSrc[i]) * dScale);
        v = v < dLow ? dLow : v;
        v = v > dHigh ? dHigh : v;
        // NaN passes both clamps unchanged and is the one value unequal to itself; it becomes 0,
        // since converting it to an integer is undefined.
        ipDst[i] = v == v ? I(v) : I(0);
    }
}

template <class D, class I>
void FromInt(D *tpDst, const I *ipSrc, int iScaleExp, int32_t lCount)
{
    const double dScale = std::ldexp(1.0, -iScaleExp);
    for (int32_t i = 0; i < lCount; ++i)
        tpDst[i] = D(double(ipSrc[i]) * dScale);
}

}  // namespace

void VectorToInt32(int32_t *ipDst, const double *dpSrc, int iScaleExp, int32_t lCount)
{
    ToInt(ipDst, dpSrc, iScaleExp, lCount);
}

void VectorToInt32(int32_t *ipDst, const float *fpSrc, int iScaleExp, int32_t lCount)
{
    ToInt(ipDst, fpSrc, iScaleExp, lCount);
}

void VectorToInt16(int16_t *ipDst, const float *fpSrc, int iScaleExp, int32_t lCount)
{
    ToInt(ipDst, fpSrc, iScaleExp, lCount);
}

void VectorFromInt(double *dpDst, const int32_t *ipSrc, int iScaleExp, int32_t lCount)
{
    FromInt(dpDst, ipSrc, iScaleExp, lCount);
}

void VectorFromInt(float *fpDst, const int32_t *ipSrc, int iScaleExp, int32_t lCount)
{
    FromInt(fpDst, ipSrc, iScaleExp, lCount);
}

void VectorFromInt(double *dpDst, const int16_t *ipSrc, int iScaleExp, int32_t lCount)
{
    FromInt(dpDst, ipSrc, iScaleExp, lCount);
}

void VectorFromInt(float *fpDst, const int16_t *ipSrc, int iScaleExp, int32_t lCount)
{
    FromInt(fpDst, ipSrc, iScaleExp, lCount);
}

void VectorConvert(double *dpDst, const float *fpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; ++i)
        dpDst[i] = double(fpSrc[i]);
}

void VectorConvert(float *fpDst, const double *dpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; ++i)
        fpDst[i] = float(dpSrc[i]);
}

}  // namespace platform
