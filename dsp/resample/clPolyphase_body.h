// The polyphase dot products, compiled once per processor level (DSP_LEVEL_NS
// names the level's namespace). Each output sums its taps in the same order
// however it is computed: four vector accumulators over steps of four
// vectors, single vectors into the first, the partial vector at the end
// loaded under a mask into the second (on the baseline level a last odd tap
// added after the fold), then (s0 + s1) + (s2 + s3) folded by halves. The
// FMA levels fuse the products. Several outputs are computed in one pass:
// those of one bank row, each row vector loaded once for all their windows,
// those of one window against their rows, or in tiles, one accumulator index
// at a time: (interpolating by four) several windows against the same four
// rows, or (decimating by two) many windows against one row.

#include <immintrin.h>

#include <cstring>

#include "dsp/resample/clPolyphase_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

#if defined(__AVX512F__)

// Four outputs at a time: sixteen accumulators of the 32 registers; tiles of
// six windows against four rows: 24 accumulators, the rows and a window vector.
constexpr int iGroup = 4;
constexpr int iTileWindows = 6;
// Tiles of 24 windows against one row: 24 accumulators and the row.
constexpr int iRowTile = 24;

struct Lanes
{
    using Vec = __m512d;
    static constexpr int32_t lWidth = 8;
    static Vec Zero() { return _mm512_setzero_pd(); }
    static Vec Row(const double *dp) { return _mm512_load_pd(dp); }
    static Vec Data(const double *dp) { return _mm512_loadu_pd(dp); }
    static Vec Broadcast(const double *dp) { return _mm512_set1_pd(*dp); }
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

// Two outputs at a time: eight accumulators of the 16 registers; tiles of
// two windows against four rows, or of twelve windows against one.
constexpr int iGroup = 2;
constexpr int iTileWindows = 2;
constexpr int iRowTile = 12;

struct Lanes
{
    using Vec = __m256d;
    static constexpr int32_t lWidth = 4;
    static Vec Zero() { return _mm256_setzero_pd(); }
    static Vec Row(const double *dp) { return _mm256_load_pd(dp); }
    static Vec Data(const double *dp) { return _mm256_loadu_pd(dp); }
    static Vec Broadcast(const double *dp) { return _mm256_broadcast_sd(dp); }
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
// loads: an odd last tap is added after the fold. Tiles of two windows
// against four rows, or of twelve windows against one.
constexpr int iGroup = 2;
constexpr int iTileWindows = 2;
constexpr int iRowTile = 12;

struct Lanes
{
    using Vec = __m128d;
    static constexpr int32_t lWidth = 2;
    static Vec Zero() { return _mm_setzero_pd(); }
    static Vec Row(const double *dp) { return _mm_load_pd(dp); }
    static Vec Data(const double *dp) { return _mm_loadu_pd(dp); }
    static Vec Broadcast(const double *dp) { return _mm_load1_pd(dp); }
    static Vec Mul(Vec vA, Vec vB) { return _mm_mul_pd(vA, vB); }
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

// The layout of lTaps taps, the same for every output of a call: steps of
// four vectors below lQuadEnd, lSingles single vectors from there, and lRest
// taps at lPartAt (under a mask, or one odd tap on the baseline level).
struct clTapShape
{
    int32_t lQuadEnd;
    int32_t lSingles;
    int32_t lPartAt;
    int32_t lRest;
#if defined(__AVX__)
    decltype(Lanes::Mask(1)) uMask;
#endif
};

clTapShape ShapeOf(int32_t lTaps)
{
    clTapShape Shape{};
    Shape.lQuadEnd = lTaps / (4 * lWidth) * (4 * lWidth);
    Shape.lSingles = (lTaps - Shape.lQuadEnd) / lWidth;
    Shape.lPartAt = Shape.lQuadEnd + Shape.lSingles * lWidth;
    Shape.lRest = lTaps - Shape.lPartAt;
#if defined(__AVX__)
    Shape.uMask = Lanes::Mask(Shape.lRest > 0 ? Shape.lRest : 1);
#endif
    return Shape;
}

template <int G, clShared eShared>
__attribute__((always_inline)) inline void DotsOf(const double *const *dppData, const double *const *dppRows,
                                                  double *dpOut, const clTapShape &Shape)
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
    // One vector of taps at k into accumulator a, from the loads given; the
    // first into a zero accumulator (the same sum as adding to one).
    auto Step = [&](int a, bool bFirst, auto &&fnData, auto &&fnRow) __attribute__((always_inline)) {
        Vec vData[iData], vRow[iRows];
#pragma GCC unroll 4
        for (int g = 0; g < iData; g++)
            vData[g] = fnData(g);
#pragma GCC unroll 4
        for (int g = 0; g < iRows; g++)
            vRow[g] = fnRow(g);
#pragma GCC unroll 4
        for (int g = 0; g < G; g++)
            vSum[g][a] = Lanes::MulAdd(vData[iData > 1 ? g : 0], vRow[iRows > 1 ? g : 0],
                                       bFirst ? Lanes::Zero() : vSum[g][a]);
    };
    auto Whole = [&](int32_t k, int a, bool bFirst) __attribute__((always_inline)) {
        Step(
            a, bFirst, [&](int g) { return Lanes::Data(dpData[g] + k); },
            [&](int g) { return Lanes::Row(dpRow[g] + k); });
    };
    int32_t k = 0;
    if (Shape.lQuadEnd > 0)
    {
#pragma GCC unroll 4
        for (int a = 0; a < 4; a++)
            Whole(a * lWidth, a, true);
        for (k = 4 * lWidth; k < Shape.lQuadEnd; k += 4 * lWidth)
        {
#pragma GCC unroll 4
            for (int a = 0; a < 4; a++)
                Whole(k + a * lWidth, a, false);
        }
    }
    else
    {
#pragma GCC unroll 4
        for (int g = 0; g < G; g++)
#pragma GCC unroll 4
            for (int a = 0; a < 4; a++)
                vSum[g][a] = Lanes::Zero();
    }
    if (Shape.lSingles > 0)
        Whole(k, 0, false);
    if (Shape.lSingles > 1)
        Whole(k + lWidth, 0, false);
    if (Shape.lSingles > 2)
        Whole(k + 2 * lWidth, 0, false);
    k = Shape.lPartAt;
#if defined(__AVX__)
    if (Shape.lRest > 0)
    {
        const auto uMask = Shape.uMask;
        Step(
            1, false, [&](int g) { return Lanes::DataPart(dpData[g] + k, uMask); },
            [&](int g) { return Lanes::RowPart(dpRow[g] + k, uMask); });
    }
#endif
    Vec vAll[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; g++)
        vAll[g] = Lanes::Add(Lanes::Add(vSum[g][0], vSum[g][1]), Lanes::Add(vSum[g][2], vSum[g][3]));
    Fold<G>(vAll, dpOut);
#if !defined(__AVX__)
    if (Shape.lRest > 0)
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
                                           T *tpDst, const clTapShape &Shape)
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
        DotsOf<iGroup, clShared::Row>(dpData, &dpRow, dOut, Shape);
    else
        for (int32_t g = 0; g < lCount; g++)
            DotsOf<1, clShared::Row>(dpData + g, &spItems[j + g * lStep].dpCoeffs, dOut + g, Shape);
    for (int32_t g = 0; g < lCount; g++)
        Store(tpDst, j + g * lStep, dOut[g]);
}

// The lCount outputs listed in lpIndex, together when there are iGroup.
template <class T>
__attribute__((noinline)) void Scattered(const clPolyphaseItem *spItems, const int32_t *lpIndex, int32_t lCount,
                                         T *tpDst, const clTapShape &Shape)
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
        DotsOf<iGroup, clShared::Nothing>(dpData, dpRows, dOut, Shape);
    }
    else
        for (int32_t g = 0; g < lCount; g++)
            DotsOf<1, clShared::Row>(&spItems[lpIndex[g]].dpData, &spItems[lpIndex[g]].dpCoeffs, dOut + g, Shape);
    for (int32_t g = 0; g < lCount; g++)
        Store(tpDst, lpIndex[g], dOut[g]);
}

