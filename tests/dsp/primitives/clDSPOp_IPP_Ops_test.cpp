// Statistics, windows and tone of the vector-library variant: median and
// reversal scratch refusals, range scaling, the sample deviation, the
// symmetric windows with their least lengths, and the cosine tone.
#include "tests/dsp/primitives/DSPTestSupport.h"

#include <gtest/gtest.h>

#include <boost/math/special_functions/bessel.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

// Drives the IPP variant of clDSPOp through its double and float overloads and compares the
// results with exact small cases or with references computed here in long double. Each test makes
// its own object, which matters for the tone: the object carries a phase from one call to the
// next, so the order of calls inside those tests is part of what they check. The window tests run
// from a table that pairs each call with its closed formula. Refused calls are checked for the
// exception and for output left as it was.
constexpr long double ldPi = 3.141592653589793238462643383279503L;

// The seed is fixed, so a failure repeats. Values lie within 1 of dOffset: Noise(1001, 7, 3.0)
// stays between 2 and 4.
std::vector<double> Noise(size_t n, unsigned uSeed, double dOffset = 0.0)
{
    std::mt19937 Gen(uSeed);
    std::uniform_real_distribution<double> Dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double &x : v)
        x = dOffset + Dist(Gen);
    return v;
}

TEST(IPPOps, MedianAndInPlaceComplexReverseNeedTheirScratch)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    const double dOdd[] = {3, 1, 2}, dEven[] = {4, 1, 3, 2};
    const float fOdd[] = {3, 1, 2}, fEven[] = {4, 1, 3, 2};
    EXPECT_EQ(spOp->Median(dOdd, 3), 2.0);
    // An even count averages the two middle values: 1, 2, 3, 4 gives (2 + 3) / 2 = 2.5.
    EXPECT_EQ(spOp->Median(dEven, 4), 2.5);
    EXPECT_EQ(spOp->Median(fOdd, 3), 2.0f);
    EXPECT_EQ(spOp->Median(fEven, 4), 2.5f);
    CplxD sV[] = {{1, 1}, {2, 2}, {3, 3}};
    CplxF fV[] = {{1, 1}, {2, 2}, {3, 3}};
    spOp->Reverse(sV, 3);
    spOp->Reverse(fV, 3);
    // The complex reversal also conjugates: (1,1), (2,2), (3,3) becomes (3,-3), (2,-2), (1,-1). A
    // plain reversal would fail on the imaginary parts.
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(sV[i].R, 3 - i);
        EXPECT_EQ(sV[i].I, -(3 - i));
        EXPECT_EQ(fV[i].R, 3 - i);
        EXPECT_EQ(fV[i].I, -(3 - i));
    }
    // A count of zero is refused just like a negative one, with the same message, instead of being
    // treated as nothing to do.
    for (int32_t n : {0, -1})
    {
        ExpectMessage<std::runtime_error>([&] { spOp->Median(dOdd, n); }, "Out of memory!");
        ExpectMessage<std::runtime_error>([&] { spOp->Median(fOdd, n); }, "Out of memory!");
        ExpectMessage<std::runtime_error>([&] { spOp->Reverse(sV, n); }, "Out of memory!");
        ExpectMessage<std::runtime_error>([&] { spOp->Reverse(fV, n); }, "Out of memory!");
    }
    EXPECT_EQ(sV[0].R, 3.0) << "a refused reversal writes nothing";
    // Only the in-place complex reversal takes a scratch.
    double dV[] = {1, 2};
    // The real form accepts a count of 0 and leaves the data as it is.
    spOp->Reverse(dV, 0);
    EXPECT_EQ(dV[0], 1.0);
}

