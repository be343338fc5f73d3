// The element-wise arithmetic, clipping, fills and sums of products,
// compiled once per processor level (DSP_LEVEL_NS names the level's
// namespace). Plain loops the compiler vectorises for the level; the levels
// with FMA fuse the complex products and quotients, the multiply-adds and the
// sums of products, the others round every product first.

#include <immintrin.h>

#include <type_traits>

#include "dsp/primitives/clDSPOp_Arith_kernels.h"
#include "dsp/primitives/clLevelVectors.h"

namespace DSP_LEVEL_NS
{

namespace
{

// Applies one operation per template to whole vectors, giving a vector, a sum or a count of
// changed elements. ArithVV and ArithVS hand their operands to Apply, where bIsCplx and the
// operator pick the formula at compile time, so no operator test is left in the loops. Dot and
// DotReverse share SumOfProducts, and the clip functions only choose limits and sides for ClipTo
// (copying) or ClipIn (in place). No state is kept between calls, and a zero or negative count
// leaves the loops unentered. The instantiations at the end fix which element types callers can
// link against.
template <class T>
constexpr bool bIsCplx = std::is_same_v<T, CplxF> || std::is_same_v<T, CplxD>;

// p * q; fused: the real part fuses pr * qr, the imaginary part pi * qr.
template <class C>
inline C CplxMul(C p, C q)
{
    // (1 + 2i) * (3 + 4i): the real part is 1*3 - 2*4 = -5, the imaginary part 2*3 + 1*4 = 10. The
    // product inside the third argument is rounded before MulAdd sees it, so swapping the
    // arguments can change the last bit.
    return C{MulAdd(p.R, q.R, -(p.I * q.I)), MulAdd(p.I, q.R, p.R * q.I)};
}

// p * conj(q), fused the same way.
template <class C>
inline C CplxMulC(C p, C q)
{
    // Conjugating q only flips the signs of the q.I products: (1 + 2i) * (3 - 4i) gives 3 + 8 = 11
    // and 6 - 4 = 2.
    return C{MulAdd(p.R, q.R, p.I * q.I), MulAdd(p.I, q.R, -(p.R * q.I))};
}

// p / q by the direct formula; fused: the products with q's real part.
template <class C>
inline C CplxDiv(C p, C q)
{
    // m is |q| squared, the common divisor of both parts. (1 + 2i) / (3 + 4i): m = 25, the real
    // part is (3 + 8) / 25 = 0.44, the imaginary part (6 - 4) / 25 = 0.08.
    const auto m = MulAdd(q.R, q.R, q.I * q.I);
    return C{MulAdd(p.R, q.R, p.I * q.I) / m, MulAdd(p.I, q.R, -(p.R * q.I)) / m};
}

// One element of ArithVV or ArithVS. The operands come by value and the result is returned whole,
// so a complex destination that is also an operand is not overwritten until both of its parts are
// computed.
template <clArithOp O, class T>
inline T Apply(T a, T b)
{
    if constexpr (bIsCplx<T>)
    {
        if constexpr (O == clArithOp::Add)
            return T{a.R + b.R, a.I + b.I};
        else if constexpr (O == clArithOp::Sub)
            return T{a.R - b.R, a.I - b.I};
        else if constexpr (O == clArithOp::Mul)
            return CplxMul(a, b);
        else if constexpr (O == clArithOp::MulC)
            return CplxMulC(a, b);
        else
            return CplxDiv(a, b);
    }
    else
    {
        // Without this check a real MulC would fall through to the last branch below and divide.
        static_assert(O != clArithOp::MulC, "MulC is complex only");
        if constexpr (O == clArithOp::Add)
            return a + b;
        else if constexpr (O == clArithOp::Sub)
            return a - b;
        else if constexpr (O == clArithOp::Mul)
            return a * b;
        else
            return a / b;
    }
}

// Sum of a[i] * b[iStep * i] (b read backwards for iStep -1): short blocks
// in order, long ones in four vectors of partial sums, then one vector,
// combined pairwise, then the rest in order.
template <class T, int iStep>
inline T SumOfProducts(const T *tpA, const T *tpB, int32_t lCount)
{
    // Partial sums make the result depend on the order of additions: changing the lane count, the
    // number of parts or the folding order can change the last bits.
    T tSum = 0;
    int32_t i = 0;
    if (lCount >= 4)
    {
        // iLanes is the number of elements in one vector of the level. With 8 float lanes iParts
        // is 32, and a count of 45 runs 32 elements in the first loop, 8 in the second and 5 in
        // the last.
        constexpr int iLanes = kBytes / static_cast<int>(sizeof(T));
        constexpr int iParts = 4 * iLanes;
        // Starting from zero matters: a count from 4 up to iLanes - 1 enters neither block loop,
        // and the folding below must then yield 0 for the tail to add to.
        T tPart[iParts] = {};
        for (; i + iParts <= lCount; i += iParts)
            for (int j = 0; j < iParts; j++)
                tPart[j] = MulAdd(tpA[i + j], tpB[iStep * (i + j)], tPart[j]);
        // Whole vectors that are left go into the first quarter of the parts only; the other three
        // quarters keep their sums until the folding.
        for (; i + iLanes <= lCount; i += iLanes)
            for (int j = 0; j < iLanes; j++)
                tPart[j] = MulAdd(tpA[i + j], tpB[iStep * (i + j)], tPart[j]);
        // Folds the upper half onto the lower until one value is left: 32 parts go through widths
        // 16, 8, 4, 2 and 1. This needs iParts to be a power of two, otherwise parts would be
        // dropped.
        for (int iWidth = iParts / 2; iWidth >= 1; iWidth /= 2)
            for (int j = 0; j < iWidth; j++)
                tPart[j] += tPart[j + iWidth];
        tSum = tPart[0];
        for (; i < lCount; i++)
            tSum = MulAdd(tpA[i], tpB[iStep * i], tSum);
        return tSum;
    }
    // Reached with fewer than 4 elements only; i is still 0 here, and an empty vector returns 0.
    for (; i < lCount; i++)
        tSum += tpA[i] * tpB[iStep * i];
    return tSum;
}

// ---- Quiet comparisons for the clips ---------------------------------------
// The compiler's vector form of isless/isgreater signals on NaN; these
// compare with the quiet ordered predicates (AVX), or mask NaN lanes out
// first (SSE2), and the scalar tails use UCOMIS, so a NaN raises nothing.

#if defined(__AVX__)
inline __m256 VLoad(const float *fpSrc) { return _mm256_loadu_ps(fpSrc); }
inline __m256d VLoad(const double *dpSrc) { return _mm256_loadu_pd(dpSrc); }
// Loads and stores are the unaligned forms, so a vector may start at any element.
inline void VStore(float *fpDst, __m256 v) { _mm256_storeu_ps(fpDst, v); }
inline void VStore(double *dpDst, __m256d v) { _mm256_storeu_pd(dpDst, v); }
inline __m256 VSplat(float fX) { return _mm256_set1_ps(fX); }
inline __m256d VSplat(double dX) { return _mm256_set1_pd(dX); }
// A lane of the result is all ones where a < b and all zeros elsewhere, NaN lanes included;
// VSelect and VBits rely on such masks.
inline __m256 VLess(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
inline __m256d VLess(__m256d a, __m256d b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
// Takes a where the mask is set and b elsewhere. The blend instruction picks its second operand on
// a set mask bit, hence the swapped arguments.
inline __m256 VSelect(__m256 m, __m256 a, __m256 b) { return _mm256_blendv_ps(b, a, m); }
inline __m256d VSelect(__m256d m, __m256d a, __m256d b) { return _mm256_blendv_pd(b, a, m); }
// One bit per lane, lane 0 in bit 0, so that the clips can count changed lanes and find their
// index.
inline int VBits(__m256 m) { return _mm256_movemask_ps(m); }
inline int VBits(__m256d m) { return _mm256_movemask_pd(m); }
#else
inline __m128 VLoad(const float *fpSrc) { return _mm_loadu_ps(fpSrc); }
inline __m128d VLoad(const double *dpSrc) { return _mm_loadu_pd(dpSrc); }
inline void VStore(float *fpDst, __m128 v) { _mm_storeu_ps(fpDst, v); }
inline void VStore(double *dpDst, __m128d v) { _mm_storeu_pd(dpDst, v); }
inline __m128 VSplat(float fX) { return _mm_set1_ps(fX); }
inline __m128d VSplat(double dX) { return _mm_set1_pd(dX); }
inline __m128 VLess(__m128 a, __m128 b)
{
    // In a lane with a NaN both operands become 0.0 before the signalling compare, and 0 < 0 is
    // false.
    const __m128 mOrdered = _mm_cmpord_ps(a, b);
    return _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(a, mOrdered), _mm_and_ps(b, mOrdered)), mOrdered);
}
inline __m128d VLess(__m128d a, __m128d b)
{
    const __m128d mOrdered = _mm_cmpord_pd(a, b);
    return _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(a, mOrdered), _mm_and_pd(b, mOrdered)), mOrdered);
}
inline __m128 VSelect(__m128 m, __m128 a, __m128 b)
{
    // Bitwise select: it works only with masks whose lanes are all ones or all zeros, as VLess
    // returns them.
    return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
}
inline __m128d VSelect(__m128d m, __m128d a, __m128d b)
{
    return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b));
}
inline int VBits(__m128 m) { return _mm_movemask_ps(m); }
inline int VBits(__m128d m) { return _mm_movemask_pd(m); }
#endif