// For j in [lFirst, lLast): output j and the iGroup - 1 outputs lStep,
// 2 lStep ... on that share its row.
template <class T>
__attribute__((noinline)) void Round(const clPolyphaseItem *spItems, int32_t lFirst, int32_t lLast, int32_t lStep,
                                     T *tpDst, const clTapShape &Shape)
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
            OutputsFrom(spItems, j, lStep, j + (iGroup - 1) * lStep + 1, tpDst, Shape);
            continue;
        }
        double dOut[iGroup];
        DotsOf<iGroup, clShared::Row>(dpData, &dpRow, dOut, Shape);
        for (int g = 0; g < iGroup; g++)
            Store(tpDst, j + g * lStep, dOut[g]);
    }
}

// A tile: iTileWindows runs of four consecutive outputs, run m on its own
// window spTile[4 m].dpData, every run against the rows of spTile[0 .. 3]
// (interpolating by four). Each row vector is loaded once for all windows
// and each window vector once for the rows. The accumulators are summed one
// index at a time over the tile, the finished ones kept in memory, and
// combined as DotsOf combines them.
constexpr int iTileRows = 4;
constexpr int iTileOutputs = iTileRows * iTileWindows;

// Whether the iTileOutputs items from spItems form such a tile.
#if defined(__AVX512F__)
// Four items to a vector, window and row pointers alternating: each set of
// four against its first window and the first set's rows.
inline bool IsTile(const clPolyphaseItem *spItems)
{
    static_assert(sizeof(clPolyphaseItem) == 16 && iTileRows == 4);
    const __m512i vFirst = _mm512_loadu_si512(spItems);
    const __m512i vPick = _mm512_set_epi64(15, 0, 13, 0, 11, 0, 9, 0);
    __mmask8 uSame = 0xFF;
#pragma GCC unroll 8
    for (int m = 0; m < iTileWindows; m++)
    {
        const __m512i vRun = _mm512_loadu_si512(spItems + m * iTileRows);
        uSame &= _mm512_cmpeq_epi64_mask(vRun, _mm512_permutex2var_epi64(vRun, vPick, vFirst));
    }
    return uSame == 0xFF;
}
#else
inline bool IsTile(const clPolyphaseItem *spItems)
{
    bool bTile = true;
#pragma GCC unroll 8
    for (int m = 0; m < iTileWindows; m++)
#pragma GCC unroll 4
        for (int r = 0; r < iTileRows; r++)
        {
            const clPolyphaseItem &Item = spItems[m * iTileRows + r];
            bTile &= (Item.dpCoeffs == spItems[r].dpCoeffs) & (Item.dpData == spItems[m * iTileRows].dpData);
        }
    return bTile;
}
#endif