TEST(IPPOps, ClipsTakeTheUpperLimitWhereTheLimitsCross)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    const double dSrc[] = {-3, 0, 0.5, 3, dNaN};
    double dDst[5], dVect[5];
    float fSrc[5], fDst[5], fVect[5];
    for (int i = 0; i < 5; i++)
        fSrc[i] = float(dSrc[i]), dVect[i] = dSrc[i], fVect[i] = fSrc[i];
    // The lower limit is 1 and the upper -1. Raising to the lower limit first and then capping at
    // the upper turns -3 into 1 and then -1, and 3 into -1, so every finite input ends at -1.
    spOp->Clip(dDst, dSrc, 1.0, -1.0, 5);
    spOp->Clip(dVect, 1.0, -1.0, 5);
    spOp->Clip(fDst, fSrc, 1.0f, -1.0f, 5);
    spOp->Clip(fVect, 1.0f, -1.0f, 5);
    for (int i = 0; i < 4; i++)
    {
        EXPECT_EQ(dDst[i], -1.0) << i;
        EXPECT_EQ(dVect[i], -1.0) << i;
        EXPECT_EQ(fDst[i], -1.0f) << i;
        EXPECT_EQ(fVect[i], -1.0f) << i;
    }
    // NaN passes through all four forms instead of being replaced by a limit, which is why the
    // loop above stops at 4.
    EXPECT_TRUE(std::isnan(dDst[4]) && std::isnan(dVect[4]) && std::isnan(fDst[4]) && std::isnan(fVect[4]));
    // Ordered limits clip as usual.
    spOp->Clip(dDst, dSrc, -1.0, 1.0, 4);
    EXPECT_EQ(dDst[0], -1.0);
    EXPECT_EQ(dDst[2], 0.5);
    EXPECT_EQ(dDst[3], 1.0);
}

class IPPScaleTest : public clDSPLevelTest
{
};

// With minimum 0 and maximum 10, the 5 maps to 0.5, or to 2 * 0.5 - 1 = 0 in the bipolar form.
// These values are exactly representable, so the comparisons allow no tolerance.
TEST_P(IPPScaleTest, ExtremesMapExactlyInEveryForm)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    struct Row
    {
        bool bBipolar;
        double dWant[3];
    };
    for (const Row &r : {Row{true, {-1, 0, 1}}, Row{false, {0, 0.5, 1}}})
    {
        const double dSrc[] = {0, 5, 10};
        const float fSrc[] = {0, 5, 10};
        // The in-place blocks are declared inside the loop because the calls overwrite them; the
        // second row needs the unscaled 0, 5, 10 again.
        double dDst[3], dVect[] = {0, 5, 10};
        float fDst[3], fVect[] = {0, 5, 10};
        if (r.bBipolar)
        {
            spOp->ScaleBipolar(dDst, dSrc, 3);
            spOp->ScaleBipolar(fDst, fSrc, 3);
            spOp->ScaleBipolar(dVect, 3);
            spOp->ScaleBipolar(fVect, 3);
        }
        else
        {
            spOp->Scale(dDst, dSrc, 3);
            spOp->Scale(fDst, fSrc, 3);
            spOp->Scale(dVect, 3);
            spOp->Scale(fVect, 3);
        }
        for (int i = 0; i < 3; i++)
        {
            EXPECT_EQ(dDst[i], r.dWant[i]) << i;
            EXPECT_EQ(dVect[i], r.dWant[i]) << i;
            EXPECT_EQ(fDst[i], float(r.dWant[i])) << i;
            EXPECT_EQ(fVect[i], float(r.dWant[i])) << i;
        }
    }
}

TEST_P(IPPScaleTest, RandomBlocksFollowTheLinearMap)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    const std::vector<double> x = Noise(1001, 7, 3.0);
    long double ldMin = x[0], ldMax = x[0];
    for (double v : x)
        ldMin = std::min<long double>(ldMin, v), ldMax = std::max<long double>(ldMax, v);
    std::vector<double> b(x.size()), u(x.size());
    spOp->ScaleBipolar(b.data(), x.data(), int32_t(x.size()));
    spOp->Scale(u.data(), x.data(), int32_t(x.size()));
    for (size_t i = 0; i < x.size(); i++)
    {
        // The reference is worked in long double so that its own rounding stays small beside the
        // tolerances. The bipolar tolerance is twice the other because 2u - 1 doubles any error in
        // u.
        const long double ldU = (x[i] - ldMin) / (ldMax - ldMin);
        EXPECT_NEAR(u[i], double(ldU), 4e-16) << i;
        EXPECT_NEAR(b[i], double(2 * ldU - 1), 8e-16) << i;
    }
    const double dFlat[] = {2, 2, 2};
    double dOut[3];
    // Maximum equals minimum here, so the map divides 0 by 0. The result is NaN and not an
    // exception, and callers with constant blocks have to expect that.
    spOp->ScaleBipolar(dOut, dFlat, 3);
    EXPECT_TRUE(std::isnan(dOut[0]) && std::isnan(dOut[2])) << "a constant block has no range";
}