// a < b, false when either is a NaN.
inline bool Less(float a, float b) { return _mm_ucomigt_ss(_mm_set_ss(b), _mm_set_ss(a)) != 0; }
// Asked as b > a. An unordered UCOMIS sets the carry and zero flags, which the "greater" test
// reads as false, so a NaN needs no test of its own.
inline bool Less(double a, double b) { return _mm_ucomigt_sd(_mm_set_sd(b), _mm_set_sd(a)) != 0; }

// d[i] = x < lower ? lower : (x > upper ? upper : x), each side only when
// asked for; returns how many elements changed.
template <bool bLower, bool bUpper, class T>
int32_t ClipTo(T *tpDst, const T *tpSrc, T tMin, T tMax, int32_t lCount)
{
    // A limit whose side is switched off is still splatted but takes no part in the result;
    // callers pass 0 for it.
    const auto vMin = VSplat(tMin);
    const auto vMax = VSplat(tMax);
    // Lanes of the clip vectors: 8 floats or 4 doubles with AVX, 4 or 2 without. It follows the
    // type of vMin, not kBytes.
    constexpr int32_t lLanes = static_cast<int32_t>(sizeof(vMin) / sizeof(T));
    int32_t lChanged = 0;
    int32_t i = 0;
    for (; i + lLanes <= lCount; i += lLanes)
    {
        const auto vX = VLoad(tpSrc + i);
        auto vY = vX;
        int iBits = 0;
        // The lower limit is tested first: applied last, it wins.
        if constexpr (bUpper)
        {
            // Both masks compare the source vX, not the partly clipped vY, so they match what the
            // scalar tail decides. A NaN sets neither mask and is copied unchanged.
            const auto mHigh = VLess(vMax, vX);
            iBits |= VBits(mHigh);
            vY = VSelect(mHigh, vMax, vY);
        }
        if constexpr (bLower)
        {
            const auto mLow = VLess(vX, vMin);
            // The masks are merged before counting, so a lane that breaks both limits counts once.
            // With limits 2 and 1, x = 1.5 first becomes 1, then 2, and adds one to lChanged.
            iBits |= VBits(mLow);
            vY = VSelect(mLow, vMin, vY);
        }
        VStore(tpDst + i, vY);
        lChanged += __builtin_popcount(static_cast<unsigned>(iBits));
    }
    for (; i < lCount; i++)
    {
        const T tX = tpSrc[i];
        // The tail tests the lower limit first and skips the upper one when it hits, which gives
        // the same winner as the vector loop.
        if (bLower && Less(tX, tMin))
        {
            tpDst[i] = tMin;
            lChanged++;
        }
        else if (bUpper && Less(tMax, tX))
        {
            tpDst[i] = tMax;
            lChanged++;
        }
        else
            tpDst[i] = tX;
    }
    return lChanged;
}

