// Element-wise arithmetic, fills, copies and sums of products of clDSPOp,
// each form checked against a scalar reference of its rule at every level,
// for many counts and misaligned starts.

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

using CD = CplxD;
using CF = CplxF;

// Counts of 0 and -5 must write nothing, since the reference loops do not run for them and the
// expected block stays as it was. The largest count must not exceed lMaxCount, which sizes the
// blocks.
const int32_t lCounts[] = {-5, 0, 1, 3, 7, 15, 16, 17, 33, 1000};
constexpr int32_t lMaxCount = 1000;
// Starts lie at 0 to 3, so the longest run ends at element 3 + 999 = 1002 of 1008. At least five
// elements stay behind it to show a write past the end.
constexpr int32_t lSlack = 8;  // room for the start offset and a guard

// A 64-byte aligned block of lMaxCount + lSlack elements.
template <class T>
class Block
{
public:
    // tpData comes from std::aligned_alloc, so the destructor must release it with std::free and
    // not with delete.
    Block()
        : tpData(static_cast<T *>(std::aligned_alloc(64, Bytes())))
    {
        // Clears padding bytes too, because SameBits compares raw memory.
        std::memset(static_cast<void *>(tpData), 0, Bytes());
    }
    ~Block() { std::free(tpData); }
    // A copied Block would free the same memory twice. The tests copy contents with memcpy between
    // two blocks instead.
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    static constexpr size_t Bytes()
    {
        // Rounded up to a multiple of 64, as aligned_alloc expects of a size for that alignment.
        // For float, 4 * 1008 = 4032 is already 63 * 64 and stays as it is; 4033 would become
        // 4096.
        return (sizeof(T) * (lMaxCount + lSlack) + 63) / 64 * 64;
    }
    static constexpr int32_t Size() { return lMaxCount + lSlack; }
    T *Data() { return tpData; }
    T &operator[](int32_t i) { return tpData[i]; }
    bool SameBits(const Block &Other) const
    {
        // Unlike ==, this tells -0.0 from 0.0 and finds two NaNs of the same bits equal. It covers
        // the guard elements but not the rounding tail that Bytes() may add.
        return std::memcmp(tpData, Other.tpData, sizeof(T) * Size()) == 0;
    }

private:
    T *tpData;
};

// Picks the branch for complex elements, with parts R and I, or for plain reals throughout the
// templates below.
template <class T>
constexpr bool bCplx = std::is_same_v<T, CD> || std::is_same_v<T, CF>;

// Fills the whole block, guard elements included, so that a stray write outside the tested range
// changes a value that Compare knows.
template <class T>
void Randomise(Block<T> &Blk, std::mt19937 &Gen)
{
    // Magnitudes 0.25..4 of either sign: no zero divisors, no overflow.
    // std::bernoulli_distribution(0.5) is a canonical draw below 0.5.
    auto Draw = [&]() {
        // Two draws make one value: the first decides the sign, the second the magnitude. Changing
        // their number or order changes the data that every seed yields.
        return TestUniform(Gen, 0.0, 1.0) < 0.5 ? -TestUniform(Gen, 0.25, 4.0) : TestUniform(Gen, 0.25, 4.0);
    };
    for (int32_t i = 0; i < Blk.Size(); i++)
    {
        if constexpr (bCplx<T>)
        {
            Blk[i].R = static_cast<decltype(T::R)>(Draw());
            Blk[i].I = static_cast<decltype(T::R)>(Draw());
        }
        else
            Blk[i] = static_cast<T>(Draw());
    }
}

// A value in hexadecimal floating point, to show the differing bits.
std::string Hex(long double x)
{
    // float and double convert to long double without loss, so the text shows the exact value.
    // snprintf bounds the output to the buffer.
    char cBuf[48];
    std::snprintf(cBuf, sizeof(cBuf), "%La", x);
    return cBuf;
}

template <class T>
std::string Show(const T &x)
{
    if constexpr (bCplx<T>)
    {
        std::string sText = "(";
        sText += Hex(x.R);
        sText += ", ";
        sText += Hex(x.I);
        sText += ")";
        return sText;
    }
    else
        return Hex(x);
}

// Reference rules, written from the arithmetic each operation promises.
template <class R>
R FusedOr(bool bFused, R a, R b, R c)
{
    // The fused form rounds once, the plain form rounds the product and then the sum. In float
    // with a = b = 1 + 2^-12 and c = -(1 + 2^-11), the fused result is 2^-24 and the plain one 0.
    return bFused ? std::fma(a, b, c) : a * b + c;
}

template <class C>
C RefMul(bool bFused, C p, C q)
{
    // Which product is fused decides the last bits: the one with q.I is rounded first, then the
    // one with q.R is fused onto it. (1 + 2i)(3 + 4i) gives 3 - 8 = -5 and 6 + 4 = 10.
    return C{FusedOr(bFused, p.R, q.R, -(p.I * q.I)), FusedOr(bFused, p.I, q.R, p.R * q.I)};
}

template <class C>
C RefMulC(bool bFused, C p, C q)
{
    // The product of p and the conjugate of q, with the same choice of fused factor as RefMul. (1
    // + 2i)(3 - 4i) gives 3 + 8 = 11 and 6 - 4 = 2.
    return C{FusedOr(bFused, p.R, q.R, p.I * q.I), FusedOr(bFused, p.I, q.R, -(p.R * q.I))};
}

template <class C>
C RefDiv(bool bFused, C p, C q)
{
    // The squared magnitude of q divides both parts of p times conj(q). For (1 + 2i) / (3 + 4i), m
    // is 9 + 16 = 25 and the result 11/25 and 2/25. Dividing twice, rather than multiplying by 1 /
    // m, is part of the rule, as a reciprocal would round once more.
    const auto m = FusedOr(bFused, q.R, q.R, q.I * q.I);
    return C{FusedOr(bFused, p.R, q.R, p.I * q.I) / m, FusedOr(bFused, p.I, q.R, -(p.R * q.I)) / m};
}

// As a template argument, one enumerator selects both the reference rule in Ref and the member
// called by Call, so that a row cannot pair two different operations.
enum class Op
{
    Add,
    Sub,
    Mul,
    MulC,
    Div
};

template <Op O, class T>
T Ref(bool bFused, T a, T b)
{
    // bFused matters only to the complex products and quotients; the other branches round each
    // operation on its own. The last real branch divides, so MulC must not be instantiated for a
    // real T, which AddOperatorCases sees to.
    if constexpr (bCplx<T>)
    {
        if constexpr (O == Op::Add)
            return T{a.R + b.R, a.I + b.I};
        else if constexpr (O == Op::Sub)
            return T{a.R - b.R, a.I - b.I};
        else if constexpr (O == Op::Mul)
            return RefMul(bFused, a, b);
        else if constexpr (O == Op::MulC)
            return RefMulC(bFused, a, b);
        else
            return RefDiv(bFused, a, b);
    }
    else if constexpr (O == Op::Add)
        return a + b;
    else if constexpr (O == Op::Sub)
        return a - b;
    else if constexpr (O == Op::Mul)
        return a * b;
    else
        return a / b;
}

