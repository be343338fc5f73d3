// The phase bank's pair spectra, compiled once per processor level
// (DSP_LEVEL_NS names the level's namespace).

#include <cstring>
#include <utility>

#include "dsp/primitives/clLevelVectors.h"
#include "dsp/resample/clFFTPhaseBank_kernels.h"

namespace DSP_LEVEL_NS
{

namespace
{

// C complex values of T in one vector: the level's (C = kLanes / 2) or one
// value (C = 1).
template <class T, int C>
struct Lanes
{
    typedef T V __attribute__((vector_size(2 * C * sizeof(T))));
    // Lane shuffles by index packs (the form both GCC and clang take).
    template <size_t... i>
    static V SwapT(V v, std::index_sequence<i...>)
    {
        return __builtin_shufflevector(v, v, (i ^ 1)...);
    }
    template <size_t... i>
    static V TurnT(V v, std::index_sequence<i...>)
    {
        return __builtin_shufflevector(v, v, (2 * C - 2 - (i & ~size_t(1)) + (i & 1))...);
    }
    template <size_t uPart, size_t... i>
    static V PartT(V v, std::index_sequence<i...>)
    {
        return __builtin_shufflevector(v, v, ((i & ~size_t(1)) + uPart)...);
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
    static V Swap(V v) { return SwapT(v, std::make_index_sequence<2 * C>()); }
    // The values in the opposite order.
    static V Turn(V v) { return TurnT(v, std::make_index_sequence<2 * C>()); }
    // a b + c, fused as the level's vectors are.
    static V MulAdd(V a, V b, V c)
    {
        if constexpr (C == kLanes<T> / 2)
            return DSP_LEVEL_NS::MulAdd(a, b, c);
        else
            return a * b + c;
    }
    // Each value's real (imaginary) part in both of its lanes.
    static V Reals(V v) { return PartT<0>(v, std::make_index_sequence<2 * C>()); }
    static V Imags(V v) { return PartT<1>(v, std::make_index_sequence<2 * C>()); }
};

// x c + vAdd from x, vTurned = (-x.I, x.R) and c; conj(x) c + vAdd from
// vFlipped = (x.R, -x.I), swap(x) and c.
template <class L, class V>
V Times(V x, V vTurned, V c, V vAdd)
{
    return L::MulAdd(x, L::Reals(c), L::MulAdd(vTurned, L::Imags(c), vAdd));
}

// a b + conj(c) d
template <class Cx>
Cx TwoProducts(Cx a, Cx b, Cx c, Cx d)
{
    return Cx {a.R * b.R - a.I * b.I + c.R * d.R + c.I * d.I, a.R * b.I + a.I * b.R + c.R * d.I - c.I * d.R};
}

// Bins k and S - k for 0 <= k < S / 2, C at a time: lane j of vP holds
// P[k + j], of vQ conj(P[S - k - j]).
template <class T, int C, class Cx>
void PairRowsT(Cx *__restrict spOut, Cx *__restrict spSum, const Cx *__restrict spZ, const Cx *__restrict spRows,
               const Cx *__restrict spTurns, int32_t lHalf, bool bFirst, bool bLast)
{
    using L = Lanes<T, C>;
    using V = typename L::V;
    constexpr int32_t lGroup = iPairRowGroup<T>;
    const V vEven = L::Alternate(T(1), T(-1), std::make_index_sequence<2 * C>());
    const V vOdd = -vEven;
    const int32_t lSize = 2 * lHalf;
    for (int32_t k = 0; k < lHalf / 2; k += C)
    {
        const Cx *spR = spRows + int64_t(k / lGroup) * (4 * lGroup) + k % lGroup;
        const V vZ = L::Load(spZ + k);
        const V vW = L::Turn(L::Load(spZ + (lSize - k - (C - 1))));
        const V vV = L::Turn(L::Load(spZ + (lHalf - k - (C - 1))));
        const V vX = L::Load(spZ + (lHalf + k));
        V vP = Times<L>(vZ, L::Swap(vZ) * vOdd, L::Load(spR),
                        Times<L>(vW * vEven, L::Swap(vW), L::Load(spR + lGroup), V {}));
        V vQ = Times<L>(vV * vEven, L::Swap(vV), L::Load(spR + 2 * lGroup),
                        Times<L>(vX, L::Swap(vX) * vOdd, L::Load(spR + 3 * lGroup), V {}));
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
        const V vE = vP + vQ, vD = vP - vQ;
        const V vO = L::Swap(Times<L>(vD, L::Swap(vD) * vOdd, L::Load(spTurns + k), V {}));
        L::Store(spOut + k, L::MulAdd(vO, vOdd, vE));
        L::Store(spOut + (lHalf - k - (C - 1)), L::Turn(L::MulAdd(vE, vEven, vO)));
    }
}

template <class T, class Cx>
void CombinePairT(Cx *__restrict spOut, Cx *__restrict spSum, const Cx *__restrict spZ, const Cx *__restrict spRows,
                  const Cx *__restrict spTurns, const Cx *__restrict spG, const Cx *__restrict spH, int32_t lHalf,
                  bool bFirst, bool bLast)
{
    constexpr int C = kLanes<T> / 2;
    if (lHalf / 2 >= C)
        PairRowsT<T, C>(spOut, spSum, spZ, spRows, spTurns, lHalf, bFirst, bLast);
    else
        PairRowsT<T, 1>(spOut, spSum, spZ, spRows, spTurns, lHalf, bFirst, bLast);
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

void CombinePair(CplxD *spOut, CplxD *spSum, const CplxD *spZ, const CplxD *spRows, const CplxD *spTurns,
                 const CplxD *spG, const CplxD *spH, int32_t lHalf, bool bFirst, bool bLast)
{
    CombinePairT<double>(spOut, spSum, spZ, spRows, spTurns, spG, spH, lHalf, bFirst, bLast);
}

void CombinePair(CplxF *spOut, CplxF *spSum, const CplxF *spZ, const CplxF *spRows, const CplxF *spTurns,
                 const CplxF *spG, const CplxF *spH, int32_t lHalf, bool bFirst, bool bLast)
{
    CombinePairT<float>(spOut, spSum, spZ, spRows, spTurns, spG, spH, lHalf, bFirst, bLast);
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
