// Window generators of clDSPOp, checked against their formulas, independent
// Bessel values and sidelobe levels measured with FFTW.

#include "dsp/primitives/clDSPOp.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

#include <fftw3.h>
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Runs the window generators of clDSPOp in double and float and compares their output with
// hand-worked points, formulas re-evaluated in long double, symmetry rules and measured sidelobes.
// Most tests walk a table whose rows wrap one generator call in a lambda with its shape parameters
// fixed, so one loop serves generators with different argument lists. AllWindows supplies such a
// table to the tests on buffer bounds, finite output and thread count. GoogleTest builds a new
// fixture for each test, so the tests share no operator object; the process-wide OpenMP thread
// count is changed in one test, which puts it back.
class clDSPOpWindowsTest : public ::testing::Test
{
protected:
    // Expected values that depend on rounding hold for this portable variant. HanningTaper creates
    // an SSE object of its own where the two variants round differently.
    std::unique_ptr<clDSPOp> Op = MakeDSPOp(clDSPVariant::Portable);
};

using DoubleGen = std::function<void(clDSPOp &, double *, int32_t)>;
using FloatGen = std::function<void(clDSPOp &, float *, int32_t)>;

// Runs one generator into a fresh buffer and returns it. lCount must not be negative, because the
// cast to size_t would turn it into a huge size; the test for negative lengths therefore calls the
// generators directly.
std::vector<double> Make(clDSPOp &Op, const DoubleGen &Gen, int32_t lCount)
{
    // The vector starts at zero, so a point that a generator skipped would read 0 here.
    // WritesExactlyTheRequestedPoints prefills with NaN to tell a skipped point from a computed
    // zero.
    std::vector<double> Window(static_cast<size_t>(lCount));
    Gen(Op, Window.data(), lCount);
    return Window;
}

// Single-precision counterpart of Make, with the same precondition on lCount. The separate
// std::function type makes the lambda choose the float overload.
std::vector<float> MakeFloat(clDSPOp &Op, const FloatGen &Gen, int32_t lCount)
{
    std::vector<float> Window(static_cast<size_t>(lCount));
    Gen(Op, Window.data(), lCount);
    return Window;
}

// Order-zero modified Bessel function from the standard library, a reference that shares no code
// with the series inside the Kaiser generators.
double I0(double dX)
{
    return std::cyl_bessel_i(0.0, dX);
}

// ---------------------------------------------------------------------------

struct PointCase
{
    // Shown by SCOPED_TRACE on failure, since the assertion's own line is the same for all rows.
    const char *cpName;
    DoubleGen Gen;
    int32_t lCount;
    // Must hold exactly lCount values; the loop stops the test if it does not.
    std::vector<double> Expected;
    double dTolerance;  // absolute; 0 asks for the exact value
};

