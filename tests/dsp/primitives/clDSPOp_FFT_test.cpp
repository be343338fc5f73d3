// FFT and cosine-transform operations of clDSPOp: set-up, scale factors,
// exact short transforms, amplitudes, round trips and FFTW references.
#include "tests/dsp/primitives/DSPTestSupport.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace
{

// The using declarations make members that clDSPOp keeps from its callers readable here, so a test
// can look at the stored size, kind flags and transform object directly. The class adds no state
// or behaviour of its own.
struct FFTProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::bFFTCosine;
    using clDSPOp::bFFTReal;
    using clDSPOp::lFFTSize;
    using clDSPOp::pFFTTransform;
};

// Runs dsp_init() before the object is built and throws if it reports anything but 0, so a test
// never continues with an operator on an uninitialised library. It returns the probe type, which
// exposes the set-up fields.
std::unique_ptr<FFTProbe> MakeFFTProbe()
{
    if (dsp_init() != 0)
        throw std::runtime_error("dsp_init()");
    return std::make_unique<FFTProbe>(dspop_magic);
}

// Maps a sample type to its complex type. The primary template is only declared, so using any type
// but float or double fails to compile.
template <class T>
struct clCplxOf;
template <>
struct clCplxOf<float>
{
    using Type = CplxF;
};
template <>
struct clCplxOf<double>
{
    using Type = CplxD;
};

// Root of the summed squared error over the summed squared reference, with b as the reference. For
// a = {1, 2} and b = {1, 1} that is sqrt(1 / 2) = 0.707. An all-zero b divides by zero; the
// infinity or NaN that follows fails every EXPECT_LT it is given to.
template <class A, class B>
double RelativeRms(const A *a, const B *b, size_t lCount)
{
    // Sums run in long double so that the measurement adds little rounding of its own to errors of
    // a few double epsilons.
    long double ldErr = 0, ldRef = 0;
    for (size_t i = 0; i < lCount; ++i)
    {
        const long double d = static_cast<long double>(a[i]) - static_cast<long double>(b[i]);
        ldErr += d * d;
        ldRef += static_cast<long double>(b[i]) * static_cast<long double>(b[i]);
    }
    return static_cast<double>(sqrtl(ldErr / ldRef));
}

// Allowed relative error, growing with the number of halvings of the length: 2 epsilon for n = 2,
// 26 epsilon for n = 8192. The maximum with 1 keeps the bound above zero for n = 1, where the
// logarithm is 0.
template <class T>
double Bound(int32_t n)
{
    return 2 * std::numeric_limits<T>::epsilon() * std::max(1.0, std::log2(double(n)));
}

const double c4 = std::cos(M_PI / 4);

// ---- The edge cases of the operations, both precisions ---------------------

