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

// _mm512_shuffle_f64x2, _mm512_permute_pd (swapping each pair) and
// _mm512_extractf64x4_pd in their masked forms, over all lanes: the plain
// forms leave g++ 12 warning of the undefined vector they start from.
template <int Imm>
inline __m512d ShuffleBlocks(__m512d vA, __m512d vB)
{
    return _mm512_mask_shuffle_f64x2(vA, __mmask8(0xFF), vA, vB, Imm);
}

inline __m512d SwapPairs(__m512d vA)
{
    return _mm512_mask_permute_pd(vA, __mmask8(0xFF), vA, 0x55);
}

template <int Half>
inline __m256d HalfOf(__m512d vA)
{
    return _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), __mmask8(0xF), vA, Half);
}

// G outputs, each with the summation order of one alone: four accumulators
// over 32-tap steps, 8-tap steps into the first, the masked rest into the
// second, then (s0 + s1) + (s2 + s3) folded by halves. bOneRow: the outputs
// share the row dppRows[0] and each vector of it is loaded once for the G
// windows dppData[g]; else they share the window dppData[0] (one history
// against the rows dppRows[g]).
template <int G, bool bOneRow>
__attribute__((always_inline)) inline void DotsOf(const double *const *dppData, const double *const *dppRows,
                                                  double *dpOut, int32_t lTaps)
{
    constexpr int iData = bOneRow ? G : 1;
    constexpr int iRows = bOneRow ? 1 : G;
    const double *dpData[iData];
    const double *dpRow[iRows];
    for (int g = 0; g < iData; g++)
        dpData[g] = dppData[g];
    for (int g = 0; g < iRows; g++)
        dpRow[g] = dppRows[g];
    __m512d vSum[G][4];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
#pragma GCC unroll 4
        for (int a = 0; a < 4; a++)
            vSum[g][a] = _mm512_setzero_pd();
    // One step of 8 taps at k into accumulator a, under uMask at the end.
    auto Step = [&](int32_t k, int a, __mmask8 uMask, bool bMasked) __attribute__((always_inline)) {
        auto Data = [&](int g) {
            return bMasked ? _mm512_maskz_loadu_pd(uMask, dpData[g] + k) : _mm512_loadu_pd(dpData[g] + k);
        };
        auto Row = [&](int g) {
            return bMasked ? _mm512_maskz_load_pd(uMask, dpRow[g] + k) : _mm512_load_pd(dpRow[g] + k);
        };
        const __m512d vShared = bOneRow ? Row(0) : Data(0);
#pragma GCC unroll 4
        for (int g = 0; g < G; g++)
        {
            const __m512d vOwn = bOneRow ? Data(g) : Row(g);
            vSum[g][a] = _mm512_fmadd_pd(bOneRow ? vOwn : vShared, bOneRow ? vShared : vOwn, vSum[g][a]);
        }
    };
    int32_t k = 0;
    for (; k + 32 <= lTaps; k += 32)
    {
#pragma GCC unroll 4
        for (int a = 0; a < 4; a++)
            Step(k + 8 * a, a, 0, false);
    }
    for (; k + 8 <= lTaps; k += 8)
        Step(k, 0, 0, false);
    if (k < lTaps)
        Step(k, 1, __mmask8((1u << (lTaps - k)) - 1u), true);
    __m512d vAll[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
        vAll[g] = _mm512_add_pd(_mm512_add_pd(vSum[g][0], vSum[g][1]), _mm512_add_pd(vSum[g][2], vSum[g][3]));
    // The lanes of each sum: i + (i + 4), then (0 + 2) and (1 + 3), then the
    // two; four sums at a time through 128-bit transposes.
    if constexpr (G == 4)
    {
        const __m512d vHalves01 = _mm512_add_pd(ShuffleBlocks<_MM_SHUFFLE(1, 0, 1, 0)>(vAll[0], vAll[1]),
                                                ShuffleBlocks<_MM_SHUFFLE(3, 2, 3, 2)>(vAll[0], vAll[1]));
        const __m512d vHalves23 = _mm512_add_pd(ShuffleBlocks<_MM_SHUFFLE(1, 0, 1, 0)>(vAll[2], vAll[3]),
                                                ShuffleBlocks<_MM_SHUFFLE(3, 2, 3, 2)>(vAll[2], vAll[3]));
        const __m512d vPairs = _mm512_add_pd(ShuffleBlocks<_MM_SHUFFLE(2, 0, 2, 0)>(vHalves01, vHalves23),
                                             ShuffleBlocks<_MM_SHUFFLE(3, 1, 3, 1)>(vHalves01, vHalves23));
        const __m512d vSums = _mm512_add_pd(vPairs, SwapPairs(vPairs));
        alignas(64) double dLane[8];
        _mm512_store_pd(dLane, vSums);
        for (int g = 0; g < 4; g++)
            dpOut[g] = dLane[2 * g];
    }
    else
    {
#pragma GCC unroll 4
        for (int g = 0; g < G; g++)
        {
            const __m256d vQuad = _mm256_add_pd(HalfOf<0>(vAll[g]), HalfOf<1>(vAll[g]));
            const __m128d vPair = _mm_add_pd(_mm256_castpd256_pd128(vQuad), _mm256_extractf128_pd(vQuad, 1));
            dpOut[g] = _mm_cvtsd_f64(_mm_add_sd(vPair, _mm_unpackhi_pd(vPair, vPair)));
        }
    }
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

#if defined(__AVX512F__)

namespace
{

template <class T>
void Store(T *tpDst, int32_t lIndex, double dValue)
{
    tpDst[lIndex] = T(dValue);
}

// Output j and those lStep, 2 lStep and 3 lStep on that are below lEnd, four
// of one row at a time when their rows agree, else one by one.
template <class T>
__attribute__((noinline)) void OutputsFrom(const clPolyphaseItem *spItems, int32_t j, int32_t lStep, int32_t lEnd,
                                           T *tpDst, int32_t lTaps)
{
    const double *dpRow = spItems[j].dpCoeffs;
    const double *dpData[4];
    double dOut[4];
    int32_t lCount = 0;
    bool bShared = true;
    for (int32_t i = j; i < lEnd && lCount < 4; i += lStep)
    {
        bShared = bShared && spItems[i].dpCoeffs == dpRow;
        dpData[lCount++] = spItems[i].dpData;
    }
    if (bShared && lCount == 4)
        DotsOf<4, true>(dpData, &dpRow, dOut, lTaps);
    else
        for (int32_t g = 0; g < lCount; g++)
            DotsOf<1, true>(dpData + g, &spItems[j + g * lStep].dpCoeffs, dOut + g, lTaps);
    for (int32_t g = 0; g < lCount; g++)
        Store(tpDst, j + g * lStep, dOut[g]);
}

// Outputs lFirst .. lFirst + 4 lStep - 1: for each row in turn the four
// outputs lStep apart that share it.
template <class T>
__attribute__((noinline)) void Round(const clPolyphaseItem *spItems, int32_t lFirst, int32_t lStep, T *tpDst,
                                     int32_t lTaps)
{
    for (int32_t j = lFirst; j < lFirst + lStep; j++)
    {
        const clPolyphaseItem *spFour = spItems + j;
        const double *dpRow = spFour[0].dpCoeffs;
        if (spFour[lStep].dpCoeffs != dpRow || spFour[2 * lStep].dpCoeffs != dpRow ||
            spFour[3 * lStep].dpCoeffs != dpRow)
        {
            OutputsFrom(spItems, j, lStep, j + 3 * lStep + 1, tpDst, lTaps);
            continue;
        }
        const double *const dpFour[4] = {spFour[0].dpData, spFour[lStep].dpData, spFour[2 * lStep].dpData,
                                         spFour[3 * lStep].dpData};
        double dOut[4];
        DotsOf<4, true>(dpFour, &dpRow, dOut, lTaps);
        for (int32_t g = 0; g < 4; g++)
            Store(tpDst, j + g * lStep, dOut[g]);
    }
}

// Outputs lStart .. lEnd - 1 in runs of four consecutive ones on one
// history: each window vector loaded once for the four rows.
template <class T>
__attribute__((noinline)) void HistoryRuns(const clPolyphaseItem *spItems, int32_t lStart, int32_t lEnd, T *tpDst,
                                           int32_t lTaps)
{
    for (int32_t i = lStart; i < lEnd;)
    {
        const clPolyphaseItem *spFour = spItems + i;
        double dOut[4];
        if (lEnd - i >= 4 && spFour[3].dpData == spFour[0].dpData)
        {
            const double *const dpRows[4] = {spFour[0].dpCoeffs, spFour[1].dpCoeffs, spFour[2].dpCoeffs,
                                             spFour[3].dpCoeffs};
            DotsOf<4, false>(&spFour[0].dpData, dpRows, dOut, lTaps);
            for (int32_t g = 0; g < 4; g++)
                Store(tpDst, i + g, dOut[g]);
            i += 4;
        }
        else
        {
            DotsOf<1, true>(&spFour[0].dpData, &spFour[0].dpCoeffs, dOut, lTaps);
            Store(tpDst, i, dOut[0]);
            i++;
        }
    }
}

template <class T>
void Dots(const clPolyphaseItem *spItems, T *tpDst, int32_t lStart, int32_t lEnd, int32_t lTaps, int32_t lPeriod)
{
    if (lPeriod <= 0)
    {
        HistoryRuns(spItems, lStart, lEnd, tpDst, lTaps);
        return;
    }
    const int32_t lStep = lPeriod;
    for (int32_t lRound = lStart; lRound < lEnd; lRound += 4 * lStep)
    {
        if (int64_t(lEnd) - lRound >= 4 * int64_t(lStep))
            Round(spItems, lRound, lStep, tpDst, lTaps);
        else
            for (int32_t j = lRound; j < lRound + lStep && j < lEnd; j++)
                OutputsFrom(spItems, j, lStep, lEnd, tpDst, lTaps);
    }
}

}  // namespace

void PolyphaseDots(const clPolyphaseItem *spItems, double *dpDst, float *fpDst, int32_t lStart,
                   int32_t lEnd, int32_t lTaps, int32_t lPeriod)
{
    // Outputs lPeriod apart share a row: four of them at a time, for every
    // row in turn, in rounds of four periods; or runs of four on one history.
    if (fpDst == nullptr)
        Dots(spItems, dpDst, lStart, lEnd, lTaps, lPeriod);
    else
        Dots(spItems, fpDst, lStart, lEnd, lTaps, lPeriod);
}

#else

void PolyphaseDots(const clPolyphaseItem *spItems, double *dpDst, float *fpDst, int32_t lStart,
                   int32_t lEnd, int32_t lTaps, int32_t)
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

#endif

}  // namespace DSP_LEVEL_NS
