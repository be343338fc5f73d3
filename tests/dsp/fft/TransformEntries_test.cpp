// The complex, real and cosine entries of clTransformS and the extended real
// transform of clTransformST<long double>, against FFTW (long double plans
// as the reference) and against the exact results of short transforms.
#include "dsp/fft/clTransformST.h"
#include "tests/dsp/fft/TransformTestSupport.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace transform_test;

namespace
{

// RunEntry picks the library call from these values, and failure messages print them as 0, 1 or 2
// in this order. The length n counts reals for every kind, so a Complex transform with n = 8 has
// four complex points.
enum class clKind
{
    Complex,
    Real,
    Cosine
};

// Tables sized for every kind up to lLength reals, words 0 and 1 cleared.
template <class T>
struct clEntryTables
{
    std::vector<int32_t> Index;
    std::vector<T> Twiddle;

    explicit clEntryTables(int32_t lLength)
    {
        // lWords ends as the smallest power of two whose square reaches lLength: 16 gives 4, while
        // 32 gives 8 because 4 * 4 falls short of it.
        int32_t lWords = 1;
        while (lWords * lWords < lLength)
            lWords *= 2;
        Index.assign(2 + lWords, -7);
        // A cosine transform of n reals asks for the most room: n/4 entries for the first table
        // and n more behind it, 5n/4 together, so 32 reals get 41 entries. The fill value -7 lets
        // the table tests tell entries nobody wrote from computed ones.
        Twiddle.assign(lLength * 5 / 4 + 1, T(-7));
        // Zero lengths say that no table exists yet, so the first transform on these vectors
        // builds what it needs and stores the new lengths in these two words.
        Index[0] = 0;
        Index[1] = 0;
    }
};

// Transforms a in place and leaves the tables in the caller's object, so a later call with the
// same Tables reuses or extends what an earlier one built. The tests that run several transforms
// on one pair of tables depend on this.
template <class T>
void RunEntry(clTransformS &Transform, clKind Kind, int32_t n, int32_t lDirection, std::vector<T> &a,
              clEntryTables<T> &Tables)
{
    int32_t *ip = Tables.Index.data();
    T *w = Tables.Twiddle.data();
    if (Kind == clKind::Complex)
        Transform.ComplexTransform(n, lDirection, a.data(), ip, w);
    else if (Kind == clKind::Real)
        Transform.RealTransform(n, lDirection, a.data(), ip, w);
    else
        Transform.CosineTransform(n, lDirection, a.data(), ip, w);
}

// The expected result of an entry, computed by fftwl from the same input.
template <class T>
std::vector<long double> Reference(clKind Kind, int32_t lDirection, const std::vector<T> &x)
{
    const int n = static_cast<int>(x.size());
    // Widening float or double to long double is exact, so the reference starts from the same
    // values the entry was given.
    std::vector<long double> In(x.begin(), x.end());
    // The r2c plan writes n/2 + 1 complex values, which is n + 2 reals. The branches that return
    // Out cut it back to n first.
    std::vector<long double> Out(n + 2);
    if (Kind == clKind::Complex)
    {
        // A direction of 0 or more stands for the exponent e^(+i), which FFTW calls BACKWARD.
        // FFTW_ESTIMATE matters here and below: the input is filled before planning, and planners
        // that measure overwrite the arrays.
        fftwl_plan Plan = fftwl_plan_dft_1d(n / 2, reinterpret_cast<fftwl_complex *>(In.data()),
                                            reinterpret_cast<fftwl_complex *>(Out.data()),
                                            lDirection >= 0 ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
        fftwl_execute(Plan);
        fftwl_destroy_plan(Plan);
        Out.resize(n);
        return Out;
    }
    if (Kind == clKind::Real && lDirection < 0)
    {
        // x holds a packed spectrum; c2r gives n times the samples, we n/2.
        std::vector<long double> Spectrum(n + 2, 0.0L);
        // The first and last bins of a real signal's spectrum are real, so the packed form keeps
        // both in elements 0 and 1. They move to bins 0 and n/2 with zero imaginary parts. For {8,
        // -2} the c2r result is {6, 10}, and halving gives the samples {3, 5}.
        Spectrum[0] = In[0];
        Spectrum[n] = In[1];
        for (int k = 1; k < n / 2; ++k)
        {
            Spectrum[2 * k] = In[2 * k];
            Spectrum[2 * k + 1] = -In[2 * k + 1];
        }
        // A c2r plan may destroy its input, which is harmless because Spectrum is a private copy
        // that is not read again.
        fftwl_plan Plan = fftwl_plan_dft_c2r_1d(n, reinterpret_cast<fftwl_complex *>(Spectrum.data()), Out.data(),
                                                FFTW_ESTIMATE);
        fftwl_execute(Plan);
        fftwl_destroy_plan(Plan);
        Out.resize(n);
        for (long double &v : Out)
            v /= 2;
        return Out;
    }
    if (Kind == clKind::Real)
    {
        fftwl_plan Plan = fftwl_plan_dft_r2c_1d(n, In.data(), reinterpret_cast<fftwl_complex *>(Out.data()),
                                                FFTW_ESTIMATE);
        fftwl_execute(Plan);
        fftwl_destroy_plan(Plan);
        // Packed layout; the imaginary parts carry e^(+i), FFTW's e^(-i).
        std::vector<long double> Packed(n);
        // For {1, 2, 4, 8} bin 0 is 15 and bin 2 is 1 - 2 + 4 - 8 = -5, which fill the first two
        // elements. FFTW's bin 1 is -3 + 6i, and the sign change makes the last two -3 and -6.
        Packed[0] = Out[0];
        Packed[1] = Out[n];
        for (int k = 1; k < n / 2; ++k)
        {
            Packed[2 * k] = Out[2 * k];
            Packed[2 * k + 1] = -Out[2 * k + 1];
        }
        return Packed;
    }
    // REDFT10 is twice our DCT-II; REDFT01 counts element 0 once and the
    // others twice, where ours weights all of them once.
    fftwl_plan Plan = fftwl_plan_r2r_1d(n, In.data(), Out.data(), lDirection < 0 ? FFTW_REDFT10 : FFTW_REDFT01,
                                        FFTW_ESTIMATE);
    // In must survive this call because In[0] is read again below; an out-of-place r2r plan keeps
    // its input by default.
    fftwl_execute(Plan);
    fftwl_destroy_plan(Plan);
    Out.resize(n);
    // For {3, 5} in the positive direction FFTW returns 3 + 10 cos(pi/4) as element 0. Adding
    // In[0] and halving gives 3 + 5 cos(pi/4), with both inputs weighted once.
    for (int k = 0; k < n; ++k)
        Out[k] = lDirection < 0 ? Out[k] / 2 : (Out[k] + In[0]) / 2;
    return Out;
}

// Relative RMS bound c eps log2(n) of a transform of n reals (at least c eps).
template <class T>
double EntryBound(clKind Kind, int32_t n)
{
    // Cosine results get twice the allowance of the other kinds. For double and n = 1024 the bound
    // is 2 * 2.2e-16 * 10, about 4.4e-15.
    const double c = Kind == clKind::Cosine ? 2.0 : 1.0;
    return c * std::numeric_limits<T>::epsilon() * std::max(1.0, std::log2(double(n)));
}

// The checks are templates on the element type, so one body serves float and double, and the suite
// repeats each test for the four levels instantiated below.
class TransformEntries : public clLevelTest
{
protected:
    template <class T>
    void CheckAgainstFFTW()
    {
        // Passing false keeps the object without a thread pool whatever the environment says, so
        // all work stays on the calling thread.
        clTransformS Transform(false);
        for (clKind Kind : {clKind::Complex, clKind::Real, clKind::Cosine})
            for (int32_t lDirection : {1, -1})
                for (int32_t n = 2; n <= 16384; n *= 2)
                {
                    // Two reals are a single complex point, so complex lengths start at 4, while
                    // real and cosine transforms are also checked at 2.
                    if (Kind == clKind::Complex && n < 4)
                        continue;
                    // Fresh tables of exactly the size for n make every call build its own, so no
                    // length profits from tables left by a longer one.
                    clEntryTables<T> Tables(n);
                    const std::vector<T> x = RandomVector<T>(n, 17u + n);
                    std::vector<T> a = x;
                    RunEntry(Transform, Kind, n, lDirection, a, Tables);
                    EXPECT_LT(RelativeRms(a, Reference(Kind, lDirection, x)), EntryBound<T>(Kind, n))
                        << "kind " << int(Kind) << " direction " << lDirection << " n " << n;
                }
    }

    // The inverse relations: real and complex by the other sign and 2/n or
    // 1/N, cosine by the weighting of element 0 and 2/n.
    template <class T>
    void CheckRoundTrips()
    {
        clTransformS Transform(false);
        for (clKind Kind : {clKind::Complex, clKind::Real, clKind::Cosine})
            for (int32_t lFirst : {1, -1})
                for (int32_t n = 4; n <= 8192; n *= 4)
                {
                    // The real and complex kinds are checked with the positive direction first.
                    // Cosine runs both orders because its two directions are different sums and
                    // need different corrections.
                    if (Kind != clKind::Cosine && lFirst < 0)
                        continue;
                    clEntryTables<T> Tables(n);
                    const std::vector<T> x = RandomVector<T>(n, 5u + n);
                    std::vector<T> a = x;
                    RunEntry(Transform, Kind, n, lFirst, a, Tables);
                    // The positive cosine direction weights element 0 like the others, but
                    // inverting the negative one needs half that weight. The correction must
                    // therefore come between the two calls.
                    if (Kind == clKind::Cosine && lFirst < 0)
                        a[0] *= T(0.5);
                    RunEntry(Transform, Kind, n, -lFirst, a, Tables);
                    // All kinds share 2/n: a complex transform has N = n/2 points, so 1/N is the
                    // same number. When the positive cosine direction runs first, element 0 comes
                    // back n times too large and the others n/2 times, so n = 4 scales by 1/4 and
                    // then by 1/2.
                    const T s = T(2) / T(n);
                    for (int32_t i = 0; i < n; ++i)
                        a[i] *= (Kind == clKind::Cosine && lFirst > 0 && i == 0) ? T(1) / T(n) : s;
                    EXPECT_LT(RelativeRms(a, x), 2 * EntryBound<T>(Kind, n))
                        << "kind " << int(Kind) << " first direction " << lFirst << " n " << n;
                }
    }
};

TEST_P(TransformEntries, MatchFFTWInSinglePrecision)
{
    CheckAgainstFFTW<float>();
}

TEST_P(TransformEntries, MatchFFTWInDoublePrecision)
{
    CheckAgainstFFTW<double>();
}

TEST_P(TransformEntries, RoundTripsReturnTheInput)
{
    CheckRoundTrips<float>();
    CheckRoundTrips<double>();
}

INSTANTIATE_TEST_SUITE_P(Levels, TransformEntries,
                         testing::Values(clDSPLevel::Baseline, clDSPLevel::AVX, clDSPLevel::AVX2, clDSPLevel::AVX512),
                         LevelName);

TEST(TransformEntriesExact, ShortTransforms)
{
    clTransformS Transform(false);
    const double c4 = std::cos(M_PI / 4);
    struct Case
    {
        clKind Kind;
        int32_t lDirection;
        std::vector<double> In, Out;
    };
    // The eight-point real case is an impulse at sample 1, so bin k is e^(+i pi k/4): bin 1 gives
    // c4, c4, bin 2 gives 0, 1, and bins 0 and 4 give the leading 1, -1. The negative cosine case
    // gives 3 + 5 = 8 and 3 c4 - 5 c4 = -2 c4.
    const Case Cases[] = {
        {clKind::Real, 1, {3, 5}, {8, -2}},
        {clKind::Real, -1, {8, -2}, {3, 5}},
        {clKind::Real, 1, {1, 2, 4, 8}, {15, -5, -3, -6}},
        {clKind::Real, 1, {0, 1, 0, 0, 0, 0, 0, 0}, {1, -1, c4, c4, 0, 1, -c4, c4}},
        {clKind::Cosine, -1, {3, 5}, {8, -2 * c4}},
        {clKind::Cosine, 1, {3, 5}, {3 + 5 * c4, 3 - 5 * c4}},
        {clKind::Complex, 1, {1, 0, 0, 0}, {1, 0, 1, 0}},
    };
    for (const Case &C : Cases)
    {
        const int32_t n = static_cast<int32_t>(C.In.size());
        clEntryTables<double> Tables(n);
        std::vector<double> a = C.In;
        // The tolerance used on the result is absolute. Doubles near 15 lie about 1.8e-15 apart,
        // so the value 15 has to come out exactly to stay within 1e-15.
        RunEntry(Transform, C.Kind, n, C.lDirection, a, Tables);
        for (int32_t i = 0; i < n; ++i)
            EXPECT_NEAR(a[i], C.Out[i], 1e-15) << "kind " << int(C.Kind) << " n " << n << " element " << i;
    }
}

TEST(TransformTables, FirstRealTransformsWriteTheStatedEntries)
{
    clTransformS Transform(false);
    {
        clEntryTables<double> Tables(16);
        std::vector<double> a(16, 0.0);
        Transform.RealTransform(16, 1, a.data(), Tables.Index.data(), Tables.Twiddle.data());
        EXPECT_EQ(Tables.Index[0], 4);
        EXPECT_EQ(Tables.Index[1], 4);
        // A real transform of 16 makes both tables 4 long. The second starts at the offset held in
        // word 0, so entry 4 is its first value, and the two -7 show that the first table leaves
        // its last two entries unwritten.
        const double Want[8] = {1, M_SQRT1_2, -7, -7, M_SQRT1_2, 0.5 * std::cos(M_PI / 8), 0.5 * M_SQRT1_2,
                                0.5 * std::sin(M_PI / 8)};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(Tables.Twiddle[i], Want[i], 1e-16) << "entry " << i;
    }
    {
        clEntryTables<double> Tables(32);
        std::vector<double> a(32, 0.0);
        Transform.RealTransform(32, 1, a.data(), Tables.Index.data(), Tables.Twiddle.data());
        EXPECT_EQ(Tables.Index[0], 8);
        EXPECT_EQ(Tables.Index[1], 8);
        // All eight entries belong to the first table here: a block of four, then 1 and cos(pi/4)
        // again, then two unwritten ones. Doubles from 0.5 to 1 are 1.1e-16 apart, so with a
        // tolerance of 1e-16 these entries must match exactly.
        const double Want[8] = {1, M_SQRT1_2, std::cos(M_PI / 8), std::sin(M_PI / 8), 1, M_SQRT1_2, -7, -7};
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(Tables.Twiddle[i], Want[i], 1e-16) << "entry " << i;
    }
    {
        clEntryTables<float> Tables(256);
        std::vector<float> a(256, 0.0f);
        Transform.ComplexTransform(256, 1, a.data(), Tables.Index.data(), Tables.Twiddle.data());
        // Words 0 and 1 hold the table lengths, so the copy starts at word 2. It covers a pair 0,
        // 16 and then four words that are 0, 2, 1, 3 times 32, the order of two reversed bits.
        const std::vector<int32_t> Words(Tables.Index.begin() + 2, Tables.Index.begin() + 8);
        EXPECT_EQ(Words, (std::vector<int32_t>{0, 16, 0, 64, 32, 96}));
    }
}

// Word 0 and word 1 after each call of a sequence on one pair of tables, and
// each result against FFTW.
TEST(TransformTables, GrowOnlyWhenALongerTransformAsks)
{
    clTransformS Transform(false);
    clEntryTables<double> Tables(1024);
    struct Step
    {
        clKind Kind;
        int32_t n;
        int32_t lWord0, lWord1;
    };
    // Word 0 grows to n/4. Word 1 grows to n/4 for real and to n for cosine transforms. The second
    // table starts where the first ends, so growing the first invalidates it: Complex 128 raises
    // word 0 from 16 to 32 and drops word 1 to 1, and the next Real 64 rebuilds it to 16. Real 128
    // then needs 32 and 32 and leaves the longer 32 and 64 alone.
    const Step Steps[] = {
        {clKind::Real, 64, 16, 16},    {clKind::Complex, 128, 32, 1}, {clKind::Real, 64, 32, 16},
        {clKind::Real, 32, 32, 16},    {clKind::Cosine, 64, 32, 64},  {clKind::Real, 128, 32, 64},
        {clKind::Complex, 64, 32, 64}, {clKind::Real, 1024, 256, 256}, {clKind::Cosine, 256, 256, 256},
        {clKind::Real, 16, 256, 256},  {clKind::Cosine, 512, 256, 512},
    };
    for (const Step &S : Steps)
    {
        const std::vector<double> x = RandomVector<double>(S.n, 99u + S.n);
        std::vector<double> a = x;
        RunEntry(Transform, S.Kind, S.n, 1, a, Tables);
        EXPECT_EQ(Tables.Index[0], S.lWord0) << "kind " << int(S.Kind) << " n " << S.n;
        EXPECT_EQ(Tables.Index[1], S.lWord1) << "kind " << int(S.Kind) << " n " << S.n;
        EXPECT_LT(RelativeRms(a, Reference(S.Kind, 1, x)), EntryBound<double>(S.Kind, S.n))
            << "kind " << int(S.Kind) << " n " << S.n;
    }
}

// A transform of L on tables built for 4L agrees with one on tables for L.
TEST(TransformTables, LongerTablesServeShorterTransforms)
{
    clTransformS Transform(false);
    for (clKind Kind : {clKind::Complex, clKind::Real, clKind::Cosine})
        for (int32_t n : {16, 64, 512, 4096})
        {
            clEntryTables<float> Long(4 * n), Short(n);
            std::vector<float> Warm(4 * n, 0.0f);
            // This call is made for its tables, not its result. It runs in the positive direction
            // and the comparison below in the negative one, so the same tables have to serve both.
            RunEntry(Transform, Kind, 4 * n, 1, Warm, Long);
            const std::vector<float> x = RandomVector<float>(n, 3u);
            std::vector<float> a = x, b = x;
            RunEntry(Transform, Kind, n, -1, a, Long);
            RunEntry(Transform, Kind, n, -1, b, Short);
            EXPECT_LT(RelativeRms(a, b), 2 * EntryBound<float>(Kind, n)) << "kind " << int(Kind) << " n " << n;
        }
}

// ---- Extended precision ------------------------------------------------------

std::vector<long double> NoiseLD(int32_t n, uint32_t uSeed)
{
    // Scaling the second series by 2^-52 puts it at the end of a double's precision, so the sum
    // also fills mantissa bits that just the extended type holds. The other seed keeps the two
    // series different.
    const std::vector<double> Hi = RandomVector<double>(n, uSeed), Lo = RandomVector<double>(n, uSeed + 1);
    std::vector<long double> x(n);
    for (int32_t i = 0; i < n; ++i)
        x[i] = static_cast<long double>(Hi[i]) + static_cast<long double>(Lo[i]) * 0x1p-52L;
    return x;
}

TEST(ExtendedTransform, MatchesFFTWLongDouble)
{
    for (int32_t n : {4, 8, 32, 256, 2048, 65536, 131072, 524288})
    {
        clTransformST<long double> Transform(n);
        const std::vector<long double> x = NoiseLD(n, 11u);
        std::memcpy(Transform.ldpWork, x.data(), n * sizeof(long double));
        Transform.RealTransform(n, 1, Transform.ldpWork, Transform.lpIndex, Transform.ldpTable);
        const std::vector<long double> Got(Transform.ldpWork, Transform.ldpWork + n);
        // 0.5 eps log2(n) of the extended type: below 1e-18 up to 2^19 reals.
        EXPECT_LT(RelativeRms(Got, Reference(clKind::Real, 1, x)), 0.5 * LDBL_EPSILON * std::log2(double(n)))
            << "n " << n;
    }
}

TEST(ExtendedTransform, ConstructorBuildsTheTablesOnce)
{
    clTransformST<long double> Transform(1024);
    EXPECT_EQ(Transform.lTransformSize, 1024);
    // The scale is a power of two and therefore exact, so equality is the right comparison, not a
    // tolerance.
    EXPECT_EQ(Transform.ldScale, 2.0L / 1024);
    EXPECT_EQ(Transform.lpIndex[0], 256);
    EXPECT_EQ(Transform.lpIndex[1], 256);
    // The two tables of 256 entries lie one behind the other, 512 in all. The copy is taken before
    // the first transform so that the byte comparison below shows whether that transform rewrote
    // them.
    const std::vector<long double> Table(Transform.ldpTable, Transform.ldpTable + 512);
    const std::vector<long double> x = NoiseLD(1024, 2u);
    std::vector<long double> a = x;
    Transform.RealTransform(1024, 1, a.data(), Transform.lpIndex, Transform.ldpTable);
    EXPECT_EQ(Transform.lpIndex[0], 256);
    EXPECT_EQ(Transform.lpIndex[1], 256);
    EXPECT_EQ(std::memcmp(Table.data(), Transform.ldpTable, 512 * sizeof(long double)), 0);
    // Inverse, then ldScale: the input within extended rounding.
    Transform.RealTransform(1024, -1, a.data(), Transform.lpIndex, Transform.ldpTable);
    for (long double &v : a)
        v *= Transform.ldScale;
    EXPECT_LT(RelativeRms(a, x), 2 * LDBL_EPSILON * 10);
    // Shorter transforms on the same tables.
    std::vector<long double> b = {0.75L, 0.25L};
    // For two reals the result is sum and difference: 0.75 + 0.25 = 1 and 0.75 - 0.25 = 0.5. The
    // inverse factor n/2 is 1, so no scaling follows. All values are exact binary fractions and
    // can be compared with equality.
    Transform.RealTransform(2, 1, b.data(), Transform.lpIndex, Transform.ldpTable);
    EXPECT_EQ(b, (std::vector<long double>{1.0L, 0.5L}));
    Transform.RealTransform(2, -1, b.data(), Transform.lpIndex, Transform.ldpTable);
    EXPECT_EQ(b, (std::vector<long double>{0.75L, 0.25L}));
}

TEST(ExtendedTransform, RefusesSizesBeforeAllocating)
{
    // These are lengths too short to transform and lengths far too long: 1 << 27 elements of 16
    // bytes are 2^31 bytes, one more than an int32_t can hold.
    for (int32_t n : {-4, 0, 1, 1 << 27, INT32_MAX})
        EXPECT_THROW(clTransformST<long double> Transform(n), std::range_error) << "n " << n;
}

}  // namespace
