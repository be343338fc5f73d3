// The pool's FIR job, compiled once per processor level (DSP_LEVEL_NS names
// the level's namespace). Each output is a dot product split into vector
// partial sums and a scalar tail; the FMA levels fuse the products. Double
// outputs are computed four at a time, each with the sums of its own.

#include <immintrin.h>

#include "dsp/primitives/clDSPOp_Pool_kernels.h"
#include "platform/vector/LevelMulAdd.h"

namespace DSP_LEVEL_NS
{

namespace
{

#if defined(__AVX512F__)

// Horizontal sums, pairwise over the lanes.
inline double Sum(__m512d vSum)
{
    // The aligned store faults on an address that is not a multiple of 64, hence the alignas.
    // Lanes four apart are added first, then the results two apart, then the last two.
    // Floating-point addition is not associative, so another order could change the last bits.
    alignas(64) double dLane[8];
    _mm512_store_pd(dLane, vSum);
    return ((dLane[0] + dLane[4]) + (dLane[2] + dLane[6])) +
           ((dLane[1] + dLane[5]) + (dLane[3] + dLane[7]));
}

// Folds sixteen lanes to eight by adding lanes eight apart, then pairs those eight as the double
// version does.
inline float Sum(__m512 vSum)
{
    alignas(64) float fLane[16];
    _mm512_store_ps(fLane, vSum);
    float fPart[8];
    for (int i = 0; i < 8; i++)
        fPart[i] = fLane[i] + fLane[i + 8];
    return ((fPart[0] + fPart[4]) + (fPart[2] + fPart[6])) +
           ((fPart[1] + fPart[5]) + (fPart[3] + fPart[7]));
}

// Keeps two running sums so that one fused multiply-add need not wait for the one before it. For
// 30 taps the first loop takes 16, the second 8, and the scalar tail the last 6. The loads are
// unaligned because the source pointer moves on by one element from output to output.
inline double Dot(const double *dpA, const double *dpB, int32_t lTaps)
{
    __m512d vSum0 = _mm512_setzero_pd();
    __m512d vSum1 = _mm512_setzero_pd();
    int32_t k = 0;
    for (; k + 16 <= lTaps; k += 16)
    {
        vSum0 = _mm512_fmadd_pd(_mm512_loadu_pd(dpA + k), _mm512_loadu_pd(dpB + k), vSum0);
        vSum1 = _mm512_fmadd_pd(_mm512_loadu_pd(dpA + k + 8), _mm512_loadu_pd(dpB + k + 8), vSum1);
    }
    for (; k + 8 <= lTaps; k += 8)
        vSum0 = _mm512_fmadd_pd(_mm512_loadu_pd(dpA + k), _mm512_loadu_pd(dpB + k), vSum0);
    double dSum = Sum(_mm512_add_pd(vSum0, vSum1));
    // The fused scalar form rounds once per tap, as the vector loops do. The tail is added after
    // the lanes are summed, and Dot4 must keep to that order.
    for (; k < lTaps; k++)
        dSum = __builtin_fma(dpA[k], dpB[k], dSum);
    return dSum;
}

// The same scheme with sixteen lanes: 60 taps run as 32, then 16, then 12 in the tail.
inline float Dot(const float *fpA, const float *fpB, int32_t lTaps)
{
    __m512 vSum0 = _mm512_setzero_ps();
    __m512 vSum1 = _mm512_setzero_ps();
    int32_t k = 0;
    for (; k + 32 <= lTaps; k += 32)
    {
        vSum0 = _mm512_fmadd_ps(_mm512_loadu_ps(fpA + k), _mm512_loadu_ps(fpB + k), vSum0);
        vSum1 = _mm512_fmadd_ps(_mm512_loadu_ps(fpA + k + 16), _mm512_loadu_ps(fpB + k + 16), vSum1);
    }
    for (; k + 16 <= lTaps; k += 16)
        vSum0 = _mm512_fmadd_ps(_mm512_loadu_ps(fpA + k), _mm512_loadu_ps(fpB + k), vSum0);
    float fSum = Sum(_mm512_add_ps(vSum0, vSum1));
    for (; k < lTaps; k++)
        fSum = __builtin_fmaf(fpA[k], fpB[k], fSum);
    return fSum;
}

// Dot for the outputs at dpB, dpB + 1, dpB + 2 and dpB + 3, each summed as
// Dot sums it; the tap loads are shared.
inline void Dot4(double *dpDst, const double *dpA, const double *dpB, int32_t lTaps)
{
    // One pair of sums per output. Output j reads dpB[j] to dpB[j + lTaps - 1], so a call needs
    // lTaps + 3 readable source elements, no more than the fourth output needs by itself.
    __m512d vSum0[4], vSum1[4];
    for (int j = 0; j < 4; j++)
        vSum0[j] = vSum1[j] = _mm512_setzero_pd();
    int32_t k = 0;
    for (; k + 16 <= lTaps; k += 16)
    {
        const __m512d vA0 = _mm512_loadu_pd(dpA + k);
        const __m512d vA1 = _mm512_loadu_pd(dpA + k + 8);
        for (int j = 0; j < 4; j++)
        {
            vSum0[j] = _mm512_fmadd_pd(vA0, _mm512_loadu_pd(dpB + j + k), vSum0[j]);
            vSum1[j] = _mm512_fmadd_pd(vA1, _mm512_loadu_pd(dpB + j + k + 8), vSum1[j]);
        }
    }
    for (; k + 8 <= lTaps; k += 8)
    {
        const __m512d vA0 = _mm512_loadu_pd(dpA + k);
        for (int j = 0; j < 4; j++)
            vSum0[j] = _mm512_fmadd_pd(vA0, _mm512_loadu_pd(dpB + j + k), vSum0[j]);
    }
    for (int j = 0; j < 4; j++)
    {
        double dSum = Sum(_mm512_add_pd(vSum0[j], vSum1[j]));
        // The tail counts with its own t, since k must still mark the first leftover tap when the
        // next output is finished.
        for (int32_t t = k; t < lTaps; t++)
            dSum = __builtin_fma(dpA[t], dpB[j + t], dSum);
        dpDst[j] = dSum;
    }
}

#elif defined(__AVX__)

using ::MulAdd;

// The using-declaration above is needed because these overloads would otherwise hide the global
// MulAdd from the scalar tails. With FMA the product and sum are rounded once, without it twice,
// so the two builds can differ in the last bits.
inline __m256d MulAdd(__m256d vA, __m256d vB, __m256d vSum)
{
#if defined(__FMA__)
    return _mm256_fmadd_pd(vA, vB, vSum);
#else
    return _mm256_add_pd(_mm256_mul_pd(vA, vB), vSum);
#endif
}

inline __m256 MulAdd(__m256 vA, __m256 vB, __m256 vSum)
{
#if defined(__FMA__)
    return _mm256_fmadd_ps(vA, vB, vSum);
#else
    return _mm256_add_ps(_mm256_mul_ps(vA, vB), vSum);
#endif
}

// Four lanes to a sum: 15 taps run as 8, then 4, then 3 in the scalar tail.
inline double Dot(const double *dpA, const double *dpB, int32_t lTaps)
{
    __m256d vSum0 = _mm256_setzero_pd();
    __m256d vSum1 = _mm256_setzero_pd();
    int32_t k = 0;
    for (; k + 8 <= lTaps; k += 8)
    {
        vSum0 = MulAdd(_mm256_loadu_pd(dpA + k), _mm256_loadu_pd(dpB + k), vSum0);
        vSum1 = MulAdd(_mm256_loadu_pd(dpA + k + 4), _mm256_loadu_pd(dpB + k + 4), vSum1);
    }
    for (; k + 4 <= lTaps; k += 4)
        vSum0 = MulAdd(_mm256_loadu_pd(dpA + k), _mm256_loadu_pd(dpB + k), vSum0);
    const __m256d vSum = _mm256_add_pd(vSum0, vSum1);
    // Adds the upper 128-bit half to the lower, giving lanes 0+2 and 1+3; the next line brings the
    // upper of these down and adds it to the lower.
    const __m128d vHalf = _mm_add_pd(_mm256_castpd256_pd128(vSum), _mm256_extractf128_pd(vSum, 1));
    double dSum = _mm_cvtsd_f64(_mm_add_sd(vHalf, _mm_unpackhi_pd(vHalf, vHalf)));
    for (; k < lTaps; k++)
        dSum = MulAdd(dpA[k], dpB[k], dSum);
    return dSum;
}

inline float Dot(const float *fpA, const float *fpB, int32_t lTaps)
{
    __m256 vSum0 = _mm256_setzero_ps();
    __m256 vSum1 = _mm256_setzero_ps();
    int32_t k = 0;
    for (; k + 16 <= lTaps; k += 16)
    {
        vSum0 = MulAdd(_mm256_loadu_ps(fpA + k), _mm256_loadu_ps(fpB + k), vSum0);
        vSum1 = MulAdd(_mm256_loadu_ps(fpA + k + 8), _mm256_loadu_ps(fpB + k + 8), vSum1);
    }
    for (; k + 8 <= lTaps; k += 8)
        vSum0 = MulAdd(_mm256_loadu_ps(fpA + k), _mm256_loadu_ps(fpB + k), vSum0);
    const __m256 vSum = _mm256_add_ps(vSum0, vSum1);
    // Eight lanes fold to four, then two, then one. The movehl step brings lanes 2 and 3 down onto
    // 0 and 1, and the shuffle brings lane 1 down onto 0.
    __m128 vHalf = _mm_add_ps(_mm256_castps256_ps128(vSum), _mm256_extractf128_ps(vSum, 1));
    vHalf = _mm_add_ps(vHalf, _mm_movehl_ps(vHalf, vHalf));
    float fSum = _mm_cvtss_f32(_mm_add_ss(vHalf, _mm_shuffle_ps(vHalf, vHalf, 1)));
    for (; k < lTaps; k++)
        fSum = MulAdd(fpA[k], fpB[k], fSum);
    return fSum;
}

// Dot for the outputs at dpB, dpB + 1, dpB + 2 and dpB + 3, each summed as
// Dot sums it; the tap loads are shared.
inline void Dot4(double *dpDst, const double *dpA, const double *dpB, int32_t lTaps)
{
    // Must follow Dot step for step: the same split of taps between the two sums, the same folding
    // and the same tail. Then an output has the same value whether it is computed in a group of
    // four or alone.
    __m256d vSum0[4], vSum1[4];
    for (int j = 0; j < 4; j++)
        vSum0[j] = vSum1[j] = _mm256_setzero_pd();
    int32_t k = 0;
    for (; k + 8 <= lTaps; k += 8)
    {
        const __m256d vA0 = _mm256_loadu_pd(dpA + k);
        const __m256d vA1 = _mm256_loadu_pd(dpA + k + 4);
        for (int j = 0; j < 4; j++)
        {
            vSum0[j] = MulAdd(vA0, _mm256_loadu_pd(dpB + j + k), vSum0[j]);
            vSum1[j] = MulAdd(vA1, _mm256_loadu_pd(dpB + j + k + 4), vSum1[j]);
        }
    }
    for (; k + 4 <= lTaps; k += 4)
    {
        const __m256d vA0 = _mm256_loadu_pd(dpA + k);
        for (int j = 0; j < 4; j++)
            vSum0[j] = MulAdd(vA0, _mm256_loadu_pd(dpB + j + k), vSum0[j]);
    }
    for (int j = 0; j < 4; j++)
    {
        const __m256d vSum = _mm256_add_pd(vSum0[j], vSum1[j]);
        const __m128d vHalf = _mm_add_pd(_mm256_castpd256_pd128(vSum), _mm256_extractf128_pd(vSum, 1));
        double dSum = _mm_cvtsd_f64(_mm_add_sd(vHalf, _mm_unpackhi_pd(vHalf, vHalf)));
        // Starts at the k the vector loops left behind, with j shifting the source but not the
        // taps.
        for (int32_t t = k; t < lTaps; t++)
            dSum = MulAdd(dpA[t], dpB[j + t], dSum);
        dpDst[j] = dSum;
    }
}

#else

// Two lanes to a sum, with the product and the addition rounded separately. There is no
// single-vector loop here: 7 taps run as 4 in the vectors and 3 in the tail.
inline double Dot(const double *dpA, const double *dpB, int32_t lTaps)
{
    __m128d vSum0 = _mm_setzero_pd();
    __m128d vSum1 = _mm_setzero_pd();
    int32_t k = 0;
    for (; k + 4 <= lTaps; k += 4)
    {
        vSum0 = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(dpA + k), _mm_loadu_pd(dpB + k)), vSum0);
        vSum1 = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(dpA + k + 2), _mm_loadu_pd(dpB + k + 2)), vSum1);
    }
    const __m128d vSum = _mm_add_pd(vSum0, vSum1);
    double dSum = _mm_cvtsd_f64(_mm_add_sd(vSum, _mm_unpackhi_pd(vSum, vSum)));
    for (; k < lTaps; k++)
        dSum += dpA[k] * dpB[k];
    return dSum;
}

