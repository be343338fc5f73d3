// The transform kernels at the baseline level (SSE2), and the portable
// kernels of the extended type.
#define DSP_LEVEL_NS dsp_level_baseline
#include "dsp/fft/clTransformKernels_body.h"

namespace dsp_level_baseline
{

const clTransformKernels<float> &TransformKernelsF()
{
    static const clTransformKernels<float> Kernels = MakeKernels<clPackF2>();
    return Kernels;
}

const clTransformKernels<double> &TransformKernelsD()
{
    static const clTransformKernels<double> Kernels = MakeKernels<clPackD1>();
    return Kernels;
}

const clTransformKernels<long double> &TransformKernelsLD()
{
    static const clTransformKernels<long double> Kernels = MakeKernels<clPackScalar<long double>>();
    return Kernels;
}

}  // namespace dsp_level_baseline