// Checks short windows against worked values. Short lengths expose the choices that long ones
// hide: whether the period is n or n - 1, where the centre falls for even n, and what one or two
// points give.
TEST_F(clDSPOpWindowsTest, PointValues)
{
    // Reciprocal of the level 2^-24 passed to the Dolph rows. With R = 2^24 and three points, the
    // cosine sum is proportional to (3R + 3) / 4 at the ends and (3R - 3) / 2 in the centre, so
    // the normalised end is 0.5 (R + 1) / (R - 1).
    const double dPow24 = std::ldexp(1.0, 24);
    const double dKaiserBeta = 8.6;
    // Point 0 has u = 1, so the Bessel argument beta sqrt(1 - u^2) is 0 and the numerator is I0(0)
    // = 1.
    const double dKaiserEnd = 1.0 / I0(dKaiserBeta);
    // Point 1 of 4 has u = 1 - 2/4 = 0.5, so the root is sqrt(1 - 0.25) = sqrt(0.75). Point 3 has
    // u = -0.5 and the same value.
    const double dKaiserQuarter = I0(dKaiserBeta * std::sqrt(0.75)) / I0(dKaiserBeta);
    // For the four-point derived window the Kaiser weights are taken at u = 1 and u = 1/3, and 1 -
    // 1/9 gives the 8/9 below. Point 0 has summed no weight yet and is 0; point 1 has summed the
    // first of the two, hence the root of Q0 / (Q0 + Q1).
    const double dKbdQ0 = 1.0 / I0(dKaiserBeta);
    const double dKbdQ1 = I0(dKaiserBeta * std::sqrt(8.0 / 9.0)) / I0(dKaiserBeta);
    const double dKbd = std::sqrt(dKbdQ0 / (dKbdQ0 + dKbdQ1));
    // The unscaled peak is 1 plus the sum of the six coefficients listed in
    // FlatTopsMatchTheirFormula, because at the centre the alternating signs cancel those of the
    // cosines and all terms add up to 5.6131505.
    const double dHft144 = 1.0 / 5.6131505;
    // The rounding residue at the window's ends is pinned as an exact value. Regrouping the terms
    // of the sum inside the generator could change it, and the zero tolerance of the Nuttall row
    // would report that.
    const double dNuttallEnd = -2.42861286636753e-17;
    // Tolerances follow the source of the numbers: values printed to seven decimals get 5e-8, half
    // of the last digit, and values from a closed form get a few rounding errors. Exp 5 x1 shows
    // one row traced: point 1 is 2^(1/2.5) - 1 = 0.3195079 and point 2 is 2^(2/2.5) - 1 =
    // 0.7411011. For even lengths both central points hold x itself, as in Exp 6 x3, where point 1
    // is 4^(1/3) - 1 = 0.5874011.
    const std::vector<PointCase> Cases = {
        {"Bartlett 2", [](clDSPOp &o, double *w, int32_t n) { o.WinBartlett(w, n); }, 2, {0, 0}, 0},
        {"Bartlett 5", [](clDSPOp &o, double *w, int32_t n) { o.WinBartlett(w, n); }, 5,
            {0, 0.5, 1, 0.5, 0}, 0},
        {"Bartlett 4", [](clDSPOp &o, double *w, int32_t n) { o.WinBartlett(w, n); }, 4,
            {0, 0.6666666666666666, 0.6666666666666667, 0}, 0},
        {"Blackman 1", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackman(w, n); }, 1,
            {-1.3877787807814457e-17}, 0},
        {"BlackmanHarris 3", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanHarris(w, n); }, 3,
            {6.0000000000001025e-05, 1, 6.0000000000001025e-05}, 0},
        {"Nuttall 2", [](clDSPOp &o, double *w, int32_t n) { o.WinNuttall(w, n); }, 2,
            {dNuttallEnd, dNuttallEnd}, 0},
        {"BlackmanNuttall 5", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanNuttall(w, n); }, 5,
            {0.0003628, 0.2269824, 1.0, 0.2269824, 0.0003628}, 5e-8},
        {"BlackmanSym 5", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanSym(w, n); }, 5,
            {0, 0.34, 1, 0.34, 0}, 1e-15},
        {"FTNI 4", [](clDSPOp &o, double *w, int32_t n) { o.WinFTNI(w, n); }, 4,
            {-0.0417934, 0.083024, 1.000001, 0.083024}, 5e-7},
        {"FTSRS 5", [](clDSPOp &o, double *w, int32_t n) { o.WinFTSRS(w, n); }, 5,
            {0, -0.262, 4.636, -0.262, 0}, 1e-14},
        {"Tukey 8 r0.5", [](clDSPOp &o, double *w, int32_t n) { o.WinTukey(w, n, 0.5); }, 8,
            {0, 0.5, 1, 1, 1, 1, 1, 0.5}, 1e-15},
        {"Tukey 4 r1", [](clDSPOp &o, double *w, int32_t n) { o.WinTukey(w, n, 1.0); }, 4,
            {0, 0.5, 1, 0.5}, 1e-15},
        {"Tukey 4 r2", [](clDSPOp &o, double *w, int32_t n) { o.WinTukey(w, n, 2.0); }, 4,
            {0, 0.1464466, 0.5, 0.8535534}, 5e-8},
        {"Tukey 5 r0", [](clDSPOp &o, double *w, int32_t n) { o.WinTukey(w, n, 0.0); }, 5,
            {1, 1, 1, 1, 1}, 0},
        {"Tukey 3 rNaN", [](clDSPOp &o, double *w, int32_t n) { o.WinTukey(w, n, std::nan("")); }, 3,
            {1, 1, 1}, 0},
        {"Exp 4 x1", [](clDSPOp &o, double *w, int32_t n) { o.WinExp(w, 1.0, n); }, 4, {0, 1, 1, 0}, 1e-15},
        {"Exp 5 x1", [](clDSPOp &o, double *w, int32_t n) { o.WinExp(w, 1.0, n); }, 5,
            {0, 0.3195079, 0.7411011, 0.3195079, 0}, 5e-8},
        {"Exp 6 x3", [](clDSPOp &o, double *w, int32_t n) { o.WinExp(w, 3.0, n); }, 6,
            {0, 0.5874011, 3, 3, 0.5874011, 0}, 5e-8},
        {"Exp 1 x3", [](clDSPOp &o, double *w, int32_t n) { o.WinExp(w, 3.0, n); }, 1, {0}, 0},
        {"Exp 4 x0", [](clDSPOp &o, double *w, int32_t n) { o.WinExp(w, 0.0, n); }, 4, {0, 0, 0, 0}, 0},
        {"FlatTop144 8", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop144(w, n, false); }, 8,
            {0, -0.0238942608, -0.35490409, 1.5722231008, 5.6131505, 1.5722231008, -0.35490409,
                -0.0238942608},
            1e-9},
        {"FlatTop144 8 scaled", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop144(w, n, true); }, 8,
            {0, -0.0238942608 * dHft144, -0.35490409 * dHft144, 1.5722231008 * dHft144, 1,
                1.5722231008 * dHft144, -0.35490409 * dHft144, -0.0238942608 * dHft144},
            1e-9},
        {"FlatTop169 2", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop169(w, n, false); }, 2,
            {0, 5.99210498}, 3e-8},
        {"FlatTop196 2", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop196(w, n, false); }, 2,
            {0, 6.348316306}, 1e-14},
        {"FlatTop223 2", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop223(w, n, false); }, 2,
            {0, 6.69917144}, 1e-8},
        {"FlatTop248 2", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop248(w, n, false); }, 2,
            {0, 7.032470056}, 1e-9},
        {"FlatTop248 2 scaled", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop248(w, n, true); }, 2,
            {0, 1}, 1e-15},
        {"FlatTop144 1", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop144(w, n, false); }, 1, {0},
            1e-15},
        {"Hamming 4", [](clDSPOp &o, double *w, int32_t n) { o.WinHamming(w, n); }, 4,
            {0.08, 0.54, 1, 0.54}, 1e-15},
        {"Hann 4", [](clDSPOp &o, double *w, int32_t n) { o.WinHann(w, n); }, 4, {0, 0.5, 1, 0.5}, 1e-15},
        {"Hamming 1", [](clDSPOp &o, double *w, int32_t n) { o.WinHamming(w, n); }, 1, {0.08}, 1e-16},
        {"CosineSum a0", [](clDSPOp &o, double *w, int32_t n) {
             // A local array is enough here, since the window is finished when the call returns
             // and the lambda ends.
             const double dA0 = 0.7;
             o.WinCosineSum(w, n, &dA0, 1);
         }, 3, {0.7, 0.7, 0.7}, 0},
        {"CosineSum none", [](clDSPOp &o, double *w, int32_t n) {
             const double dA0 = 0.7;
             // A coefficient count of 0 is a valid sum of no terms: the points are written as 0
             // rather than left alone.
             o.WinCosineSum(w, n, &dA0, 0);
         }, 3, {0, 0, 0}, 0},
        {"CosineSum 1", [](clDSPOp &o, double *w, int32_t n) {
             // At point 0 the cosines are 1 and the signs alternate, so the one-point window is
             // 0.5 - 0.3 + 0.1 = 0.3.
             const double dA[3] = {0.5, 0.3, 0.1};
             o.WinCosineSum(w, n, dA, 3);
         }, 1, {0.3}, 1e-16},
        {"Kaiser 1", [=](clDSPOp &o, double *w, int32_t n) { o.WinKaiser(w, dKaiserBeta, n); }, 1,
            {dKaiserEnd}, 1e-15},
        {"Kaiser 2", [=](clDSPOp &o, double *w, int32_t n) { o.WinKaiser(w, dKaiserBeta, n); }, 2,
            {dKaiserEnd, 1}, 1e-15},
        {"Kaiser 4", [=](clDSPOp &o, double *w, int32_t n) { o.WinKaiser(w, dKaiserBeta, n); }, 4,
            {dKaiserEnd, dKaiserQuarter, 1, dKaiserQuarter}, 1e-14},
        {"KaiserBessel 1", [=](clDSPOp &o, double *w, int32_t n) { o.WinKaiserBessel(w, 2.0, n); }, 1,
            {1.0 / I0(2.0 * M_PI)}, 1e-15},
        {"KaiserDerived 1", [=](clDSPOp &o, double *w, int32_t n) { o.WinKaiserDerived(w, dKaiserBeta, n); },
            1, {0}, 0},
        {"KaiserDerived 2", [=](clDSPOp &o, double *w, int32_t n) { o.WinKaiserDerived(w, dKaiserBeta, n); },
            2, {0, 0}, 0},
        {"KaiserDerived 4", [=](clDSPOp &o, double *w, int32_t n) { o.WinKaiserDerived(w, dKaiserBeta, n); },
            4, {0, dKbd, dKbd, 0}, 1e-14},
        {"KaiserDerived 5", [=](clDSPOp &o, double *w, int32_t n) { o.WinKaiserDerived(w, dKaiserBeta, n); },
            5, {0, dKbd, dKbd, 0, 0}, 1e-14},
        {"Cosine 4 a0", [](clDSPOp &o, double *w, int32_t n) { o.WinCosine(w, 0.0, n); }, 4, {1, 1, 1, 1}, 0},
        {"Cosine 8 a0.5", [](clDSPOp &o, double *w, int32_t n) { o.WinCosine(w, 0.5, n); }, 8,
            {0, 0.5, 1, 1, 1, 1, 0.5, 0}, 1e-15},
        {"Cosine 9 a0.5", [](clDSPOp &o, double *w, int32_t n) { o.WinCosine(w, 0.5, n); }, 9,
            {0, 0.5 + 0.5 * std::cos(M_PI * 5.0 / 9.0), 1, 1, 1, 1, 1, 0.5 + 0.5 * std::cos(M_PI * 5.0 / 9.0),
                0},
            1e-15},
        {"Cosine 4 a1", [](clDSPOp &o, double *w, int32_t n) { o.WinCosine(w, 1.0, n); }, 4,
            {0, 0.5, 0.5, 0}, 1e-15},
        {"Blackman a 3", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackman(w, n, 0.0); }, 3, {0, 1, 0},
            1e-16},
        {"Dolph 1", [](clDSPOp &o, double *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-24, n); }, 1, {1}, 0},
        {"Dolph 2", [](clDSPOp &o, double *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-24, n); }, 2, {1, 1},
            1e-15},
        {"Dolph 3", [](clDSPOp &o, double *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-24, n); }, 3,
            {0.5 * (dPow24 + 1) / (dPow24 - 1), 1, 0.5 * (dPow24 + 1) / (dPow24 - 1)}, 1e-15},
        {"Dolph 4", [](clDSPOp &o, double *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-24, n); }, 4,
            {0.333346, 1, 1, 0.333346}, 1e-6},
        {"Dolph 5", [](clDSPOp &o, double *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-24, n); }, 5,
            {0.166820, 0.666820, 1, 0.666820, 0.166820}, 1e-6},
        {"Gaussian 3", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussian(w, 0.5, n); }, 3,
            {std::exp(-2.0), 1, std::exp(-2.0)}, 1e-16},
        {"Gaussian 4", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussian(w, 0.5, n); }, 4,
            {0.135335, 1, 0.135335, 0.000335463}, 5e-7},
        {"Gaussian 5", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussian(w, 0.4, n); }, 5,
            {0.0439369, 0.457833, 1, 0.457833, 0.0439369}, 5e-7},
        {"Gaussian 2", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussian(w, 0.4, n); }, 2, {1, 0}, 0},
        {"Gaussian 3 s0", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussian(w, 0.0, n); }, 3, {0, 1, 0}, 0},
        {"Confined 7", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussianConfined(w, 0.1, n); }, 7,
            {0.0284230, 0.209594, 0.676634, 0.999999999, 0.676634, 0.209594, 0.0284230}, 5e-7},
        {"Confined 8", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussianConfined(w, 0.1, n); }, 8,
            {0.00672136, 0.0621616, 0.290960, 0.734444, 0.99999999997, 0.734444, 0.290960, 0.0621616}, 5e-7},
        {"Confined 1", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussianConfined(w, 0.1, n); }, 1,
            {0.999993}, 5e-7},
        {"Confined 4 s0", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussianConfined(w, 0.0, n); }, 4,
            {0, 0, 1, 0}, 0},
    };
    for (const PointCase &Case : Cases)
    {
        SCOPED_TRACE(Case.cpName);
        const std::vector<double> Window = Make(*Op, Case.Gen, Case.lCount);
        // Fatal on purpose: the loop below indexes Expected by the window's size, and a table row
        // with too few values would be read past its end.
        ASSERT_EQ(Window.size(), Case.Expected.size());
        for (size_t i = 0; i < Window.size(); i++)
        {
            // A zero tolerance selects the exact comparison. Bartlett 4 needs it, as its two
            // middle points differ in the last digit, 0.6666666666666666 against
            // 0.6666666666666667.
            if (Case.dTolerance == 0)
                EXPECT_EQ(Window[i], Case.Expected[i]) << "point " << i;
            else
                EXPECT_NEAR(Window[i], Case.Expected[i], Case.dTolerance) << "point " << i;
        }
    }
}