// The operation O through the object's table, in its three forms.
template <Op O, class T>
void Call(clDSPOp &DSP, T *d, const T *a, const T *b, int32_t n)
{
    // Separate destination: d = a op b.
    if constexpr (O == Op::Add)
        DSP.Add(d, a, b, n);
    else if constexpr (O == Op::Sub)
        DSP.Sub(d, a, b, n);
    else if constexpr (O == Op::Mul)
        DSP.Mul(d, a, b, n);
    else if constexpr (O == Op::MulC)
        DSP.MulC(d, a, b, n);
    else
        DSP.Div(d, a, b, n);
}

// In place with a source block. A pointer as third argument rules out the scalar overload below,
// because T would have to be both the element and the pointer type, and a scalar rules out this
// one in the same way.
template <Op O, class T>
void Call(clDSPOp &DSP, T *v, const T *s, int32_t n)
{
    if constexpr (O == Op::Add)
        DSP.Add(v, s, n);
    else if constexpr (O == Op::Sub)
        DSP.Sub(v, s, n);
    else if constexpr (O == Op::Mul)
        DSP.Mul(v, s, n);
    else if constexpr (O == Op::MulC)
        DSP.MulC(v, s, n);
    else
        DSP.Div(v, s, n);
}

// In place with one scalar for all elements. There is no branch for MulC, and the last one
// divides, so callers must leave MulC out.
template <Op O, class T>
void Call(clDSPOp &DSP, T *v, T x, int32_t n)
{
    if constexpr (O == Op::Add)
        DSP.Add(v, x, n);
    else if constexpr (O == Op::Sub)
        DSP.Sub(v, x, n);
    else if constexpr (O == Op::Mul)
        DSP.Mul(v, x, n);
    else
        DSP.Div(v, x, n);
}

template <class T>
T Scalar()
{
    // The values are short binary fractions, such as 1.375 = 11/8 and -1.3125 = -21/16, so float
    // and double hold them exactly. Both complex parts are nonzero, which lets every cross product
    // contribute to the result.
    if constexpr (bCplx<T>)
        return T{static_cast<decltype(T::R)>(1.375), static_cast<decltype(T::R)>(-0.6875)};
    else
        return static_cast<T>(-1.3125);
}

// One row of the table: runs its operation for a count at a start offset,
// at fused or unfused arithmetic, and reports mismatches.
struct Case
{
    std::string sName;
    // Takes the object, whether its level fuses, the count and the destination's start offset, in
    // that order. It reports through gtest's failures and returns nothing, so a caller has to ask
    // HasFailure().
    std::function<void(clDSPOp &, bool, int32_t, int32_t)> fnCheck;
};

// The destination keeps its old bits outside [0, n); every element inside
// equals the reference bit for bit; the sources are unchanged.
template <class TD>
void Compare(const std::string &sName, Block<TD> &Got, Block<TD> &Want, int32_t lCount,
             int32_t lOffset)
{
    // Walks the whole block, not just the count. The reported element is relative to the start: a
    // negative index means a write before the range, an index of n or more a write behind it.
    for (int32_t i = 0; i < Block<TD>::Size(); i++)
    {
        if (!SameBits(Got[i], Want[i]))
        {
            ADD_FAILURE() << sName << ": n " << lCount << ", offset " << lOffset << ", element "
                          << i - lOffset << ": " << Show(Got[i]) << " instead of " << Show(Want[i]);
            // One mismatch is enough to identify the case; going on could print up to 1008 lines
            // for a single call.
            return;
        }
    }
}

// The operation of a row on a destination (or block in place), sources and
// a count, and its element rule: per signature, so that Map and MapInPlace
// compile once for each one rather than once per row.
template <class TD, class... TS>
using OpFn = std::type_identity_t<std::function<void(clDSPOp &, TD *, const TS *..., int32_t)>>;
// type_identity_t keeps these parameters out of template deduction. The element types come from
// the explicit arguments of Map or MapInPlace, and the lambdas passed then convert to
// std::function.
template <class TD, class... TA>
using RefFn = std::type_identity_t<std::function<TD(bool, TA...)>>;

// d[i] = fnRef(fused, s0[i], s1[i], ...) into a separate destination, and,
// where the types allow, with the destination being each source in turn.
template <class TD, class... TS>
Case Map(std::string sName, OpFn<TD, TS...> fnOp, RefFn<TD, TS...> fnRef)
{
    // Captures by value, because the row is stored and run after Map has returned and its
    // parameters are gone.
    return Case{sName, [=](clDSPOp &DSP, bool bFused, int32_t lCount, int32_t lOffset) {
        // The seed depends only on count and offset, so a failing combination repeats with the
        // same data. A negative sum wraps to a valid unsigned seed.
        std::mt19937 Gen(static_cast<uint32_t>(lCount * 7 + lOffset));
        std::tuple<Block<TS>...> Src;
        std::tuple<Block<TS>...> SrcCopy;
        // The fold runs left to right over one generator, so each source gets different data in a
        // fixed order.
        std::apply([&](auto &...b) { (Randomise(b, Gen), ...); }, Src);
        // Keeps the original sources, both to prove that the operation did not write to them and
        // to restore them after each aliased run.
        [&]<size_t... K>(std::index_sequence<K...>) {
            ((std::memcpy(std::get<K>(SrcCopy).Data(), std::get<K>(Src).Data(),
                          std::get<K>(Src).Bytes())),
             ...);
        }(std::index_sequence_for<TS...>{});
        // Source k starts k + 1 elements after the destination's offset.
        auto SrcPtr = [&]<size_t K>(auto &Tup) {
            // At offset 0 the sources start at 1 and 2, at offset 3 they start at 0 and 1. For the
            // offsets in use, one or two sources never share the destination's misalignment, and
            // the modulo keeps starts within the slack.
            return std::get<K>(Tup).Data() + (lOffset + K + 1) % 4;
        };
        // Want begins as a copy of Got's random contents, so everything outside the range is
        // expected to keep its old bits.
        Block<TD> Got, Want;
        Randomise(Got, Gen);
        std::memcpy(Want.Data(), Got.Data(), Got.Bytes());
        [&]<size_t... K>(std::index_sequence<K...>) {
            // The index pack K calls the rule with one element from each source. The results have
            // to be computed before any aliased run overwrites a source.
            for (int32_t i = 0; i < lCount; i++)
                Want[lOffset + i] = fnRef(bFused, SrcPtr.template operator()<K>(Src)[i]...);
            fnOp(DSP, Got.Data() + lOffset, SrcPtr.template operator()<K>(Src)...,
                 lCount);
            Compare(sName, Got, Want, lCount, lOffset);
            // Checked before the aliased runs, which change the sources on purpose.
            bool bSourcesKept = (std::get<K>(Src).SameBits(std::get<K>(SrcCopy)) && ...);
            EXPECT_TRUE(bSourcesKept) << sName << ": a source changed, n " << lCount;

            // The destination as source j: the same results, written there.
            auto Aliased = [&]<size_t J>() {
                using TJ = std::tuple_element_t<J, std::tuple<TS...>>;
                // A source can serve as destination only if it has the same element type; for
                // others nothing runs.
                if constexpr (std::is_same_v<TJ, TD>)
                {
                    Block<TD> &Alias = std::get<J>(Src);
                    TD *tpAlias = SrcPtr.template operator()<J>(Src);
                    // The alias block keeps its own start, which differs from lOffset, so the
                    // results are expected at a different place than in Want.
                    const int32_t lAliasOffset = static_cast<int32_t>(tpAlias - Alias.Data());
                    // The expected block is the source's old contents with the results already in
                    // Want laid over them. These still apply, since they were computed from the
                    // same untouched inputs.
                    Block<TD> Expect;
                    std::memcpy(Expect.Data(), Alias.Data(), Alias.Bytes());
                    for (int32_t i = 0; i < lCount; i++)
                        Expect[lAliasOffset + i] = Want[lOffset + i];
                    fnOp(DSP, tpAlias, SrcPtr.template operator()<K>(Src)..., lCount);
                    Compare(sName + " (destination is source " + std::to_string(J) + ")", Alias,
                            Expect, lCount, lAliasOffset);
                    // Restores the source before the next J. With d = a op b, the run with d == a
                    // destroys a, and the run with d == b needs it again to match Want.
                    std::memcpy(Alias.Data(), std::get<J>(SrcCopy).Data(), Alias.Bytes());
                }
            };
            (Aliased.template operator()<K>(), ...);
        }(std::index_sequence_for<TS...>{});
    }};
}

