// The table resampler's output, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace): the kernel interpolated between
// two table rows (products rounded before the sum), summed and dotted with
// the history in the very order of the level's clDSPOp::Sum and
// clDSPOp::DotProduct, in registers: the kernel is formed again for the dot
// product instead of being stored and read back.

#include <immintrin.h>

#include "dsp/resample/clReSampler_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

#if defined(__AVX512F__)
constexpr int kBytes = 64;
#elif defined(__AVX__)
constexpr int kBytes = 32;
#else
constexpr int kBytes = 16;
#endif

typedef double VecD __attribute__((vector_size(kBytes)));
constexpr int32_t kLanes = int32_t(kBytes / sizeof(double));
constexpr int32_t kTaps = 127;
constexpr int32_t kSplit = 64;  // a multiple of every level's 4 x kLanes
static_assert(kSplit % (4 * kLanes) == 0);

inline VecD Load(const double *dpSrc)
{
    VecD vValue;
    __builtin_memcpy(&vValue, dpSrc, sizeof(vValue));
    return vValue;
}

inline VecD Splat(double dValue)
{
    return VecD{} + dValue;
}

// a * b + c, fused on the levels with FMA (as the dot product's kernel).
inline VecD MulAdd(VecD vA, VecD vB, VecD vC)
{
#if defined(__AVX512F__)
    return _mm512_fmadd_pd(vA, vB, vC);
#elif defined(__FMA__)
    return _mm256_fmadd_pd(vA, vB, vC);
#else
    return vA * vB + vC;
#endif
}

inline double MulAdd(double dA, double dB, double dC)
{
#if defined(__FMA__)
    return __builtin_fma(dA, dB, dC);
#else
    return dA * dB + dC;
#endif
}

// Lane j plus lane j + w, w halving down to 1.
inline double JoinLanes(VecD vValue)
{
    double dLane[kLanes];
    __builtin_memcpy(dLane, &vValue, sizeof(vValue));
    for (int32_t lWidth = kLanes / 2; lWidth >= 1; lWidth /= 2)
        for (int32_t j = 0; j < lWidth; j++)
            dLane[j] = dLane[j] + dLane[j + lWidth];
    return dLane[0];
}

// The kernel's taps: below kSplit from the lower rows, from kSplit on from
// the upper ones.
struct clKernel
{
    const double *dpLow, *dpLowNext, *dpHigh, *dpHighNext;
    double dG, dF, dG1, dF1;

    VecD At(int32_t t) const
    {
        if (t < kSplit)
            return Splat(dG) * Load(dpLow + t) + Splat(dF) * Load(dpLowNext + t);
        return Splat(dG1) * Load(dpHigh + t) + Splat(dF1) * Load(dpHighNext + t);
    }
    double One(int32_t t) const
    {
        if (t < kSplit)
            return dG * dpLow[t] + dF * dpLowNext[t];
        return dG1 * dpHigh[t] + dF1 * dpHighNext[t];
    }
};

}  // namespace

double ReSamplerOutput(const double *dpLow, double dG, double dF, const double *dpHigh,
                       double dG1, double dF1, int32_t lRow, const double *dpHistory)
{
    const clKernel K{dpLow, dpLow + lRow, dpHigh, dpHigh + lRow, dG, dF, dG1, dF1};
    // The sum: two vector accumulators over pairs of vectors, one more
    // vector into the first, the lanes folded, the rest one by one.
    VecD vAcc0 = Splat(0.0), vAcc1 = vAcc0;
    int32_t i = 0;
    for (; kTaps - i >= 2 * kLanes; i += 2 * kLanes)
    {
        vAcc0 = vAcc0 + K.At(i);
        vAcc1 = vAcc1 + K.At(i + kLanes);
    }
    if (kTaps - i >= kLanes)
    {
        vAcc0 = vAcc0 + K.At(i);
        i += kLanes;
    }
    double dSum = JoinLanes(vAcc0 + vAcc1);
    for (; i < kTaps; i++)
        dSum = dSum + K.One(i);
    const double dScale = 1.0 / dSum;
    // The dot product with the scaled kernel: four vectors of partial sums,
    // then one, combined pairwise, then the rest in order.
    const VecD vScale = Splat(dScale);
    VecD vPart0 = Splat(0.0), vPart1 = vPart0, vPart2 = vPart0, vPart3 = vPart0;
    i = 0;
    for (; i + 4 * kLanes <= kTaps; i += 4 * kLanes)
    {
        vPart0 = MulAdd(Load(dpHistory + i), K.At(i) * vScale, vPart0);
        vPart1 = MulAdd(Load(dpHistory + i + kLanes), K.At(i + kLanes) * vScale, vPart1);
        vPart2 = MulAdd(Load(dpHistory + i + 2 * kLanes), K.At(i + 2 * kLanes) * vScale, vPart2);
        vPart3 = MulAdd(Load(dpHistory + i + 3 * kLanes), K.At(i + 3 * kLanes) * vScale, vPart3);
    }
    for (; i + kLanes <= kTaps; i += kLanes)
        vPart0 = MulAdd(Load(dpHistory + i), K.At(i) * vScale, vPart0);
    double dDot = JoinLanes((vPart0 + vPart2) + (vPart1 + vPart3));
    for (; i < kTaps; i++)
        dDot = MulAdd(dpHistory[i], K.One(i) * dScale, dDot);
    return dDot;
}

}  // namespace DSP_LEVEL_NS