template <class T>
void CheckShortTransforms()
{
    using C = typename clCplxOf<T>::Type;
    const double dTol = 4 * std::numeric_limits<T>::epsilon();
    auto spOp = MakeDSPOp(clDSPVariant::Portable);

    // Real transforms of 8 points give 8 / 2 + 1 = 5 bins. The scale is 2 / 8 = 0.25, so a unit
    // impulse at index 0 yields 0.25 in each bin from FFT and 1 from FFTRaw.
    spOp->FFTInitialize(8, true);
    std::vector<T> x(8, T(0));
    std::vector<C> X(5);
    x[0] = 1;
    spOp->FFT(X.data(), x.data());
    for (const C &v : X)
    {
        EXPECT_NEAR(v.R, 0.25, dTol);
        EXPECT_EQ(v.I, 0);
    }
    spOp->FFTRaw(X.data(), x.data());
    for (const C &v : X)
    {
        EXPECT_NEAR(v.R, 1, dTol);
        EXPECT_EQ(v.I, 0);
    }
    x[0] = 0;
    // Moving the impulse to index 1 exposes the sign of the exponent: bin k becomes e^(+2 pi i k /
    // 8), so bin 1 is c4 + i c4 and bin 4 is -1. With the opposite sign the imaginary part of bin
    // 1 would be negative.
    x[1] = 1;
    spOp->FFTRaw(X.data(), x.data());
    EXPECT_NEAR(X[1].R, c4, dTol);
    EXPECT_NEAR(X[1].I, c4, dTol);
    EXPECT_NEAR(X[4].R, -1, dTol);
    EXPECT_EQ(X[4].I, 0);
    // FFTOverwrite leaves the scaled packed spectrum in its source.
    x = {1, 2, 3, 4, 5, 6, 7, 8};
    spOp->FFTOverwrite(X.data(), x.data());
    // Slot 0 holds bin 0 and slot 1 the real last bin: the samples sum to 36 and their alternating
    // sum 1 - 2 + 3 - ... - 8 is -4, which the scale 0.25 turns into 9 and -1.
    EXPECT_NEAR(x[0], 0.25 * 36, 8 * dTol);
    EXPECT_NEAR(x[1], 0.25 * -4, 8 * dTol);
    EXPECT_NEAR(X[0].R, 9, 8 * dTol);
    EXPECT_NEAR(X[4].R, -1, 8 * dTol);
    // IFFT ignores the imaginary parts of the first and the last bin.
    std::vector<T> y(8), z(8);
    spOp->IFFT(y.data(), X.data());
    X[0].I = 5;
    X[4].I = -3;
    spOp->IFFT(z.data(), X.data());
    // Compared exactly: if either imaginary part entered the arithmetic, the two outputs would
    // differ by far more than rounding.
    EXPECT_EQ(y, z);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(y[i], i + 1, 8 * dTol);

    // Smallest accepted size. The bins are 3 - 1.5 = 1.5 and 3 + 1.5 = 4.5, the scale 2 / 2 is 1,
    // and all values are exact in binary, so equality can be demanded, also after the round trip.
    spOp->FFTInitialize(2, true);
    std::vector<T> x2 = {T(3), T(-1.5)};
    std::vector<C> X2(2);
    spOp->FFTRaw(X2.data(), x2.data());
    EXPECT_EQ(X2[0].R, 1.5);
    EXPECT_EQ(X2[1].R, 4.5);
    EXPECT_EQ(X2[0].I, 0);
    EXPECT_EQ(X2[1].I, 0);
    spOp->FFT(X2.data(), x2.data());
    std::vector<T> y2(2);
    spOp->IFFT(y2.data(), X2.data());
    EXPECT_EQ(y2, x2);

    // Complex transforms scale by 1 / n, here 0.25, and have n bins instead of n / 2 + 1.
    spOp->FFTInitialize(4, false);
    std::vector<C> Z(4, C {0, 0}), W(4);
    Z[0].R = 1;
    spOp->FFTComplex(W.data(), Z.data());
    for (const C &v : W)
    {
        EXPECT_NEAR(v.R, 0.25, dTol);
        EXPECT_NEAR(v.I, 0, dTol);
    }
    std::vector<C> V(4);
    // FFTComplex has already applied 1 / 4, so the raw inverse adds four times 0.25 and gets the
    // impulse of height 1 back.
    spOp->IFFTComplexRaw(V.data(), W.data());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(V[i].R, i == 0 ? 1 : 0, dTol);
        EXPECT_NEAR(V[i].I, 0, dTol);
    }
    // Source and destination are the same buffer, so this also covers in-place use. IFFTComplex
    // divides by 4 once more, which leaves 0.25 at index 0.
    spOp->IFFTComplex(W.data(), W.data());
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(W[i].R, i == 0 ? 0.25 : 0, dTol);

    // For n = 2 output k of DCT is d[0] + d[1] cos(pi (k + 1/2) / 2), hence 3 + 5 c4 and 3 - 5 c4.
    spOp->DCTInitialize(2);
    std::vector<T> d = {T(3), T(5)}, e(2);
    spOp->DCT(e.data(), d.data());
    EXPECT_NEAR(e[0], 3 + 5 * c4, dTol * 8);
    EXPECT_NEAR(e[1], 3 - 5 * c4, dTol * 8);
    // DCTScaled weights element 0 by 1/2 and the others by 2 / n = 1, giving {1.5, 5}, and then
    // takes the transposed cosine sum in place: 1.5 + 5 and (1.5 - 5) c4.
    spOp->DCTScaled(d.data());
    EXPECT_NEAR(d[0], 1.5 + 5, dTol * 8);
    EXPECT_NEAR(d[1], (1.5 - 5) * c4, dTol * 8);
}