// v[i] = fnRef(fused, v[i], s0[i], ...) in place.
template <class TV, class... TS>
Case MapInPlace(std::string sName, OpFn<TV, TS...> fnOp, RefFn<TV, TV, TS...> fnRef)
{
    // The same scheme as in Map, except that the destination's old value is the rule's first
    // operand.
    return Case{sName, [=](clDSPOp &DSP, bool bFused, int32_t lCount, int32_t lOffset) {
        std::mt19937 Gen(static_cast<uint32_t>(lCount * 11 + lOffset));
        std::tuple<Block<TS>...> Src;
        std::apply([&](auto &...b) { (Randomise(b, Gen), ...); }, Src);
        auto SrcPtr = [&]<size_t K>() {
            return std::get<K>(Src).Data() + (lOffset + K + 1) % 4;
        };
        Block<TV> Got, Want;
        Randomise(Got, Gen);
        std::memcpy(Want.Data(), Got.Data(), Got.Bytes());
        [&]<size_t... K>(std::index_sequence<K...>) {
            // Want still holds the old value of element i when it is read, and no element depends
            // on another, so the reference can be worked out in place.
            for (int32_t i = 0; i < lCount; i++)
                Want[lOffset + i] =
                    fnRef(bFused, Want[lOffset + i], SrcPtr.template operator()<K>()[i]...);
            fnOp(DSP, Got.Data() + lOffset, SrcPtr.template operator()<K>()..., lCount);
        }(std::index_sequence_for<TS...>{});
        Compare(sName, Got, Want, lCount, lOffset);
    }};
}

template <Op O, class T>
void AddOperatorCases(std::vector<Case> &Cases, const std::string &sOp, const std::string &sType)
{
    // The first template argument is the destination's type, the rest are the sources': here two
    // sources of type T.
    Cases.push_back(Map<T, T, T>(
        sOp + "(" + sType + " d, a, b)",
        [](clDSPOp &DSP, T *d, const T *a, const T *b, int32_t n) { Call<O>(DSP, d, a, b, n); },
        [](bool f, T a, T b) { return Ref<O>(f, a, b); }));
    Cases.push_back(MapInPlace<T, T>(
        sOp + "(" + sType + " v, s)",
        [](clDSPOp &DSP, T *v, const T *s, int32_t n) { Call<O>(DSP, v, s, n); },
        [](bool f, T v, T s) { return Ref<O>(f, v, s); }));
    // MapInPlace<T> without source types gives the forms that take only a block and constants.
    // MulC has no such row because Call has no scalar MulC.
    if constexpr (O != Op::MulC)
        Cases.push_back(MapInPlace<T>(
            sOp + "(" + sType + " v, x)",
            [](clDSPOp &DSP, T *v, int32_t n) { Call<O>(DSP, v, Scalar<T>(), n); },
            [](bool f, T v) { return Ref<O>(f, v, Scalar<T>()); }));
}

// Adds the rows of one operation for every element type it has. Calls with only O and two
// arguments land here; those that also name T and pass a type name reach the template above.
template <Op O>
void AddOperatorCases(std::vector<Case> &Cases, const std::string &sOp)
{
    AddOperatorCases<O, CD>(Cases, sOp, "CplxD");
    AddOperatorCases<O, CF>(Cases, sOp, "CplxF");
    // The conjugate product is defined for complex elements only.
    if constexpr (O != Op::MulC)
    {
        AddOperatorCases<O, double>(Cases, sOp, "double");
        AddOperatorCases<O, float>(Cases, sOp, "float");
    }
}

// The complex-by-real products.
template <class C, class R>
void AddComplexRealCases(std::vector<Case> &Cases, const std::string &sType)
{
    // Each part is a single product with nothing to add, so the fused flag has no effect and both
    // kinds of level must give the same bits.
    Cases.push_back(MapInPlace<C, R>(
        "Mul(" + sType + " v, real s)",
        [](clDSPOp &DSP, C *v, const R *s, int32_t n) { DSP.Mul(v, s, n); },
        [](bool, C v, R s) { return C{v.R * s, v.I * s}; }));
    Cases.push_back(MapInPlace<C>(
        "Mul(" + sType + " v, real x)",
        [](clDSPOp &DSP, C *v, int32_t n) { DSP.Mul(v, Scalar<R>(), n); },
        [](bool, C v) { return C{v.R * Scalar<R>(), v.I * Scalar<R>()}; }));
    Cases.push_back(MapInPlace<C, C, C>(
        "MulAcc(" + sType + ")",
        [](clDSPOp &DSP, C *d, const C *a, const C *b, int32_t n) { DSP.MulAcc(d, a, b, n); },
        [](bool f, C d, C a, C b) {
            // The product may be fused inside, but it is rounded to an element before it is added
            // to d. Fusing the accumulation itself would give other bits.
            const C p = RefMul(f, a, b);
            return C{d.R + p.R, d.I + p.I};
        }));
}

template <class T>
T DefaultNaN()
{
    // The quiet NaN with its sign bit set is what x86 returns for an invalid operation. The rows
    // compare bits, and std::sqrt leaves the sign and payload of its NaN open, so the pattern is
    // built here with memcpy.
    if constexpr (sizeof(T) == 4)
    {
        const uint32_t uiBits = 0xFFC00000u;
        T x;
        std::memcpy(&x, &uiBits, 4);
        return x;
    }
    else
    {
        const uint64_t uiBits = 0xFFF8000000000000ull;
        T x;
        std::memcpy(&x, &uiBits, 8);
        return x;
    }
}

