// The polyphase dot products, compiled once per processor level (DSP_LEVEL_NS
// names the level's namespace). Each output sums its taps in the same order
// however it is computed: four vector accumulators over steps of four
// vectors, single vectors into the first, the partial vector at the end
// loaded under a mask into the second (on the baseline level a last odd tap
// added after the fold), then (s0 + s1) + (s2 + s3) folded by halves. The
// FMA levels fuse the products. Several outputs are computed in one pass:
// those of one bank row, each row vector loaded once for all their windows,
// or those of one window against their rows.

#include <immintrin.h>

#include "dsp/resample/clPolyphase_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

#if defined(__AVX512F__)

// Four outputs at a time: sixteen accumulators of the 32 registers.
constexpr int iGroup = 4;

struct Lanes
{
    using Vec = __m512d;
    static constexpr int32_t lWidth = 8;
    static Vec Zero() { return _mm512_setzero_pd(); }
    static Vec Row(const double *dp) { return _mm512_load_pd(dp); }
    static Vec Data(const double *dp) { return _mm512_loadu_pd(dp); }
    static __mmask8 Mask(int32_t lRest) { return __mmask8((1u << lRest) - 1u); }
    static Vec RowPart(const double *dp, __mmask8 uMask) { return _mm512_maskz_load_pd(uMask, dp); }
    static Vec DataPart(const double *dp, __mmask8 uMask) { return _mm512_maskz_loadu_pd(uMask, dp); }
    static Vec MulAdd(Vec vData, Vec vRow, Vec vSum) { return _mm512_fmadd_pd(vData, vRow, vSum); }
    static Vec Add(Vec vA, Vec vB) { return _mm512_add_pd(vA, vB); }
};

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

// The lanes of G sums: i + (i + 4), then (0 + 2) and (1 + 3), then the two;
// four sums at a time through 128-bit transposes.
template <int G>
inline void Fold(const __m512d *vpAll, double *dpOut)
{
    if constexpr (G == 4)
    {
        const __m512d vHalves01 = _mm512_add_pd(ShuffleBlocks<_MM_SHUFFLE(1, 0, 1, 0)>(vpAll[0], vpAll[1]),
                                                ShuffleBlocks<_MM_SHUFFLE(3, 2, 3, 2)>(vpAll[0], vpAll[1]));
        const __m512d vHalves23 = _mm512_add_pd(ShuffleBlocks<_MM_SHUFFLE(1, 0, 1, 0)>(vpAll[2], vpAll[3]),
                                                ShuffleBlocks<_MM_SHUFFLE(3, 2, 3, 2)>(vpAll[2], vpAll[3]));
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
            const __m256d vQuad = _mm256_add_pd(HalfOf<0>(vpAll[g]), HalfOf<1>(vpAll[g]));
            const __m128d vPair = _mm_add_pd(_mm256_castpd256_pd128(vQuad), _mm256_extractf128_pd(vQuad, 1));
            dpOut[g] = _mm_cvtsd_f64(_mm_add_sd(vPair, _mm_unpackhi_pd(vPair, vPair)));
        }
    }
}

#elif defined(__AVX__)

// Two outputs at a time: eight accumulators of the 16 registers.
constexpr int iGroup = 2;

struct Lanes
{
    using Vec = __m256d;
    static constexpr int32_t lWidth = 4;
    static Vec Zero() { return _mm256_setzero_pd(); }
    static Vec Row(const double *dp) { return _mm256_load_pd(dp); }
    static Vec Data(const double *dp) { return _mm256_loadu_pd(dp); }
    static __m256i Mask(int32_t lRest)
    {
        return _mm256_set_epi64x(lRest > 3 ? -1 : 0, lRest > 2 ? -1 : 0, lRest > 1 ? -1 : 0, -1);
    }
    static Vec RowPart(const double *dp, __m256i vMask) { return _mm256_maskload_pd(dp, vMask); }
    static Vec DataPart(const double *dp, __m256i vMask) { return _mm256_maskload_pd(dp, vMask); }
    static Vec MulAdd(Vec vData, Vec vRow, Vec vSum)
    {
#if defined(__FMA__)
        return _mm256_fmadd_pd(vData, vRow, vSum);
#else
        return _mm256_add_pd(_mm256_mul_pd(vData, vRow), vSum);
#endif
    }
    static Vec Add(Vec vA, Vec vB) { return _mm256_add_pd(vA, vB); }
};