// The same in place, writing only the elements that change.
template <bool bLower, bool bUpper, class T>
int32_t ClipIn(T *tpVect, T tMin, T tMax, int32_t lCount)
{
    const auto vMin = VSplat(tMin);
    const auto vMax = VSplat(tMax);
    constexpr int32_t lLanes = static_cast<int32_t>(sizeof(vMin) / sizeof(T));
    int32_t lChanged = 0;
    int32_t i = 0;
    for (; i + lLanes <= lCount; i += lLanes)
    {
        // Both masks come from this one load, so the writes below cannot influence the comparisons
        // of the block.
        const auto vX = VLoad(tpVect + i);
        unsigned uLow = 0;
        unsigned uHigh = 0;
        if constexpr (bLower)
            uLow = static_cast<unsigned>(VBits(VLess(vX, vMin)));
        // Lanes already taken by the lower limit are removed, which keeps the masks disjoint;
        // otherwise the second write loop would replace tMin with tMax.
        if constexpr (bUpper)
            uHigh = static_cast<unsigned>(VBits(VLess(vMax, vX))) & ~uLow;
        lChanged += __builtin_popcount(uLow | uHigh);
        // Visits the set bits from the lowest up: ctz gives the lane and uLow & (uLow - 1) clears
        // that bit. A mask of binary 0101 writes lanes 0 and 2 and leaves the memory of lanes 1
        // and 3 untouched.
        for (; uLow != 0; uLow &= uLow - 1)
            tpVect[i + __builtin_ctz(uLow)] = tMin;
        for (; uHigh != 0; uHigh &= uHigh - 1)
            tpVect[i + __builtin_ctz(uHigh)] = tMax;
    }
    for (; i < lCount; i++)
    {
        // An element within the limits, or a NaN, is read but not stored back.
        const T tX = tpVect[i];
        if (bLower && Less(tX, tMin))
        {
            tpVect[i] = tMin;
            lChanged++;
        }
        else if (bUpper && Less(tMax, tX))
        {
            tpVect[i] = tMax;
            lChanged++;
        }
    }
    return lChanged;
}

}  // namespace