// Accumulator index A of a tile of R rows dppRows against W windows (output
// m R + r: window m, row r), into vpFirst (s0, then s0 + s1) or vpThird (s2,
// then the whole (s0 + s1) + (s2 + s3)). Window m starts at
// dppBases[m % B] + (m / B) vectors: B bases, each with its windows a vector
// apart. One function per index keeps the tile's sums in registers.
template <int A, int R, int W, int B>
__attribute__((noinline)) void TilePass(const double *const *dppRows, const double *const *dppBases,
                                        const clTapShape &Shape, Vec *vpFirst, Vec *vpThird)
{
    constexpr int iOutputs = R * W;
    const double *dpRow[R];
    const double *dpBase[B];
    for (int r = 0; r < R; r++)
        dpRow[r] = dppRows[r];
    for (int b = 0; b < B; b++)
        dpBase[b] = dppBases[b];
    const auto Window = [&](int m) __attribute__((always_inline)) { return dpBase[m % B] + (m / B) * lWidth; };
    Vec vSum[iOutputs];
    // One vector of taps into the sums, from the loads given.
    auto Step = [&](bool bFirst, auto &&fnData, auto &&fnRow) __attribute__((always_inline)) {
        Vec vRow[R];
#pragma GCC unroll 4
        for (int r = 0; r < R; r++)
            vRow[r] = fnRow(r);
#pragma GCC unroll 24
        for (int m = 0; m < W; m++)
        {
            const Vec vData = fnData(m);
#pragma GCC unroll 4
            for (int r = 0; r < R; r++)
                vSum[m * R + r] = Lanes::MulAdd(vData, vRow[r], bFirst ? Lanes::Zero() : vSum[m * R + r]);
        }
    };
    auto Whole = [&](int32_t k, bool bFirst) __attribute__((always_inline)) {
        Step(
            bFirst, [&](int m) { return Lanes::Data(Window(m) + k); },
            [&](int r) { return Lanes::Row(dpRow[r] + k); });
    };
    int32_t k = A * lWidth;
    if (k < Shape.lQuadEnd)
    {
        Whole(k, true);
        for (k += 4 * lWidth; k < Shape.lQuadEnd; k += 4 * lWidth)
            Whole(k, false);
    }
    else
    {
#pragma GCC unroll 24
        for (int i = 0; i < iOutputs; i++)
            vSum[i] = Lanes::Zero();
    }
    if constexpr (A == 0)
    {
        for (int32_t s = 0; s < Shape.lSingles; s++)
            Whole(Shape.lQuadEnd + s * lWidth, false);
    }
#if defined(__AVX__)
    if constexpr (A == 1)
    {
        if (Shape.lRest > 0)
        {
            const int32_t kPart = Shape.lPartAt;
            const auto uMask = Shape.uMask;
            Step(
                false, [&](int m) { return Lanes::DataPart(Window(m) + kPart, uMask); },
                [&](int r) { return Lanes::RowPart(dpRow[r] + kPart, uMask); });
        }
    }
#endif
#pragma GCC unroll 24
    for (int i = 0; i < iOutputs; i++)
    {
        if constexpr (A == 0)
            vpFirst[i] = vSum[i];
        else if constexpr (A == 1)
            vpFirst[i] = Lanes::Add(vpFirst[i], vSum[i]);
        else if constexpr (A == 2)
            vpThird[i] = vSum[i];
        else
            vpThird[i] = Lanes::Add(vpFirst[i], Lanes::Add(vpThird[i], vSum[i]));
    }
}

