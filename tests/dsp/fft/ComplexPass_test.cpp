// The complex passes against mathematics: the naive extended DFT for small
// lengths, FFTW for long ones, and the exact identities between the passes.
#include "TransformTestSupport.h"

#include <fftw3.h>

#include <algorithm>
#include <cstring>

using namespace transform_test;

namespace
{

// Taking x by value lets the transform work in place while the caller's vector stays as it was, so
// one input can serve several passes. The tables are built for exactly this length on each call.
template <class T>
std::vector<T> Pass(bool bForward, std::vector<T> x, bool bPool = false)
{
    const int32_t n = static_cast<int32_t>(x.size());
    clTables<T> Tables(n);
    clTransformS Transform(bPool);
    if (bForward)
        Transform.ComplexForwardPass(n, x.data(), Tables.Index.data(), Tables.lTableLen, Tables.Twiddle.data());
    else
        Transform.ComplexBackwardPass(n, x.data(), Tables.Index.data(), Tables.lTableLen, Tables.Twiddle.data());
    return x;
}

template <class T>
void CheckAgainstNaive()
{
    // The lengths run from 2 to 2048 complex points.
    for (int32_t n = 4; n <= 4096; n *= 2)
    {
        const std::vector<T> x = RandomVector<T>(n, 17 + n);
        for (bool bForward : {true, false})
        {
            const std::vector<T> X = Pass(bForward, x);
            // The forward pass uses the positive exponent, e^(+2 pi i jk/N), and the backward pass
            // the negative one. Swapping the two signs here would make both directions fail.
            const std::vector<long double> Ref = NaiveDFT(x, bForward ? 1 : -1);
            EXPECT_LE(RelativeRms(X, Ref), RmsBound<T>(n)) << "n " << n << (bForward ? " forward" : " backward");
        }
    }
}

class ComplexPassLevels : public clLevelTest
{
};

TEST_P(ComplexPassLevels, MatchesNaiveDFT)
{
    CheckAgainstNaive<float>();
    CheckAgainstNaive<double>();
}

// Exact results of the short passes: the two- and four-point transforms.
template <class T>
void CheckShortPasses()
{
    struct Case
    {
        std::vector<T> x, Forward, Backward;
    };
    // Two points give the sum and the difference: (3 + i) + (2 - 5i) = 5 - 4i and (3 + i) - (2 -
    // 5i) = 1 + 6i, the same both ways. The impulse at point 1 fixes the sign of the exponent:
    // forward gives 1, i, -1, -i and backward 1, -i, -1, i.
    const Case Cases[] = {
        {{3, 1, 2, -5}, {5, -4, 1, 6}, {5, -4, 1, 6}},
        {{1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 0, 1, 0}},
        {{0, 0, 1, 0, 0, 0, 0, 0}, {1, 0, 0, 1, -1, 0, 0, -1}, {1, 0, 0, -1, -1, 0, 0, 1}},
    };
    for (const Case &c : Cases)
    {
        // Small whole numbers are exact in both types, so no tolerance is used; a negative zero
        // compares equal to the zeros listed.
        EXPECT_EQ(Pass(true, c.x), c.Forward) << c.x.size() << " reals";
        EXPECT_EQ(Pass(false, c.x), c.Backward) << c.x.size() << " reals";
    }
}

// The backward pass is the forward pass mirrored (16 and 32 reals) or
// conjugated (64 reals and more), value for value.
template <class T>
void CheckBackwardIdentities()
{
    // The length doubles up to 4096 and then jumps by 16 straight to 65536.
    for (int32_t n = 16; n <= (1 << 16); n *= (n < 4096 ? 2 : 16))
    {
        std::vector<T> x = RandomVector<T>(n, 31 + n);
        // B must be taken before the loop further down conjugates x in place.
        const std::vector<T> B = Pass(false, x);
        const int32_t N = n / 2;
        if (n <= 32)
        {
            const std::vector<T> F = Pass(true, x);
            for (int32_t p = 0; p < N; ++p)
            {
                // The remainder keeps point 0 in place, since N - 0 would index past the end; for
                // N = 8, point 3 is compared with point 5.
                EXPECT_EQ(B[2 * p], F[2 * ((N - p) % N)]) << "n " << n << " point " << p;
                EXPECT_EQ(B[2 * p + 1], F[2 * ((N - p) % N) + 1]) << "n " << n << " point " << p;
            }
            continue;
        }
        // Conjugating the input, running the forward pass and conjugating the result flips the
        // sign of the exponent, which is the backward transform.
        for (int32_t p = 0; p < N; ++p)
            x[2 * p + 1] = -x[2 * p + 1];
        std::vector<T> F = Pass(true, x);
        for (int32_t p = 0; p < N; ++p)
            F[2 * p + 1] = -F[2 * p + 1];
        EXPECT_TRUE(B == F) << "n " << n;
    }
}

TEST_P(ComplexPassLevels, ExactShortPassesAndIdentities)
{
    CheckShortPasses<float>();
    CheckShortPasses<double>();
    CheckBackwardIdentities<float>();
    CheckBackwardIdentities<double>();
}

// Forward then backward returns N times the input; a table built for a
// longer transform serves unchanged.
template <class T>
void CheckRoundTripAndLongTables()
{
    for (int32_t n : {64, 512, 2048, 1 << 16})
    {
        const std::vector<T> x = RandomVector<T>(n, 41 + n);
        std::vector<T> Back = Pass(false, Pass(true, x));
        // Neither pass scales its result, so the factor to remove is the number of complex points,
        // n / 2, not the number of reals.
        for (T &v : Back)
            v /= static_cast<T>(n / 2);
        // The rounding errors of two passes add up, hence twice the bound of one.
        EXPECT_LE(RelativeRms(Back, x), 2 * RmsBound<T>(n)) << "n " << n;

        const clTables<T> Long(16 * n);
        std::vector<T> a = x;
        clTransformS Transform(false);
        // The table length passed is that of the long table and not one derived from n, because it
        // must describe the arrays handed over with it.
        Transform.ComplexForwardPass(n, a.data(), Long.Index.data(), Long.lTableLen, Long.Twiddle.data());
        EXPECT_LE(RelativeRms(a, Pass(true, x)), RmsBound<T>(n)) << "n " << n;
    }
}

TEST_P(ComplexPassLevels, RoundTripAndLongerTables)
{
    CheckRoundTripAndLongTables<float>();
    CheckRoundTripAndLongTables<double>();
}

// Every level computes the same arithmetic: its results equal the baseline's.
template <class T>
void CheckSameAsBaseline(clDSPLevel eLevel)
{
    for (int32_t n : {64, 128, 256, 512, 1024, 4096, 1 << 15, 1 << 20})
    {
        const std::vector<T> x = RandomVector<T>(n, 51 + n);
        for (bool bForward : {true, false})
        {
            // The forced level outlasts the call, so the order matters: baseline, reference run,
            // then the tested level before the second run. Each round therefore also ends with the
            // tested level in force.
            DSPForceLevel(clDSPLevel::Baseline);
            const std::vector<T> Base = Pass(bForward, x);
            DSPForceLevel(eLevel);
            EXPECT_TRUE(Pass(bForward, x) == Base) << "n " << n << (bForward ? " forward" : " backward");
        }
    }
}

TEST_P(ComplexPassLevels, SameBitsAsTheBaseline)
{
    // Comparing the baseline with itself would prove nothing; the skip also leaves the test body
    // at once.
    if (GetParam() == clDSPLevel::Baseline)
        GTEST_SKIP() << "the baseline is the reference";
    CheckSameAsBaseline<float>(GetParam());
    CheckSameAsBaseline<double>(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Levels, ComplexPassLevels, testing::ValuesIn(DSPLevelAll), LevelName);

// Long passes, split over the workers, against FFTW's transform of the same
// input in a wider type.
std::vector<double> FFTWPlus(const std::vector<float> &x)
{
    // The widened copy is both input and output of the plan, with real and imaginary parts
    // interleaved as fftw_complex expects.
    std::vector<double> y(x.begin(), x.end());
    // FFTW_BACKWARD is the positive exponent, which matches the forward pass here. FFTW_ESTIMATE
    // plans without overwriting the arrays; a measuring plan would destroy the data already in y.
    fftw_plan Plan = fftw_plan_dft_1d(int(y.size() / 2), reinterpret_cast<fftw_complex *>(y.data()),
                                      reinterpret_cast<fftw_complex *>(y.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    return y;
}

// Double input needs the long double interface of FFTW, so that the reference stays more precise
// than the result it judges.
std::vector<long double> FFTWPlus(const std::vector<double> &x)
{
    std::vector<long double> y(x.begin(), x.end());
    fftwl_plan Plan = fftwl_plan_dft_1d(int(y.size() / 2), reinterpret_cast<fftwl_complex *>(y.data()),
                                        reinterpret_cast<fftwl_complex *>(y.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
    fftwl_execute(Plan);
    fftwl_destroy_plan(Plan);
    return y;
}

template <class T>
void CheckAgainstFFTW()
{
    for (int32_t n : {1 << 16, 1 << 20, 1 << 22})
    {
        const std::vector<T> x = RandomVector<T>(n, 61 + n);
        // The reference type follows the overload: double for float input, long double for double
        // input.
        const auto Ref = FFTWPlus(x);
        // The last argument turns on the pool, which the other tests in this file leave off.
        EXPECT_LE(RelativeRms(Pass(true, x, true), Ref), RmsBound<T>(n)) << "n " << n;
    }
}

TEST(ComplexPass, LongPassesMatchFFTW)
{
    CheckAgainstFFTW<float>();
    CheckAgainstFFTW<double>();
}

}  // namespace
