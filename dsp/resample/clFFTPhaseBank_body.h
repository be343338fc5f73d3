// The phase bank's pair spectra, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace).

#include <immintrin.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "dsp/resample/clFFTPhaseBank_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

// C complex values of T in one vector of the level (C = 1: one value).
template <class T, int C>
struct Lanes
{
    typedef T V __attribute__((vector_size(2 * C * sizeof(T))));
    using Index = std::conditional_t<sizeof(T) == 8, long long, int>;
    typedef Index M __attribute__((vector_size(2 * C * sizeof(T))));

    template <size_t... i>
    static constexpr M SwapMask(std::index_sequence<i...>)
    {
        return M {Index(i ^ 1)...};
    }
    template <size_t... i>
    static constexpr M TurnMask(std::index_sequence<i...>)
    {
        return M {Index(2 * C - 2 - (i & ~size_t(1)) + (i & 1))...};
    }
    template <size_t... i>
    static constexpr V Alternate(T tEven, T tOdd, std::index_sequence<i...>)
    {
        return V {(i % 2 == 0 ? tEven : tOdd)...};
    }

    static V Load(const void *vp)
    {
        V v;
        std::memcpy(&v, vp, sizeof(V));
        return v;
    }
    static void Store(void *vp, V v) { std::memcpy(vp, &v, sizeof(V)); }
    // Real and imaginary part of each value swapped.
    static V Swap(V v) { return __builtin_shuffle(v, SwapMask(std::make_index_sequence<2 * C>())); }
    // The values in the opposite order.
    static V Turn(V v) { return __builtin_shuffle(v, TurnMask(std::make_index_sequence<2 * C>())); }
    // a b + c, fused where the level has FMA.
    static V MulAdd(V a, V b, V c)
    {
#if defined(__AVX512F__)
        if constexpr (sizeof(V) == 64 && sizeof(T) == 8)
            return V(_mm512_fmadd_pd(__m512d(a), __m512d(b), __m512d(c)));
        if constexpr (sizeof(V) == 64 && sizeof(T) == 4)
            return V(_mm512_fmadd_ps(__m512(a), __m512(b), __m512(c)));
#endif
#if defined(__FMA__)
        if constexpr (sizeof(V) == 32 && sizeof(T) == 8)
            return V(_mm256_fmadd_pd(__m256d(a), __m256d(b), __m256d(c)));
        if constexpr (sizeof(V) == 32 && sizeof(T) == 4)
            return V(_mm256_fmadd_ps(__m256(a), __m256(b), __m256(c)));
#endif
        return a * b + c;
    }
    // Each value times the row pair (A, B), x A + swap(x) B, plus vAdd.
    static V Mul(V x, const T *tpA, const T *tpB, V vAdd)
    {
        return MulAdd(x, Load(tpA), MulAdd(Swap(x), Load(tpB), vAdd));
    }
    static V Mul(V x, const T *tpA, const T *tpB) { return MulAdd(x, Load(tpA), Swap(x) * Load(tpB)); }
};

// Complex values of T in the level's widest vector.
template <class T>
constexpr int Widest()
{
#if defined(__AVX512F__)
    return 64 / int(2 * sizeof(T));
#elif defined(__AVX__)
    return 32 / int(2 * sizeof(T));
#else
    return 16 / int(2 * sizeof(T));
#endif
}

// a b + conj(c) d
template <class Cx>
Cx TwoProducts(Cx a, Cx b, Cx c, Cx d)
{
    return Cx {a.R * b.R - a.I * b.I + c.R * d.R + c.I * d.I, a.R * b.I + a.I * b.R + c.R * d.I - c.I * d.R};
}

// Bins k and S - k for 0 <= k < S / 2, C at a time.
template <class T, int C, class Cx>
void PairRowsT(Cx *__restrict spOut, Cx *__restrict spSum, const Cx *__restrict spZ, const T *__restrict tpRows,
               const T *__restrict tpTurns, int32_t lHalf, bool bFirst, bool bLast)
{
    using L = Lanes<T, C>;
    using V = typename L::V;
    constexpr int32_t lGroup = iPairRowGroup<T>;
    constexpr int32_t lRow = 2 * lGroup;
    const V vEven = L::Alternate(T(1), T(-1), std::make_index_sequence<2 * C>());
    const int32_t lSize = 2 * lHalf;
    for (int32_t k = 0; k < lHalf / 2; k += C)
    {
        const int32_t lLane = 2 * (k % lGroup);
        const T *tpR = tpRows + int64_t(k / lGroup) * (8 * lRow) + lLane;
        const V vZ = L::Load(spZ + k);
        const V vW = L::Turn(L::Load(spZ + (lSize - k - (C - 1))));
        const V vV = L::Turn(L::Load(spZ + (lHalf - k - (C - 1))));
        const V vX = L::Load(spZ + (lHalf + k));
        V vP = L::Mul(vZ, tpR, tpR + lRow, L::Mul(vW, tpR + 2 * lRow, tpR + 3 * lRow));
        V vQ = L::Mul(vV, tpR + 4 * lRow, tpR + 5 * lRow, L::Mul(vX, tpR + 6 * lRow, tpR + 7 * lRow));
        if (!bFirst)
        {
            vP += L::Load(spSum + 2 * k);
            vQ += L::Load(spSum + 2 * k + C);
        }
        if (!bLast)
        {
            L::Store(spSum + 2 * k, vP);
            L::Store(spSum + 2 * k + C, vQ);
            continue;
        }
        const T *tpT = tpTurns + int64_t(k / lGroup) * (2 * lRow) + lLane;
        const V vE = vP + vQ;
        const V vO = L::Swap(L::Mul(vP - vQ, tpT, tpT + lRow));
        L::Store(spOut + k, L::MulAdd(vO, -vEven, vE));
        L::Store(spOut + (lHalf - k - (C - 1)), L::Turn(L::MulAdd(vE, vEven, vO)));
    }
}