// Covers what the shared table cannot hold: float results, one-point windows with a different
// meaning, and second names for the same generator.
TEST_F(clDSPOpWindowsTest, PointValuesOfSpecialForms)
{
    // first points that show the coefficient rounding of each precision
    double dPoint;
    float fPoint;
    Op->WinBlackman(&fPoint, 1);
    // The value is -2^-26, what the rounded coefficients leave where the ideal window is 0. The
    // double form leaves -2^-56, which is the Blackman 1 row of PointValues.
    EXPECT_EQ(fPoint, -1.4901161193847656e-08f);
    std::vector<double> Window(8);
    Op->WinBlackman(Window.data(), 8);
    // Point 4 is the centre of 8 periodic points. The sum lands one step below 1 and the generator
    // is expected to leave it there instead of normalising.
    EXPECT_EQ(Window[4], 0.9999999999999999);
    std::vector<float> WindowF(5);
    Op->WinBlackmanSym(WindowF.data(), 5);
    // The symmetric float form leaves the opposite sign to the periodic one above, +2^-26 against
    // -2^-26, so the two forms may not be swapped for each other in single precision.
    EXPECT_EQ(WindowF[0], 0x1p-26f);
    // Writes the first five of the eight elements; the buffer is only reused.
    Op->WinBlackmanSym(Window.data(), 5);
    EXPECT_EQ(Window[0], -0x1p-56);
    for (int32_t lCount : {3, 8, 33})
    {
        // Resized and cleared for each length, so that the last element really is point n - 1 and
        // holds nothing from the previous round.
        Window.assign(static_cast<size_t>(lCount), 0);
        Op->WinNuttall(Window.data(), lCount);
        EXPECT_EQ(Window.front(), -2.42861286636753e-17);
        EXPECT_EQ(Window.back(), -2.42861286636753e-17);
    }
    // one-point symmetric windows hold the centre value
    Op->WinBartlett(&dPoint, 1);
    // Contrast with the periodic windows, where a single point is point 0 and holds the end value,
    // such as 0.08 for Hamming.
    EXPECT_EQ(dPoint, 1.0);
    Op->WinBlackmanHarris(&dPoint, 1);
    EXPECT_NEAR(dPoint, 1.0, 1e-15);
    Op->WinFTSRS(&dPoint, 1);
    EXPECT_NEAR(dPoint, 4.636, 1e-14);
    // Alpha 0 asks for the length's optimal alpha, whose formula divides by n - 1 inside the
    // cosine. One point must still give the centre value and not NaN.
    Op->WinBlackman(&dPoint, 1, 0.0);
    EXPECT_NEAR(dPoint, 1.0, 1e-15);
    // the names other components use
    std::vector<double> Alias(64), Original(64);
    Op->WinKaiserSym(Alias.data(), 7.0, 64);
    Op->WinKaiserBessel(Original.data(), 7.0, 64);
    // Compared for equality without a tolerance: the second name has to give the very same points,
    // not just a similar window.
    EXPECT_EQ(Alias, Original);
    // The numbers in these two names differ, 116 and 144, yet the windows must be identical. Do
    // not pair the names by their digits.
    Op->WinHFT116D(Alias.data(), 64, true);
    Op->WinFlatTop144(Original.data(), 64, true);
    EXPECT_EQ(Alias, Original);
    Op->WinHFT248D(Alias.data(), 64, false);
    Op->WinFlatTop248(Original.data(), 64, false);
    EXPECT_EQ(Alias, Original);
    // a scaled one-point flat-top stands for its peak
    Op->WinFlatTop196(&dPoint, 1, true);
    // Point 0 of a flat-top is an end, and the unscaled one-point window is about 0. Scaling must
    // therefore not simply divide that point by the peak; the result is 1.
    EXPECT_EQ(dPoint, 1.0);
}

// Exercises the overload that takes alpha, which is symmetric, unlike the periodic two-argument
// WinBlackman.
TEST_F(clDSPOpWindowsTest, BlackmanParameter)
{
    // alpha -0.16 is the classic Blackman window; 0 (either sign) picks the
    // length's optimal alpha; NaN propagates
    const int32_t lCount = 31;
    std::vector<double> Window(lCount), Reference(lCount);
    Op->WinBlackman(Window.data(), lCount, -0.16);
    Op->WinBlackmanSym(Reference.data(), lCount);
    for (int32_t i = 0; i < lCount; i++)
        EXPECT_NEAR(Window[i], Reference[i], 1e-15);
    // For 31 points the cosine is cos(12 degrees) = 0.97815, which gives an alpha of about
    // -0.2528.
    const double dOptimal = -0.5 / (1.0 + std::cos(2.0 * M_PI / (lCount - 1)));
    Op->WinBlackman(Reference.data(), lCount, dOptimal);
    Op->WinBlackman(Window.data(), lCount, 0.0);
    // Exact equality means the generator has to derive its optimal alpha with the same rounding as
    // the expression above. A rearranged formula could fail here by one last digit.
    EXPECT_EQ(Window, Reference);
    Op->WinBlackman(Window.data(), lCount, -0.0);
    EXPECT_EQ(Window, Reference);
    std::vector<float> WindowF(lCount);
    // NaN must not be taken for the 0 that selects the optimal alpha; every point has to come out
    // as NaN.
    Op->WinBlackman(WindowF.data(), lCount, std::nanf(""));
    for (float fValue : WindowF)
        EXPECT_TRUE(std::isnan(fValue));
}

// WinHanning differs from the other generators: it multiplies a signal already in memory and
// touches about a tenth of the points at each end. The count is n / 10 rounded, so 20 points give
// 2, 4 points give 0 and leave the signal unchanged, and 25 points give 2.5, where the rounding
// rule decides.
TEST_F(clDSPOpWindowsTest, HanningTaper)
{
    struct TaperCase
    {
        int32_t lCount;
        // Chooses the overload. The two differ at the far end: with 20 points the in-place form
        // changes points 18 and 19, the out-of-place form point 19 alone.
        bool bInPlace;
        std::vector<std::pair<int32_t, double>> Factors;  // points that change, by factor
    };
    // The factor is the Hann value for the full length and not for the taper, so it does not rise
    // to 1 at the inner edge. With 20 points, point 18 is scaled by 0.0954915 and point 17 is left
    // at full size.
    const std::vector<TaperCase> Cases = {
        {20, true, {{0, 0}, {1, 0.0244717}, {18, 0.0954915}, {19, 0.0244717}}},
        {20, false, {{0, 0}, {1, 0.0244717}, {19, 0.0244717}}},
        {4, true, {}},
        {4, false, {}},
        // a tenth of exactly one half rounds away from zero in the portable object
        {25, true, {{0, 0}, {1, 0.0157084}, {2, 0.0618467}, {22, 0.1355157}, {23, 0.0618467}, {24, 0.0157084}}},
    };
    for (const TaperCase &Case : Cases)
    {
        SCOPED_TRACE(std::to_string(Case.lCount) + (Case.bInPlace ? " in place" : " out of place"));
        std::vector<double> Source(static_cast<size_t>(Case.lCount));
        // Distinct values that are never 0, so a changed, misplaced or uncopied point cannot look
        // like the right one.
        for (int32_t i = 0; i < Case.lCount; i++)
            Source[i] = 1.0 + i;
        // The -7 occurs nowhere in the source, which shows whether the out-of-place form also
        // copies the points it does not taper.
        std::vector<double> Result(Source.size(), -7.0);
        if (Case.bInPlace)
        {
            Result = Source;
            Op->WinHanning(Result.data(), Case.lCount);
        }
        else
            Op->WinHanning(Result.data(), Source.data(), Case.lCount);
        std::vector<double> Expected = Source;
        for (const auto &[lIndex, dFactor] : Case.Factors)
            Expected[lIndex] = Source[lIndex] * dFactor;
        for (int32_t i = 0; i < Case.lCount; i++)
        {
            // Recomputes the factor at full precision. The table's seven decimals say which points
            // change and roughly by how much; this value allows the tight check.
            const double dExact = 0.5 * (1.0 - std::cos(2.0 * M_PI * i / Case.lCount));
            bool bChanged = false;
            for (const auto &Factor : Case.Factors)
                bChanged |= Factor.first == i;
            // Untapered points must be equal bit for bit, since multiplying them by a factor near
            // 1 would already be an error.
            if (bChanged)
                EXPECT_NEAR(Result[i], Source[i] * dExact, 1e-13) << "point " << i;
            else
                EXPECT_EQ(Result[i], Source[i]) << "point " << i;
            // Ties the result to the table as well, so a wrong factor in the table is noticed. The
            // tolerance is scaled by the source because the error of a rounded factor grows with
            // the value it multiplies.
            EXPECT_NEAR(Result[i], Expected[i], 5e-7 * Source[i]) << "point " << i;
        }
    }
    // the SSE variant's Round takes the half to even: two points at each end
    std::unique_ptr<clDSPOp> SSE = MakeDSPOp(clDSPVariant::SSE);
    // With a signal of ones, any point that differs from 1 was tapered. Half to even turns 2.5
    // into 2, which leaves points 0, 1, 23 and 24, where the portable object tapers three at each
    // end.
    std::vector<double> Ones(25, 1.0);
    SSE->WinHanning(Ones.data(), 25);
    for (int32_t i = 0; i < 25; i++)
        EXPECT_EQ(Ones[i] != 1.0, i < 2 || i > 22) << "point " << i;
    // the out-of-place form may work in place
    std::vector<float> Signal(20, 2.0f);
    // Source and destination are the same buffer. The out-of-place rule for the far end still
    // applies, which is why point 18 keeps its 2.
    Op->WinHanning(Signal.data(), Signal.data(), 20);
    EXPECT_EQ(Signal[0], 0.0f);
    EXPECT_NEAR(Signal[1], 2.0f * 0.0244717f, 1e-6f);
    EXPECT_EQ(Signal[18], 2.0f);
}