// Value-parameterised tests run only once their suite is instantiated, so the TEST_P cases above
// depend on this line.
DSP_LEVEL_TEST_SUITE(IPPScaleTest);

TEST(IPPOps, MeanStdDevGivesTheSampleDeviation)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    const double d4[] = {1, 2, 3, 4};
    const float f4[] = {1, 2, 3, 4};
    double dSd, dMean;
    float fSd, fMean;
    spOp->MeanStdDev(&dSd, &dMean, d4, 4);
    spOp->MeanStdDev(&fSd, &fMean, f4, 4);
    EXPECT_EQ(dMean, 2.5);
    // The squared deviations 2.25, 0.25, 0.25 and 2.25 sum to 5 and are divided by n - 1 = 3.
    // Dividing by n would give about 1.118 instead of 1.291.
    EXPECT_NEAR(dSd, std::sqrt(5.0 / 3.0), 4e-16);
    EXPECT_EQ(fMean, 2.5f);
    EXPECT_NEAR(fSd, std::sqrt(5.0f / 3.0f), 2e-7f);

    // A large offset does not cancel the deviation away.
    const std::vector<double> x = Noise(4097, 3, 1.0e6);
    // The reference takes two passes, mean first and deviations second. Near 1e6 the squares are
    // about 1e12, where neighbouring doubles lie about 1.2e-4 apart, so subtracting large sums of
    // squares would lose the digits that 1e-9 asks for.
    long double ldSum = 0, ldSq = 0;
    for (double v : x)
        ldSum += v;
    const long double ldMean = ldSum / x.size();
    for (double v : x)
        ldSq += (v - ldMean) * (v - ldMean);
    spOp->MeanStdDev(&dSd, &dMean, x.data(), int32_t(x.size()));
    EXPECT_NEAR(dSd, double(std::sqrt(ldSq / (x.size() - 1))), 1e-9);

    struct Row
    {
        int32_t n;
        double dSd, dMean;  // NaN: expect NaN
    };
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    // One value has deviation 0 and is its own mean, an empty block gives NaN for both, and a
    // negative count gives negative zeros without throwing.
    for (const Row &r : {Row{1, 0.0, 1.0}, Row{0, dNaN, dNaN}, Row{-1, -0.0, -0.0}})
    {
        spOp->MeanStdDev(&dSd, &dMean, d4, r.n);
        if (std::isnan(r.dSd))
            EXPECT_TRUE(std::isnan(dSd) && std::isnan(dMean)) << r.n;
        else
        {
            EXPECT_EQ(dSd, r.dSd) << r.n;
            EXPECT_EQ(dMean, r.dMean) << r.n;
            // -0.0 compares equal to 0.0, so only the sign bit tells the row for -1 from a plain
            // zero.
            EXPECT_EQ(std::signbit(dSd), std::signbit(r.dSd)) << r.n;
        }
    }
}

// ---- Windows -----------------------------------------------------------------

struct WindowRow
{
    const char *cpName;
    // Below this length the window is expected to be all ones, and Want is not called.
    int32_t lLeast;
    std::function<void(clDSPOp &, double *, int32_t)> Double;
    std::function<void(clDSPOp &, float *, int32_t)> Float;
    // m is the last index, n - 1, not the length. It must be above 0, since the formulas divide by
    // it.
    std::function<long double(long double i, long double m)> Want;
    // The Kaiser shape amplifies the rounding of its argument by about beta.
    double dTol = 2e-15;
};

