#include "platform/vector/VectorConvert.h"

#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/vector/VectorConvert_kernels.h"
#include "platform/ProcessorLevel.h"

namespace platform
{
namespace
{

// 2^iExp; normal powers straight from the exponent field, without the
// library call that costs a short block as much as its conversion.
template <class T>
T PowerOfTwo(int iExp)
{
    using Bits = std::conditional_t<sizeof(T) == sizeof(double), uint64_t, uint32_t>;
    constexpr int iBias = std::numeric_limits<T>::max_exponent - 1;
    constexpr int iMantissa = std::numeric_limits<T>::digits - 1;
    if (iExp < 1 - iBias || iExp > iBias)
        return std::ldexp(T(1), iExp);
    return std::bit_cast<T>(Bits(iExp + iBias) << iMantissa);
}

// With 2^iScaleExp a normal float, a 16-bit result from a float product is
// the one from the exact product: a rounded product is either infinite (and
// saturates) or below 2^-126 (and gives 0).
bool FloatProductToInt16(int iScaleExp)
{
    return iScaleExp >= -126 && iScaleExp <= 127;
}

// An integer of at most 32 bits rounded to float and times 2^-iScaleExp stays
// a normal float: the product is exact, the same as rounding the exact one.
bool FloatProductFromInt(int iScaleExp)
{
    return iScaleExp >= -96 && iScaleExp <= 126;
}

// The kernel of the active level, clamping to the limits of I.
template <class I, class S, class C>
void ToIntAtLevel(I *ipDst, const S *tpSrc, C tScale, int32_t lCount)
{
    constexpr C tLow = C(std::numeric_limits<I>::min());
    constexpr C tHigh = C(std::numeric_limits<I>::max());
    static_assert(tHigh == double(std::numeric_limits<I>::max()), "upper limit not exact");
    static_assert(-tLow <= (sizeof(C) == sizeof(double) ? 0x1p51 : 0x1p22), "range too wide to round");
    DSP_LEVEL_CALL(ToInt, ipDst, tpSrc, tScale, tLow, tHigh, lCount);
}

}  // namespace

void VectorToInt32(int32_t *ipDst, const double *dpSrc, int iScaleExp, int32_t lCount)
{
    ToIntAtLevel(ipDst, dpSrc, PowerOfTwo<double>(iScaleExp), lCount);
}

void VectorToInt32(int32_t *ipDst, const float *fpSrc, int iScaleExp, int32_t lCount)
{
    // In double: the upper limit 2^31 - 1 is no float.
    ToIntAtLevel(ipDst, fpSrc, PowerOfTwo<double>(iScaleExp), lCount);
}

void VectorToInt16(int16_t *ipDst, const float *fpSrc, int iScaleExp, int32_t lCount)
{
    if (FloatProductToInt16(iScaleExp))
        ToIntAtLevel(ipDst, fpSrc, PowerOfTwo<float>(iScaleExp), lCount);
    else
        ToIntAtLevel(ipDst, fpSrc, PowerOfTwo<double>(iScaleExp), lCount);
}

void VectorFromInt(double *dpDst, const int32_t *ipSrc, int iScaleExp, int32_t lCount)
{
    DSP_LEVEL_CALL(FromInt, dpDst, ipSrc, PowerOfTwo<double>(-iScaleExp), lCount);
}

void VectorFromInt(float *fpDst, const int32_t *ipSrc, int iScaleExp, int32_t lCount)
{
    if (FloatProductFromInt(iScaleExp))
        DSP_LEVEL_CALL(FromInt, fpDst, ipSrc, PowerOfTwo<float>(-iScaleExp), lCount);
    else
        DSP_LEVEL_CALL(FromInt, fpDst, ipSrc, PowerOfTwo<double>(-iScaleExp), lCount);
}

void VectorFromInt(double *dpDst, const int16_t *ipSrc, int iScaleExp, int32_t lCount)
{
    DSP_LEVEL_CALL(FromInt, dpDst, ipSrc, PowerOfTwo<double>(-iScaleExp), lCount);
}

void VectorFromInt(float *fpDst, const int16_t *ipSrc, int iScaleExp, int32_t lCount)
{
    if (FloatProductFromInt(iScaleExp))
        DSP_LEVEL_CALL(FromInt, fpDst, ipSrc, PowerOfTwo<float>(-iScaleExp), lCount);
    else
        DSP_LEVEL_CALL(FromInt, fpDst, ipSrc, PowerOfTwo<double>(-iScaleExp), lCount);
}

void VectorConvert(double *dpDst, const float *fpSrc, int32_t lCount)
{
    DSP_LEVEL_CALL(Widen, dpDst, fpSrc, lCount);
}

void VectorConvert(float *fpDst, const double *dpSrc, int32_t lCount)
{
    DSP_LEVEL_CALL(Narrow, fpDst, dpSrc, lCount);
}

}  // namespace platform