// The general cosine sum takes positive coefficients and alternates the signs itself, so 0.54 and
// 0.46 mean 0.54 - 0.46 cos x. With one point that is 0.08, the Hamming end value.
TEST_F(clDSPOpWindowsTest, CosineSumGivesHammingAndHann)
{
    const double dHamming[2] = {0.54, 0.46}, dHann[2] = {0.5, 0.5};
    const float fHamming[2] = {0.54f, 0.46f};
    for (int32_t lCount : {1, 4, 37})
    {
        std::vector<double> Window(lCount), Reference(lCount);
        Op->WinCosineSum(Window.data(), lCount, dHamming, 2);
        Op->WinHamming(Reference.data(), lCount);
        for (int32_t i = 0; i < lCount; i++)
            EXPECT_NEAR(Window[i], Reference[i], 1e-15);
        Op->WinCosineSum(Window.data(), lCount, dHann, 2);
        Op->WinHann(Reference.data(), lCount);
        for (int32_t i = 0; i < lCount; i++)
            EXPECT_NEAR(Window[i], Reference[i], 1e-15);
        std::vector<float> WindowF(lCount), ReferenceF(lCount);
        Op->WinCosineSum(WindowF.data(), lCount, fHamming, 2);
        Op->WinHamming(ReferenceF.data(), lCount);
        for (int32_t i = 0; i < lCount; i++)
            EXPECT_NEAR(WindowF[i], ReferenceF[i], 1e-6f);
    }
}

// Flat-top windows against an independent evaluation in extended precision.
TEST_F(clDSPOpWindowsTest, FlatTopsMatchTheirFormula)
{
    struct FlatTopCase
    {
        const char *cpName;
        // The constant term 1 and the signs are left out: element k belongs to harmonic k + 1, and
        // the sum starts as 1 - c0 cos x + c1 cos 2x. The coefficients are long double literals so
        // that the reference is not limited to double rounding.
        std::vector<long double> Coeffs;
        std::function<void(clDSPOp &, double *, int32_t, bool)> Gen;
        // The float overload gets a lambda of its own, because a single std::function signature
        // cannot cover both pointer types.
        std::function<void(clDSPOp &, float *, int32_t, bool)> GenF;
    };
    const std::vector<FlatTopCase> Cases = {
        {"144", {1.96760033L, 1.57983607L, 0.81123644L, 0.22583558L, 0.02773848L, 0.0009036L},
            [](clDSPOp &o, double *w, int32_t n, bool b) { o.WinFlatTop144(w, n, b); },
            [](clDSPOp &o, float *w, int32_t n, bool b) { o.WinFlatTop144(w, n, b); }},
        {"169", {1.97441842L, 1.65409888L, 0.95788186L, 0.3367342L, 0.06364621L, 0.00521942L, 0.00010599L},
            [](clDSPOp &o, double *w, int32_t n, bool b) { o.WinFlatTop169(w, n, b); },
            [](clDSPOp &o, float *w, int32_t n, bool b) { o.WinFlatTop169(w, n, b); }},
        {"196", {1.97928042L, 1.710288951L, 1.081629853L, 0.448734314L, 0.112376628L, 0.015122992L,
                    0.000871252L, 0.000011896L},
            [](clDSPOp &o, double *w, int32_t n, bool b) { o.WinFlatTop196(w, n, b); },
            [](clDSPOp &o, float *w, int32_t n, bool b) { o.WinFlatTop196(w, n, b); }},
        {"223", {1.98298997309L, 1.75556083063L, 1.19037717712L, 0.56155440797L, 0.17296769663L,
                    0.03233247087L, 0.00324954578L, 0.0001380104L, 0.00000132725L},
            [](clDSPOp &o, double *w, int32_t n, bool b) { o.WinFlatTop223(w, n, b); },
            [](clDSPOp &o, float *w, int32_t n, bool b) { o.WinFlatTop223(w, n, b); }},
        {"248", {1.985844164102L, 1.791176438506L, 1.282075284005L, 0.667777530266L, 0.240160796576L,
                    0.056656381764L, 0.008134974479L, 0.00062454465L, 0.000019808998L, 0.000000132974L},
            [](clDSPOp &o, double *w, int32_t n, bool b) { o.WinFlatTop248(w, n, b); },
            [](clDSPOp &o, float *w, int32_t n, bool b) { o.WinFlatTop248(w, n, b); }},
    };
    for (const FlatTopCase &Case : Cases)
    {
        // An even length has a point exactly on the centre, an odd one does not. With 101 points
        // the centre lies at 50.5, between points 50 and 51.
        for (int32_t lCount : {64, 101})
        {
            SCOPED_TRACE(std::string(Case.cpName) + " n " + std::to_string(lCount));
            std::vector<long double> Reference(lCount);
            long double ldPeak = 0;
            for (int32_t i = 0; i < lCount; i++)
            {
                // Divides by n and not n - 1, which makes these windows periodic.
                const long double ldX = 2.0L * 3.14159265358979323846264338327950288L * i / lCount;
                long double ldSum = 1.0L;
                for (size_t k = 0; k < Case.Coeffs.size(); k++)
                    ldSum += ((k & 1) ? 1.0L : -1.0L) * Case.Coeffs[k] * std::cos((k + 1) * ldX);
                Reference[i] = ldSum;
                // The peak is the largest sampled value. For 101 points it lies slightly below the
                // formula's true maximum, and the scaled generator has to divide by the same
                // sampled value.
                ldPeak = std::max(ldPeak, ldSum);
            }
            std::vector<double> Window(lCount);
            std::vector<float> WindowF(lCount);
            Case.Gen(*Op, Window.data(), lCount, false);
            Case.GenF(*Op, WindowF.data(), lCount, false);
            for (int32_t i = 0; i < lCount; i++)
            {
                // The tolerance is relative to the peak, not to the point. Near the ends, terms of
                // size 1 to 2 cancel to almost nothing and the rounding error stays at the size of
                // the terms.
                EXPECT_NEAR(Window[i], static_cast<double>(Reference[i]), 2e-15 * ldPeak) << "point " << i;
                EXPECT_NEAR(WindowF[i], static_cast<double>(Reference[i]), 2e-6 * ldPeak) << "point " << i;
            }
            // scaled: the largest point is 1, for odd n both central points
            Case.Gen(*Op, Window.data(), lCount, true);
            const double dMax = *std::max_element(Window.begin(), Window.end());
            // 2.3e-16 admits one step of a double above 1, which is 2.2e-16.
            EXPECT_NEAR(dMax, 1.0, 2.3e-16);
            EXPECT_NEAR(Window[lCount / 2], 1.0, 1e-15);
            if (lCount % 2)
            {
                // The mirror of point 50 in 101 periodic points is 101 - 50 = 51, so both carry
                // the peak.
                EXPECT_NEAR(Window[lCount / 2 + 1], 1.0, 1e-15);
            }
            for (int32_t i = 0; i < lCount; i++)
                EXPECT_NEAR(Window[i], static_cast<double>(Reference[i] / ldPeak), 2e-15) << "point " << i;
        }
    }
}