// Modified Bessel function of the first kind, order 0. I0(0) is 1, so a Kaiser shape of 0 gives a
// window of ones.
long double I0(long double x)
{
    return boost::math::cyl_bessel_i(0, x);
}

std::vector<WindowRow> WindowRows()
{
    // The inner lambda copies a, because the parameter is gone once the outer one returns. With a
    // = -0.16 the weights are 0.42, 0.5 and 0.08, the classic Blackman window.
    auto Blackman = [](long double a) {
        return [a](long double i, long double m) {
            return (a + 1) / 2 - 0.5L * std::cos(2 * ldPi * i / m) - (a / 2) * std::cos(4 * ldPi * i / m);
        };
    };
    auto Kaiser = [](long double b) {
        return [b](long double i, long double m) {
            // u runs from -1 at the first sample to 1 at the last, giving 1 in the middle and 1 /
            // I0(b) at the ends. The max keeps the root real should rounding push 1 - u * u below
            // 0.
            const long double u = (i - m / 2) / (m / 2);
            return I0(b * std::sqrt(std::max(0.0L, 1 - u * u))) / I0(b);
        };
    };
    return {
        {"Bartlett", 3, [](clDSPOp &o, double *v, int32_t n) { o.WinBartlett(v, n); },
         [](clDSPOp &o, float *v, int32_t n) { o.WinBartlett(v, n); },
         [](long double i, long double m) { return i <= m / 2 ? 2 * i / m : 2 - 2 * i / m; }},
        {"Blackman", 3, [](clDSPOp &o, double *v, int32_t n) { o.WinBlackman(v, n); },
         [](clDSPOp &o, float *v, int32_t n) { o.WinBlackman(v, n); }, Blackman(-0.16L)},
        {"BlackmanAlpha", 3, [](clDSPOp &o, double *v, int32_t n) { o.WinBlackman(v, n, 0.3); },
         [](clDSPOp &o, float *v, int32_t n) { o.WinBlackman(v, n, 0.3f); }, Blackman(0.3L)},
        {"BlackmanOptimal", 4, [](clDSPOp &o, double *v, int32_t n) { o.WinBlackman(v, n, 0.0); },
         [](clDSPOp &o, float *v, int32_t n) { o.WinBlackman(v, n, 0.0f); },
         [](long double i, long double m) {
             // An alpha argument of 0.0 selects this length-dependent value, which brings the
             // second and the last but one sample to 0. For n = 3, m is 2 and the cosine -1, so
             // the divisor vanishes; hence the least length of 4. At n = 4, a is -1 and all four
             // samples are 0.
             const long double a = -0.5L / (1 + std::cos(2 * ldPi / m));
             return (a + 1) / 2 - 0.5L * std::cos(2 * ldPi * i / m) - (a / 2) * std::cos(4 * ldPi * i / m);
         }},
        {"Hamming", 3, [](clDSPOp &o, double *v, int32_t n) { o.WinHamming(v, n); },
         [](clDSPOp &o, float *v, int32_t n) { o.WinHamming(v, n); },
         [](long double i, long double m) { return 0.54L - 0.46L * std::cos(2 * ldPi * i / m); }},
        {"Hann", 3, [](clDSPOp &o, double *v, int32_t n) { o.WinHann(v, n); },
         [](clDSPOp &o, float *v, int32_t n) { o.WinHann(v, n); },
         [](long double i, long double m) { return 0.5L - 0.5L * std::cos(2 * ldPi * i / m); }},
        {"Kaiser8", 1, [](clDSPOp &o, double *v, int32_t n) { o.WinKaiser(v, 8.0, n); },
         [](clDSPOp &o, float *v, int32_t n) { o.WinKaiser(v, 8.0f, n); }, Kaiser(8), 4e-15},
        // Beyond 38, where the vendor library refuses the shape.
        {"Kaiser60", 1, [](clDSPOp &o, double *v, int32_t n) { o.WinKaiser(v, 60.0, n); },
         [](clDSPOp &o, float *v, int32_t n) { o.WinKaiser(v, 60.0f, n); }, Kaiser(60), 1.5e-14},
        {"Kaiser0", 1, [](clDSPOp &o, double *v, int32_t n) { o.WinKaiser(v, 0.0, n); },
         [](clDSPOp &o, float *v, int32_t n) { o.WinKaiser(v, 0.0f, n); }, Kaiser(0)},
    };
}