template <class T>
void AddRealCases(std::vector<Case> &Cases, const std::string &sType)
{
    // x is the factor and z the addend in the rows below; both are exact in float and double.
    const T x = Scalar<T>();
    const T z = static_cast<T>(0.8125);
    auto Name = [&](const char *cpOp, const char *cpForm) {
        return std::string(cpOp) + "(" + sType + " " + cpForm + ")";
    };
    Cases.push_back(Map<T, T>(Name("Mul", "d, s, x"),
        [x](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.Mul(d, s, x, n); },
        [x](bool, T s) { return s * x; }));
    Cases.push_back(Map<T, T>(Name("Div1", "d, s"),
        [](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.Div1(d, s, n); },
        [](bool, T s) { return T(1) / s; }));
    Cases.push_back(MapInPlace<T>(Name("Div1", "v"),
        [](clDSPOp &DSP, T *v, int32_t n) { DSP.Div1(v, n); },
        [](bool, T v) { return T(1) / v; }));
    // v + s x, where the product may be fused onto the old v. The forms with z add a constant
    // instead.
    Cases.push_back(MapInPlace<T, T>(Name("MulAdd", "v, s, x"),
        [x](clDSPOp &DSP, T *v, const T *s, int32_t n) { DSP.MulAdd(v, s, x, n); },
        [x](bool f, T v, T s) { return FusedOr(f, x, s, v); }));
    Cases.push_back(Map<T, T>(Name("MulAdd", "d, s, x, z"),
        [x, z](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.MulAdd(d, s, x, z, n); },
        [x, z](bool f, T s) { return FusedOr(f, x, s, z); }));
    Cases.push_back(MapInPlace<T>(Name("MulAdd", "v, x, z"),
        [x, z](clDSPOp &DSP, T *v, int32_t n) { DSP.MulAdd(v, x, z, n); },
        [x, z](bool f, T v) { return FusedOr(f, x, v, z); }));
    // The sum is rounded before the product, so there is nothing to fuse and the flag is ignored.
    Cases.push_back(MapInPlace<T, T>(Name("AddMul", "v, s, x"),
        [x](clDSPOp &DSP, T *v, const T *s, int32_t n) { DSP.AddMul(v, s, x, n); },
        [x](bool, T v, T s) { return (v + s) * x; }));
    // The addend comes first in this call, whereas MulAdd takes the factor first. For s = 2 this
    // gives (2 + 0.8125) * -1.3125 = -3.69140625, while MulAdd gives 2 * -1.3125 + 0.8125 =
    // -1.8125.
    Cases.push_back(Map<T, T>(Name("AddMul", "d, s, a, b"),
        [x, z](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.AddMul(d, s, z, x, n); },
        [x, z](bool, T s) { return (s + z) * x; }));
    Cases.push_back(MapInPlace<T>(Name("AddMul", "v, a, b"),
        [x, z](clDSPOp &DSP, T *v, int32_t n) { DSP.AddMul(v, z, x, n); },
        [x, z](bool, T v) { return (v + z) * x; }));
    // Tests the sign bit rather than s < 0, so that the rule also turns -0.0 into 0.0.
    Cases.push_back(Map<T, T>(Name("Abs", "d, s"),
        [](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.Abs(d, s, n); },
        [](bool, T s) { return std::signbit(s) ? -s : s; }));
    Cases.push_back(MapInPlace<T>(Name("Abs", "v"),
        [](clDSPOp &DSP, T *v, int32_t n) { DSP.Abs(v, n); },
        [](bool, T v) { return std::signbit(v) ? -v : v; }));
    // About half the random values are negative, so both the root and the NaN path are run within
    // the same block.
    Cases.push_back(Map<T, T>(Name("Sqrt", "d, s"),
        [](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.Sqrt(d, s, n); },
        [](bool, T s) { return s < 0 ? DefaultNaN<T>() : std::sqrt(s); }));
    Cases.push_back(MapInPlace<T>(Name("Sqrt", "v"),
        [](clDSPOp &DSP, T *v, int32_t n) { DSP.Sqrt(v, n); },
        [](bool, T v) { return v < 0 ? DefaultNaN<T>() : std::sqrt(v); }));
    // Limits inside the data's range, so that both sides clip.
    const T lo = static_cast<T>(-1.5);
    const T hi = static_cast<T>(2.25);
    // -2 becomes -1.5, 3 becomes 2.25 and 1 passes unchanged.
    auto Clip2 = [lo, hi](bool, T s) { return s < lo ? lo : (s > hi ? hi : s); };
    // Bounded from above only: -4 passes unchanged.
    auto Clip1 = [hi](bool, T s) { return s > hi ? hi : s; };
    // Negative values become +0.0; the sign of the zero counts in the bitwise comparison.
    auto Clip0 = [](bool, T s) { return s < 0 ? T(0) : s; };
    auto Unit = [](bool, T s) { return s < -1 ? T(-1) : (s > 1 ? T(1) : s); };
    Cases.push_back(Map<T, T>(Name("Clip", "d, s, lo, hi"),
        [lo, hi](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.Clip(d, s, lo, hi, n); }, Clip2));
    Cases.push_back(MapInPlace<T>(Name("Clip", "v, lo, hi"),
        [lo, hi](clDSPOp &DSP, T *v, int32_t n) { DSP.Clip(v, lo, hi, n); },
        [Clip2](bool f, T v) { return Clip2(f, v); }));
    Cases.push_back(Map<T, T>(Name("Clip", "d, s, hi"),
        [hi](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.Clip(d, s, hi, n); }, Clip1));
    Cases.push_back(MapInPlace<T>(Name("Clip", "v, hi"),
        [hi](clDSPOp &DSP, T *v, int32_t n) { DSP.Clip(v, hi, n); },
        [Clip1](bool f, T v) { return Clip1(f, v); }));
    Cases.push_back(Map<T, T>(Name("ClipZero", "d, s"),
        [](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.ClipZero(d, s, n); }, Clip0));
    Cases.push_back(MapInPlace<T>(Name("ClipZero", "v"),
        [](clDSPOp &DSP, T *v, int32_t n) { DSP.ClipZero(v, n); },
        [Clip0](bool f, T v) { return Clip0(f, v); }));
    Cases.push_back(Map<T, T>(Name("ClipUnit", "d, s"),
        [](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.ClipUnit(d, s, n); }, Unit));
    Cases.push_back(MapInPlace<T>(Name("ClipUnit", "v"),
        [](clDSPOp &DSP, T *v, int32_t n) { DSP.ClipUnit(v, n); },
        [Unit](bool f, T v) { return Unit(f, v); }));
}

