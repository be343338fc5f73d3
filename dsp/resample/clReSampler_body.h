// The table resampler's output, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace): the kernel interpolated between
// two table rows in vectors of the level (products rounded before the sum),
// then the level's own sum and dot product.

#include "dsp/primitives/clDSPOp_Arith_kernels.h"
#include "dsp/primitives/clDSPOp_Stats_kernels.h"
#include "dsp/resample/clReSampler_kernels.h"

namespace DSP_LEVEL_NS
{

double ReSamplerOutput(double *dpKernel, const double *dpLow, double dG, double dF, const double *dpHigh,
                       double dG1, double dF1, int32_t lRow, const double *dpHistory)
{
    constexpr int32_t kTaps = 127;
    constexpr int32_t kSplit = 64;
    const double *dpLowNext = dpLow + lRow;
    for (int32_t t = 0; t < kSplit; t++)
        dpKernel[t] = dG * dpLow[t] + dF * dpLowNext[t];
    const double *dpHighNext = dpHigh + lRow;
    for (int32_t t = kSplit; t < kTaps; t++)
        dpKernel[t] = dG1 * dpHigh[t] + dF1 * dpHighNext[t];
    const double dScale = 1.0 / SumK(dpKernel, kTaps);
    for (int32_t t = 0; t < kTaps; t++)
        dpKernel[t] *= dScale;
    return Dot<double>(dpHistory, dpKernel, kTaps);
}

}  // namespace DSP_LEVEL_NS