// The R W outputs of such a tile to tpDst[0 .. R W - 1].
template <int R, int W, int B, class T>
__attribute__((noinline)) void TileOf(const double *const *dppRows, const double *const *dppBases, T *tpDst,
                                      const clTapShape &Shape)
{
    constexpr int iOutputs = R * W;
    constexpr int iFold = iOutputs % 4 == 0 ? 4 : 1;
    Vec vFirst[iOutputs], vThird[iOutputs];
    TilePass<0, R, W, B>(dppRows, dppBases, Shape, vFirst, vThird);
    TilePass<1, R, W, B>(dppRows, dppBases, Shape, vFirst, vThird);
    TilePass<2, R, W, B>(dppRows, dppBases, Shape, vFirst, vThird);
    TilePass<3, R, W, B>(dppRows, dppBases, Shape, vFirst, vThird);
    for (int i = 0; i < iOutputs; i += iFold)
    {
        double dOut[iFold];
        Fold<iFold>(vThird + i, dOut);
#if !defined(__AVX__)
        if (Shape.lRest > 0)
        {
            for (int g = 0; g < iFold; g++)
            {
                const int m = (i + g) / R;
                dOut[g] += (dppBases[m % B] + (m / B) * lWidth)[Shape.lPartAt] * dppRows[(i + g) % R][Shape.lPartAt];
            }
        }
#endif
        for (int g = 0; g < iFold; g++)
            Store(tpDst, i + g, dOut[g]);
    }
}

template <class T>
void Tile(const clPolyphaseItem *spTile, T *tpDst, const clTapShape &Shape)
{
    const double *dpRows[iTileRows];
    const double *dpWindows[iTileWindows];
    for (int r = 0; r < iTileRows; r++)
        dpRows[r] = spTile[r].dpCoeffs;
    for (int m = 0; m < iTileWindows; m++)
        dpWindows[m] = spTile[m * iTileRows].dpData;
    TileOf<iTileRows, iTileWindows, iTileWindows>(dpRows, dpWindows, tpDst, Shape);
}

// Decimating by two, window m of a row tile lies a vector after window
// m - iRowBases: iRowBases runs of windows a vector apart.
constexpr int iRowBases = lWidth / 2;
static_assert(iRowTile % iRowBases == 0);