// Fills and copies of every element type: bit-exact.
template <class T>
void AddFillCases(std::vector<Case> &Cases, const std::string &sType)
{
    // 0.1 and -0.3 have no exact binary form, so a fill that passed them through a narrower type
    // would change their low bits.
    T x;
    if constexpr (bCplx<T>)
        x = T{static_cast<decltype(T::R)>(0.1), static_cast<decltype(T::R)>(-0.3)};
    else
        x = static_cast<T>(0.1L);
    // The expected value is made of zero bytes, because Zero promises bits and not just a value
    // equal to 0.
    Cases.push_back(MapInPlace<T>("Zero(" + sType + ")",
        [](clDSPOp &DSP, T *v, int32_t n) { DSP.Zero(v, n); },
        [](bool, T) { T z; std::memset(static_cast<void *>(&z), 0, sizeof(T)); return z; }));
    Cases.push_back(MapInPlace<T>("Set(" + sType + " v, x)",
        [x](clDSPOp &DSP, T *v, int32_t n) { DSP.Set(v, x, n); },
        [x](bool, T) { return x; }));
    // Map also runs this with destination and source the same, which must leave the block
    // unchanged.
    Cases.push_back(Map<T, T>("Copy(" + sType + ")",
        [](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.Copy(d, s, n); },
        [](bool, T s) { return s; }));
    // Ranges that partly overlap are left to CheckMove, since Map tries only separate and
    // identical ones.
    Cases.push_back(Map<T, T>("Move(" + sType + ", apart)",
        [](clDSPOp &DSP, T *d, const T *s, int32_t n) { DSP.Move(d, s, n); },
        [](bool, T s) { return s; }));
}

// Builds the table in the order in which the test runs it. long double appears among the fills and
// copies only.
std::vector<Case> AllCases()
{
    std::vector<Case> Cases;
    AddOperatorCases<Op::Add>(Cases, "Add");
    AddOperatorCases<Op::Sub>(Cases, "Sub");
    AddOperatorCases<Op::Mul>(Cases, "Mul");
    AddOperatorCases<Op::MulC>(Cases, "MulC");
    AddOperatorCases<Op::Div>(Cases, "Div");
    AddComplexRealCases<CD, double>(Cases, "CplxD");
    AddComplexRealCases<CF, float>(Cases, "CplxF");
    AddRealCases<double>(Cases, "double");
    AddRealCases<float>(Cases, "float");
    AddFillCases<CD>(Cases, "CplxD");
    AddFillCases<CF>(Cases, "CplxF");
    AddFillCases<long double>(Cases, "long double");
    AddFillCases<double>(Cases, "double");
    AddFillCases<float>(Cases, "float");
    return Cases;
}

// Each test gets a new fixture and with it its own clDSPOp. The level under test is the parameter
// of the base class.
class clDSPOpArithTest : public clDSPLevelTest
{
protected:
    std::unique_ptr<clDSPOp> spDSP = MakeDSPOp(clDSPVariant::Portable);
    // Relies on the order of clDSPLevel: AVX2 and every level after it must be the ones that use
    // fused multiply-add. A level inserted at the wrong place would select the wrong reference.
    bool Fused() const { return GetParam() >= clDSPLevel::AVX2; }
};

TEST_P(clDSPOpArithTest, EveryFormMatchesItsElementRule)
{
    // Each row runs 30 times, with 10 counts at 3 offsets.
    for (const Case &Row : AllCases())
        for (int32_t lCount : lCounts)
            for (int32_t lOffset : {0, 1, 3})
            {
                Row.fnCheck(*spDSP, Fused(), lCount, lOffset);
                // The rows record failures without leaving the test, so this stops at the first
                // failing combination instead of repeating the fault for later ones.
                if (HasFailure())
                    return;
            }
}

TEST_P(clDSPOpArithTest, Mul2ScalesBothBlocksByOne)
{
    for (int32_t lCount : lCounts)
        for (int32_t lOffset : {0, 1, 3})
        {
            std::mt19937 Gen(static_cast<uint32_t>(lCount + lOffset));
            // The sources start at 1, 3 and 2 and the destinations at lOffset, so the five
            // pointers do not all share one alignment.
            Block<double> A, B, S, DA, DB;
            for (auto *pBlk : {&A, &B, &S, &DA, &DB})
                Randomise(*pBlk, Gen);
            Block<double> WantA, WantB;
            std::memcpy(WantA.Data(), DA.Data(), DA.Bytes());
            std::memcpy(WantB.Data(), DB.Data(), DB.Bytes());
            for (int32_t i = 0; i < lCount; i++)
            {
                WantA[lOffset + i] = A[i + 1] * S[i + 2];
                WantB[lOffset + i] = B[i + 3] * S[i + 2];
            }
            spDSP->Mul2(DA.Data() + lOffset, DB.Data() + lOffset, A.Data() + 1, B.Data() + 3,
                        S.Data() + 2, lCount);
            Compare("Mul2(d, d, a, b, s)", DA, WantA, lCount, lOffset);
            Compare("Mul2(d, d, a, b, s)", DB, WantB, lCount, lOffset);

            // In place: the same products into a and b; s unchanged.
            Block<double> SCopy;
            std::memcpy(SCopy.Data(), S.Data(), S.Bytes());
            // DA and DB change roles here: they become the expected states of A and B, copied and
            // computed before the call overwrites its inputs.
            std::memcpy(DA.Data(), A.Data(), A.Bytes());
            std::memcpy(DB.Data(), B.Data(), B.Bytes());
            for (int32_t i = 0; i < lCount; i++)
            {
                DA[lOffset + i] = A[lOffset + i] * S[i + 2];
                DB[lOffset + i] = B[lOffset + i] * S[i + 2];
            }
            spDSP->Mul2(A.Data() + lOffset, B.Data() + lOffset, S.Data() + 2, lCount);
            Compare("Mul2(a, b, s)", A, DA, lCount, lOffset);
            Compare("Mul2(a, b, s)", B, DB, lCount, lOffset);
            EXPECT_TRUE(S.SameBits(SCopy));
        }
    // The loop above covers double only. These float products are exact, so plain equality is
    // enough.
    float fA[] = {1, 2}, fB[] = {3, 4}, fS[] = {0.5f, -2};
    spDSP->Mul2(fA, fB, fS, 2);
    EXPECT_EQ(std::vector<float>(fA, fA + 2), (std::vector<float>{0.5f, -4}));
    EXPECT_EQ(std::vector<float>(fB, fB + 2), (std::vector<float>{1.5f, -8}));
}

// Sums of products: within the rounding a free order of additions allows,
// exactly in order for fewer than four elements.
template <class T>
void CheckSums(clDSPOp &DSP)
{
    std::mt19937 Gen(5);
    Block<T> A, B;
    Randomise(A, Gen);
    Randomise(B, Gen);
    for (int32_t lCount : lCounts)
        for (int32_t iA : {0, 1, 3})
            for (int32_t iB : {0, 2})
            {
                const T *a = A.Data() + iA;
                const T *b = B.Data() + iB;
                // The reference sums are kept in long double. ldMag adds the absolute products,
                // since the sum itself may nearly cancel and would then give far too small a
                // bound.
                long double ldDot = 0, ldRev = 0, ldMag = 0;
                for (int32_t i = 0; i < lCount; i++)
                {
                    ldDot += static_cast<long double>(a[i]) * b[i];
                    // The reverse form pairs a[i] with b[n - 1 - i].
                    ldRev += static_cast<long double>(a[i]) * b[lCount - 1 - i];
                    ldMag += std::fabs(static_cast<long double>(a[i]) * b[i]);
                }
                // Grows with the number of roundings: for 1000 doubles it is 4000 epsilon, about
                // 9e-13 of ldMag. For an empty block ldMag is 0, so the result must be exactly 0.
                const long double ldTol =
                    4 * std::max(lCount, 1) * std::numeric_limits<T>::epsilon() * ldMag;
                const T tDot = DSP.DotProduct(a, b, lCount);
                EXPECT_LE(std::fabs(tDot - ldDot), ldTol) << "DotProduct n " << lCount;
                EXPECT_LE(std::fabs(DSP.DotProductReverse(a, b, lCount) - ldRev), ldTol)
                    << "DotProductReverse n " << lCount;
                // InnerProduct must agree with DotProduct to the bit, not merely within the
                // tolerance.
                EXPECT_TRUE(SameBits(DSP.InnerProduct(a, b, lCount), tDot))
                    << "InnerProduct n " << lCount;
                if (lCount <= 0)
                {
                    // An empty or negative count gives +0.0; -0.0 would fail.
                    EXPECT_TRUE(SameBits(tDot, T(0)));
                    EXPECT_TRUE(SameBits(DSP.DotProductReverse(a, b, lCount), T(0)));
                }
                // Holds for the counts 1 and 3. Each product is rounded and then added in index
                // order, and this is expected at levels with fused arithmetic too.
                if (lCount > 0 && lCount < 4)
                {
                    T tSeq = 0;
                    for (int32_t i = 0; i < lCount; i++)
                        tSeq += a[i] * b[i];
                    EXPECT_TRUE(SameBits(tDot, tSeq)) << "short block n " << lCount;
                }
            }
}

