// Reductions and statistics of clDSPOp.

#include <cfloat>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/primitives/clDSPOp_Stats_kernels.h"

void clDSPOp::MinMax(double *dpMin, double *dpMax, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0)
    {
        *dpMin = DBL_MAX;
        *dpMax = -DBL_MAX;
        return;
    }
    DSP_LEVEL_CALL(MinMaxK, dpMin, dpMax, dpSrc, lCount);
}

void clDSPOp::MinMax(float *fpMin, float *fpMax, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
    {
        *fpMin = FLT_MAX;
        *fpMax = -FLT_MAX;
        return;
    }
    DSP_LEVEL_CALL(MinMaxK, fpMin, fpMax, fpSrc, lCount);
}
