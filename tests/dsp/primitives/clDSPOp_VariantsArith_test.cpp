// Cases of the variant suite: element-wise arithmetic, fills, copies and
// moves, and clipping.
#include "tests/dsp/primitives/DSPVariantHarness.h"

namespace dsp_variants
{

namespace
{

// The last entry is subnormal for double, whose smallest normal value is about 2.2e-308, so a code
// path that flushes subnormals to zero gives a different result. The second entry equals 0.0 in a
// comparison and differs only in its sign bit.
const std::vector<double> dScalars = {0.75, -0.0, std::numeric_limits<double>::quiet_NaN(), 3e-310};
// 3e-40f is subnormal in float, below the smallest normal value of about 1.2e-38. The double
// list's 3e-310 could not be reused here because it would underflow to zero.
const std::vector<float> fScalars = {0.75f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 3e-40f};
// The complex lists hold finite values only. NaN and subnormal scalars reach complex data through
// the real lists that ArithCases passes to ComplexOps.
const std::vector<CplxD> sScalarsD = {{0.75, -0.5}, {0.0, -0.0}};
const std::vector<CplxF> sScalarsF = {{0.75f, -0.5f}, {0.0f, -0.0f}};

// The sum, difference, product and quotient forms shared by four types.
template <class T, class X>
void FourOps(clRunner &R, const std::string &strType, const std::vector<X> &Scalars)
{
    // The names such as &clDSPOp::Add are overloaded, so the return type given to Run and the
    // operand tags together must select exactly one signature. T is the element type and X the
    // scalar type, and strType keeps the case names distinct between types.
    const auto &C = AllContents();
    Run<void>(R, "Add(d, a, b) " + strType, &clDSPOp::Add, C, Dst<T> {}, Src<T> {}, Src<T> {});
    Run<void>(R, "Add(v, s) " + strType, &clDSPOp::Add, C, Vec<T> {}, Src<T> {});
    Run<void>(R, "Add(v, x) " + strType, &clDSPOp::Add, C, Vec<T> {}, Val<X> {Scalars});
    Run<void>(R, "Sub(d, a, b) " + strType, &clDSPOp::Sub, C, Dst<T> {}, Src<T> {}, Src<T> {});
    Run<void>(R, "Sub(v, s) " + strType, &clDSPOp::Sub, C, Vec<T> {}, Src<T> {});
    Run<void>(R, "Sub(v, x) " + strType, &clDSPOp::Sub, C, Vec<T> {}, Val<X> {Scalars});
    Run<void>(R, "Mul(d, a, b) " + strType, &clDSPOp::Mul, C, Dst<T> {}, Src<T> {}, Src<T> {});
    Run<void>(R, "Mul(v, s) " + strType, &clDSPOp::Mul, C, Vec<T> {}, Src<T> {});
    Run<void>(R, "Mul(v, x) " + strType, &clDSPOp::Mul, C, Vec<T> {}, Val<X> {Scalars});
    Run<void>(R, "Div(d, a, b) " + strType, &clDSPOp::Div, C, Dst<T> {}, Src<T> {}, Src<T> {});
    Run<void>(R, "Div(v, s) " + strType, &clDSPOp::Div, C, Vec<T> {}, Src<T> {});
    Run<void>(R, "Div(v, x) " + strType, &clDSPOp::Div, C, Vec<T> {}, Val<X> {Scalars});
}

// The real forms of one precision.
template <class T>
void RealOps(clRunner &R, const std::string &strType, const std::vector<T> &Scalars)
{
    const auto &C = AllContents();
    // The scalar forms of Mul appear in two places: the in-place one is run by FourOps, and this
    // one, with a separate destination, only for real types.
    Run<void>(R, "Mul(d, s, x) " + strType, &clDSPOp::Mul, C, Dst<T> {}, Src<T> {}, Val<T> {Scalars});
    Run<void>(R, "Mul2(da, db, a, b, s) " + strType, &clDSPOp::Mul2, C, Dst<T> {}, Dst<T> {}, Src<T> {},
              Src<T> {}, Src<T> {});
    Run<void>(R, "Mul2(a, b, s) " + strType, &clDSPOp::Mul2, C, Vec<T> {}, Vec<T> {}, Src<T> {});
    Run<void>(R, "Div1(d, s) " + strType, &clDSPOp::Div1, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "Div1(v) " + strType, &clDSPOp::Div1, C, Vec<T> {});
    Run<void>(R, "MulAdd(v, s, x) " + strType, &clDSPOp::MulAdd, C, Vec<T> {}, Src<T> {}, Val<T> {Scalars});
    // With two scalar operands, each gets its own short list instead of Scalars. All the values
    // are exact in float and double, so one set of literals serves both. Adding -0.0 leaves every
    // number unchanged, even -0.0, whereas adding +0.0 would turn -0.0 into +0.0.
    Run<void>(R, "MulAdd(d, s, x, z) " + strType, &clDSPOp::MulAdd, C, Dst<T> {}, Src<T> {},
              Val<T> {{T(0.75), T(-2)}}, Val<T> {{T(0.25), T(-0.0)}});
    Run<void>(R, "MulAdd(v, x, z) " + strType, &clDSPOp::MulAdd, C, Vec<T> {}, Val<T> {{T(0.75), T(-2)}},
              Val<T> {{T(0.25), T(-0.0)}});
    Run<void>(R, "AddMul(v, s, x) " + strType, &clDSPOp::AddMul, C, Vec<T> {}, Src<T> {}, Val<T> {Scalars});
    Run<void>(R, "AddMul(d, s, a, b) " + strType, &clDSPOp::AddMul, C, Dst<T> {}, Src<T> {},
              Val<T> {{T(0.75), T(-2)}}, Val<T> {{T(0.25), T(-0.0)}});
    Run<void>(R, "AddMul(v, a, b) " + strType, &clDSPOp::AddMul, C, Vec<T> {}, Val<T> {{T(0.75), T(-2)}},
              Val<T> {{T(0.25), T(-0.0)}});
    Run<void>(R, "Abs(d, s) " + strType, &clDSPOp::Abs, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "Abs(v) " + strType, &clDSPOp::Abs, C, Vec<T> {});
    Run<void>(R, "Sqrt(d, s) " + strType, &clDSPOp::Sqrt, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "Sqrt(v) " + strType, &clDSPOp::Sqrt, C, Vec<T> {});
    Run<void>(R, "Square(d, s) " + strType, &clDSPOp::Square, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "Square(v) " + strType, &clDSPOp::Square, C, Vec<T> {});
    Run<void>(R, "Negate(d, s) " + strType, &clDSPOp::Negate, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "Negate(v) " + strType, &clDSPOp::Negate, C, Vec<T> {});
    Run<void>(R, "Average(d, a, b) " + strType, &clDSPOp::Average, C, Dst<T> {}, Src<T> {}, Src<T> {});
    // The 2 belongs to the source because two input elements go into each output element.
    // InterleaveNegated below is the reverse, so there the destination carries the 2.
    Run<void>(R, "AveragePairs(d, s) " + strType, &clDSPOp::AveragePairs, C, Dst<T> {}, Src<T> {2});
    Run<void>(R, "InterleaveNegated(d, s) " + strType, &clDSPOp::InterleaveNegated, C, Dst<T> {2}, Src<T> {});
    Run<void>(R, "CopyAndNegate(d, nd, s) " + strType, &clDSPOp::CopyAndNegate, C, Dst<T> {}, Dst<T> {},
              Src<T> {});
}

// The complex forms of one precision (R the real type).
template <class T, class Re>
void ComplexOps(clRunner &R, const std::string &strType, const std::vector<Re> &Scalars)
{
    // Re is the real type that matches the complex T. It types both the real vector operand and
    // the scalars, which selects the mixed complex-by-real overloads that FourOps does not reach.
    const auto &C = AllContents();
    Run<void>(R, "Mul(v, real s) " + strType, &clDSPOp::Mul, C, Vec<T> {}, Src<Re> {});
    Run<void>(R, "Mul(v, real x) " + strType, &clDSPOp::Mul, C, Vec<T> {}, Val<Re> {Scalars});
    Run<void>(R, "MulC(d, a, b) " + strType, &clDSPOp::MulC, C, Dst<T> {}, Src<T> {}, Src<T> {});
    Run<void>(R, "MulC(v, s) " + strType, &clDSPOp::MulC, C, Vec<T> {}, Src<T> {});
    // The destination is passed as Vec, like the in-place operands, and not as Dst, because an
    // accumulating operation reads the old contents before it writes.
    Run<void>(R, "MulAcc(d, a, b) " + strType, &clDSPOp::MulAcc, C, Vec<T> {}, Src<T> {}, Src<T> {});
}

// Runs the fills and copies for one element type, first on separate operands through Run, then as
// hand-built overlapping moves, which need two pointers into one block.
template <class T, class X>
void FillOps(clRunner &R, const std::string &strType, const std::vector<X> &Scalars)
{
    const auto &C = AllContents();
    Run<void>(R, "Zero(v) " + strType, &clDSPOp::Zero, C, Vec<T> {});
    Run<void>(R, "Set(v, x) " + strType, &clDSPOp::Set, C, Vec<T> {}, Val<X> {Scalars});
    Run<void>(R, "Copy(d, s) " + strType, &clDSPOp::Copy, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "Move(d, s) " + strType, &clDSPOp::Move, C, Dst<T> {}, Src<T> {});
    // Moves within one block, by two elements either way.
    for (int32_t iShift : {2, -2})
        for (int32_t lCount : CaseLengths())
        {
            // The source starts at index 4 and the destination at 6 or 2, so eight extra elements
            // leave at least two untouched at each end. For a count of 5 the block has 13
            // elements, the source is 4 to 8 and the destination 6 to 10 or 2 to 6. The ranges
            // overlap only for counts above 2. A negative count is sized as zero but still reaches
            // Move unchanged.
            const std::vector<T> Master = Block<T>(R.Gen, clContent::Edge, std::max(lCount, 0) + 8);
            R.Call("Move(d, s) overlapping " + strType, "n=" + std::to_string(lCount) + " shift " + std::to_string(iShift),
                   [=](clDSPOp &Op, clCall &Call) {
                       // Each call works on a fresh copy, so an earlier move cannot alter the
                       // input of a later one. The whole block is output, not just the destination
                       // range, so that a write outside that range shows up too.
                       std::vector<T> v = Master;
                       Op.Move(v.data() + 4 + iShift, v.data() + 4, lCount);
                       Call.Output("vect", v.data(), static_cast<int64_t>(v.size()));
                   });
        }
}

// Covers the Set overload that takes a start and a fill count, using one value per type.
template <class T, class X>
void RangedSet(clRunner &R, const std::string &strType, X tValue)
{
    // Gives 15 combinations per type, including a negative and a zero fill, and a fill of 100 for
    // running past the end of short vectors. The inner braces make one-element lists, so each Run
    // sees exactly one start and one fill.
    for (int32_t lStart : {0, 2, 5})
        for (int32_t lFill : {-1, 0, 2, 5, 100})
            Run<void>(R, "Set(v, x, start, fill) " + strType, &clDSPOp::Set, {clContent::Random}, Vec<T> {},
                      Val<X> {{tValue}}, Val<int32_t> {{lStart}}, Val<int32_t> {{lFill}});
}

// Limits are where clipping variants can most easily disagree, so this covers limit pairs first,
// then upper limits alone, then the forms without limit arguments.
template <class T>
void ClipOps(clRunner &R, const std::string &strType)
{
    const T tNaN = std::numeric_limits<T>::quiet_NaN();
    const T tInf = std::numeric_limits<T>::infinity();
    const std::vector<clContent> C = {clContent::Random, clContent::Edge, clContent::Sparse};
    // pairs of limits: ordinary, crossed, NaN on either side, signed zeros, open
    const std::vector<std::pair<T, T>> Limits = {{T(-0.5), T(0.5)}, {T(0.5), T(-0.5)}, {tNaN, T(0.5)},
                                                 {T(-0.5), tNaN},   {T(-0.0), T(0.0)}, {T(0.0), T(-0.0)},
                                                 {-tInf, tInf}};
    // With crossed limits the order of the two steps decides the result: for 0 with lower 0.5 and
    // upper -0.5, raising first ends at -0.5 and lowering first ends at 0.5. With a NaN limit
    // every ordered comparison is false, so operand order matters as well. One-element lists keep
    // each lower limit with its own upper limit.
    for (const auto &[tLow, tHigh] : Limits)
    {
        Run<void>(R, "Clip(d, s, lower, upper) " + strType, &clDSPOp::Clip, C, Dst<T> {}, Src<T> {},
                  Val<T> {{tLow}}, Val<T> {{tHigh}});
        Run<void>(R, "Clip(v, lower, upper) " + strType, &clDSPOp::Clip, C, Vec<T> {}, Val<T> {{tLow}},
                  Val<T> {{tHigh}});
    }
    const std::vector<T> Uppers = {T(0.5), tNaN, T(-0.0), tInf};
    Run<void>(R, "Clip(d, s, upper) " + strType, &clDSPOp::Clip, C, Dst<T> {}, Src<T> {}, Val<T> {Uppers});
    Run<void>(R, "Clip(v, upper) " + strType, &clDSPOp::Clip, C, Vec<T> {}, Val<T> {Uppers});
    Run<void>(R, "ClipZero(d, s) " + strType, &clDSPOp::ClipZero, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "ClipZero(v) " + strType, &clDSPOp::ClipZero, C, Vec<T> {});
    // ClipUnit returns an int32_t, so Run must be given that type for the overload to match.
    Run<int32_t>(R, "ClipUnit(d, s) " + strType, &clDSPOp::ClipUnit, C, Dst<T> {}, Src<T> {});
    Run<int32_t>(R, "ClipUnit(v) " + strType, &clDSPOp::ClipUnit, C, Vec<T> {});
}

}  // namespace

// Complex types go through FourOps and ComplexOps, real types through FourOps and RealOps.
// ComplexOps takes the real scalar lists because its scalars multiply complex data as plain real
// numbers.
void ArithCases(clRunner &R)
{
    FourOps<CplxD, CplxD>(R, "CplxD", sScalarsD);
    FourOps<CplxF, CplxF>(R, "CplxF", sScalarsF);
    FourOps<double, double>(R, "double", dScalars);
    FourOps<float, float>(R, "float", fScalars);
    RealOps<double>(R, "double", dScalars);
    RealOps<float>(R, "float", fScalars);
    ComplexOps<CplxD, double>(R, "CplxD", dScalars);
    ComplexOps<CplxF, float>(R, "CplxF", fScalars);
}

void MemoryCases(clRunner &R)
{
    FillOps<CplxD, CplxD>(R, "CplxD", sScalarsD);
    FillOps<CplxF, CplxF>(R, "CplxF", sScalarsF);
    // long double is used only for the fill and copy forms, so it has its own short scalar list
    // here.
    FillOps<long double, long double>(R, "long double", {0.75L, -0.0L});
    FillOps<double, double>(R, "double", dScalars);
    FillOps<float, float>(R, "float", fScalars);
    RangedSet<CplxD, CplxD>(R, "CplxD", CplxD {1.5, -0.0});
    RangedSet<CplxF, CplxF>(R, "CplxF", CplxF {1.5f, -0.0f});
    // A fill with -0.0 is not the same as clearing memory: all-zero bytes give +0.0, which
    // compares equal but has a different sign bit.
    RangedSet<double, double>(R, "double", -0.0);
    RangedSet<float, float>(R, "float", 1.5f);
    const auto &C = AllContents();
    Run<void>(R, "Copy(d1, d2, s) double", &clDSPOp::Copy, C, Dst<double> {}, Dst<double> {}, Src<double> {});
    Run<void>(R, "Copy(d1, d2, s) float", &clDSPOp::Copy, C, Dst<float> {}, Dst<float> {}, Src<float> {});
    Run<void>(R, "Reverse(d, s) CplxD", &clDSPOp::Reverse, C, Dst<CplxD> {}, Src<CplxD> {});
    Run<void>(R, "Reverse(d, s) CplxF", &clDSPOp::Reverse, C, Dst<CplxF> {}, Src<CplxF> {});
    Run<void>(R, "Reverse(d, s) double", &clDSPOp::Reverse, C, Dst<double> {}, Src<double> {});
    Run<void>(R, "Reverse(d, s) float", &clDSPOp::Reverse, C, Dst<float> {}, Src<float> {});
    Run<void>(R, "Reverse(v) CplxD", &clDSPOp::Reverse, C, Vec<CplxD> {});
    Run<void>(R, "Reverse(v) CplxF", &clDSPOp::Reverse, C, Vec<CplxF> {});
    Run<void>(R, "Reverse(v) double", &clDSPOp::Reverse, C, Vec<double> {});
    Run<void>(R, "Reverse(v) float", &clDSPOp::Reverse, C, Vec<float> {});
    Run<void>(R, "Sort(v) int32_t", &clDSPOp::Sort, {clContent::Random, clContent::Edge}, Vec<int32_t> {});
    Run<void>(R, "Sort(v) double", &clDSPOp::Sort, C, Vec<double> {});
    Run<void>(R, "Sort(v) float", &clDSPOp::Sort, C, Vec<float> {});
    Run<int32_t>(R, "TruncateZeros(d, s) double", &clDSPOp::TruncateZeros, C, Dst<double> {}, Src<double> {});
    Run<int32_t>(R, "TruncateZeros(d, s) float", &clDSPOp::TruncateZeros, C, Dst<float> {}, Src<float> {});
    Run<int32_t>(R, "TruncateZeros(v) double", &clDSPOp::TruncateZeros, C, Vec<double> {});
    Run<int32_t>(R, "TruncateZeros(v) float", &clDSPOp::TruncateZeros, C, Vec<float> {});
    // Of the six pairs, channel 2 is a valid index only with three channels, and zero channels has
    // no valid index at all. The 3 given to the Interleave destinations matches the largest
    // channel count, so raise it if a larger count is added.
    for (int32_t lChannels : {0, 1, 3})
        for (int32_t lChannel : {0, 2})
        {
            Run<void>(R, "Deinterleave(d, s, ch, chs) double", &clDSPOp::Deinterleave, C, Dst<double> {},
                      Src<double> {}, Val<int32_t> {{lChannel}}, Val<int32_t> {{lChannels}});
            Run<void>(R, "Deinterleave(d, s, ch, chs) float", &clDSPOp::Deinterleave, C, Dst<float> {},
                      Src<float> {}, Val<int32_t> {{lChannel}}, Val<int32_t> {{lChannels}});
            Run<void>(R, "Interleave(d, s, ch, chs) double", &clDSPOp::Interleave, C, Dst<double> {3},
                      Src<double> {}, Val<int32_t> {{lChannel}}, Val<int32_t> {{lChannels}});
            Run<void>(R, "Interleave(d, s, ch, chs) float", &clDSPOp::Interleave, C, Dst<float> {3},
                      Src<float> {}, Val<int32_t> {{lChannel}}, Val<int32_t> {{lChannels}});
        }
    // Re-blocking a stream of 40 samples into blocks of 7 from blocks of 5.
    const std::vector<double> Stream = Block<double>(R.Gen, clContent::Random, 40);
    // Eight source blocks of 5 use up the 40 samples exactly. For a destination of 7, the samples
    // held after each call are 5, 3, 1, 6, 4, 2, 0 and 5, which makes five full blocks. Size 5
    // needs no regrouping, and 0 is the degenerate case.
    for (int32_t lDst : {7, 5, 0})
        R.Call("ReBuffer(d, s) double and float", "destination " + std::to_string(lDst), [=](clDSPOp &Op, clCall &Call) {
            // The buffers have one element more than the largest destination block, and the 9.0
            // filling makes elements that were never written recognisable. They are not refilled
            // between calls, so a call that delivers nothing leaves the previous contents to be
            // output again.
            std::vector<double> d(8, 9.0);
            std::vector<float> f(8, 9.0f);
            std::vector<float> fs(Stream.begin(), Stream.end());
            std::vector<int32_t> Status;
            // Status is declared outside the guarded body so that it can still be output
            // afterwards.
            Call.Guard("thrown", [&] {
                for (int32_t i = 0; i < 8; i++)
                {
                    // Leftover samples must carry over between calls, so all eight run in stream
                    // order on the same Op. Double and float calls alternate, so Status holds them
                    // in pairs, double first, 16 entries in a full run.
                    Status.push_back(Op.ReBuffer(d.data(), Stream.data() + 5 * i, lDst, 5));
                    Status.push_back(Op.ReBuffer(f.data(), fs.data() + 5 * i, lDst, 5));
                    Call.Output("dst", d.data(), 8);
                    Call.Output("dst float", f.data(), 8);
                }
            });
            Call.Output("status", Status.data(), static_cast<int64_t>(Status.size()));
        });
}

// Clipping has its own entry point, separate from ArithCases and MemoryCases, and covers only the
// two real types because complex numbers have no ordering.
void ClipCases(clRunner &R)
{
    ClipOps<double>(R, "double");
    ClipOps<float>(R, "float");
}

}  // namespace dsp_variants