template <class T, class Cx>
void CombinePairT(Cx *__restrict spOut, Cx *__restrict spSum, const Cx *__restrict spZ, const T *__restrict tpRows,
                  const T *__restrict tpTurns, const Cx *__restrict spG, const Cx *__restrict spH, int32_t lHalf,
                  bool bFirst, bool bLast)
{
    constexpr int C = Widest<T>();
    if (lHalf / 2 >= C)
        PairRowsT<T, C>(spOut, spSum, spZ, tpRows, tpTurns, lHalf, bFirst, bLast);
    else
        PairRowsT<T, 1>(spOut, spSum, spZ, tpRows, tpTurns, lHalf, bFirst, bLast);
    // Bins 0, S (their imaginary parts dropped, as a real inverse does) and
    // S / 2, summed apart.
    const int32_t lQuarter = lHalf / 2;
    Cx *spEdges = spSum + lHalf;
    const Cx cEdges[3] = {TwoProducts(spZ[0], spG[0], spZ[0], spH[0]),
                          TwoProducts(spZ[lHalf], spG[lHalf], spZ[lHalf], spH[lHalf]),
                          TwoProducts(spZ[lQuarter], spG[lQuarter], spZ[lHalf + lQuarter], spH[lQuarter])};
    for (int i = 0; i < 3; i++)
        spEdges[i] = bFirst ? cEdges[i] : Cx {spEdges[i].R + cEdges[i].R, spEdges[i].I + cEdges[i].I};
    if (bLast)
    {
        spOut[0] = Cx {spEdges[0].R + spEdges[1].R, spEdges[0].R - spEdges[1].R};
        spOut[lQuarter] = Cx {2 * spEdges[2].R, -2 * spEdges[2].I};
    }
}

template <class C>
void SpreadPairT(C *__restrict spW, const C *__restrict spX, const C *__restrict spE, const C *__restrict spF,
                 int32_t lHalf)
{
    for (int32_t k = 0; k <= lHalf; k++)
    {
        const C x = spX[k], e = spE[k];
        spW[k].R = x.R * e.R - x.I * e.I;
        spW[k].I = x.R * e.I + x.I * e.R;
    }
    C *__restrict spMirror = spW + 2 * lHalf;
    for (int32_t k = 1; k < lHalf; k++)
    {
        const C x = spX[k], f = spF[k];
        spMirror[-k].R = x.R * f.R + x.I * f.I;
        spMirror[-k].I = x.R * f.I - x.I * f.R;
    }
}

}  // namespace

void CombinePair(CplxD *spOut, CplxD *spSum, const CplxD *spZ, const double *dpRows, const double *dpTurns,
                 const CplxD *spG, const CplxD *spH, int32_t lHalf, bool bFirst, bool bLast)
{
    CombinePairT(spOut, spSum, spZ, dpRows, dpTurns, spG, spH, lHalf, bFirst, bLast);
}

void CombinePair(CplxF *spOut, CplxF *spSum, const CplxF *spZ, const float *fpRows, const float *fpTurns,
                 const CplxF *spG, const CplxF *spH, int32_t lHalf, bool bFirst, bool bLast)
{
    CombinePairT(spOut, spSum, spZ, fpRows, fpTurns, spG, spH, lHalf, bFirst, bLast);
}

void SpreadPair(CplxD *spW, const CplxD *spX, const CplxD *spE, const CplxD *spF, int32_t lHalf)
{
    SpreadPairT(spW, spX, spE, spF, lHalf);
}

void SpreadPair(CplxF *spW, const CplxF *spX, const CplxF *spE, const CplxF *spF, int32_t lHalf)
{
    SpreadPairT(spW, spX, spE, spF, lHalf);
}

}  // namespace DSP_LEVEL_NS