TEST(IPPOps, WindowsAreSymmetricAndShortOnesStayOnes)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    for (const WindowRow &r : WindowRows())
    {
        // The lengths fall below, on and above the least lengths 3 and 4, and include both odd and
        // even ones.
        for (int32_t n : {1, 2, 3, 4, 5, 64, 257})
        {
            // The extra element holds a marker that shows a write past n.
            std::vector<double> d(n + 1, -7.0);
            std::vector<float> f(n + 1, -7.0f);
            r.Double(*spOp, d.data(), n);
            r.Float(*spOp, f.data(), n);
            EXPECT_EQ(d[n], -7.0) << r.cpName << " wrote past " << n;
            EXPECT_EQ(f[n], -7.0f) << r.cpName << " wrote past " << n;
            for (int32_t i = 0; i < n; i++)
            {
                // The n == 1 case matters for the Kaiser rows, whose least length is 1: m would be
                // 0 and u would be 0 / 0.
                const long double ldWant = n < r.lLeast ? 1.0L : n == 1 ? 1.0L : r.Want(i, n - 1);
                EXPECT_NEAR(d[i], double(ldWant), r.dTol) << r.cpName << " n " << n << " i " << i;
                EXPECT_NEAR(f[i], double(ldWant), 2e-7) << r.cpName << " n " << n << " i " << i;
                // Mirrored samples must be identical, not just close; this is stricter than the
                // tolerance against the formula.
                EXPECT_EQ(d[i], d[n - 1 - i]) << r.cpName << " symmetric, n " << n << " i " << i;
            }
        }
    }
    double dHann3[3];
    spOp->WinHann(dHann3, 3);
    EXPECT_EQ(dHann3[0], 0.0);
    EXPECT_EQ(dHann3[1], 1.0);
    EXPECT_EQ(dHann3[2], 0.0);
}

TEST(IPPOps, KaiserRefusesShapesBeyondTheBesselRange)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    // The limit applies to the magnitude, so -800 is refused too. NaN must be caught as well,
    // although it fails every ordered comparison.
    for (double dBeta : {701.0, -800.0, std::numeric_limits<double>::quiet_NaN()})
    {
        double d[4] = {-7, -7, -7, -7};
        float f[4] = {-7, -7, -7, -7};
        EXPECT_THROW(spOp->WinKaiser(d, dBeta, 4), std::range_error) << dBeta;
        EXPECT_THROW(spOp->WinKaiser(f, float(dBeta), 4), std::range_error) << dBeta;
        EXPECT_EQ(d[0], -7.0) << "nothing written";
        EXPECT_EQ(f[0], -7.0f) << "nothing written";
    }
    double d[33];
    // 700 is still accepted. I0(700) is about 1.5e302, close to the top of the double range, so
    // the end sample is about 6.5e-303: tiny, but not flushed to 0. Index 16 is the centre of 33.
    spOp->WinKaiser(d, 700.0, 33);
    EXPECT_EQ(d[16], 1.0);
    EXPECT_GT(d[0], 0.0);
    EXPECT_LT(d[0], 1e-290);
}

// ---- Tone ---------------------------------------------------------------------