// Four lanes to a sum: 13 taps run as 8 in the vectors and 5 in the tail.
inline float Dot(const float *fpA, const float *fpB, int32_t lTaps)
{
    __m128 vSum0 = _mm_setzero_ps();
    __m128 vSum1 = _mm_setzero_ps();
    int32_t k = 0;
    for (; k + 8 <= lTaps; k += 8)
    {
        vSum0 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(fpA + k), _mm_loadu_ps(fpB + k)), vSum0);
        vSum1 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(fpA + k + 4), _mm_loadu_ps(fpB + k + 4)), vSum1);
    }
    __m128 vSum = _mm_add_ps(vSum0, vSum1);
    vSum = _mm_add_ps(vSum, _mm_movehl_ps(vSum, vSum));
    float fSum = _mm_cvtss_f32(_mm_add_ss(vSum, _mm_shuffle_ps(vSum, vSum, 1)));
    for (; k < lTaps; k++)
        fSum += fpA[k] * fpB[k];
    return fSum;
}

// Dot for the outputs at dpB, dpB + 1, dpB + 2 and dpB + 3, each summed as
// Dot sums it; the tap loads are shared.
inline void Dot4(double *dpDst, const double *dpA, const double *dpB, int32_t lTaps)
{
    // Same split as the double Dot of this level, four taps per step, so grouped and single
    // outputs agree.
    __m128d vSum0[4], vSum1[4];
    for (int j = 0; j < 4; j++)
        vSum0[j] = vSum1[j] = _mm_setzero_pd();
    int32_t k = 0;
    for (; k + 4 <= lTaps; k += 4)
    {
        const __m128d vA0 = _mm_loadu_pd(dpA + k);
        const __m128d vA1 = _mm_loadu_pd(dpA + k + 2);
        for (int j = 0; j < 4; j++)
        {
            vSum0[j] = _mm_add_pd(_mm_mul_pd(vA0, _mm_loadu_pd(dpB + j + k)), vSum0[j]);
            vSum1[j] = _mm_add_pd(_mm_mul_pd(vA1, _mm_loadu_pd(dpB + j + k + 2)), vSum1[j]);
        }
    }
    for (int j = 0; j < 4; j++)
    {
        const __m128d vSum = _mm_add_pd(vSum0[j], vSum1[j]);
        double dSum = _mm_cvtsd_f64(_mm_add_sd(vSum, _mm_unpackhi_pd(vSum, vSum)));
        // For 7 taps k is 4 here, and taps 4 to 6 are added for the current output.
        for (int32_t t = k; t < lTaps; t++)
            dSum += dpA[t] * dpB[j + t];
        dpDst[j] = dSum;
    }
}