// Compares the double and float Kaiser forms, and the form that takes alpha, with the Bessel
// ratio. The tolerances are relative, because with beta 20 the end points are only about 2e-8.
TEST_F(clDSPOpWindowsTest, KaiserMatchesBesselFunction)
{
    // the 65-term series in extended precision against the library's I0
    for (double dBeta : {0.5, 5.0, 8.6, 14.96454265, 20.0})
    {
        SCOPED_TRACE(dBeta);
        // The float form sees the rounded beta, so its reference must too. 8.6f is about 3.8e-7
        // above 8.6, and at the window's ends that shifts the ratio by more than the 6e-8 allowed
        // below.
        const double dBetaF = static_cast<float>(dBeta);
        const int32_t lCount = 64;
        std::vector<double> Window(lCount), Bessel(lCount);
        std::vector<float> WindowF(lCount);
        Op->WinKaiser(Window.data(), dBeta, lCount);
        Op->WinKaiser(WindowF.data(), static_cast<float>(dBeta), lCount);
        // WinKaiserBessel takes alpha, where beta = pi alpha, so dividing by pi asks for the same
        // window.
        Op->WinKaiserBessel(Bessel.data(), dBeta / M_PI, lCount);
        for (int32_t i = 0; i < lCount; i++)
        {
            // Runs from 1 at point 0 through 0 at n / 2 and does not reach -1, since the point
            // that would mirror point 0 lies one past the end.
            const double dU = 1.0 - 2.0 * i / lCount;
            const double dExpected = I0(dBeta * std::sqrt(1.0 - dU * dU)) / I0(dBeta);
            EXPECT_NEAR(Window[i], dExpected, 1e-14 * dExpected) << "point " << i;
            EXPECT_NEAR(Bessel[i], dExpected, 1e-14 * dExpected) << "point " << i;
            const double dExpectedF = I0(dBetaF * std::sqrt(1.0 - dU * dU)) / I0(dBetaF);
            EXPECT_NEAR(WindowF[i], dExpectedF, 6e-8 * dExpectedF) << "point " << i;
        }
        // At the centre u is 0, numerator and denominator have the same argument, and the quotient
        // must be 1 without any tolerance.
        EXPECT_EQ(Window[lCount / 2], 1.0);
    }
}

// The extended series term by term as written down: each power by
// square-and-multiply of its own, the factorials as running products.
long double TermwiseSeries(long double ldH)
{
    // Sums ((h^k) / k!)^2, which is I0(2h). Callers therefore pass half of the Bessel argument.
    long double ldSum = 0.0L, ldFact = 1.0L;
    // The first term is 1 whatever ldH is, so an argument of 0 yields exactly 1. The number of
    // terms is part of the expected result, as the callers compare without a tolerance.
    for (int k = 0; k < 65; k++)
    {
        if (k > 0)
            ldFact *= k;
        long double ldPower = 1.0L, ldBase = ldH;
        // Walks the bits of the exponent from the lowest. For k = 5, binary 101, it multiplies by
        // h, skips h^2 and multiplies by h^4. The power is rebuilt for each k rather than carried
        // over, because the order of multiplications decides the rounding.
        for (int e = k; e > 0; e >>= 1, ldBase *= ldBase)
            if (e & 1)
                ldPower *= ldBase;
        // Divide first, then square. Squaring the power and the factorial separately would round
        // differently.
        const long double ldTerm = ldPower / ldFact;
        ldSum += ldTerm * ldTerm;
    }
    return ldSum;
}

// Demands the same double as the termwise series after the final rounding. The expressions here
// therefore keep their order of operations; a rearrangement that is equal on paper can change the
// last bit.
TEST_F(clDSPOpWindowsTest, KaiserDoubleFormsRoundTheTermwiseSeries)
{
    for (double dBeta : {0.5, 8.6, 14.96454265, 38.0, 120.0})
        for (int32_t lCount : {64, 1001})
        {
            SCOPED_TRACE(::testing::Message() << "beta " << dBeta << ", " << lCount << " points");
            std::vector<double> Window(lCount), Bessel(lCount);
            Op->WinKaiser(Window.data(), dBeta, lCount);
            // The quotient is formed in double and widened afterwards, since that double is what
            // WinKaiserBessel receives. Dividing in long double would describe a slightly
            // different window.
            const long double ldAlpha = static_cast<long double>(dBeta / M_PI);
            Op->WinKaiserBessel(Bessel.data(), dBeta / M_PI, lCount);
            const long double ldBeta = dBeta;
            const long double ldPiAlpha = std::numbers::pi_v<long double> * ldAlpha;
            // Divided in long double, so 1001 points give 500.5 and not 500.
            const long double ldHalf = lCount / 2.0L;
            for (int32_t i = 0; i < lCount; i++)
            {
                // u for point i, as WinKaiser is expected to form it. The loop uses a different
                // expression for the other generator further down.
                const long double ldU = std::fabs(1.0L - (2.0L * i) / lCount);
                const long double ldRoot = std::sqrt(1.0L - ldU * ldU);
                EXPECT_EQ(Window[i], static_cast<double>(TermwiseSeries((ldBeta * ldRoot) / 2.0L) /
                                                         TermwiseSeries(ldBeta / 2.0L)))
                    << "point " << i;
                // On paper this is -u, but it is rounded at other steps. Each generator is
                // compared with its own way of writing the position.
                const long double ldM = (i - ldHalf) / ldHalf;
                EXPECT_EQ(Bessel[i],
                          static_cast<double>(TermwiseSeries((ldPiAlpha * std::sqrt(1.0L - ldM * ldM)) / 2.0L) /
                                              TermwiseSeries(ldPiAlpha / 2.0L)))
                    << "point " << i;
            }
        }
}

// With a shape of 0 the Bessel ratio is I0(0) / I0(0), so the window is flat. Negative zero has to
// behave the same, and exact equality rules out values that are merely close to 1.
TEST_F(clDSPOpWindowsTest, ZeroShapeGivesExactlyOne)
{
    for (int32_t lCount : {1, 7, 64})
    {
        std::vector<double> Window(lCount, -1.0);
        std::vector<float> WindowF(lCount, -1.0f);
        for (double dZero : {0.0, -0.0})
        {
            Op->WinKaiser(Window.data(), dZero, lCount);
            EXPECT_EQ(Window, std::vector<double>(lCount, 1.0));
            // Refilled so that the ones written by WinKaiser cannot pass as the output of
            // WinKaiserBessel.
            std::fill(Window.begin(), Window.end(), -1.0);
            Op->WinKaiserBessel(Window.data(), dZero, lCount);
            EXPECT_EQ(Window, std::vector<double>(lCount, 1.0));
            Op->WinKaiser(WindowF.data(), static_cast<float>(dZero), lCount);
            EXPECT_EQ(WindowF, std::vector<float>(lCount, 1.0f));
            std::fill(WindowF.begin(), WindowF.end(), -1.0f);
            Op->WinKaiserBessel(WindowF.data(), static_cast<float>(dZero), lCount);
            EXPECT_EQ(WindowF, std::vector<float>(lCount, 1.0f));
        }
    }
}

// ---------------------------------------------------------------------------

enum class Shape
{
    Symmetric,       // w[i] == w[n-1-i]
    ExactSymmetric,  // the same, bit for bit
    Periodic,        // w[i] == w[n-i] for 1 <= i < n
    Centred          // symmetric for odd n, periodic for even n
};

struct ShapeCase
{
    const char *cpName;
    DoubleGen Gen;
    // States which mirror rule applies to the generator, and thus how its period relates to n.
    Shape Kind;
};