TEST_P(clDSPOpArithTest, SumsOfProducts)
{
    CheckSums<double>(*spDSP);
    CheckSums<float>(*spDSP);
    const double dA[] = {1, 2, 3}, dB[] = {4, 5, 6};
    EXPECT_EQ(spDSP->DotProduct(dA, dB, 3), 32.0);
    // 1 * 6 + 2 * 5 + 3 * 4 = 28.
    EXPECT_EQ(spDSP->DotProductReverse(dA, dB, 3), 28.0);
    EXPECT_EQ(spDSP->InnerProduct(dA, dB, 3), 32.0);
    // Accumulated in the element type, in order for short blocks.
    const float fBig[] = {1e8f, 1, -1e8f}, fOnes[] = {1, 1, 1};
    // Near 1e8 floats are 8 apart, so adding 1 is lost and the sum ends at 0. A wider accumulator
    // or another order would give 1. The double row does the same at 1e17, where the spacing is
    // 16.
    EXPECT_EQ(spDSP->DotProduct(fBig, fOnes, 3), 0.0f);
    const double dBig[] = {1e17, 1, -1e17}, dOnes[] = {1, 1, 1};
    EXPECT_EQ(spDSP->DotProduct(dBig, dOnes, 3), 0.0);
    // Both operands may be the same block: 1 + 4 + 9 = 14.
    EXPECT_EQ(spDSP->DotProduct(dA, dA, 3), 14.0);
}

// Results that depend on whether the level fuses the product into the sum.
TEST_P(clDSPOpArithTest, FusedOnlyWithFMA)
{
    const bool bFused = Fused();
    // (1 + 2^-12)^2 = 1 + 2^-11 + 2^-24. Float cannot hold the last term next to 1, so a rounded
    // product loses it, whereas a fused step subtracts 1 first and keeps it.
    const float fE = std::ldexp(1.0f, -12);
    CF sF[] = {{1 + fE, 1}};
    spDSP->Mul(sF, sF, sF, 1);
    EXPECT_EQ(sF[0].R, bFused ? std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24) : std::ldexp(1.0f, -11));
    // The imaginary part 2 (1 + e) is exact, so it is the same at every level.
    EXPECT_EQ(sF[0].I, 2 + std::ldexp(1.0f, -11));

    // The same construction for double: e^2 = 2^-54 is below the last bit of 1 + 2^-26.
    const double dE = std::ldexp(1.0, -27);
    CD sD[] = {{1 + dE, 1}};
    spDSP->Mul(sD, sD, sD, 1);
    EXPECT_EQ(sD[0].R, bFused ? std::ldexp(1.0, -26) + std::ldexp(1.0, -54) : std::ldexp(1.0, -26));

    // MulC's real part fuses onto +pi qi: (1+e, 1) conj(1+e, -1) = (1+e)^2 - 1.
    CF sFC[] = {{1 + fE, 1}}, sFQ[] = {{1 + fE, -1}};
    spDSP->MulC(sFC, sFQ, 1);
    EXPECT_EQ(sFC[0].R, bFused ? std::ldexp(1.0f, -11) + std::ldexp(1.0f, -24) : std::ldexp(1.0f, -11));

    // Scaled copy with offset: x s + z with x = s = 1 + e, z = -(1 + 2e).
    float fS[] = {1 + fE}, fD[1];
    // The exact result is e^2 = 2^-24; rounding the product first cancels everything to 0.
    spDSP->MulAdd(fD, fS, 1 + fE, -(1 + 2 * fE), 1);
    EXPECT_EQ(fD[0], bFused ? std::ldexp(1.0f, -24) : 0.0f);
    double dS[] = {1 + dE}, dD[1];
    spDSP->MulAdd(dD, dS, 1 + dE, -(1 + 2 * dE), 1);
    EXPECT_EQ(dD[0], bFused ? std::ldexp(1.0, -54) : 0.0);
    // The channel-mix form: v + x s.
    double dV[] = {-(1 + 2 * dE)};
    spDSP->MulAdd(dV, dS, 1 + dE, 1);
    EXPECT_EQ(dV[0], bFused ? std::ldexp(1.0, -54) : 0.0);

    // Complex quotient: m = c c + d d with c c exact inside the fused step.
    const float fC = 1 + fE;
    CF sN[] = {{1, 0}}, sQ[] = {{fC, fE}};
    spDSP->Div(sN, sQ, 1);
    const float fMFused = std::fma(fC, fC, fE * fE);
    const float fMPlain = fC * fC + fE * fE;
    // Makes sure the inputs tell the two rules apart. Fused, m is 1 + 2^-11 + 2^-23; plain, both
    // terms of 2^-24 are rounded away in turn and m is 1 + 2^-11.
    ASSERT_NE(fMFused, fMPlain);
    // With the dividend 1 + 0i the numerators are exactly c and -d, so any difference in the
    // result comes from m.
    EXPECT_EQ(sN[0].R, fC / (bFused ? fMFused : fMPlain));
    EXPECT_EQ(sN[0].I, -fE / (bFused ? fMFused : fMPlain));

    // AddMul never fuses: 1 + 2^-24 rounds to 1 before the product.
    float fV[] = {1};
    // Keeping the sum exact would give 3 + 3 * 2^-24, which rounds up to 3 + 2^-22, so the result
    // shows that the sum was rounded first.
    spDSP->AddMul(fV, std::ldexp(1.0f, -24), 3.0f, 1);
    EXPECT_EQ(fV[0], 3.0f);
}