TEST(IPPOps, ToneIsTheCosineOfThePhase)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    double d[6];
    // A frequency of 0.5 advances the phase by pi / 2 per sample, starting from 0.
    spOp->SineGenerate(d, 0.5, 6);
    const double dWant[] = {1, 0, -1, 0, 1, 0};
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(d[i], dWant[i], 1e-15) << i;
    // Six quarter turns leave the phase at pi.
    EXPECT_NEAR(spOp->SineSample(0.0), -1.0, 1e-15);
    float f[3];
    // The float tone starts at 1 although the double phase now stands at pi: the two precisions
    // keep separate phases.
    spOp->SineGenerate(f, 1.0f, 3);
    EXPECT_NEAR(f[0], 1.0f, 1e-7f);
    EXPECT_NEAR(f[1], -1.0f, 1e-7f);
    EXPECT_NEAR(f[2], 1.0f, 1e-7f);
}

TEST(IPPOps, ToneFollowsAnyFiniteFrequencyAcrossCalls)
{
    // x in units of half the sample rate, including values the vendor
    // library refuses (negative, 1 and above).
    for (double dX : {0.013, 0.7371, 1.0, 1.25, 1.9999, -0.3, 7.5})
    {
        // A new object for each frequency starts both phases at 0, which the reference assumes.
        auto spOp = MakeDSPOp(clDSPVariant::IPP);
        std::vector<double> d(20000);
        std::vector<float> f(20000);
        // Blocks of several sizes and single samples continue one tone.
        int32_t lPos = 0;
        for (int32_t lBlock : {1, 7, 4096, 1, 12000})
        {
            spOp->SineGenerate(d.data() + lPos, dX, lBlock);
            spOp->SineGenerate(f.data() + lPos, float(dX), lBlock);
            lPos += lBlock;
        }
        // The blocks cover 1 + 7 + 4096 + 1 + 12000 = 16105 samples; the remaining 3895 come from
        // single calls.
        const int32_t lBlocks = lPos;
        while (lPos < int32_t(d.size()))
        {
            d[lPos] = spOp->SineSample(dX);
            f[lPos] = spOp->SineSample(float(dX));
            lPos++;
        }
        // The float reference uses the frequency as rounded to float. For 0.7371 the rounding can
        // reach 3e-8, which 16000 samples turn into about 1.5e-3 radians, far above the tolerance
        // there.
        const long double ldXF = float(dX);
        for (size_t k = 0; k < d.size(); k += 37)
        {
            // Whole cycles are dropped before the multiplication by 2 pi, so the cosine gets a
            // small argument. For 7.5 and k = 37, 138.75 cycles leave 0.75.
            const long double ldCycles = std::fmod(dX * 0.5L * k, 1.0L);
            const long double ldCyclesF = std::fmod(ldXF * 0.5L * k, 1.0L);
            // The phase is rounded once per call: up to half an ulp of 2 pi.
            const double dCalls = k < size_t(lBlocks) ? 5.0 : 5.0 + double(k - lBlocks + 1);
            // Five block calls bound the count for block samples, and each single sample adds one.
            // At k = 19980 that makes 3881 calls and a tolerance of about 2e-12.
            EXPECT_NEAR(d[k], double(std::cos(2 * ldPi * ldCycles)), 1e-14 + dCalls * 5e-16)
                << dX << " k " << k;
            EXPECT_NEAR(f[k], double(std::cos(2 * ldPi * ldCyclesF)), 1e-6 + dCalls * 2.5e-7)
                << dX << " k " << k;
        }
    }
}

TEST(IPPOps, ToneRefusesNonFiniteFrequencies)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    double d[2] = {-7, -7};
    float f[2] = {-7, -7};
    for (double dX : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        EXPECT_THROW(spOp->SineGenerate(d, dX, 2), std::range_error);
        EXPECT_THROW(spOp->SineGenerate(f, float(dX), 2), std::range_error);
        EXPECT_THROW(spOp->SineSample(dX), std::range_error);
        EXPECT_THROW(spOp->SineSample(float(dX)), std::range_error);
    }
    EXPECT_EQ(d[0], -7.0);
    EXPECT_EQ(f[0], -7.0f);
    // A NaN that reached the stored phase would spoil all later samples. A zero tolerance demands
    // exactly cos(0) = 1 after the refused calls.
    EXPECT_NEAR(spOp->SineSample(0.0), 1.0, 0.0) << "the phase stayed at 0";
}

}  // namespace
