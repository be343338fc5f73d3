// The scaled conversion loops, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace). Plain loops the compiler
// vectorises: a quiet compare zeroes NaN, the value is clamped to the
// integer range and rounded by adding and taking away 1.5 * 2^52 (1.5 * 2^23
// in float), which leaves the nearest integer, ties to even, in the default
// rounding mode the engine keeps. Quiet NaNs raise no invalid flag.

#include "platform/vector/VectorConvert_kernels.h"

namespace platform::DSP_LEVEL_NS
{

// The limits come as arguments: as constants g++ 12 threads the clamps into
// branches and leaves the loop scalar.
template <class C, class I, class S>
void ToInt(I *ipDst, const S *tpSrc, C tScale, C tLow, C tHigh, int32_t lCount)
{
    constexpr C tRound = sizeof(C) == sizeof(double) ? C(0x1.8p52) : C(0x1.8p23);
    for (int32_t i = 0; i < lCount; ++i)
    {
        C x = C(tpSrc[i]) * tScale;
        x = x == x ? x : C(0);
        x = x > tLow ? x : tLow;
        x = x < tHigh ? x : tHigh;
        x = (x + tRound) - tRound;
        ipDst[i] = I(x);
    }
}

template <class C, class D, class I>
void FromInt(D *tpDst, const I *ipSrc, C tScale, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; ++i)
        tpDst[i] = D(C(ipSrc[i]) * tScale);
}

void Widen(double *dpDst, const float *fpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; ++i)
        dpDst[i] = double(fpSrc[i]);
}

void Narrow(float *fpDst, const double *dpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; ++i)
        fpDst[i] = float(dpSrc[i]);
}

template void ToInt<double, int32_t, double>(int32_t *, const double *, double, double, double, int32_t);
template void ToInt<double, int32_t, float>(int32_t *, const float *, double, double, double, int32_t);
template void ToInt<float, int16_t, float>(int16_t *, const float *, float, float, float, int32_t);
template void ToInt<double, int16_t, float>(int16_t *, const float *, double, double, double, int32_t);
template void FromInt<double, double, int32_t>(double *, const int32_t *, double, int32_t);
template void FromInt<float, float, int32_t>(float *, const int32_t *, float, int32_t);
template void FromInt<double, float, int32_t>(float *, const int32_t *, double, int32_t);
template void FromInt<double, double, int16_t>(double *, const int16_t *, double, int32_t);
template void FromInt<float, float, int16_t>(float *, const int16_t *, float, int32_t);
template void FromInt<double, float, int16_t>(float *, const int16_t *, double, int32_t);

}  // namespace platform::DSP_LEVEL_NS
