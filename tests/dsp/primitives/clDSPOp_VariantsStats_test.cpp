// Cases of the variant suite: reductions and statistics, sample conversions,
// polar forms and rate changes.
#include "tests/dsp/primitives/DSPVariantHarness.h"

namespace dsp_variants
{

namespace
{

// Each row names an operation, and its operand list selects the overload: Dst is written, Src is
// read, Vec is both. The template argument of Run is the return type, which separates Convolve
// returning one value from Convolve filling a destination.
template <class T>
void StatsOps(clRunner &R, const std::string &strType)
{
    const auto &C = AllContents();
    Run<T>(R, "DotProduct(a, b) " + strType, &clDSPOp::DotProduct, C, Src<T> {}, Src<T> {});
    Run<T>(R, "DotProductReverse(a, b) " + strType, &clDSPOp::DotProductReverse, C, Src<T> {}, Src<T> {});
    Run<T>(R, "InnerProduct(a, b) " + strType, &clDSPOp::InnerProduct, C, Src<T> {}, Src<T> {});
    Run<void>(R, "Convolve(d, a, b) " + strType, &clDSPOp::Convolve, C, Dst<T> {}, Src<T> {}, Src<T> {});
    Run<T>(R, "Convolve(a, b) " + strType, &clDSPOp::Convolve, C, Src<T> {}, Src<T> {});
    Run<void>(R, "Correlate(d, a, b) " + strType, &clDSPOp::Correlate, C, Dst<T> {}, Src<T> {}, Src<T> {});
    Run<T>(R, "Correlate(a, b) " + strType, &clDSPOp::Correlate, C, Src<T> {}, Src<T> {});
    Run<void>(R, "AutoCorrelate(d, s) " + strType, &clDSPOp::AutoCorrelate, C, Dst<T> {}, Src<T> {});
    Run<T>(R, "AutoCorrelate(s) " + strType, &clDSPOp::AutoCorrelate, C, Src<T> {});
    // Minimum and maximum come back through pointers, so both are described as destinations even
    // though the operation reduces a block.
    Run<void>(R, "MinMax(min, max, s) " + strType, &clDSPOp::MinMax, C, Dst<T> {}, Dst<T> {}, Src<T> {});
    Run<int32_t>(R, "FindFirstNonZero(s) " + strType, &clDSPOp::FindFirstNonZero, C, Src<T> {});
    Run<int32_t>(R, "FindLastNonZero(s) " + strType, &clDSPOp::FindLastNonZero, C, Src<T> {});
    Run<int32_t>(R, "AbsMaxIndex(s) " + strType, &clDSPOp::AbsMaxIndex, C, Src<T> {});
    Run<T>(R, "Mean(s) " + strType, &clDSPOp::Mean, C, Src<T> {});
    Run<T>(R, "Median(s) " + strType, &clDSPOp::Median, C, Src<T> {});
    Run<void>(R, "Standardize(d, s) " + strType, &clDSPOp::Standardize, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "Standardize(v) " + strType, &clDSPOp::Standardize, C, Vec<T> {});
    Run<T>(R, "Product(s) " + strType, &clDSPOp::Product, C, Src<T> {});
    Run<void>(R, "ScaleBipolar(d, s) " + strType, &clDSPOp::ScaleBipolar, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "ScaleBipolar(v) " + strType, &clDSPOp::ScaleBipolar, C, Vec<T> {});
    Run<void>(R, "Scale(d, s) " + strType, &clDSPOp::Scale, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "Scale(v) " + strType, &clDSPOp::Scale, C, Vec<T> {});
    Run<void>(R, "MeanStdDev(dev, mean, s) " + strType, &clDSPOp::MeanStdDev, C, Dst<T> {}, Dst<T> {}, Src<T> {});
    Run<T>(R, "Sum(s) " + strType, &clDSPOp::Sum, C, Src<T> {});
    Run<void>(R, "RunningHalfSum(d, s) " + strType, &clDSPOp::RunningHalfSum, C, Dst<T> {}, Src<T> {});
    Run<T>(R, "AlternatingSum(s) " + strType, &clDSPOp::AlternatingSum, C, Src<T> {});
    Run<T>(R, "CorrCoef(x, y) " + strType, &clDSPOp::CorrCoef, C, Src<T> {}, Src<T> {});
    // The sources are declared with 2 because a delayed correlation may reach beyond the plain
    // count. The delays are 0, 1 and 5, so short blocks also meet a delay longer than themselves.
    Run<T>(R, "CrossCorr(x, y, delay) " + strType, &clDSPOp::CrossCorr, C, Src<T> {2}, Src<T> {2},
           Val<int32_t> {{0, 1, 5}});
    Run<T>(R, "Energy(s) " + strType, &clDSPOp::Energy, C, Src<T> {});
    Run<T>(R, "RMS(s) " + strType, &clDSPOp::RMS, C, Src<T> {});
    // Returns a value as well as filling two destinations, so both the result type and the two Dst
    // operands are needed to match it.
    Run<T>(R, "Variance(var, mean, s) " + strType, &clDSPOp::Variance, C, Dst<T> {}, Dst<T> {}, Src<T> {});
    Run<T>(R, "PeakLevelDB(s) " + strType, &clDSPOp::PeakLevelDB, C, Src<T> {});
    // The source is declared with 4, matching the largest length in the list. If a longer length
    // is added, raise this number too.
    Run<void>(R, "BlockMean(d, s, length) " + strType, &clDSPOp::BlockMean, C, Dst<T> {}, Src<T> {4},
              Val<int32_t> {{4, 1, 0}});
    // Lags of the delayed correlation, one beyond the block.
    for (int32_t lCount : {0, 9, 40})
    {
        // Both blocks hold 80 values, twice the largest count. With n = 40 and lag 40 the furthest
        // index is 39 + 40 = 79, so a delayed read stays inside the block.
        const std::vector<T> x = Block<T>(R.Gen, clContent::Random, 80);
        const std::vector<T> y = Block<T>(R.Gen, clContent::Sparse, 80);
        R.Call("DelCrossCorr(d, x, y, delays) " + strType, "n=" + std::to_string(lCount), [=](clDSPOp &Op, clCall &Call) {
            // A lag leaves n minus lag overlapping pairs. For n = 40, lag 39 leaves one and lag 40
            // none; for n = 9, lag 8 is the last one with a pair, and 39 and 40 have none.
            const int32_t Delays[] = {0, 1, 3, 8, 39, 40};
            // There are six lags and seven entries, so the seventh should keep its 5.
            std::vector<T> d(7, T(5));
            Op.DelCrossCorr(d.data(), x.data(), y.data(), lCount, Delays, 6);
            Call.Output("dst", d.data(), 7);
        });
    }
    // The example of the scaling operations: {0, 5, 10}.
    R.Call("ScaleBipolar(d, s) " + strType, "{0, 5, 10}", [](clDSPOp &Op, clCall &Call) {
        const T s[] = {T(0), T(5), T(10)};
        T d[3];
        Op.ScaleBipolar(d, s, 3);
        Call.Output("dst", d, 3);
    });
    R.Call("Scale(d, s) " + strType, "{0, 5, 10}", [](clDSPOp &Op, clCall &Call) {
        const T s[] = {T(0), T(5), T(10)};
        T d[3];
        Op.Scale(d, s, 3);
        Call.Output("dst", d, 3);
    });
    // All four values are equal, so minimum and maximum coincide at 2 and the range to scale by is
    // zero.
    R.Call("Scale(v) " + strType, "constant", [](clDSPOp &Op, clCall &Call) {
        T v[4] = {T(2), T(2), T(2), T(2)};
        Op.Scale(v, 4);
        Call.Output("vect", v, 4);
    });
}

// T is the complex type and Re the type of its parts, and they must belong together. The forms
// cover interleaved data, in place and between buffers, as well as separate arrays for the two
// components.
template <class T, class Re>
void PolarOps(clRunner &R, const std::string &strType)
{
    const auto &C = AllContents();
    Run<void>(R, "CartToPolar(v) " + strType, &clDSPOp::CartToPolar, C, Vec<T> {});
    Run<void>(R, "CartToPolar(d, s) " + strType, &clDSPOp::CartToPolar, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "CartToPolar(magn, phase, s) " + strType, &clDSPOp::CartToPolar, C, Dst<Re> {}, Dst<Re> {},
              Src<T> {});
    Run<void>(R, "CartToPolar(magn, phase, re, im) " + strType, &clDSPOp::CartToPolar, C, Dst<Re> {},
              Dst<Re> {}, Src<Re> {}, Src<Re> {});
    // The way back mirrors the forms above. These rows start from the shared contents rather than
    // from CartToPolar results, so they are not a round trip.
    Run<void>(R, "PolarToCart(v) " + strType, &clDSPOp::PolarToCart, C, Vec<T> {});
    Run<void>(R, "PolarToCart(d, s) " + strType, &clDSPOp::PolarToCart, C, Dst<T> {}, Src<T> {});
    Run<void>(R, "PolarToCart(d, magn, phase) " + strType, &clDSPOp::PolarToCart, C, Dst<T> {}, Src<Re> {},
              Src<Re> {});
    Run<void>(R, "PolarToCart(re, im, magn, phase) " + strType, &clDSPOp::PolarToCart, C, Dst<Re> {},
              Dst<Re> {}, Src<Re> {}, Src<Re> {});
    Run<void>(R, "Magnitude(d, s) " + strType, &clDSPOp::Magnitude, C, Dst<Re> {}, Src<T> {});
    Run<void>(R, "MagnitudeDB(d, s) " + strType, &clDSPOp::MagnitudeDB, C, Dst<Re> {}, Src<T> {});
    Run<void>(R, "Phase(d, s) " + strType, &clDSPOp::Phase, C, Dst<Re> {}, Src<T> {});
    Run<void>(R, "MagnitudePhaseDB(magn, phase, s) " + strType, &clDSPOp::MagnitudePhaseDB, C, Dst<Re> {},
              Dst<Re> {}, Src<T> {});
}

template <class T>
void RateOps(clRunner &R, const std::string &strType)
{
    const auto &C = AllContents();
    // Factor 1 keeps the rate, 3 changes it, and 0 is the degenerate value. The largest one also
    // fixes the destination size of the interpolation rows.
    const Val<int32_t> Factors {{1, 3, 0}};
    Run<void>(R, "Decimate(d, s, factor) " + strType, &clDSPOp::Decimate, C, Dst<T> {}, Src<T> {}, Factors);
    Run<void>(R, "DecimateAvg(d, s, factor) " + strType, &clDSPOp::DecimateAvg, C, Dst<T> {}, Src<T> {}, Factors);
    // Interpolating by 3 gives three outputs per input, 15 for 5, hence the 3 on the destination.
    // A larger factor in Factors has to raise it in all three interpolation rows.
    Run<void>(R, "Interpolate(d, s, factor) " + strType, &clDSPOp::Interpolate, C, Dst<T> {3}, Src<T> {}, Factors);
    Run<void>(R, "InterpolateLinear(d, s, factor) " + strType, &clDSPOp::InterpolateLinear, C, Dst<T> {3},
              Src<T> {}, Factors);
    Run<void>(R, "InterpolateHold(d, s, factor) " + strType, &clDSPOp::InterpolateHold, C, Dst<T> {3}, Src<T> {},
              Factors);
    // The two loops give 15 size pairs for each operation: shrinking (5 from 17), equal length (17
    // from 17), stretching (40 from 17), and empty or single-value blocks on either side.
    for (int32_t lDst : {0, 1, 5, 17, 40})
    {
        // Twenty values cover the longest source of 17, and one block serves all three source
        // lengths of a destination size.
        const std::vector<T> s = Block<T>(R.Gen, clContent::Random, 20);
        for (int32_t lSrc : {0, 1, 17})
        {
            const std::string strCase = "to " + std::to_string(lDst) + " from " + std::to_string(lSrc);
            R.Call("Resample(d, m, s) " + strType, strCase, [=](clDSPOp &Op, clCall &Call) {
                // The 42 entries exceed the largest destination of 40 by two. Everything from lDst
                // on should still read 7, and all 42 are recorded.
                std::vector<T> d(42, T(7));
                Op.Resample(d.data(), lDst, s.data(), lSrc);
                Call.Output("dst", d.data(), 42);
            });
            R.Call("ResampleAvg(d, m, s) " + strType, strCase, [=](clDSPOp &Op, clCall &Call) {
                std::vector<T> d(42, T(7));
                Op.ResampleAvg(d.data(), lDst, s.data(), lSrc);
                Call.Output("dst", d.data(), 42);
            });
        }
    }
}

// The conversions with a bit-depth flag after the count, flag first.
template <class D, class S>
void Flagged(clDSPOp &Op, D *tpDst, const S *tpSrc, bool bFlag, int32_t lCount)
{
    // The count goes before the flag here. An int32_t and a bool convert into each other silently,
    // so a swapped call may well compile and convert the wrong number of samples.
    Op.Convert(tpDst, tpSrc, lCount, bFlag);
}

// The bit-depth conversions, whose depth follows the count, depth first.
template <class D, class S>
void Bits(clDSPOp &Op, D *tpDst, const S *tpSrc, int32_t lBits, int32_t lCount)
{
    // Both values are int32_t, so the compiler cannot notice a swap: 8 samples at depth 16 would
    // turn into 16 samples at depth 8.
    Op.ConvertBits(tpDst, tpSrc, lCount, lBits);
}

// Same reordering as Bits, for the MSB conversions. It is a separate template because the member
// called differs.
template <class D, class S>
void BitsMSB(clDSPOp &Op, D *tpDst, const S *tpSrc, int32_t lBits, int32_t lCount)
{
    Op.ConvertBitsMSB(tpDst, tpSrc, lCount, lBits);
}

// The floating-point to integer forms, which round with the object's Round.
template <class T>
void ToIntegerOps(clRunner &R, const std::string &strType)
{
    // Halves is included here, and not in FromIntegerOps, because ties only matter when a fraction
    // has to be rounded away.
    const std::vector<clContent> C = {clContent::Random, clContent::Edge, clContent::Halves};
    const Val<bool> Flags {{false, true}};
    RunFn<void>(R, "Convert(int32_t, " + strType + ")", Flagged<int32_t, T>, C, Dst<int32_t> {}, Src<T> {}, Flags);
    RunFn<void>(R, "Convert(int16_t, " + strType + ")", Flagged<int16_t, T>, C, Dst<int16_t> {}, Src<T> {}, Flags);
    // The uint8_t and Packed24 forms have no flag or depth after the count, so the member itself
    // can be passed without a wrapper.
    Run<void>(R, "Convert(uint8_t, " + strType + ")", &clDSPOp::Convert, C, Dst<uint8_t> {}, Src<T> {});
    Run<void>(R, "Convert(Packed24, " + strType + ")", &clDSPOp::Convert, C, Dst<clDSPOp::Packed24> {}, Src<T> {});
    // The last two entries lie on either side of the range 2 to 32: a single bit, and one bit more
    // than an int32_t can hold.
    const Val<int32_t> Depths {{2, 3, 8, 16, 24, 32, 1, 33}};
    RunFn<void>(R, "ConvertBits(int32_t, " + strType + ")", Bits<int32_t, T>, C, Dst<int32_t> {}, Src<T> {}, Depths);
    RunFn<void>(R, "ConvertBitsMSB(int32_t, " + strType + ")", BitsMSB<int32_t, T>, C, Dst<int32_t> {}, Src<T> {},
              Depths);
}

template <class T>
void FromIntegerOps(clRunner &R, const std::string &strType)
{
    // The integer sources use random and edge contents only, as they have no fractions to round.
    const std::vector<clContent> C = {clContent::Random, clContent::Edge};
    const Val<bool> Flags {{false, true}};
    RunFn<void>(R, "Convert(" + strType + ", int32_t)", Flagged<T, int32_t>, C, Dst<T> {}, Src<int32_t> {}, Flags);
    RunFn<void>(R, "Convert(" + strType + ", int16_t)", Flagged<T, int16_t>, C, Dst<T> {}, Src<int16_t> {}, Flags);
    Run<void>(R, "Convert(" + strType + ", uint8_t)", &clDSPOp::Convert, C, Dst<T> {}, Src<uint8_t> {});
    Run<void>(R, "Convert(" + strType + ", Packed24)", &clDSPOp::Convert, C, Dst<T> {}, Src<clDSPOp::Packed24> {});
    // Zero is the degenerate depth in this direction and comes after the ordinary ones.
    const Val<int32_t> Depths {{2, 8, 16, 24, 32, 0}};
    RunFn<void>(R, "ConvertBits(" + strType + ", int32_t)", Bits<T, int32_t>, C, Dst<T> {}, Src<int32_t> {}, Depths);
    RunFn<void>(R, "ConvertBitsMSB(" + strType + ", int32_t)", BitsMSB<T, int32_t>, C, Dst<T> {}, Src<int32_t> {},
              Depths);
}

}  // namespace

void StatsCases(clRunner &R)
{
    StatsOps<double>(R, "double");
    StatsOps<float>(R, "float");
}

void ConvertCases(clRunner &R)
{
    // Round itself on values around halves and beyond the 64-bit range.
    const std::vector<double> Values = {2.5, -0.5, 3.5, -2.5, 0.49999999999999994, 1e300, -1e19,
                                        std::numeric_limits<double>::quiet_NaN(), -0.0, 4503599627370497.0};
    // 0.49999999999999994 is the largest double below 0.5, and adding 0.5 to it gives exactly 1.
    // 4503599627370497 is 2^52 + 1, where adding 0.5 lands on ...498. Rounding by floor(x + 0.5)
    // would miss both. 1e300 and -1e19 exceed the 64-bit range.
    for (double d : Values)
    {
        R.Call("Round(double)", std::to_string(d), [=](clDSPOp &Op, clCall &Call) {
            // The argument text has only six decimals, so 0.49999999999999994 appears there as
            // 0.500000. The recorded input holds the exact value.
            Call.Input("in", &d, 1);
            Call.Result("result", Op.Round(d));
        });
        // Narrowing changes some of the values: 0.49999999999999994 becomes 0.5 and 2^52 + 1
        // becomes 2^52. The float rows therefore test a tie where the double rows test a value
        // just below it.
        const float f = static_cast<float>(d);
        R.Call("Round(float)", std::to_string(f), [=](clDSPOp &Op, clCall &Call) {
            Call.Input("in", &f, 1);
            Call.Result("result", Op.Round(f));
        });
    }
    ToIntegerOps<double>(R, "double");
    ToIntegerOps<float>(R, "float");
    FromIntegerOps<double>(R, "double");
    FromIntegerOps<float>(R, "float");
    const auto &C = AllContents();
    // The nine rows from here on cover every pairing of long double, double and float, including
    // each type to itself. The two operand types alone select the overload.
    Run<void>(R, "Convert(long double, long double)", &clDSPOp::Convert, C, Dst<long double> {}, Src<long double> {});
    Run<void>(R, "Convert(double, double)", &clDSPOp::Convert, C, Dst<double> {}, Src<double> {});
    Run<void>(R, "Convert(float, float)", &clDSPOp::Convert, C, Dst<float> {}, Src<float> {});
    Run<void>(R, "Convert(long double, double)", &clDSPOp::Convert, C, Dst<long double> {}, Src<double> {});
    Run<void>(R, "Convert(long double, float)", &clDSPOp::Convert, C, Dst<long double> {}, Src<float> {});
    Run<void>(R, "Convert(double, long double)", &clDSPOp::Convert, C, Dst<double> {}, Src<long double> {});
    Run<void>(R, "Convert(double, float)", &clDSPOp::Convert, C, Dst<double> {}, Src<float> {});
    Run<void>(R, "Convert(float, long double)", &clDSPOp::Convert, C, Dst<float> {}, Src<long double> {});
    Run<void>(R, "Convert(float, double)", &clDSPOp::Convert, C, Dst<float> {}, Src<double> {});
    const Val<int32_t> Depths {{2, 8, 16, 24, 32, 0}};
    // The byte side is declared with 3 and the int32_t side without a factor, so the byte buffer
    // has three entries per sample.
    RunFn<void>(R, "ConvertBits(bytes, int32_t)", Bits<uint8_t, int32_t>, C, Dst<uint8_t> {3}, Src<int32_t> {},
              Depths);
    RunFn<void>(R, "ConvertBits(int32_t, bytes)", Bits<int32_t, uint8_t>, C, Dst<int32_t> {}, Src<uint8_t> {3},
              Depths);
    RunFn<void>(R, "ConvertBitsMSB(bytes, int32_t)", BitsMSB<uint8_t, int32_t>, C, Dst<uint8_t> {3},
              Src<int32_t> {}, Depths);
    // This overload takes no depth, so it is passed directly and has no Depths operand, unlike the
    // three rows above.
    Run<void>(R, "ConvertBitsMSB(int32_t, bytes)", &clDSPOp::ConvertBitsMSB, C, Dst<int32_t> {},
              Src<uint8_t> {3});
}

void PolarCases(clRunner &R)
{
    // The second argument must be the component type of the first, since the split forms write
    // magnitude and phase into arrays of it.
    PolarOps<CplxD, double>(R, "CplxD");
    PolarOps<CplxF, float>(R, "CplxF");
}

void RateCases(clRunner &R)
{
    RateOps<double>(R, "double");
    RateOps<float>(R, "float");
}

}  // namespace dsp_variants