template <clArithOp O, class T>
void ArithVV(T *tpDst, const T *tpA, const T *tpB, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = Apply<O>(tpA[i], tpB[i]);
}

// tX is a copy, so it stays the same even if the caller took it from an element that the loop
// overwrites. Div divides each element rather than multiplying by a reciprocal, which would round
// twice.
template <clArithOp O, class T>
void ArithVS(T *tpDst, const T *tpA, T tX, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = Apply<O>(tpA[i], tX);
}

template <class C, class R>
void MulReal(C *cpVect, const R *tpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        cpVect[i].R *= tpSrc[i];
        cpVect[i].I *= tpSrc[i];
    }
}

template <class C, class R>
void MulReal(C *cpVect, R tX, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        cpVect[i].R *= tX;
        cpVect[i].I *= tX;
    }
}

template <class T>
void Mul2(T *tpDstA, T *tpDstB, const T *tpA, const T *tpB, const T *tpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        // Read once before either store, so either destination may be tpSrc. tpB[i] is read after
        // tpDstA[i] is written: if those two are the same vector, the second product uses the
        // first one.
        const T tS = tpSrc[i];
        tpDstA[i] = tpA[i] * tS;
        tpDstB[i] = tpB[i] * tS;
    }
}

template <class T>
void Recip(T *tpDst, const T *tpSrc, int32_t lCount)
{
    // By IEEE rules a zero gives an infinity with the sign of that zero.
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = T(1) / tpSrc[i];
}

template <class T>
void MulAddAcc(T *tpVect, const T *tpSrc, T tX, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpVect[i] = MulAdd(tX, tpSrc[i], tpVect[i]);
}

template <class T>
void MulAddAffine(T *tpDst, const T *tpSrc, T tX, T tZ, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = MulAdd(tX, tpSrc[i], tZ);
}

template <class C>
void MulAcc(C *cpDst, const C *cpA, const C *cpB, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        // The product is complete before cpDst changes, so cpDst may also be cpA or cpB. Only the
        // product can be fused; the additions round on their own.
        const C p = CplxMul(cpA[i], cpB[i]);
        cpDst[i].R += p.R;
        cpDst[i].I += p.I;
    }
}

template <class T>
T Dot(const T *tpA, const T *tpB, int32_t lCount)
{
    return SumOfProducts<T, 1>(tpA, tpB, lCount);
}

template <class T>
T DotReverse(const T *tpA, const T *tpB, int32_t lCount)
{
    // Starts at the last element of tpB and steps back: for 3 elements the sum is a[0]*b[2] +
    // a[1]*b[1] + a[2]*b[0].
    return SumOfProducts<T, -1>(tpA, tpB + lCount - 1, lCount);
}

template <class T>
void AddMulVV(T *tpVect, const T *tpSrc, T tX, int32_t lCount)
{
    // The sum is formed before scaling, so tX also scales the old value: 1 and 2 with tX = 3 give
    // 9.
    for (int32_t i = 0; i < lCount; i++)
        tpVect[i] = (tpVect[i] + tpSrc[i]) * tX;
}

template <class T>
void AddMulVS(T *tpDst, const T *tpSrc, T tA, T tB, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpDst[i] = (tpSrc[i] + tA) * tB;
}