// Whether the iRowTile items from spItems share a row and have that layout.
#if defined(__AVX512F__)
// Four items to a vector, window and row pointers alternating: each set of
// four against the one before with its windows a vector on, the first set's
// rows against its first row.
inline bool IsRowTile(const clPolyphaseItem *spItems)
{
    static_assert(sizeof(clPolyphaseItem) == 16 && iRowBases == 4 && iRowTile % 4 == 0);
    const __m512i vOn = _mm512_set_epi64(0, 64, 0, 64, 0, 64, 0, 64);
    __m512i vPrev = _mm512_loadu_si512(spItems);
    __mmask8 uSame = _mm512_cmpeq_epi64_mask(vPrev, _mm512_mask_set1_epi64(vPrev, 0xAA, int64_t(spItems[0].dpCoeffs)));
#pragma GCC unroll 8
    for (int m = 4; m < iRowTile; m += 4)
    {
        const __m512i vSet = _mm512_loadu_si512(spItems + m);
        uSame &= _mm512_cmpeq_epi64_mask(vSet, _mm512_add_epi64(vPrev, vOn));
        vPrev = vSet;
    }
    return uSame == 0xFF;
}
#else
inline bool IsRowTile(const clPolyphaseItem *spItems)
{
    bool bTile = true;
#pragma GCC unroll 24
    for (int m = 1; m < iRowTile; m++)
    {
        bTile &= spItems[m].dpCoeffs == spItems[0].dpCoeffs;
        if (m >= iRowBases)
            bTile &= spItems[m].dpData == spItems[m - iRowBases].dpData + lWidth;
    }
    return bTile;
}
#endif

// Outputs lStart .. lEnd - 1 in row tiles of iRowTile consecutive outputs,
// each row vector loaded once for their windows, while they form them.
// Returns the first output not done.
template <class T>
__attribute__((noinline)) int32_t RowTiles(const clPolyphaseItem *spItems, int32_t lStart, int32_t lEnd, T *tpDst,
                                           const clTapShape &Shape)
{
    int32_t i = lStart;
    for (; lEnd - i >= iRowTile && IsRowTile(spItems + i); i += iRowTile)
    {
        const double *dpBases[iRowBases];
        for (int b = 0; b < iRowBases; b++)
            dpBases[b] = spItems[i + b].dpData;
        TileOf<1, iRowTile, iRowBases>(&spItems[i].dpCoeffs, dpBases, tpDst + i, Shape);
    }
    return i;
}

// Outputs lStart .. lEnd - 1 in runs of iGroup consecutive ones on one
// window: each window vector loaded once for their rows; in tiles where they
// form them.
template <class T>
__attribute__((noinline)) void WindowRuns(const clPolyphaseItem *spItems, int32_t lStart, int32_t lEnd, T *tpDst,
                                          const clTapShape &Shape)
{
    for (int32_t i = lStart; i < lEnd;)
    {
        const clPolyphaseItem *spRun = spItems + i;
        if (lEnd - i >= iTileOutputs && IsTile(spRun))
        {
            Tile(spRun, tpDst + i, Shape);
            i += iTileOutputs;
            continue;
        }
        double dOut[iGroup];
        bool bRun = lEnd - i >= iGroup;
        for (int g = 1; g < iGroup && bRun; g++)
            bRun = spRun[g].dpData == spRun[0].dpData;
        if (bRun)
        {
            const double *dpRows[iGroup];
            for (int g = 0; g < iGroup; g++)
                dpRows[g] = spRun[g].dpCoeffs;
            DotsOf<iGroup, clShared::Window>(&spRun[0].dpData, dpRows, dOut, Shape);
            for (int g = 0; g < iGroup; g++)
                Store(tpDst, i + g, dOut[g]);
            i += iGroup;
        }
        else
        {
            DotsOf<1, clShared::Row>(&spRun[0].dpData, &spRun[0].dpCoeffs, dOut, Shape);
            Store(tpDst, i, dOut[0]);
            i++;
        }
    }
}