// Values from the rules of each family.
TEST_P(clDSPOpArithTest, SpecialValues)
{
    const double dInf = std::numeric_limits<double>::infinity();
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    CD sA[] = {{1, 2}}, sB[] = {{3, 4}}, sD[1];
    spDSP->Mul(sD, sA, sB, 1);
    EXPECT_EQ(sD[0].R, -5);
    EXPECT_EQ(sD[0].I, 10);
    spDSP->MulC(sD, sA, sB, 1);
    EXPECT_EQ(sD[0].R, 11);
    EXPECT_EQ(sD[0].I, 2);
    // Swapping the operands conjugates the result: (3 + 4i)(1 - 2i) = 11 - 2i.
    spDSP->MulC(sD, sB, sA, 1);
    EXPECT_EQ(sD[0].I, -2);
    spDSP->Div(sD, sA, sB, 1);
    EXPECT_EQ(sD[0].R, 11.0 / 25.0);
    EXPECT_EQ(sD[0].I, 2.0 / 25.0);
    CD sAcc[] = {{1, 1}};
    spDSP->MulAcc(sAcc, sA, sB, 1);
    EXPECT_EQ(sAcc[0].R, -4);
    EXPECT_EQ(sAcc[0].I, 11);

    // Float quotients are correctly rounded, also by a scalar.
    float fV[] = {5};
    // Multiplying 5 by the rounded float 1/3 would end in ...56 instead of ...55, so a scalar
    // divisor may not be replaced by its reciprocal.
    spDSP->Div(fV, 3.0f, 1);
    uint32_t uiBits;
    std::memcpy(&uiBits, fV, 4);
    EXPECT_EQ(uiBits, 0x3FD55555u);
    // The complex float quotient of 0.1 by 0.3 divides 0.1 * 0.3 by 0.3 * 0.3.
    CF sP[] = {{0.1f, 0}}, sQ[] = {{0.3f, 0}};
    // A direct float quotient would be 0.333333313; going through the squared magnitude gives the
    // next float above it.
    spDSP->Div(sP, sQ, 1);
    EXPECT_EQ(sP[0].R, 0.333333343f);
    CF sBig[] = {{1e20f, 0}}, sOne[] = {{1, 0}};
    // The squared magnitude 1e40 overflows float to infinity, and 1e20 / infinity is 0. The rule
    // applies no scaling beforehand.
    spDSP->Div(sOne, sBig, 1);
    EXPECT_EQ(sOne[0].R, 0.0f);
    CD sZero[] = {{0, 0}}, sN[] = {{1, 1}};
    // Numerators and magnitude are all 0, so both parts are 0 / 0 and become NaN, not infinity.
    spDSP->Div(sN, sZero, 1);
    EXPECT_TRUE(std::isnan(sN[0].R) && std::isnan(sN[0].I));

    double dR[] = {2, -4, 0, -0.0, dInf};
    // The sign of a zero decides the sign of the infinity, and the reciprocal of infinity is 0.
    spDSP->Div1(dR, 5);
    EXPECT_EQ(dR[0], 0.5);
    EXPECT_EQ(dR[1], -0.25);
    EXPECT_EQ(dR[2], dInf);
    EXPECT_EQ(dR[3], -dInf);
    EXPECT_EQ(dR[4], 0);

    // Abs clears the sign bit only; Sqrt is the IEEE root.
    double dAbs[] = {-0.0, -2.5, -dInf, -dNaN};
    spDSP->Abs(dAbs, 4);
    EXPECT_FALSE(std::signbit(dAbs[0]));
    EXPECT_EQ(dAbs[1], 2.5);
    EXPECT_EQ(dAbs[2], dInf);
    EXPECT_TRUE(std::isnan(dAbs[3]) && !std::signbit(dAbs[3]));
    float fSq[] = {4, 2, 0, -0.0f, std::numeric_limits<float>::infinity(), -1};
    // The root of -0.0 keeps its sign, and -1 gives the same default NaN that the table rows
    // expect.
    spDSP->Sqrt(fSq, 6);
    EXPECT_EQ(fSq[0], 2);
    EXPECT_EQ(fSq[1], 1.41421354f);
    EXPECT_TRUE(fSq[3] == 0 && std::signbit(fSq[3]));
    EXPECT_EQ(fSq[4], std::numeric_limits<float>::infinity());
    EXPECT_TRUE(SameBits(fSq[5], DefaultNaN<float>()));

    // Sums round in the element type.
    float fBig[] = {16777216}, fOne[] = {1};
    // 16777216 is 2^24, where floats are 2 apart; adding 1 is a tie that rounds back to the even
    // value.
    spDSP->Add(fBig, fOne, 1);
    EXPECT_EQ(fBig[0], 16777216.0f);
}

DSP_LEVEL_TEST_SUITE(clDSPOpArithTest);

// ---- Fills, copies and moves -------------------------------------------------

template <class T>
T Value(int i)
{
    // Each i gives a distinct element, and the complex parts differ in sign, so an element copied
    // from the wrong place or with swapped parts shows up.
    if constexpr (bCplx<T>)
        return T{static_cast<decltype(T::R)>(i), static_cast<decltype(T::R)>(-i)};
    else
        return static_cast<T>(i);
}

// Move over every distance between overlapping ranges, both ways, equals a
// copy through a separate buffer.
template <class T>
void CheckMove(clDSPOp &DSP)
{
    // The last three shifts are the edges of overlap: one shared element, ranges that just touch,
    // and a gap of one.
    for (int32_t lCount : {1, 4, 15, 16, 17, 1000})
        for (int32_t lShift : {1, 2, 3, 7, lCount - 1, lCount, lCount + 1})
        {
            // For a count of 1, lCount - 1 is 0, which is no shift at all. Moving a block onto
            // itself is tested separately.
            if (lShift < 1)
                continue;
            for (bool bUp : {true, false})
            {
                // The two ranges together span lCount + lShift elements from index 1, which leaves
                // one guard element at each end.
                std::vector<T> Buf(static_cast<size_t>(lCount + lShift + 2));
                for (size_t i = 0; i < Buf.size(); i++)
                    Buf[i] = Value<T>(static_cast<int>(i) + 1);
                // Moving up puts the destination above the source, where a plain forward copy
                // would overwrite elements before reading them: 1 2 3 4 5 shifted by one would
                // become 1 1 1 1 1 instead of 1 1 2 3 4. Moving down is the mirror case.
                T *tpSrc = Buf.data() + (bUp ? 1 : 1 + lShift);
                T *tpDst = Buf.data() + (bUp ? 1 + lShift : 1);
                std::vector<T> Want = Buf;
                // Copies the source out first, so the expected result does not depend on overlap.
                std::vector<T> Tmp(tpSrc, tpSrc + lCount);
                std::memcpy(static_cast<void *>(Want.data() + (tpDst - Buf.data())), Tmp.data(),
                            sizeof(T) * lCount);
                DSP.Move(tpDst, tpSrc, lCount);
                ASSERT_EQ(std::memcmp(static_cast<void *>(Buf.data()), Want.data(),
                                      sizeof(T) * Buf.size()),
                          0)
                    << "n " << lCount << ", shift " << lShift << (bUp ? " up" : " down");
            }
        }
}

