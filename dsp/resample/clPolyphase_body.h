// The polyphase dot products, compiled once per processor level (DSP_LEVEL_NS
// names the level's namespace): vector partial sums over the taps, the last
// partial vector loaded under a mask; the FMA levels fuse the products.

#include <immintrin.h>

#include "dsp/resample/clPolyphase_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

#if defined(__AVX512F__)

inline double Dot(const double *dpA, const double *dpB, int32_t lTaps)
{
    __m512d vSum0 = _mm512_setzero_pd();
    __m512d vSum1 = _mm512_setzero_pd();
    __m512d vSum2 = _mm512_setzero_pd();
    __m512d vSum3 = _mm512_setzero_pd();
    int32_t k = 0;
    for (; k + 32 <= lTaps; k += 32)
    {
        vSum0 = _mm512_fmadd_pd(_mm512_loadu_pd(dpA + k), _mm512_loadu_pd(dpB + k), vSum0);
        vSum1 = _mm512_fmadd_pd(_mm512_loadu_pd(dpA + k + 8), _mm512_loadu_pd(dpB + k + 8), vSum1);
        vSum2 = _mm512_fmadd_pd(_mm512_loadu_pd(dpA + k + 16), _mm512_loadu_pd(dpB + k + 16), vSum2);
        vSum3 = _mm512_fmadd_pd(_mm512_loadu_pd(dpA + k + 24), _mm512_loadu_pd(dpB + k + 24), vSum3);
    }
    for (; k + 8 <= lTaps; k += 8)
        vSum0 = _mm512_fmadd_pd(_mm512_loadu_pd(dpA + k), _mm512_loadu_pd(dpB + k), vSum0);
    if (k < lTaps)
    {
        const __mmask8 uMask = __mmask8((1u << (lTaps - k)) - 1u);
        vSum1 = _mm512_fmadd_pd(_mm512_maskz_loadu_pd(uMask, dpA + k),
                                _mm512_maskz_loadu_pd(uMask, dpB + k), vSum1);
    }
    const __m512d vSum = _mm512_add_pd(_mm512_add_pd(vSum0, vSum1), _mm512_add_pd(vSum2, vSum3));
    alignas(64) double dLane[8];
    _mm512_store_pd(dLane, vSum);
    return ((dLane[0] + dLane[4]) + (dLane[2] + dLane[6])) +
           ((dLane[1] + dLane[5]) + (dLane[3] + dLane[7]));
}

#elif defined(__AVX__)

inline __m256d MulAdd(__m256d vA, __m256d vB, __m256d vSum)
{
#if defined(__FMA__)
    return _mm256_fmadd_pd(vA, vB, vSum);
#else
    return _mm256_add_pd(_mm256_mul_pd(vA, vB), vSum);
#endif
}

inline double Dot(const double *dpA, const double *dpB, int32_t lTaps)
{
    __m256d vSum0 = _mm256_setzero_pd();
    __m256d vSum1 = _mm256_setzero_pd();
    __m256d vSum2 = _mm256_setzero_pd();
    __m256d vSum3 = _mm256_setzero_pd();
    int32_t k = 0;
    for (; k + 16 <= lTaps; k += 16)
    {
        vSum0 = MulAdd(_mm256_loadu_pd(dpA + k), _mm256_loadu_pd(dpB + k), vSum0);
        vSum1 = MulAdd(_mm256_loadu_pd(dpA + k + 4), _mm256_loadu_pd(dpB + k + 4), vSum1);
        vSum2 = MulAdd(_mm256_loadu_pd(dpA + k + 8), _mm256_loadu_pd(dpB + k + 8), vSum2);
        vSum3 = MulAdd(_mm256_loadu_pd(dpA + k + 12), _mm256_loadu_pd(dpB + k + 12), vSum3);
    }
    for (; k + 4 <= lTaps; k += 4)
        vSum0 = MulAdd(_mm256_loadu_pd(dpA + k), _mm256_loadu_pd(dpB + k), vSum0);
    if (k < lTaps)
    {
        const int64_t llRest = lTaps - k;
        const __m256i vMask = _mm256_set_epi64x(llRest > 3 ? -1 : 0, llRest > 2 ? -1 : 0,
                                                llRest > 1 ? -1 : 0, -1);
        vSum1 = MulAdd(_mm256_maskload_pd(dpA + k, vMask), _mm256_maskload_pd(dpB + k, vMask), vSum1);
    }
    const __m256d vSum = _mm256_add_pd(_mm256_add_pd(vSum0, vSum1), _mm256_add_pd(vSum2, vSum3));
    const __m128d vHalf = _mm_add_pd(_mm256_castpd256_pd128(vSum), _mm256_extractf128_pd(vSum, 1));
    return _mm_cvtsd_f64(_mm_add_sd(vHalf, _mm_unpackhi_pd(vHalf, vHalf)));
}

#else

inline double Dot(const double *dpA, const double *dpB, int32_t lTaps)
{
    __m128d vSum0 = _mm_setzero_pd();
    __m128d vSum1 = _mm_setzero_pd();
    __m128d vSum2 = _mm_setzero_pd();
    __m128d vSum3 = _mm_setzero_pd();
    int32_t k = 0;
    for (; k + 8 <= lTaps; k += 8)
    {
        vSum0 = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(dpA + k), _mm_loadu_pd(dpB + k)), vSum0);
        vSum1 = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(dpA + k + 2), _mm_loadu_pd(dpB + k + 2)), vSum1);
        vSum2 = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(dpA + k + 4), _mm_loadu_pd(dpB + k + 4)), vSum2);
        vSum3 = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(dpA + k + 6), _mm_loadu_pd(dpB + k + 6)), vSum3);
    }
    for (; k + 2 <= lTaps; k += 2)
        vSum0 = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(dpA + k), _mm_loadu_pd(dpB + k)), vSum0);
    const __m128d vSum = _mm_add_pd(_mm_add_pd(vSum0, vSum1), _mm_add_pd(vSum2, vSum3));
    double dSum = _mm_cvtsd_f64(_mm_add_sd(vSum, _mm_unpackhi_pd(vSum, vSum)));
    if (k < lTaps)
        dSum += dpA[k] * dpB[k];
    return dSum;
}

#endif

}  // namespace

void PolyphaseDots(const clPolyphaseItem *spItems, double *dpDst, float *fpDst, int32_t lStart,
                   int32_t lEnd, int32_t lTaps)
{
    if (fpDst != nullptr)
    {
        for (int32_t k = lStart; k < lEnd; k++)
            fpDst[k] = float(Dot(spItems[k].dpData, spItems[k].dpCoeffs, lTaps));
    }
    else
    {
        for (int32_t k = lStart; k < lEnd; k++)
            dpDst[k] = Dot(spItems[k].dpData, spItems[k].dpCoeffs, lTaps);
    }
}

}  // namespace DSP_LEVEL_NS