// Checks the mirror rule of each window at an even and an odd length. A generator that mixes up n
// and n - 1 keeps a plausible shape but breaks its rule here.
TEST_F(clDSPOpWindowsTest, SymmetryAndPeriodicity)
{
    const std::vector<ShapeCase> Cases = {
        {"Bartlett", [](clDSPOp &o, double *w, int32_t n) { o.WinBartlett(w, n); }, Shape::Symmetric},
        {"Blackman a", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackman(w, n, 0.0); }, Shape::Symmetric},
        {"Blackman", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackman(w, n); }, Shape::Periodic},
        {"Nuttall", [](clDSPOp &o, double *w, int32_t n) { o.WinNuttall(w, n); }, Shape::Symmetric},
        {"BlackmanHarris", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanHarris(w, n); },
            Shape::Symmetric},
        {"BlackmanNuttall", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanNuttall(w, n); },
            Shape::Symmetric},
        {"BlackmanSym", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanSym(w, n); }, Shape::Symmetric},
        {"Tukey", [](clDSPOp &o, double *w, int32_t n) { o.WinTukey(w, n, 0.6); }, Shape::Periodic},
        {"Exp", [](clDSPOp &o, double *w, int32_t n) { o.WinExp(w, 2.0, n); }, Shape::ExactSymmetric},
        {"FTNI", [](clDSPOp &o, double *w, int32_t n) { o.WinFTNI(w, n); }, Shape::Periodic},
        {"FTSRS", [](clDSPOp &o, double *w, int32_t n) { o.WinFTSRS(w, n); }, Shape::Symmetric},
        {"FlatTop144", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop144(w, n, true); }, Shape::Periodic},
        {"FlatTop248", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop248(w, n, false); },
            Shape::Periodic},
        {"CosineSum", [](clDSPOp &o, double *w, int32_t n) {
             const double dA[4] = {0.4, 0.3, 0.2, 0.1};
             o.WinCosineSum(w, n, dA, 4);
         }, Shape::Periodic},
        {"Hamming", [](clDSPOp &o, double *w, int32_t n) { o.WinHamming(w, n); }, Shape::Periodic},
        {"Hann", [](clDSPOp &o, double *w, int32_t n) { o.WinHann(w, n); }, Shape::Periodic},
        {"Kaiser", [](clDSPOp &o, double *w, int32_t n) { o.WinKaiser(w, 9.0, n); }, Shape::Periodic},
        {"KaiserBessel", [](clDSPOp &o, double *w, int32_t n) { o.WinKaiserBessel(w, 3.0, n); },
            Shape::Periodic},
        {"Cosine", [](clDSPOp &o, double *w, int32_t n) { o.WinCosine(w, 0.5, n); }, Shape::Symmetric},
        {"Dolph", [](clDSPOp &o, double *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-32, n); },
            Shape::ExactSymmetric},
        {"GaussianConfined", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussianConfined(w, 0.15, n); },
            Shape::Centred},
    };
    for (const ShapeCase &Case : Cases)
    {
        for (int32_t lCount : {16, 17})
        {
            SCOPED_TRACE(std::string(Case.cpName) + " n " + std::to_string(lCount));
            const std::vector<double> Window = Make(*Op, Case.Gen, lCount);
            // The peak is sought by magnitude and sets the scale of the tolerance. Unscaled
            // flat-tops reach about 7 and several windows have negative lobes, so neither a fixed
            // 1 nor the plain maximum would do.
            const double dPeak = std::fabs(*std::max_element(Window.begin(), Window.end(),
                [](double a, double b) { return std::fabs(a) < std::fabs(b); }));
            Shape Kind = Case.Kind;
            // Centred has no rule of its own; it is resolved per length, to Symmetric for 17
            // points and to Periodic for 16.
            if (Kind == Shape::Centred)
                Kind = (lCount % 2) ? Shape::Symmetric : Shape::Periodic;
            for (int32_t i = 0; i < lCount; i++)
            {
                switch (Kind)
                {
                case Shape::ExactSymmetric:
                    // No tolerance: these generators are expected to give both halves identical
                    // bits.
                    EXPECT_EQ(Window[i], Window[lCount - 1 - i]) << "point " << i;
                    break;
                case Shape::Symmetric:
                    EXPECT_NEAR(Window[i], Window[lCount - 1 - i], 4e-15 * dPeak) << "point " << i;
                    break;
                case Shape::Periodic:
                    // Point 0 has no partner in a periodic window. Its mirror would be point n,
                    // one past the end of the vector.
                    if (i > 0)
                    {
                        EXPECT_NEAR(Window[i], Window[lCount - i], 4e-15 * dPeak) << "point " << i;
                    }
                    break;
                // Not reached, since Centred was replaced above; it is listed so that the switch
                // names all enumerators.
                case Shape::Centred:
                    break;
                }
            }
        }
    }
    // the odd Gaussian is symmetric about its centre
    std::vector<double> Gauss = Make(*Op, [](clDSPOp &o, double *w, int32_t n) { o.WinGaussian(w, 0.3, n); }, 17);
    for (int32_t i = 0; i < 17; i++)
        EXPECT_EQ(Gauss[i], Gauss[16 - i]);
    // the Kaiser-derived window mirrors its two halves exactly; an odd
    // length ends in 0
    for (int32_t lCount : {16, 17})
    {
        std::vector<double> Kbd = Make(*Op,
            [](clDSPOp &o, double *w, int32_t n) { o.WinKaiserDerived(w, 4.0, n); }, lCount);
        // For 17 points the half is 8: points 0 to 7 mirror points 15 to 8, and point 16 is left
        // over and must be 0. For 16 points the last point is the mirror of point 0, which is 0
        // too.
        const int32_t lHalf = lCount / 2;
        for (int32_t i = 0; i < lHalf; i++)
            EXPECT_EQ(Kbd[i], Kbd[2 * lHalf - 1 - i]);
        EXPECT_EQ(Kbd[lCount - 1], 0.0);
    }
}

// ---------------------------------------------------------------------------

struct AnyGen
{
    // Also examined by WritesExactlyTheRequestedPoints, which recognises the tapers by the start
    // of the name, so renaming a row can change how it is tested.
    const char *cpName;
    DoubleGen Gen;
    FloatGen GenF;
};