// The lanes of each sum: (0 + 2) and (1 + 3), then the two.
template <int G>
inline void Fold(const __m256d *vpAll, double *dpOut)
{
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
    {
        const __m128d vHalf = _mm_add_pd(_mm256_castpd256_pd128(vpAll[g]), _mm256_extractf128_pd(vpAll[g], 1));
        dpOut[g] = _mm_cvtsd_f64(_mm_add_sd(vHalf, _mm_unpackhi_pd(vHalf, vHalf)));
    }
}

#else

// Two outputs at a time: eight accumulators of the 16 registers. No masked
// loads: an odd last tap is added after the fold.
constexpr int iGroup = 2;

struct Lanes
{
    using Vec = __m128d;
    static constexpr int32_t lWidth = 2;
    static Vec Zero() { return _mm_setzero_pd(); }
    static Vec Row(const double *dp) { return _mm_load_pd(dp); }
    static Vec Data(const double *dp) { return _mm_loadu_pd(dp); }
    static Vec MulAdd(Vec vData, Vec vRow, Vec vSum) { return _mm_add_pd(_mm_mul_pd(vData, vRow), vSum); }
    static Vec Add(Vec vA, Vec vB) { return _mm_add_pd(vA, vB); }
};

// The two lanes of each sum.
template <int G>
inline void Fold(const __m128d *vpAll, double *dpOut)
{
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
        dpOut[g] = _mm_cvtsd_f64(_mm_add_sd(vpAll[g], _mm_unpackhi_pd(vpAll[g], vpAll[g])));
}

#endif

using Vec = Lanes::Vec;
constexpr int32_t lWidth = Lanes::lWidth;

// What the G outputs of one pass share: nothing, the row dppRows[0] (each
// vector of it loaded once for the G windows dppData[g]) or the window
// dppData[0] (against the rows dppRows[g]).
enum class clShared
{
    Nothing,
    Row,
    Window
};