template <class T>
void Dots(const clPolyphaseItem *spItems, T *tpDst, int32_t lStart, int32_t lEnd, int32_t lTaps, int32_t lPeriod)
{
    const clTapShape Shape = ShapeOf(lTaps);
    if (lPeriod <= 0)
    {
        WindowRuns(spItems, lStart, lEnd, tpDst, Shape);
        return;
    }
    if (lPeriod == 1)
        lStart = RowTiles(spItems, lStart, lEnd, tpDst, Shape);
    // Rounds of iGroup periods; in the last, those j whose group is whole.
    for (int32_t lRound = lStart; lRound < lEnd; lRound += iGroup * lPeriod)
    {
        const int64_t llWhole = int64_t(lEnd) - int64_t(iGroup - 1) * lPeriod - lRound;
        const int32_t lLast = lRound + int32_t(llWhole < 0 ? 0 : llWhole < lPeriod ? llWhole : lPeriod);
        Round(spItems, lRound, lLast, lPeriod, tpDst, Shape);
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
                    Scattered(spItems, lIndex, lCount, tpDst, Shape);
                    lCount = 0;
                }
            }
        }
        Scattered(spItems, lIndex, lCount, tpDst, Shape);
    }
}

// The transposed form: vectors over lWidth phases of one window, tap t of
// them at dpBank + t * lStride. Accumulator a's lane l of DotsOf becomes a
// chain of its own over the same taps in the same order; the lanes are then
// combined and folded as DotsOf and Fold combine them. ShortSingles >= 0: no
// steps of four vectors and that many single vectors (taps below 4 lWidth).
struct clPhaseTaps
{
    const double *dpX;
    const double *dpBank;
    int32_t lStride;
    Vec X(int32_t t) const { return Lanes::Broadcast(dpX + t); }
    Vec H(int32_t t) const { return Lanes::Data(dpBank + int64_t(t) * lStride); }
};

template <int A, int ShortSingles>
__attribute__((always_inline)) inline Vec PhaseChain(const clPhaseTaps &Taps, int32_t l, const clTapShape &Shape)
{
    Vec vAcc = Lanes::Zero();
    if constexpr (ShortSingles < 0)
    {
        for (int32_t k = A * lWidth; k < Shape.lQuadEnd; k += 4 * lWidth)
            vAcc = Lanes::MulAdd(Taps.X(k + l), Taps.H(k + l), vAcc);
    }
    if constexpr (A == 0)
    {
        if constexpr (ShortSingles < 0)
        {
            for (int32_t s = 0; s < Shape.lSingles; s++)
                vAcc = Lanes::MulAdd(Taps.X(Shape.lQuadEnd + s * lWidth + l),
                                     Taps.H(Shape.lQuadEnd + s * lWidth + l), vAcc);
        }
        else
        {
#pragma GCC unroll 4
            for (int32_t s = 0; s < ShortSingles; s++)
                vAcc = Lanes::MulAdd(Taps.X(s * lWidth + l), Taps.H(s * lWidth + l), vAcc);
        }
    }
#if defined(__AVX__)
    // The masked part: zeros in the lanes past it, still added.
    if constexpr (A == 1)
    {
        if (Shape.lRest > 0)
            vAcc = l < Shape.lRest ? Lanes::MulAdd(Taps.X(Shape.lPartAt + l), Taps.H(Shape.lPartAt + l), vAcc)
                                   : Lanes::MulAdd(Lanes::Zero(), Lanes::Zero(), vAcc);
    }
#endif
    return vAcc;
}

// The lanes' combined chains folded as Fold folds them (on the baseline
// level the odd last tap added after it).
__attribute__((always_inline)) inline Vec FoldPhases(const Vec *vpLane, const clPhaseTaps &Taps,
                                                     const clTapShape &Shape)
{
#if defined(__AVX512F__)
    const Vec vQuad[4] = {Lanes::Add(vpLane[0], vpLane[4]), Lanes::Add(vpLane[1], vpLane[5]),
                          Lanes::Add(vpLane[2], vpLane[6]), Lanes::Add(vpLane[3], vpLane[7])};
    (void)Taps;
    (void)Shape;
    return Lanes::Add(Lanes::Add(vQuad[0], vQuad[2]), Lanes::Add(vQuad[1], vQuad[3]));
#elif defined(__AVX__)
    (void)Taps;
    (void)Shape;
    return Lanes::Add(Lanes::Add(vpLane[0], vpLane[2]), Lanes::Add(vpLane[1], vpLane[3]));
#else
    const Vec vSum = Lanes::Add(vpLane[0], vpLane[1]);
    if (Shape.lRest > 0)
        return Lanes::Add(vSum, Lanes::Mul(Taps.X(Shape.lPartAt), Taps.H(Shape.lPartAt)));
    return vSum;
#endif
}