// Lists the generators with both precisions and matching parameters, for the tests that hold for
// any window. The two Hanning rows read the buffer they are given, so a caller has to fill it with
// finite values before it looks at the result.
std::vector<AnyGen> AllWindows()
{
    return {
        {"Bartlett", [](clDSPOp &o, double *w, int32_t n) { o.WinBartlett(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinBartlett(w, n); }},
        {"Blackman a", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackman(w, n, 0.0); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinBlackman(w, n, 0.0f); }},
        {"Blackman", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackman(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinBlackman(w, n); }},
        {"Nuttall", [](clDSPOp &o, double *w, int32_t n) { o.WinNuttall(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinNuttall(w, n); }},
        {"BlackmanHarris", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanHarris(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinBlackmanHarris(w, n); }},
        {"BlackmanNuttall", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanNuttall(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinBlackmanNuttall(w, n); }},
        {"Tukey", [](clDSPOp &o, double *w, int32_t n) { o.WinTukey(w, n, 0.5); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinTukey(w, n, 0.5f); }},
        {"Hanning", [](clDSPOp &o, double *w, int32_t n) { o.WinHanning(w, w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinHanning(w, w, n); }},
        {"Hanning in place", [](clDSPOp &o, double *w, int32_t n) { o.WinHanning(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinHanning(w, n); }},
        {"BlackmanSym", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanSym(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinBlackmanSym(w, n); }},
        {"Exp", [](clDSPOp &o, double *w, int32_t n) { o.WinExp(w, 1.0, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinExp(w, 1.0f, n); }},
        {"FTNI", [](clDSPOp &o, double *w, int32_t n) { o.WinFTNI(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinFTNI(w, n); }},
        {"FTSRS", [](clDSPOp &o, double *w, int32_t n) { o.WinFTSRS(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinFTSRS(w, n); }},
        {"FlatTop144", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop144(w, n, true); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinFlatTop144(w, n, true); }},
        {"FlatTop169", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop169(w, n, true); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinFlatTop169(w, n, true); }},
        {"FlatTop196", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop196(w, n, false); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinFlatTop196(w, n, false); }},
        {"FlatTop223", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop223(w, n, true); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinFlatTop223(w, n, true); }},
        {"FlatTop248", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop248(w, n, true); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinFlatTop248(w, n, true); }},
        {"CosineSum", [](clDSPOp &o, double *w, int32_t n) {
             // Any coefficients would serve for the tests that use this table. The array lives
             // inside the lambda, so the row carries no outside state.
             const double dA[2] = {0.5, 0.5};
             o.WinCosineSum(w, n, dA, 2);
         }, [](clDSPOp &o, float *w, int32_t n) {
             const float fA[2] = {0.5f, 0.5f};
             o.WinCosineSum(w, n, fA, 2);
         }},
        {"Hamming", [](clDSPOp &o, double *w, int32_t n) { o.WinHamming(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinHamming(w, n); }},
        {"Hann", [](clDSPOp &o, double *w, int32_t n) { o.WinHann(w, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinHann(w, n); }},
        {"Kaiser", [](clDSPOp &o, double *w, int32_t n) { o.WinKaiser(w, 7.0, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinKaiser(w, 7.0f, n); }},
        {"KaiserDerived", [](clDSPOp &o, double *w, int32_t n) { o.WinKaiserDerived(w, 7.0, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinKaiserDerived(w, 7.0f, n); }},
        {"KaiserBessel", [](clDSPOp &o, double *w, int32_t n) { o.WinKaiserBessel(w, 2.5, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinKaiserBessel(w, 2.5f, n); }},
        {"Cosine", [](clDSPOp &o, double *w, int32_t n) { o.WinCosine(w, 0.5, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinCosine(w, 0.5f, n); }},
        {"Dolph", [](clDSPOp &o, double *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-24, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-24f, n); }},
        {"Gaussian", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussian(w, 0.4, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinGaussian(w, 0.4f, n); }},
        {"GaussianConfined", [](clDSPOp &o, double *w, int32_t n) { o.WinGaussianConfined(w, 0.1, n); },
            [](clDSPOp &o, float *w, int32_t n) { o.WinGaussianConfined(w, 0.1f, n); }},
    };
}

// Lengths of 0 and below must return quietly. Even and odd negative values are both tried, as
// halving or rounding a length treats them differently.
TEST_F(clDSPOpWindowsTest, EmptyOrNegativeLengthWritesNothing)
{
    for (const AnyGen &Window : AllWindows())
    {
        for (int32_t lCount : {0, -1, -4, -5})
        {
            SCOPED_TRACE(std::string(Window.cpName) + " n " + std::to_string(lCount));
            // The generator gets a pointer to the middle of the buffer, which leaves four
            // untouched values on either side, so that a write before the start is seen as well as
            // one after it.
            std::vector<double> Canary(8, 12345.0);
            std::vector<float> CanaryF(8, 12345.0f);
            EXPECT_NO_THROW(Window.Gen(*Op, Canary.data() + 4, lCount));
            EXPECT_NO_THROW(Window.GenF(*Op, CanaryF.data() + 4, lCount));
            EXPECT_EQ(Canary, std::vector<double>(8, 12345.0));
            EXPECT_EQ(CanaryF, std::vector<float>(8, 12345.0f));
        }
    }
}

// The shortest lengths are where divisions by n - 1 or by half the length meet a zero, so the
// points must come out finite there as well.
TEST_F(clDSPOpWindowsTest, WritesExactlyTheRequestedPoints)
{
    // every point 0 ... n-1 written with a finite value, nothing past it
    for (const AnyGen &Window : AllWindows())
    {
        for (int32_t lCount : {1, 2, 3, 10, 11})
        {
            SCOPED_TRACE(std::string(Window.cpName) + " n " + std::to_string(lCount));
            // rfind with position 0 tests whether the name starts with Hanning. That matches both
            // taper rows and not the Hann window.
            const bool bTaper = std::string(Window.cpName).rfind("Hanning", 0) == 0;
            // NaN reveals a point that was never written. The tapers multiply what they find, so
            // they start from 1, as NaN would stay NaN.
            std::vector<double> Buffer(lCount + 2, bTaper ? 1.0 : std::nan(""));
            std::vector<float> BufferF(lCount + 2, bTaper ? 1.0f : std::nanf(""));
            // Two guard values directly behind the window, set after the fill so that they replace
            // the NaN or 1 there.
            Buffer[lCount] = Buffer[lCount + 1] = 12345.0;
            BufferF[lCount] = BufferF[lCount + 1] = 12345.0f;
            Window.Gen(*Op, Buffer.data(), lCount);
            Window.GenF(*Op, BufferF.data(), lCount);
            for (int32_t i = 0; i < lCount; i++)
            {
                EXPECT_TRUE(std::isfinite(Buffer[i])) << "point " << i;
                EXPECT_TRUE(std::isfinite(BufferF[i])) << "point " << i;
            }
            EXPECT_EQ(Buffer[lCount], 12345.0);
            EXPECT_EQ(Buffer[lCount + 1], 12345.0);
            EXPECT_EQ(BufferF[lCount], 12345.0f);
            EXPECT_EQ(BufferF[lCount + 1], 12345.0f);
        }
    }
}

// The taper fraction determines how many points are written at the ends, so an unclamped value
// would become an index outside the buffer.
TEST_F(clDSPOpWindowsTest, TaperFractionIsKeptWithinTheWindow)
{
    // fractions past 0 ... 2 are clamped: no point outside the n points is
    // written and every point lies in 0 ... 1
    const float fNaN = std::nanf("");
    // Covers values below the range, above it, and those for which a conversion to an integer
    // count would not be defined: huge ones, NaN and infinity.
    for (float fAlpha : {-1.0f, -1e30f, 3.0f, 1e30f, fNaN, std::numeric_limits<float>::infinity()})
    {
        for (int32_t lCount : {1, 8, 1001})
        {
            SCOPED_TRACE("alpha " + std::to_string(fAlpha) + " n " + std::to_string(lCount));
            std::vector<float> Buffer(static_cast<size_t>(lCount) + 4, 12345.0f);
            Op->WinCosine(Buffer.data(), fAlpha, lCount);
            std::vector<double> BufferD(static_cast<size_t>(lCount) + 4, 12345.0);
            // The cast to double is exact, so both precisions see the same fraction.
            Op->WinCosine(BufferD.data(), static_cast<double>(fAlpha), lCount);
            for (int32_t i = 0; i < 4; i++)
            {
                EXPECT_EQ(Buffer[lCount + i], 12345.0f);
                EXPECT_EQ(BufferD[lCount + i], 12345.0);
            }
            for (int32_t i = 0; i < lCount; i++)
            {
                // The lower bound allows for rounding in 1 - cos near the ends, which can dip just
                // below 0; the upper bound of 1 is strict. ASSERT keeps a bad case from printing
                // up to 1001 failures.
                ASSERT_TRUE(Buffer[i] >= -1e-7f && Buffer[i] <= 1.0f) << "point " << i << " " << Buffer[i];
                ASSERT_TRUE(BufferD[i] >= -1e-15 && BufferD[i] <= 1.0) << "point " << i;
            }
            // Written as a negated comparison so that NaN joins the negative fractions. The test
            // fAlpha <= 0 would be false for NaN.
            if (!(fAlpha > 0))
            {
                // no taper at all
                EXPECT_EQ(Buffer[0], 1.0f);
                EXPECT_EQ(BufferD[lCount - 1], 1.0);
            }
        }
    }
    {
        // a length that single precision rounds up: the taper count stays n
        const int32_t lCount = 16777219;
        // The length is 2^24 + 3. Floats are 2 apart there and the value converts to 16777220, so
        // a count computed in float would be one more than the buffer holds; the guard points
        // would show it.
        std::vector<float> Buffer(static_cast<size_t>(lCount) + 4, 12345.0f);
        Op->WinCosine(Buffer.data(), 2.0f, lCount);
        for (int32_t i = 0; i < 4; i++)
            EXPECT_EQ(Buffer[lCount + i], 12345.0f);
    }
    // within range the fraction is used as given: 2 tapers the whole length
    std::vector<double> Window(8), Clamped(8);
    Op->WinCosine(Window.data(), 2.0, 8);
    Op->WinCosine(Clamped.data(), 5.0, 8);
    // 5 has to act exactly like 2, the top of the range.
    EXPECT_EQ(Window, Clamped);
}

// Each point must depend on its index alone. Values carried from one point to the next, or sums
// split by thread, would change with the team size.
TEST_F(clDSPOpWindowsTest, ResultDoesNotDependOnThreadCount)
{
    // The OpenMP setting outlives the test, so it is kept here and restored at the end. The checks
    // in between are non-fatal, which makes sure the restoring line is reached.
    const int iSaved = omp_get_max_threads();
    const int32_t lCount = 1200;
    for (const AnyGen &Window : AllWindows())
    {
        SCOPED_TRACE(Window.cpName);
        std::vector<std::vector<double>> Results;
        std::vector<std::vector<float>> ResultsF;
        for (int iThreads : {1, 2, LargeTeam()})
        {
            omp_set_num_threads(iThreads);
            // Filled with ones for the two Hanning rows, which scale the existing content; the
            // others overwrite it.
            std::vector<double> Buffer(lCount, 1.0);
            std::vector<float> BufferF(lCount, 1.0f);
            Window.Gen(*Op, Buffer.data(), lCount);
            Window.GenF(*Op, BufferF.data(), lCount);
            Results.push_back(Buffer);
            ResultsF.push_back(BufferF);
        }
        for (size_t i = 1; i < Results.size(); i++)
        {
            // Compares bytes instead of values, so that even 0.0 against -0.0 counts as a
            // difference.
            EXPECT_EQ(0, std::memcmp(Results[0].data(), Results[i].data(), lCount * sizeof(double)));
            EXPECT_EQ(0, std::memcmp(ResultsF[0].data(), ResultsF[i].data(), lCount * sizeof(float)));
        }
    }
    omp_set_num_threads(iSaved);
}

// ---------------------------------------------------------------------------
// Peak sidelobe level from a zero-padded FFT: the largest magnitude past the
// first minimum that lies below half the main-lobe peak, in dB below the peak.

template <typename T>
double PeakSidelobeDB(const std::vector<T> &Window)
{
    // Zero padding to 65536 points samples the spectrum finely enough to hit the sidelobe peaks. A
    // 512-point window gets 128 samples per original bin. The window must not be longer than this
    // size.
    const int iSize = 1 << 16;
    std::vector<double> Padded(iSize, 0.0);
    for (size_t i = 0; i < Window.size(); i++)
        Padded[i] = Window[i];
    // A real transform of n points yields n / 2 + 1 bins; the rest would be their mirror images.
    std::vector<fftw_complex> Spectrum(iSize / 2 + 1);
    // FFTW_ESTIMATE leaves the arrays alone while planning. A measuring plan would overwrite
    // Padded, which is already filled at this point.
    fftw_plan Plan = fftw_plan_dft_r2c_1d(iSize, Padded.data(), Spectrum.data(), FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    std::vector<double> Magnitude(Spectrum.size());
    for (size_t k = 0; k < Spectrum.size(); k++)
        Magnitude[k] = std::hypot(Spectrum[k][0], Spectrum[k][1]);
    // Bin 0 is the sum of the window, and the main lobe is centred on it.
    const double dPeak = Magnitude[0];
    size_t k = 1;
    // Stops at the first local minimum below half the peak; the extra condition passes over small
    // dips near the top of a wide main lobe. A 512-point Hann window has its first null two
    // original bins out, at index 256. If no minimum is found, k ends on the last bin and the
    // search below still has one element.
    while (k + 1 < Magnitude.size() && !(Magnitude[k] < 0.5 * dPeak && Magnitude[k + 1] > Magnitude[k]))
        k++;
    const double dSidelobe = *std::max_element(Magnitude.begin() + static_cast<long>(k), Magnitude.end());
    // Magnitudes, not powers, hence the factor 20. The result is negative for sidelobes below the
    // peak.
    return 20.0 * std::log10(dSidelobe / dPeak);
}

// An error in a coefficient that is too small to notice point by point still lifts the sidelobes,
// so this test checks the property the windows are chosen for.
TEST_F(clDSPOpWindowsTest, PeakSidelobeLevels)
{
    struct SidelobeCase
    {
        const char *cpName;
        DoubleGen Gen;
        // Relative to the main lobe and negative. For the Dolph rows it follows from the argument:
        // 2^-24 is -144.5 dB and 2^-32 is -192.7 dB.
        double dLevelDB;
        double dToleranceDB;
    };
    const std::vector<SidelobeCase> Cases = {
        {"Hann", [](clDSPOp &o, double *w, int32_t n) { o.WinHann(w, n); }, -31.5, 0.2},
        {"Hamming", [](clDSPOp &o, double *w, int32_t n) { o.WinHamming(w, n); }, -42.7, 0.3},
        {"Blackman", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackman(w, n); }, -58.1, 0.3},
        {"BlackmanSym", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanSym(w, n); }, -58.1, 0.3},
        {"BlackmanHarris", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanHarris(w, n); }, -92.0, 0.3},
        {"Nuttall", [](clDSPOp &o, double *w, int32_t n) { o.WinNuttall(w, n); }, -93.3, 0.3},
        {"BlackmanNuttall", [](clDSPOp &o, double *w, int32_t n) { o.WinBlackmanNuttall(w, n); }, -98.1, 0.3},
        {"FTNI", [](clDSPOp &o, double *w, int32_t n) { o.WinFTNI(w, n); }, -44.4, 0.3},
        {"FTSRS", [](clDSPOp &o, double *w, int32_t n) { o.WinFTSRS(w, n); }, -76.6, 0.3},
        {"FlatTop144", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop144(w, n, true); }, -144.1, 0.3},
        // its eight-decimal coefficients leave 2e-8 at the ends, which lifts
        // the far sidelobes to -167.9 dB
        {"FlatTop169", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop169(w, n, true); }, -169.5, 1.8},
        {"FlatTop196", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop196(w, n, true); }, -196.2, 0.3},
        {"FlatTop223", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop223(w, n, true); }, -223.0, 0.3},
        {"FlatTop248", [](clDSPOp &o, double *w, int32_t n) { o.WinFlatTop248(w, n, true); }, -248.4, 0.3},
        {"Dolph 2^-24", [](clDSPOp &o, double *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-24, n); },
            20.0 * std::log10(0x1p-24), 0.05},
        {"Dolph 2^-32", [](clDSPOp &o, double *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-32, n); },
            20.0 * std::log10(0x1p-32), 0.05},
    };
    for (const SidelobeCase &Case : Cases)
    {
        SCOPED_TRACE(Case.cpName);
        EXPECT_NEAR(PeakSidelobeDB(Make(*Op, Case.Gen, 512)), Case.dLevelDB, Case.dToleranceDB);
    }
    // the float forms reach the same levels where single precision resolves them
    const std::vector<std::pair<FloatGen, double>> FloatCases = {
        {[](clDSPOp &o, float *w, int32_t n) { o.WinBlackmanHarris(w, n); }, -92.0},
        {[](clDSPOp &o, float *w, int32_t n) { o.WinNuttall(w, n); }, -93.3},
        {[](clDSPOp &o, float *w, int32_t n) { o.WinDolphChebyshev(w, 0x1p-16f, n); }, 20.0 * std::log10(0x1p-16)},
    };
    for (const auto &[Gen, dLevel] : FloatCases)
        EXPECT_NEAR(PeakSidelobeDB(MakeFloat(*Op, Gen, 512)), dLevel, 0.5);
}

