// The transform kernels at the AVX level.
#define DSP_LEVEL_NS dsp_level_avx
#include "dsp/fft/clTransformKernels_body.h"

namespace dsp_level_avx
{

const clTransformKernels<float> &TransformKernelsF()
{
    static const clTransformKernels<float> Kernels = MakeKernels<clPackF4>();
    return Kernels;
}

const clTransformKernels<double> &TransformKernelsD()
{
    static const clTransformKernels<double> Kernels = MakeKernels<clPackD2>();
    return Kernels;
}

}  // namespace dsp_level_avx