template <class T>
void Abs(T *tpDst, const T *tpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        // The element size picks the builtin; the instantiations use float and double only. A -0.0
        // becomes 0.0 and a NaN stays a NaN.
        if constexpr (sizeof(T) == sizeof(float))
            tpDst[i] = __builtin_fabsf(tpSrc[i]);
        else
            tpDst[i] = __builtin_fabs(tpSrc[i]);
    }
}

// The square-root instruction itself: the library's sqrt would also set
// errno, which keeps the loop from vectorising.
template <>
void Sqrt(double *dpDst, const double *dpSrc, int32_t lCount)
{
    // The loops share i, each taking what the wider one left: with AVX-512 a count of 15 runs as 8
    // + 4 + 2 + 1. A negative input gives a NaN, while -0.0 stays -0.0.
    int32_t i = 0;
#if defined(__AVX512F__)
    for (; i + 8 <= lCount; i += 8)
        {
        // The mask 0xFF selects all eight lanes, so the pass-through operand never reaches the
        // result.
        const __m512d v = _mm512_loadu_pd(dpSrc + i);
        _mm512_storeu_pd(dpDst + i, _mm512_mask_sqrt_pd(v, 0xFF, v));
    }
#endif
#if defined(__AVX__)
    for (; i + 4 <= lCount; i += 4)
        _mm256_storeu_pd(dpDst + i, _mm256_sqrt_pd(_mm256_loadu_pd(dpSrc + i)));
#endif
    for (; i + 2 <= lCount; i += 2)
        _mm_storeu_pd(dpDst + i, _mm_sqrt_pd(_mm_loadu_pd(dpSrc + i)));
    for (; i < lCount; i++)
    {
        // Only the low lane is loaded and stored, so nothing past the last element is touched.
        const __m128d v = _mm_load_sd(dpSrc + i);
        _mm_store_sd(dpDst + i, _mm_sqrt_sd(v, v));
    }
}

template <>
void Sqrt(float *fpDst, const float *fpSrc, int32_t lCount)
{
    // Same cascade with twice the lanes: 16, 8, 4, then at most three single elements.
    int32_t i = 0;
#if defined(__AVX512F__)
    for (; i + 16 <= lCount; i += 16)
        {
        const __m512 v = _mm512_loadu_ps(fpSrc + i);
        _mm512_storeu_ps(fpDst + i, _mm512_mask_sqrt_ps(v, 0xFFFF, v));
    }
#endif
#if defined(__AVX__)
    for (; i + 8 <= lCount; i += 8)
        _mm256_storeu_ps(fpDst + i, _mm256_sqrt_ps(_mm256_loadu_ps(fpSrc + i)));
#endif
    for (; i + 4 <= lCount; i += 4)
        _mm_storeu_ps(fpDst + i, _mm_sqrt_ps(_mm_loadu_ps(fpSrc + i)));
    for (; i < lCount; i++)
        _mm_store_ss(fpDst + i, _mm_sqrt_ss(_mm_load_ss(fpSrc + i)));
}

template <class T>
void Fill(T *tpVect, T tX, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
        tpVect[i] = tX;
}

template <class T>
void Copy2(T *tpDst1, T *tpDst2, const T *tpSrc, int32_t lCount)
{
    for (int32_t i = 0; i < lCount; i++)
    {
        // One read serves both stores, so either destination may be the source itself.
        const T tX = tpSrc[i];
        tpDst2[i] = tX;
        tpDst1[i] = tX;
    }
}

template <class T>
void Clip(T *tpDst, const T *tpSrc, T tMin, T tMax, int32_t lCount)
{
    // The count of changed elements is dropped here; ClipUnit is the variant that returns it.
    ClipTo<true, true>(tpDst, tpSrc, tMin, tMax, lCount);
}

template <class T>
void Clip(T *tpVect, T tMin, T tMax, int32_t lCount)
{
    ClipIn<true, true>(tpVect, tMin, tMax, lCount);
}

template <class T>
void ClipUpper(T *tpDst, const T *tpSrc, T tMax, int32_t lCount)
{
    // The 0 only fills the unused lower limit: with bLower false, negative values pass unchanged.
    ClipTo<false, true>(tpDst, tpSrc, T(0), tMax, lCount);
}

template <class T>
void ClipUpper(T *tpVect, T tMax, int32_t lCount)
{
    ClipIn<false, true>(tpVect, T(0), tMax, lCount);
}

template <class T>
void ClipZero(T *tpDst, const T *tpSrc, int32_t lCount)
{
    // Only values below zero are replaced. -0.0 is not less than 0, so it keeps its sign.
    ClipTo<true, false>(tpDst, tpSrc, T(0), T(0), lCount);
}