template <int G, clShared eShared>
__attribute__((always_inline)) inline void DotsOf(const double *const *dppData, const double *const *dppRows,
                                                  double *dpOut, int32_t lTaps)
{
    constexpr int iData = eShared == clShared::Window ? 1 : G;
    constexpr int iRows = eShared == clShared::Row ? 1 : G;
    const double *dpData[iData];
    const double *dpRow[iRows];
    for (int g = 0; g < iData; g++)
        dpData[g] = dppData[g];
    for (int g = 0; g < iRows; g++)
        dpRow[g] = dppRows[g];
    Vec vSum[G][4];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
#pragma GCC unroll 4
        for (int a = 0; a < 4; a++)
            vSum[g][a] = Lanes::Zero();
    // One vector of taps at k into accumulator a, from the loads given.
    auto Step = [&](int a, auto &&fnData, auto &&fnRow) __attribute__((always_inline)) {
        Vec vData[iData], vRow[iRows];
#pragma GCC unroll 4
        for (int g = 0; g < iData; g++)
            vData[g] = fnData(g);
#pragma GCC unroll 4
        for (int g = 0; g < iRows; g++)
            vRow[g] = fnRow(g);
#pragma GCC unroll 4
        for (int g = 0; g < G; g++)
            vSum[g][a] = Lanes::MulAdd(vData[iData > 1 ? g : 0], vRow[iRows > 1 ? g : 0], vSum[g][a]);
    };
    auto Whole = [&](int32_t k, int a) __attribute__((always_inline)) {
        Step(
            a, [&](int g) { return Lanes::Data(dpData[g] + k); }, [&](int g) { return Lanes::Row(dpRow[g] + k); });
    };
    int32_t k = 0;
    for (; k + 4 * lWidth <= lTaps; k += 4 * lWidth)
    {
#pragma GCC unroll 4
        for (int a = 0; a < 4; a++)
            Whole(k + a * lWidth, a);
    }
    for (; k + lWidth <= lTaps; k += lWidth)
        Whole(k, 0);
#if defined(__AVX__)
    if (k < lTaps)
    {
        const auto uMask = Lanes::Mask(lTaps - k);
        Step(
            1, [&](int g) { return Lanes::DataPart(dpData[g] + k, uMask); },
            [&](int g) { return Lanes::RowPart(dpRow[g] + k, uMask); });
    }
#endif
    Vec vAll[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
        vAll[g] = Lanes::Add(Lanes::Add(vSum[g][0], vSum[g][1]), Lanes::Add(vSum[g][2], vSum[g][3]));
    Fold<G>(vAll, dpOut);
#if !defined(__AVX__)
    if (k < lTaps)
    {
        for (int g = 0; g < G; g++)
            dpOut[g] += dpData[iData > 1 ? g : 0][k] * dpRow[iRows > 1 ? g : 0][k];
    }
#endif
}

template <class T>
void Store(T *tpDst, int32_t lIndex, double dValue)
{
    tpDst[lIndex] = T(dValue);
}

// Output j and those lStep, 2 lStep ... on that are below lEnd, iGroup of
// them: together when their rows agree, else one by one.
template <class T>
__attribute__((noinline)) void OutputsFrom(const clPolyphaseItem *spItems, int32_t j, int32_t lStep, int32_t lEnd,
                                           T *tpDst, int32_t lTaps)
{
    const double *dpRow = spItems[j].dpCoeffs;
    const double *dpData[iGroup];
    double dOut[iGroup];
    int32_t lCount = 0;
    bool bShared = true;
    for (int32_t i = j; i < lEnd && lCount < iGroup; i += lStep)
    {
        bShared = bShared && spItems[i].dpCoeffs == dpRow;
        dpData[lCount++] = spItems[i].dpData;
    }
    if (bShared && lCount == iGroup)
        DotsOf<iGroup, clShared::Row>(dpData, &dpRow, dOut, lTaps);
    else
        for (int32_t g = 0; g < lCount; g++)
            DotsOf<1, clShared::Row>(dpData + g, &spItems[j + g * lStep].dpCoeffs, dOut + g, lTaps);
    for (int32_t g = 0; g < lCount; g++)
        Store(tpDst, j + g * lStep, dOut[g]);
}

// The lCount outputs listed in lpIndex, together when there are iGroup.
template <class T>
__attribute__((noinline)) void Scattered(const clPolyphaseItem *spItems, const int32_t *lpIndex, int32_t lCount,
                                         T *tpDst, int32_t lTaps)
{
    double dOut[iGroup];
    if (lCount == iGroup)
    {
        const double *dpData[iGroup];
        const double *dpRows[iGroup];
        for (int g = 0; g < iGroup; g++)
        {
            dpData[g] = spItems[lpIndex[g]].dpData;
            dpRows[g] = spItems[lpIndex[g]].dpCoeffs;
        }
        DotsOf<iGroup, clShared::Nothing>(dpData, dpRows, dOut, lTaps);
    }
    else
        for (int32_t g = 0; g < lCount; g++)
            DotsOf<1, clShared::Row>(&spItems[lpIndex[g]].dpData, &spItems[lpIndex[g]].dpCoeffs, dOut + g, lTaps);
    for (int32_t g = 0; g < lCount; g++)
        Store(tpDst, lpIndex[g], dOut[g]);
}

// For j in [lFirst, lLast): output j and the iGroup - 1 outputs lStep,
// 2 lStep ... on that share its row.
template <class T>
__attribute__((noinline)) void Round(const clPolyphaseItem *spItems, int32_t lFirst, int32_t lLast, int32_t lStep,
                                     T *tpDst, int32_t lTaps)
{
    for (int32_t j = lFirst; j < lLast; j++)
    {
        const double *dpRow = spItems[j].dpCoeffs;
        const double *dpData[iGroup];
        bool bShared = true;
        for (int g = 0; g < iGroup; g++)
        {
            bShared = bShared && spItems[j + g * lStep].dpCoeffs == dpRow;
            dpData[g] = spItems[j + g * lStep].dpData;
        }
        if (!bShared)
        {
            OutputsFrom(spItems, j, lStep, j + (iGroup - 1) * lStep + 1, tpDst, lTaps);
            continue;
        }
        double dOut[iGroup];
        DotsOf<iGroup, clShared::Row>(dpData, &dpRow, dOut, lTaps);
        for (int g = 0; g < iGroup; g++)
            Store(tpDst, j + g * lStep, dOut[g]);
    }
}

// Outputs lStart .. lEnd - 1 in runs of iGroup consecutive ones on one
// window: each window vector loaded once for their rows.
template <class T>
__attribute__((noinline)) void WindowRuns(const clPolyphaseItem *spItems, int32_t lStart, int32_t lEnd, T *tpDst,
                                          int32_t lTaps)
{
    for (int32_t i = lStart; i < lEnd;)
    {
        const clPolyphaseItem *spRun = spItems + i;
        double dOut[iGroup];
        if (lEnd - i >= iGroup && spRun[iGroup - 1].dpData == spRun[0].dpData)
        {
            const double *dpRows[iGroup];
            for (int g = 0; g < iGroup; g++)
                dpRows[g] = spRun[g].dpCoeffs;
            DotsOf<iGroup, clShared::Window>(&spRun[0].dpData, dpRows, dOut, lTaps);
            for (int g = 0; g < iGroup; g++)
                Store(tpDst, i + g, dOut[g]);
            i += iGroup;
        }
        else
        {
            DotsOf<1, clShared::Row>(&spRun[0].dpData, &spRun[0].dpCoeffs, dOut, lTaps);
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
        WindowRuns(spItems, lStart, lEnd, tpDst, lTaps);
        return;
    }
    // Rounds of iGroup periods; in the last, those j whose group is whole.
    for (int32_t lRound = lStart; lRound < lEnd; lRound += iGroup * lPeriod)
    {
        const int64_t llWhole = int64_t(lEnd) - int64_t(iGroup - 1) * lPeriod - lRound;
        const int32_t lLast = lRound + int32_t(llWhole < 0 ? 0 : llWhole < lPeriod ? llWhole : lPeriod);
        Round(spItems, lRound, lLast, lPeriod, tpDst, lTaps);
        // The rest of the round, iGroup at a time as they come.
        int32_t lIndex[iGroup];
        int32_t lCount = 0;
        for (int32_t j = lLast; j < lRound + lPeriod && j < lEnd; j++)
        {
            for (int32_t i = j; i < lEnd; i += lPeriod)
            {
                lIndex[lCount++] = i;
                if (lCount == iGroup)
                {
                    Scattered(spItems, lIndex, lCount, tpDst, lTaps);
                    lCount = 0;
                }
            }
        }
        Scattered(spItems, lIndex, lCount, tpDst, lTaps);
    }
}

}  // namespace

void PolyphaseDots(const clPolyphaseItem *spItems, double *dpDst, float *fpDst, int32_t lStart,
                   int32_t lEnd, int32_t lTaps, int32_t lPeriod)
{
    // Outputs lPeriod apart share a row: iGroup of them at a time, for every
    // row in turn, in rounds of iGroup periods; or runs on one window.
    if (fpDst == nullptr)
        Dots(spItems, dpDst, lStart, lEnd, lTaps, lPeriod);
    else
        Dots(spItems, fpDst, lStart, lEnd, lTaps, lPeriod);
}

}  // namespace DSP_LEVEL_NS