TEST(FFTOps, ShortTransformsInBothPrecisions)
{
    CheckShortTransforms<double>();
    CheckShortTransforms<float>();
}

TEST(FFTOps, ScaleAndKindFollowTheSetUp)
{
    auto spOp = MakeFFTProbe();
    struct Case
    {
        int lKind;  // 0 real, 1 complex, 2 cosine
        double dScale;
    };
    // The scales are powers of two and therefore exact, which is why EXPECT_EQ is enough for them.
    for (const Case &C : {Case {0, 2.0 / 1024}, Case {1, 1.0 / 1024}, Case {2, 2.0 / 1024}})
    {
        if (C.lKind == 2)
            spOp->DCTInitialize(1024);
        else
            spOp->FFTInitialize(1024, C.lKind == 0);
        EXPECT_EQ(spOp->FFTGetScale(), C.dScale);
        EXPECT_EQ(spOp->lFFTSize, 1024);
        // Releasing the set-up clears the size and the transform but leaves the scale readable.
        // The cosine case goes through the same call.
        spOp->FFTUninitialize();
        EXPECT_EQ(spOp->FFTGetScale(), C.dScale);
        EXPECT_EQ(spOp->lFFTSize, 0);
        EXPECT_FALSE(spOp->pFFTTransform);
    }
    // A cosine set-up keeps the flag of the last FFTInitialize.
    for (bool bReal : {true, false})
    {
        spOp->FFTInitialize(64, bReal);
        spOp->DCTInitialize(64);
        EXPECT_EQ(spOp->bFFTReal, bReal);
        spOp->DCTUninitialize();
        EXPECT_EQ(spOp->bFFTReal, bReal);
    }
}

TEST(FFTOps, RefusesSizesBeforeTouchingTheSetUp)
{
    auto spOp = MakeFFTProbe();
    spOp->FFTInitialize(16, true);
    // Sizes below 2 and very large ones are refused. The limits differ: the FFT already refuses
    // 2^27, while the cosine list starts its large sizes at 2^28.
    for (int32_t n : {-8, 0, 1, 1 << 27, INT32_MAX})
    {
        EXPECT_THROW(spOp->FFTInitialize(n, true), std::range_error) << n;
        EXPECT_THROW(spOp->FFTInitialize(n, false), std::range_error) << n;
    }
    for (int32_t n : {-8, 0, 1, 1 << 28, INT32_MAX})
        EXPECT_THROW(spOp->DCTInitialize(n), std::range_error) << n;
    // After all refusals the 16-point set-up must still be there and still work: an impulse gives
    // 1 in any of its 9 bins, of which bin 5 is sampled.
    EXPECT_EQ(spOp->lFFTSize, 16);
    std::vector<double> x(16, 0.0);
    x[0] = 1;
    std::vector<CplxD> X(9);
    spOp->FFTRaw(X.data(), x.data());
    EXPECT_DOUBLE_EQ(X[5].R, 1.0);
}