TEST(clDSPOpCopyTest, MoveOverlapsBothWays)
{
    auto spDSP = MakeDSPOp(clDSPVariant::Portable);
    double dV[] = {1, 2, 3, 4, 5};
    spDSP->Move(dV + 1, dV, 4);
    EXPECT_EQ(std::vector<double>(dV, dV + 5), (std::vector<double>{1, 1, 2, 3, 4}));
    double dW[] = {1, 2, 3, 4, 5};
    spDSP->Move(dW, dW + 1, 4);
    EXPECT_EQ(std::vector<double>(dW, dW + 5), (std::vector<double>{2, 3, 4, 5, 5}));
    spDSP->Move(dW, dW, 5);
    EXPECT_EQ(std::vector<double>(dW, dW + 5), (std::vector<double>{2, 3, 4, 5, 5}));
    CheckMove<CD>(*spDSP);
    CheckMove<CF>(*spDSP);
    CheckMove<long double>(*spDSP);
    CheckMove<double>(*spDSP);
    CheckMove<float>(*spDSP);
}

TEST(clDSPOpCopyTest, RangedFillWritesOnlyItsRange)
{
    auto spDSP = MakeDSPOp(clDSPVariant::Portable);
    struct Row
    {
        int32_t lStart, lFill;
        // Half-open range after clipping to the 8 elements; 0, 0 stands for nothing written.
        int32_t lFirst, lEnd;  // written elements
    };
    // Start 6 with count 5 is cut to elements 6 and 7; a start at the end or a count of -2 writes
    // nothing. In the last row start + count does not fit int32_t, so the clipping must hold
    // without forming that sum in 32 bits.
    const Row Rows[] = {{2, 3, 2, 5},  {6, 5, 6, 8}, {8, 1, 0, 0}, {0, 0, 0, 0},
                        {3, -2, 0, 0}, {0, 8, 0, 8}, {1, 2147483647, 1, 8}};
    for (const Row &R : Rows)
    {
        double dV[8];
        float fV[8];
        CD sD[8];
        CF sF[8];
        for (int i = 0; i < 8; i++)
        {
            // -1 marks elements that were not written.
            dV[i] = fV[i] = -1;
            sD[i] = {-1, -1};
            sF[i] = {-1, -1};
        }
        spDSP->Set(dV, 7.0, R.lStart, R.lFill, 8);
        spDSP->Set(fV, 7.0f, R.lStart, R.lFill, 8);
        spDSP->Set(sD, CD{7, 7}, R.lStart, R.lFill, 8);
        spDSP->Set(sF, CF{7, 7}, R.lStart, R.lFill, 8);
        for (int i = 0; i < 8; i++)
        {
            const double dWant = (i >= R.lFirst && i < R.lEnd) ? 7 : -1;
            EXPECT_EQ(dV[i], dWant) << "start " << R.lStart << ", count " << R.lFill << ", i " << i;
            EXPECT_EQ(fV[i], dWant);
            EXPECT_EQ(sD[i].I, dWant);
            EXPECT_EQ(sF[i].R, dWant);
        }
    }
    double dV[4] = {1, 2, 3, 4};
    // With a block length of 0 or below nothing may be written, even though the range itself looks
    // valid.
    spDSP->Set(dV, 9.0, 0, 4, 0);
    spDSP->Set(dV, 9.0, 0, 4, -1);
    EXPECT_EQ(dV[0], 1);
}

TEST(clDSPOpCopyTest, BitExactWithFlushToZero)
{
    auto spDSP = MakeDSPOp(clDSPVariant::Portable);
    // The control register belongs to the thread and would affect later tests, so it is put back
    // below. The checks in between are EXPECT ones: an ASSERT would return early and skip the
    // restore.
    const unsigned uiSaved = _mm_getcsr();
    _mm_setcsr(uiSaved | 0x8040);  // flush-to-zero and denormals-are-zero
    // A signalling NaN, with its quiet bit clear. Any arithmetic on it would set that bit, so it
    // survives only if Copy moves plain bits.
    const uint64_t uiPayload = 0x7FF4000000000123ull;
    double dSrc[3];
    std::memcpy(dSrc, &uiPayload, 8);
    dSrc[1] = -0.0;
    dSrc[2] = std::numeric_limits<double>::denorm_min() * 3;
    double dD1[3] = {}, dD2[3] = {};
    spDSP->Copy(dD1, dSrc, 3);
    EXPECT_EQ(std::memcmp(dD1, dSrc, sizeof(dSrc)), 0);
    spDSP->Copy(dD1, dD2, dSrc, 3);
    EXPECT_EQ(std::memcmp(dD1, dSrc, sizeof(dSrc)), 0);
    EXPECT_EQ(std::memcmp(dD2, dSrc, sizeof(dSrc)), 0);
    float fSrc[] = {std::numeric_limits<float>::denorm_min(), -0.0f}, fD[2];
    // A denormal fill value must arrive unchanged; arithmetic in this mode would turn it into
    // zero.
    spDSP->Set(fD, fSrc[0], 2);
    EXPECT_EQ(std::memcmp(fD, fSrc, 4), 0);
    // Clearing the sign is a bit operation too, so the denormal must survive here as well.
    spDSP->Abs(fD, fSrc, 2);
    EXPECT_EQ(std::memcmp(fD, fSrc, 4), 0);
    double dZ[] = {-0.0, std::numeric_limits<double>::quiet_NaN(), 1};
    spDSP->Zero(dZ, 3);
    const double dZeros[3] = {};
    EXPECT_EQ(std::memcmp(dZ, dZeros, sizeof(dZ)), 0);
    _mm_setcsr(uiSaved);

    // Two destinations, one of them the source.
    double dS[] = {1, 2}, dOther[2] = {};
    // The first destination is the source itself; the second must still receive the original
    // values.
    spDSP->Copy(dS, dOther, dS, 2);
    EXPECT_EQ(dOther[0], 1);
    EXPECT_EQ(dOther[1], 2);
    EXPECT_EQ(dS[1], 2);
    // Copy onto itself changes nothing.
    long double ldV[] = {1.0L / 3, -2};
    spDSP->Copy(ldV, ldV, 2);
    EXPECT_EQ(ldV[0], 1.0L / 3);
}

TEST(clDSPOpCopyTest, TwoDestinationsMatchTheSource)
{
    auto spDSP = MakeDSPOp(clDSPVariant::Portable);
    for (int32_t lCount : lCounts)
    {
        std::mt19937 Gen(static_cast<uint32_t>(lCount + 100));
        Block<float> S, D1, D2, W1, W2;
        Randomise(S, Gen);
        Randomise(D1, Gen);
        Randomise(D2, Gen);
        std::memcpy(W1.Data(), D1.Data(), D1.Bytes());
        std::memcpy(W2.Data(), D2.Data(), D2.Bytes());
        // Source and destinations start at 2, 1 and 3, so no two of them share a misalignment. The
        // rest of W1 and W2 keeps the random contents of D1 and D2 and reveals stray writes.
        for (int32_t i = 0; i < lCount; i++)
            W1[i + 1] = W2[i + 3] = S[i + 2];
        spDSP->Copy(D1.Data() + 1, D2.Data() + 3, S.Data() + 2, lCount);
        EXPECT_TRUE(D1.SameBits(W1)) << "n " << lCount;
        EXPECT_TRUE(D2.SameBits(W2)) << "n " << lCount;
    }
}

}  // namespace
