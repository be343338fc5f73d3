// Per-level bodies of the scaled sample conversions (VectorConvert.h). Each
// is a template instantiated for the types VectorConvert.cpp uses; C is the
// type the product and the rounding are computed in.
#pragma once

#include <cstdint>

#include "platform/ProcessorLevelDeclare.h"

namespace platform
{

DSP_LEVEL_DECLARE(
    // dst[i] = nearest(C(src[i]) * scale), ties to even, clamped to
    // [tLow, tHigh], integers of I of magnitude at most 2^51 (2^22 in
    // float); NaN gives 0.
    template <class C, class I, class S>
    void ToInt(I *ipDst, const S *tpSrc, C tScale, C tLow, C tHigh, int32_t lCount);
    // dst[i] = D(C(src[i]) * scale).
    template <class C, class D, class I>
    void FromInt(D *tpDst, const I *ipSrc, C tScale, int32_t lCount);
    void Widen(double *dpDst, const float *fpSrc, int32_t lCount);
    void Narrow(float *fpDst, const double *dpSrc, int32_t lCount);)

}  // namespace platform