// A sine of amplitude A on bin k gives |X[k]| = A and nothing elsewhere.
template <class T>
void CheckSineAmplitude()
{
    using C = typename clCplxOf<T>::Type;
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const int32_t n = 4096;
    spOp->FFTInitialize(n, true);
    // The bins stay strictly between 0 and n / 2. These two ends have no mirror bin, so the factor
    // 2 / n would show a constant of 1 as 2 there.
    for (int32_t k : {1, 37, 1000, n / 2 - 1})
    {
        const double dA = 0.7;
        std::vector<T> x(n);
        // Reducing k j modulo n keeps the angle within one period and so the sine accurate; the
        // largest product, 2047 times 4095, fits 32 bits.
        for (int32_t j = 0; j < n; ++j)
            x[j] = static_cast<T>(dA * std::sin(2 * M_PI * ((k * j) % n) / n + 0.3));
        std::vector<C> X(n / 2 + 1), Y(n / 2 + 1);
        spOp->FFT(X.data(), x.data());
        // Has to come after FFT, since it destroys the samples in x.
        spOp->FFTOverwrite(Y.data(), x.data());
        for (int32_t b = 0; b <= n / 2; ++b)
        {
            const double dWant = b == k ? dA : 0.0;
            EXPECT_NEAR(std::hypot(X[b].R, X[b].I), dWant, 200 * std::numeric_limits<T>::epsilon())
                << "bin " << b << " of sine " << k;
            EXPECT_NEAR(std::hypot(Y[b].R, Y[b].I), dWant, 200 * std::numeric_limits<T>::epsilon());
        }
        // e^(+i) transforms: a sine of phase 0.3 comes out at angle pi/2 - 0.3.
        EXPECT_NEAR(std::atan2(X[k].I, X[k].R), M_PI / 2 - 0.3, 1e-3) << k;
    }
}

TEST(FFTOps, SineOfAmplitudeAGivesA)
{
    CheckSineAmplitude<double>();
    CheckSineAmplitude<float>();
}

// ---- Against FFTW, per processor level ------------------------------------

class FFTOpsLevels : public clDSPLevelTest
{
protected:
    template <class T>
    void CheckRoundTrips()
    {
        using C = typename clCplxOf<T>::Type;
        auto spOp = MakeDSPOp(clDSPVariant::Portable);
        for (int32_t n : {2, 16, 256, 8192})
        {
            const std::vector<T> x = RandomVector<T>(n, 7u + n);
            // Over is a separate copy because FFTOverwrite replaces its source, while x must stay
            // intact as the reference.
            std::vector<T> y(n), Over = x;
            std::vector<C> X(n / 2 + 1);
            spOp->FFTInitialize(n, true);
            spOp->FFT(X.data(), x.data());
            spOp->IFFT(y.data(), X.data());
            EXPECT_LT(RelativeRms(y.data(), x.data(), n), Bound<T>(n)) << "FFT, IFFT " << n;
            spOp->FFTOverwrite(X.data(), Over.data());
            // The spectrum already carries 2 / n, so the raw inverse needs no further factor.
            spOp->IFFTRaw(y.data(), X.data());
            EXPECT_LT(RelativeRms(y.data(), x.data(), n), Bound<T>(n)) << "FFTOverwrite, IFFTRaw " << n;
            spOp->FFTRaw(X.data(), x.data());
            spOp->IFFTRaw(y.data(), X.data());
            // Two raw transforms leave the signal multiplied by n / 2: for n = 16 by 8, which the
            // scale 2 / 16 removes.
            for (T &v : y)
                v *= static_cast<T>(spOp->FFTGetScale());
            EXPECT_LT(RelativeRms(y.data(), x.data(), n), Bound<T>(n)) << "FFTRaw, IFFTRaw " << n;

            const std::vector<T> z = RandomVector<T>(2 * n, 9u + n);
            std::vector<C> Z(n), W(n);
            std::memcpy(Z.data(), z.data(), n * sizeof(C));
            spOp->FFTInitialize(n, false);
            spOp->FFTComplex(W.data(), Z.data());
            spOp->IFFTComplexRaw(W.data(), W.data());
            EXPECT_LT(RelativeRms(&W[0].R, z.data(), 2 * n), Bound<T>(n)) << "FFTComplex, IFFTComplexRaw " << n;
            spOp->FFTComplexRaw(W.data(), Z.data());
            spOp->IFFTComplex(W.data(), W.data());
            EXPECT_LT(RelativeRms(&W[0].R, z.data(), 2 * n), Bound<T>(n)) << "FFTComplexRaw, IFFTComplex " << n;

        }
    }