#endif

// Serves float; for double the compiler prefers the plain overload below. The source must hold
// lCount + lTaps - 1 elements: 6 outputs of 3 taps read elements 0 to 7.
template <class T>
inline void Run(T *tpDst, const T *tpSrc, const T *tpRev, int32_t lTaps, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = lTaps > 0 ? Dot(tpRev, tpSrc + i, lTaps) : T(0);
}

// Four outputs at a time, then the rest one by one: the same sums.
inline void Run(double *dpDst, const double *dpSrc, const double *dpRev, int32_t lTaps, int32_t lCount)
{
    // Shared by both loops, so the second goes on where the first stopped: for lCount 10, Dot4
    // runs at 0 and 4 and Dot at 8 and 9. With no taps the first loop is skipped and the second
    // writes zeros from element 0.
    int32_t i = 0;
    if (lTaps > 0)
        for (; i + 4 <= lCount; i += 4)
            Dot4(dpDst + i, dpRev, dpSrc + i, lTaps);
    for (; i < lCount; i++)
        dpDst[i] = lTaps > 0 ? Dot(dpRev, dpSrc + i, lTaps) : 0.0;
}

}  // namespace

// The entry point that DSP_LEVEL_CALL names from outside; the helpers above stay private to the
// level's own translation unit.
void FIRRun(double *dpDst, const double *dpSrc, const double *dpRev, int32_t lTaps,
            int32_t lCount)
{
    Run(dpDst, dpSrc, dpRev, lTaps, lCount);
}

void FIRRun(float *fpDst, const float *fpSrc, const float *fpRev, int32_t lTaps,
            int32_t lCount)
{
    Run(fpDst, fpSrc, fpRev, lTaps, lCount);
}

}  // namespace DSP_LEVEL_NS