template <class T>
void ClipZero(T *tpVect, int32_t lCount)
{
    ClipIn<true, false>(tpVect, T(0), T(0), lCount);
}

template <class T>
int32_t ClipUnit(T *tpDst, const T *tpSrc, int32_t lCount)
{
    // Exactly -1 and 1 are within the limits and are not counted: -1.5, -1, 0.5 and 2 return 2.
    return ClipTo<true, true>(tpDst, tpSrc, T(-1), T(1), lCount);
}

template <class T>
int32_t ClipUnit(T *tpVect, int32_t lCount)
{
    return ClipIn<true, true>(tpVect, T(-1), T(1), lCount);
}

// ---- Instantiations ---------------------------------------------------------

#define DSP_ARITH_VV(O, T) template void ArithVV<clArithOp::O, T>(T *, const T *, const T *, int32_t);
#define DSP_ARITH_VS(O, T) template void ArithVS<clArithOp::O, T>(T *, const T *, T, int32_t);
#define DSP_ARITH_ALL(O)                                                                 \
    DSP_ARITH_VV(O, CplxD) DSP_ARITH_VV(O, CplxF) DSP_ARITH_VV(O, double) DSP_ARITH_VV(O, float) \
    DSP_ARITH_VS(O, CplxD) DSP_ARITH_VS(O, CplxF) DSP_ARITH_VS(O, double) DSP_ARITH_VS(O, float)
// MulC is instantiated below in the vector form and for complex types only; the static_assert in
// Apply rejects it for real ones.
DSP_ARITH_ALL(Add)
DSP_ARITH_ALL(Sub)
DSP_ARITH_ALL(Mul)
DSP_ARITH_ALL(Div)
DSP_ARITH_VV(MulC, CplxD)
DSP_ARITH_VV(MulC, CplxF)
#undef DSP_ARITH_ALL
#undef DSP_ARITH_VS
#undef DSP_ARITH_VV

template void MulReal<CplxD, double>(CplxD *, const double *, int32_t);
template void MulReal<CplxF, float>(CplxF *, const float *, int32_t);
template void MulReal<CplxD, double>(CplxD *, double, int32_t);
template void MulReal<CplxF, float>(CplxF *, float, int32_t);
template void MulAcc<CplxD>(CplxD *, const CplxD *, const CplxD *, int32_t);
template void MulAcc<CplxF>(CplxF *, const CplxF *, const CplxF *, int32_t);

// The real-only operations. The bodies are not visible through the kernel header, so an element
// type missing here compiles at the caller but fails to link.
#define DSP_ARITH_REAL(T)                                                              \
    template void Mul2<T>(T *, T *, const T *, const T *, const T *, int32_t);         \
    template void Recip<T>(T *, const T *, int32_t);                                   \
    template void MulAddAcc<T>(T *, const T *, T, int32_t);                            \
    template void MulAddAffine<T>(T *, const T *, T, T, int32_t);                      \
    template T Dot<T>(const T *, const T *, int32_t);                                  \
    template T DotReverse<T>(const T *, const T *, int32_t);                           \
    template void AddMulVV<T>(T *, const T *, T, int32_t);                             \
    template void AddMulVS<T>(T *, const T *, T, T, int32_t);                          \
    template void Abs<T>(T *, const T *, int32_t);                                     \
    template void Copy2<T>(T *, T *, const T *, int32_t);                              \
    template void Clip<T>(T *, const T *, T, T, int32_t);                              \
    template void Clip<T>(T *, T, T, int32_t);                                         \
    template void ClipUpper<T>(T *, const T *, T, int32_t);                            \
    template void ClipUpper<T>(T *, T, int32_t);                                       \
    template void ClipZero<T>(T *, const T *, int32_t);                                \
    template void ClipZero<T>(T *, int32_t);                                           \
    template int32_t ClipUnit<T>(T *, const T *, int32_t);                             \
    template int32_t ClipUnit<T>(T *, int32_t);
DSP_ARITH_REAL(double)
DSP_ARITH_REAL(float)
#undef DSP_ARITH_REAL

template void Fill<CplxD>(CplxD *, CplxD, int32_t);
template void Fill<CplxF>(CplxF *, CplxF, int32_t);
template void Fill<long double>(long double *, long double, int32_t);
template void Fill<double>(double *, double, int32_t);
template void Fill<float>(float *, float, int32_t);

}  // namespace DSP_LEVEL_NS