template <int ShortSingles>
__attribute__((always_inline)) inline Vec PhaseOutputs(const clPhaseTaps &Taps, const clTapShape &Shape)
{
    Vec vLane[lWidth];
#pragma GCC unroll 8
    for (int32_t l = 0; l < lWidth; l++)
        vLane[l] = Lanes::Add(
            Lanes::Add(PhaseChain<0, ShortSingles>(Taps, l, Shape), PhaseChain<1, ShortSingles>(Taps, l, Shape)),
            Lanes::Add(PhaseChain<2, ShortSingles>(Taps, l, Shape), PhaseChain<3, ShortSingles>(Taps, l, Shape)));
    return FoldPhases(vLane, Taps, Shape);
}

template <class T>
__attribute__((always_inline)) inline void StorePhases(T *tpOut, Vec vOut)
{
    if constexpr (sizeof(T) == sizeof(double))
        std::memcpy(tpOut, &vOut, sizeof(vOut));
    else
    {
        alignas(64) double dOut[lWidth];
        std::memcpy(dOut, &vOut, sizeof(vOut));
        for (int32_t l = 0; l < lWidth; l++)
            Store(tpOut, l, dOut[l]);
    }
}

// iPhaseWindows consecutive windows against each bank vector, loaded once
// for them, one chain after another.
#if defined(__AVX512F__)
constexpr int iPhaseWindows = 8;
#else
constexpr int iPhaseWindows = 4;
#endif

// Chain A of lane l for the windows from Taps.dpX on, into vpAcc, as
// PhaseChain makes it for one window.
template <int A, int ShortSingles>
__attribute__((always_inline)) inline void PhaseChains(const clPhaseTaps &Taps, int32_t l, const clTapShape &Shape,
                                                       Vec *vpAcc)
{
#pragma GCC unroll 8
    for (int m = 0; m < iPhaseWindows; m++)
        vpAcc[m] = Lanes::Zero();
    auto Tap = [&](int32_t t) __attribute__((always_inline)) {
        const Vec vH = Taps.H(t);
#pragma GCC unroll 8
        for (int m = 0; m < iPhaseWindows; m++)
            vpAcc[m] = Lanes::MulAdd(Lanes::Broadcast(Taps.dpX + m + t), vH, vpAcc[m]);
    };
    if constexpr (ShortSingles < 0)
    {
        for (int32_t k = A * lWidth; k < Shape.lQuadEnd; k += 4 * lWidth)
            Tap(k + l);
        if constexpr (A == 0)
            for (int32_t s = 0; s < Shape.lSingles; s++)
                Tap(Shape.lQuadEnd + s * lWidth + l);
    }
    else if constexpr (A == 0)
    {
#pragma GCC unroll 4
        for (int32_t s = 0; s < ShortSingles; s++)
            Tap(s * lWidth + l);
    }
#if defined(__AVX__)
    if constexpr (A == 1)
    {
        if (Shape.lRest > 0 && l < Shape.lRest)
            Tap(Shape.lPartAt + l);
        else if (Shape.lRest > 0)
        {
#pragma GCC unroll 8
            for (int m = 0; m < iPhaseWindows; m++)
                vpAcc[m] = Lanes::MulAdd(Lanes::Zero(), Lanes::Zero(), vpAcc[m]);
        }
    }
#endif
}

// The outputs of one phase vector for iPhaseWindows windows into vpOut.
template <int ShortSingles>
__attribute__((noinline)) void PhaseWindows(const clPhaseTaps &Taps, const clTapShape &Shape, Vec *vpOut)
{
    Vec vLane[iPhaseWindows][lWidth];
    for (int32_t l = 0; l < lWidth; l++)
    {
        Vec vFirst[iPhaseWindows], vThird[iPhaseWindows], vAcc[iPhaseWindows];
        PhaseChains<0, ShortSingles>(Taps, l, Shape, vFirst);
        PhaseChains<1, ShortSingles>(Taps, l, Shape, vAcc);
#pragma GCC unroll 8
        for (int m = 0; m < iPhaseWindows; m++)
            vFirst[m] = Lanes::Add(vFirst[m], vAcc[m]);
        PhaseChains<2, ShortSingles>(Taps, l, Shape, vThird);
        PhaseChains<3, ShortSingles>(Taps, l, Shape, vAcc);
#pragma GCC unroll 8
        for (int m = 0; m < iPhaseWindows; m++)
            vLane[m][l] = Lanes::Add(vFirst[m], Lanes::Add(vThird[m], vAcc[m]));
    }
    for (int m = 0; m < iPhaseWindows; m++)
        vpOut[m] = FoldPhases(vLane[m], clPhaseTaps{Taps.dpX + m, Taps.dpBank, Taps.lStride}, Shape);
}