// The window by its transform against its definition, the cosine sum
// (1 + 2 level sum over j <= n/2 of T_M(x0 cos(pi j / n)) cos(pi (2i - n + 1)
// j / n)) / n summed directly in long double, odd and even n, both levels,
// to the rounding of a double; the float form to that of a float.
TEST_F(clDSPOpWindowsTest, DolphChebyshevIsTheCosineSum)
{
    // Both levels are powers of two, so the casts to double and float below lose nothing and the
    // three precisions describe the same window.
    for (const long double ldLevel : {0x1p-24L, 0x1p-32L})
        for (int32_t n : {2, 3, 64, 999, 1000, 2049})
        {
            const long double ldM = n - 1;
            // Chosen so that T_M(x0) equals 1 / level, which fixes the ratio of main lobe to
            // sidelobes. The guard avoids a division by M = 0 for a single point.
            const long double ldX0 = n > 1 ? std::cosh(std::acosh(1.0L / ldLevel) / ldM) : 1.0L;
            // Element 0 stays unused so that the index equals the j of the formula, whose sum
            // starts at 1.
            std::vector<long double> vecC(size_t(n / 2) + 1);
            for (int32_t j = 1; j <= n / 2; j++)
            {
                const long double ldV = ldX0 * std::cos(std::numbers::pi_v<long double> * j / n);
                // T_M(v) is cos(M acos v) inside -1 to 1 and cosh(M acosh v) beyond. A branch for
                // v < -1 is not needed, because j stays at or below n / 2 and the cosine does not
                // go negative beyond rounding.
                vecC[size_t(j)] = std::fabs(ldV) <= 1.0L ? std::cos(ldM * std::acos(ldV))
                                                         : std::cosh(ldM * std::acosh(ldV));
            }
            std::vector<long double> vecRef(static_cast<size_t>(n));
            long double ldPeak = 0.0L;
            for (int32_t i = 0; i < n; i++)
            {
                // For n = 3 and R = 1 / level, j = 1 is the only term with T_2 = (R - 3) / 4. The
                // centre multiplies it by cos 0 = 1 and the ends by cos(2 pi / 3) = -1/2, which
                // leads to the Dolph 3 values in PointValues.
                long double ldSum = 0.0L;
                for (int32_t j = 1; j <= n / 2; j++)
                    ldSum += vecC[size_t(j)] *
                             std::cos(std::numbers::pi_v<long double> * (2.0L * i - n + 1) * j / n);
                vecRef[size_t(i)] = (1.0L + 2.0L * ldLevel * ldSum) / n;
                // The largest sampled point is the divisor. With an even n two central points
                // share it, as in the Dolph 4 row of PointValues.
                ldPeak = std::max(ldPeak, vecRef[size_t(i)]);
            }
            std::vector<double> vecWin(static_cast<size_t>(n));
            std::vector<float> vecWinF(static_cast<size_t>(n));
            Op->WinDolphChebyshev(vecWin.data(), double(ldLevel), n);
            Op->WinDolphChebyshev(vecWinF.data(), float(ldLevel), n);
            for (int32_t i = 0; i < n; i++)
            {
                const long double ldWant = vecRef[size_t(i)] / ldPeak;
                // Fatal checks, since a wrong transform would miss at nearly every one of up to
                // 2049 points. The limits are just under two steps of a double at 1 and about one
                // step of a float.
                ASSERT_NEAR(vecWin[size_t(i)], double(ldWant), 4e-16) << "n " << n << ", point " << i;
                ASSERT_NEAR(vecWinF[size_t(i)], double(ldWant), 1.2e-7) << "n " << n << ", point " << i;
            }
        }
}

// Pins the end points, which stand well above the 2^-24 sidelobe level, as that level bounds the
// spectrum and not the samples.
TEST_F(clDSPOpWindowsTest, DolphChebyshevEnds)
{
    std::vector<double> Window(31);
    Op->WinDolphChebyshev(Window.data(), 0x1p-24, 31);
    // Half a unit in the last printed digit of 3.347e-5.
    EXPECT_NEAR(Window[0], 3.347e-5, 5e-9);
    EXPECT_NEAR(Window[30], 3.347e-5, 5e-9);
    // Point 15 is the centre of 31 points; EXPECT_DOUBLE_EQ allows four steps of rounding around
    // 1.
    EXPECT_DOUBLE_EQ(Window[15], 1.0);
}

}  // namespace