    template <class T>
    void CheckAgainstFFTW()
    {
        using C = typename clCplxOf<T>::Type;
        auto spOp = MakeDSPOp(clDSPVariant::Portable);
        for (int32_t n : {4, 32, 1024, 16384})
        {
            const std::vector<T> x = RandomVector<T>(2 * n, 3u + n);
            // The extra two elements cover the n + 2 reals of the r2c output; the complex case
            // needs 2n. The real and cosine references read just the first n elements of In, the
            // complex one all 2n.
            std::vector<long double> In(x.begin(), x.end()), Out(2 * n + 2);
            // Real: FFTW's r2c with the opposite sign of the imaginary parts.
            fftwl_plan Plan = fftwl_plan_dft_r2c_1d(n, In.data(), reinterpret_cast<fftwl_complex *>(Out.data()),
                                                    FFTW_ESTIMATE);
            fftwl_execute(Plan);
            fftwl_destroy_plan(Plan);
            // For real input the opposite sign of the exponent only conjugates the result, so
            // flipping the imaginary parts is enough.
            for (int32_t k = 0; k <= n / 2; ++k)
                Out[2 * k + 1] = -Out[2 * k + 1];
            std::vector<C> X(n / 2 + 1);
            spOp->FFTInitialize(n, true);
            spOp->FFTRaw(X.data(), x.data());
            EXPECT_LT(RelativeRms(&X[0].R, Out.data(), n + 2), Bound<T>(n)) << "FFTRaw " << n;
            // Complex: e^(+i) is FFTW's backward transform.
            Plan = fftwl_plan_dft_1d(n, reinterpret_cast<fftwl_complex *>(In.data()),
                                     reinterpret_cast<fftwl_complex *>(Out.data()), FFTW_BACKWARD, FFTW_ESTIMATE);
            fftwl_execute(Plan);
            fftwl_destroy_plan(Plan);
            std::vector<C> Z(n);
            spOp->FFTInitialize(n, false);
            spOp->FFTComplexRaw(Z.data(), reinterpret_cast<const C *>(x.data()));
            EXPECT_LT(RelativeRms(&Z[0].R, Out.data(), 2 * n), Bound<T>(n)) << "FFTComplexRaw " << n;
            // Cosine: REDFT01 weights element 0 once and the rest twice; REDFT10
            // is twice the sum.
            spOp->DCTInitialize(n);
            Plan = fftwl_plan_r2r_1d(n, In.data(), Out.data(), FFTW_REDFT01, FFTW_ESTIMATE);
            fftwl_execute(Plan);
            fftwl_destroy_plan(Plan);
            std::vector<T> y(n);
            spOp->DCT(y.data(), x.data());
            // REDFT01 of {3, 5} starts with 3 + 10 c4; adding the first input and halving gives 3
            // + 5 c4, the value DCT is expected to return.
            for (int32_t k = 0; k < n; ++k)
                Out[k] = (Out[k] + In[0]) / 2;
            EXPECT_LT(RelativeRms(y.data(), Out.data(), n), 2 * Bound<T>(n)) << "DCT " << n;
            std::vector<long double> Weighted(n);
            // The weights of DCTScaled are applied to the input here, because FFTW's transform has
            // none: 1/2 for element 0 at every size, 2 / n for the rest.
            Weighted[0] = In[0] * 0.5L;
            for (int32_t j = 1; j < n; ++j)
                Weighted[j] = In[j] * (2.0L / n);
            Plan = fftwl_plan_r2r_1d(n, Weighted.data(), Out.data(), FFTW_REDFT10, FFTW_ESTIMATE);
            fftwl_execute(Plan);
            fftwl_destroy_plan(Plan);
            for (int32_t k = 0; k < n; ++k)
                Out[k] /= 2;
            spOp->DCTScaled(y.data(), x.data());
            EXPECT_LT(RelativeRms(y.data(), Out.data(), n), 2 * Bound<T>(n)) << "DCTScaled " << n;
        }
    }
};

TEST_P(FFTOpsLevels, RoundTripsReturnTheInput)
{
    CheckRoundTrips<double>();
    CheckRoundTrips<float>();
}

TEST_P(FFTOpsLevels, MatchFFTW)
{
    CheckAgainstFFTW<double>();
    CheckAgainstFFTW<float>();
}

DSP_LEVEL_TEST_SUITE(FFTOpsLevels);

}  // namespace
