// The table resampler's output, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace): the kernel interpolated between
// two table rows (products rounded before the sum), summed and dotted with
// the history in the very order of the level's clDSPOp::Sum and
// clDSPOp::DotProduct, in registers: the kernel is formed again for the dot
// product instead of being stored and read back.

#include <immintrin.h>

#include "dsp/primitives/clLevelVectors.h"
#include "dsp/resample/clReSampler_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

constexpr int32_t kTaps = 127;
constexpr int32_t kSplit = 64;  // a multiple of every level's 4 x kLanes
static_assert(kSplit % (4 * kLanes<double>) == 0);

// Lane j plus lane j + w, w halving down to 1.
inline double SumLanes(VecD vValue)
{
    return JoinLanes<double>(vValue, [](double dA, double dB) { return dA + dB; });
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
    for (; kTaps - i >= 2 * kLanes<double>; i += 2 * kLanes<double>)
    {
        vAcc0 = vAcc0 + K.At(i);
        vAcc1 = vAcc1 + K.At(i + kLanes<double>);
    }
    if (kTaps - i >= kLanes<double>)
    {
        vAcc0 = vAcc0 + K.At(i);
        i += kLanes<double>;
    }
    double dSum = SumLanes(vAcc0 + vAcc1);
    for (; i < kTaps; i++)
        dSum = dSum + K.One(i);
    const double dScale = 1.0 / dSum;
    // The dot product with the scaled kernel: four vectors of partial sums,
    // then one, combined pairwise, then the rest in order.
    const VecD vScale = Splat(dScale);
    VecD vPart0 = Splat(0.0), vPart1 = vPart0, vPart2 = vPart0, vPart3 = vPart0;
    i = 0;
    for (; i + 4 * kLanes<double> <= kTaps; i += 4 * kLanes<double>)
    {
        vPart0 = MulAdd(Load(dpHistory + i), K.At(i) * vScale, vPart0);
        vPart1 = MulAdd(Load(dpHistory + i + kLanes<double>), K.At(i + kLanes<double>) * vScale, vPart1);
        vPart2 = MulAdd(Load(dpHistory + i + 2 * kLanes<double>), K.At(i + 2 * kLanes<double>) * vScale, vPart2);
        vPart3 = MulAdd(Load(dpHistory + i + 3 * kLanes<double>), K.At(i + 3 * kLanes<double>) * vScale, vPart3);
    }
    for (; i + kLanes<double> <= kTaps; i += kLanes<double>)
        vPart0 = MulAdd(Load(dpHistory + i), K.At(i) * vScale, vPart0);
    double dDot = SumLanes((vPart0 + vPart2) + (vPart1 + vPart3));
    for (; i < kTaps; i++)
        dDot = MulAdd(dpHistory[i], K.One(i) * dScale, dDot);
    return dDot;
}

}  // namespace DSP_LEVEL_NS