// Output (w, p) to tpDst[w lPhases + p - lSkip] where that lies in
// [0, lCount).
template <int ShortSingles, class T>
__attribute__((noinline)) void PhaseRunsOf(const double *dpWindow, const double *dpPhaseBank, T *tpDst,
                                           int32_t lWindows, int32_t lSkip, int32_t lCount, int32_t lPhases,
                                           const clTapShape &Shape)
{
    auto Put = [&](int32_t w, int32_t p, Vec vOut) __attribute__((always_inline)) {
        const int64_t llAt = int64_t(w) * lPhases + p - lSkip;
        if (llAt >= 0 && llAt + lWidth <= lCount)
        {
            StorePhases(tpDst + llAt, vOut);
            return;
        }
        alignas(64) double dOut[lWidth];
        std::memcpy(dOut, &vOut, sizeof(vOut));
        for (int32_t l = 0; l < lWidth; l++)
            if (llAt + l >= 0 && llAt + l < lCount)
                Store(tpDst, int32_t(llAt + l), dOut[l]);
    };
    int32_t w = 0;
    for (; w + iPhaseWindows <= lWindows; w += iPhaseWindows)
        for (int32_t p = 0; p < lPhases; p += lWidth)
        {
            Vec vOut[iPhaseWindows];
            PhaseWindows<ShortSingles>(clPhaseTaps{dpWindow + w, dpPhaseBank + p, lPhases}, Shape, vOut);
            for (int m = 0; m < iPhaseWindows; m++)
                Put(w + m, p, vOut[m]);
        }
    for (; w < lWindows; w++)
        for (int32_t p = 0; p < lPhases; p += lWidth)
            Put(w, p, PhaseOutputs<ShortSingles>(clPhaseTaps{dpWindow + w, dpPhaseBank + p, lPhases}, Shape));
}

template <class T>
void PhaseRuns(const double *dpWindow, const double *dpPhaseBank, T *tpDst, int32_t lWindows, int32_t lSkip,
               int32_t lCount, int32_t lTaps, int32_t lPhases)
{
    const clTapShape Shape = ShapeOf(lTaps);
    if (Shape.lQuadEnd > 0)
        PhaseRunsOf<-1>(dpWindow, dpPhaseBank, tpDst, lWindows, lSkip, lCount, lPhases, Shape);
    else if (Shape.lSingles == 0)
        PhaseRunsOf<0>(dpWindow, dpPhaseBank, tpDst, lWindows, lSkip, lCount, lPhases, Shape);
    else if (Shape.lSingles == 1)
        PhaseRunsOf<1>(dpWindow, dpPhaseBank, tpDst, lWindows, lSkip, lCount, lPhases, Shape);
    else if (Shape.lSingles == 2)
        PhaseRunsOf<2>(dpWindow, dpPhaseBank, tpDst, lWindows, lSkip, lCount, lPhases, Shape);
    else
        PhaseRunsOf<3>(dpWindow, dpPhaseBank, tpDst, lWindows, lSkip, lCount, lPhases, Shape);
}

}  // namespace

void PolyphasePhaseRuns(const double *dpWindow, const double *dpPhaseBank, double *dpDst, float *fpDst,
                        int32_t lWindows, int32_t lSkip, int32_t lCount, int32_t lTaps, int32_t lPhases)
{
    if (fpDst == nullptr)
        PhaseRuns(dpWindow, dpPhaseBank, dpDst, lWindows, lSkip, lCount, lTaps, lPhases);
    else
        PhaseRuns(dpWindow, dpPhaseBank, fpDst, lWindows, lSkip, lCount, lTaps, lPhases);
}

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
