// Transforms of the vector-library variant: values against a direct DFT in
// extended precision, scaling and round trips, refusals, released set-ups,
// and what differs from the portable transforms.
#include "tests/dsp/primitives/DSPTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{

using CLD = std::complex<long double>;

// The primary template is only declared, so a sample type other than float or double fails to
// compile.
template <class T>
struct CplxOf;
template <>
struct CplxOf<float>
{
    using Type = CplxF;
};
template <>
struct CplxOf<double>
{
    using Type = CplxD;
};

// The angle of term j of bin k depends on (j k) mod n alone: its n roots
// of unity are taken once.
std::vector<CLD> Dft(const std::vector<CLD> &x, int iSign)
{
    // The sum is left unscaled: iSign -1 gives the forward transform and +1 the inverse, and
    // callers multiply by their own factor.
    const size_t n = x.size();
    std::vector<CLD> X(n), Roots(n);
    const long double ldPi = 3.141592653589793238462643383279503L;
    for (size_t m = 0; m < n; ++m)
    {
        const long double a = iSign * 2 * ldPi * static_cast<long double>(m) / n;
        Roots[m] = CLD(std::cos(a), std::sin(a));
    }
    for (size_t k = 0; k < n; ++k)
    {
        CLD s = 0;
        // The product j k is reduced as an integer before the lookup, which stays exact. With n =
        // 8, j = 3 and k = 5, 15 mod 8 picks root 7.
        for (size_t j = 0; j < n; ++j)
            s += x[j] * Roots[(j * k) % n];
        X[k] = s;
    }
    return X;
}

// A bound relative to the peak where MaxError is used. The sample-by-sample comparisons widen it
// by 4 and take it as an absolute error.
template <class T>
constexpr double Tol()
{
    return sizeof(T) == sizeof(float) ? 2e-5 : 1e-12;
}

// Largest error relative to the largest reference value.
template <class C>
double MaxError(const C *spGot, const std::vector<CLD> &Ref, size_t n, long double ldScale)
{
    // Ref may be longer than n: CheckReal passes the full n-bin reference but compares only the
    // n/2 + 1 bins that a real transform stores.
    long double ldPeak = 0, ldErr = 0;
    for (size_t k = 0; k < n; ++k)
    {
        const CLD r = Ref[k] * ldScale;
        ldPeak = std::max(ldPeak, std::abs(r));
        ldErr = std::max(ldErr, std::abs(CLD(spGot[k].R, spGot[k].I) - r));
    }
    // The floor on the divisor keeps an all-zero reference from dividing by zero.
    return double(ldErr / std::max(ldPeak, 1e-300L));
}

class IPPFFTLevels : public clDSPLevelTest
{
};

// Runs the real transforms of one length in sequence on shared buffers: scaled forward and back,
// then raw forward and back. The later steps read what the earlier ones left in spX and tpY, so
// their order matters.
template <class T>
void CheckReal(int32_t n, size_t uiOffset)
{
    using C = typename CplxOf<T>::Type;
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    spOp->FFTInitialize(n, true);
    const std::vector<double> Src = RandomVector<double>(n, 7u + n);
    // Offsets move the blocks off the vector alignment.
    std::vector<T> x(n + uiOffset);
    // A real signal of n samples has n/2 + 1 independent bins, 5 for n = 8; the rest are their
    // conjugates.
    std::vector<C> X(n / 2 + 1 + uiOffset);
    T *tpX = x.data() + uiOffset;
    C *spX = X.data() + uiOffset;
    std::vector<CLD> xl(n);
    for (int32_t j = 0; j < n; ++j)
    {
        // The reference is built from the value already rounded to T, so rounding the input to
        // float does not count as transform error.
        tpX[j] = T(Src[j]);
        xl[j] = tpX[j];
    }
    const std::vector<CLD> Ref = Dft(xl, -1);
    // Taken before the first transform, so the later comparison covers both FFT and FFTOverwrite.
    const std::vector<T> Keep(tpX, tpX + n);

    spOp->FFT(spX, tpX);
    EXPECT_LT(MaxError(spX, Ref, n / 2 + 1, 1.0L / n), Tol<T>()) << "FFT n=" << n;
    // The roots for bins 0 and n/2 are +1 and -1, so these bins of a real signal have no imaginary
    // part. The test wants exact zeros, not merely small values.
    EXPECT_EQ(spX[0].I, T(0));
    EXPECT_EQ(spX[n / 2].I, T(0));
    spOp->FFTOverwrite(spX, tpX);
    EXPECT_LT(MaxError(spX, Ref, n / 2 + 1, 1.0L / n), Tol<T>()) << "FFTOverwrite n=" << n;
    EXPECT_EQ(std::vector<T>(tpX, tpX + n), Keep) << "source changed";

    std::vector<T> y(n + uiOffset);
    T *tpY = y.data() + uiOffset;
    // FFT carries the whole factor 1/n and IFFT none, so the pair returns the input without
    // further scaling.
    spOp->IFFT(tpY, spX);
    for (int32_t j = 0; j < n; ++j)
        ASSERT_NEAR(tpY[j], tpX[j], Tol<T>() * 4) << "IFFT(FFT) n=" << n << " j=" << j;
    // The same from IFFTOverwrite, which may use up its spectrum; the
    // imaginary parts of the first and the last bin are read as zero.
    std::vector<C> Used(spX, spX + n / 2 + 1);
    // Non-zero values are planted in the two bins so that an inverse that used them would miss the
    // input.
    Used[0].I = T(3);
    Used[size_t(n / 2)].I = T(-2);
    std::vector<T> w(n + uiOffset);
    spOp->IFFTOverwrite(w.data() + uiOffset, Used.data());
    for (int32_t j = 0; j < n; ++j)
        ASSERT_NEAR(w[size_t(j) + uiOffset], tpX[j], Tol<T>() * 4) << "IFFTOverwrite(FFT) n=" << n << " j=" << j;

    // From here on spX holds the unscaled spectrum, which both the raw inverse and the direct sum
    // below start from.
    spOp->FFTRaw(spX, tpX);
    EXPECT_LT(MaxError(spX, Ref, n / 2 + 1, 1.0L), Tol<T>()) << "FFTRaw n=" << n;
    spOp->IFFTRaw(tpY, spX);
    // The raw pair returns n times the input, and the scale of 1/n brings it back.
    for (int32_t j = 0; j < n; ++j)
        ASSERT_NEAR(tpY[j] * spOp->FFTGetScale(), tpX[j], Tol<T>() * 4) << "IFFTRaw(FFTRaw) n=" << n;

    // The inverse is the unscaled sum with e^(+...), bins above N/2 conjugate.
    std::vector<CLD> Full(n);
    for (int32_t k = 0; k <= n / 2; ++k)
        Full[k] = CLD(spX[k].R, spX[k].I);
    // Rebuilds the upper half for the direct sum: with n = 8, bin 5 is the conjugate of bin 3. For
    // n = 2 the loop does not run, as both bins are stored.
    for (int32_t k = n / 2 + 1; k < n; ++k)
        Full[k] = std::conj(Full[n - k]);
    const std::vector<CLD> Inv = Dft(Full, +1);
    // These outputs are about n times the input, so the absolute tolerance grows with n.
    for (int32_t j = 0; j < n; ++j)
        ASSERT_NEAR(double(tpY[j]), double(Inv[j].real()), Tol<T>() * n * 4);
}

// Checks the four complex entry points against two direct sums of the same input, each to a
// destination and in place.
template <class T>
void CheckComplex(int32_t n, size_t uiOffset)
{
    using C = typename CplxOf<T>::Type;
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    spOp->FFTInitialize(n, false);
    const std::vector<double> Src = RandomVector<double>(2 * n, 11u + n);
    std::vector<C> x(n + uiOffset), X(n + uiOffset);
    C *spx = x.data() + uiOffset;
    C *spX = X.data() + uiOffset;
    std::vector<CLD> xl(n);
    for (int32_t j = 0; j < n; ++j)
    {
        // The random values are taken in pairs, real part first, hence 2 n of them.
        spx[j] = C {T(Src[2 * j]), T(Src[2 * j + 1])};
        xl[j] = CLD(spx[j].R, spx[j].I);
    }
    const std::vector<CLD> Fwd = Dft(xl, -1);
    const std::vector<CLD> Inv = Dft(xl, +1);
    struct Entry
    {
        const char *cpName;
        // The parameter types pick the float or the double overload of each method named in the
        // table.
        void (clDSPOp::*pOp)(C *, const C *);
        const std::vector<CLD> *pRef;
        long double ldScale;
    };
    // Only FFTComplex scales, by 1/n. The two inverse entries share one reference and one factor,
    // so they must give the same result within the tolerance.
    const Entry Entries[] = {
        {"FFTComplex", &clDSPOp::FFTComplex, &Fwd, 1.0L / n},
        {"FFTComplexRaw", &clDSPOp::FFTComplexRaw, &Fwd, 1.0L},
        {"IFFTComplex", &clDSPOp::IFFTComplex, &Inv, 1.0L},
        {"IFFTComplexRaw", &clDSPOp::IFFTComplexRaw, &Inv, 1.0L},
    };
    for (const Entry &e : Entries)
    {
        ((*spOp).*e.pOp)(spX, spx);
        EXPECT_LT(MaxError(spX, *e.pRef, n, e.ldScale), Tol<T>()) << e.cpName << " n=" << n;
        // In place gives the same.
        std::vector<C> y(spx, spx + n);
        ((*spOp).*e.pOp)(y.data(), y.data());
        EXPECT_LT(MaxError(y.data(), *e.pRef, n, e.ldScale), Tol<T>()) << e.cpName << " in place n=" << n;
    }
}

TEST_P(IPPFFTLevels, RealTransformsMatchTheDft)
{
    // An offset of 1 is one element, which moves a float block by 4 bytes. Length 2 is the edge
    // case where the first and the last bin are the only ones.
    for (int32_t n : {2, 8, 64, 512})
        for (size_t uiOffset : {0u, 1u})
        {
            CheckReal<float>(n, uiOffset);
            CheckReal<double>(n, uiOffset);
        }
}

TEST_P(IPPFFTLevels, ComplexTransformsMatchTheDft)
{
    for (int32_t n : {2, 16, 256})
        for (size_t uiOffset : {0u, 1u})
        {
            CheckComplex<float>(n, uiOffset);
            CheckComplex<double>(n, uiOffset);
        }
}

DSP_LEVEL_TEST_SUITE(IPPFFTLevels);

TEST(IPPFFT, ImpulseOfEightPoints)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    spOp->FFTInitialize(8, true);
    // 1/8 is exact in binary, and an impulse at sample 0 meets only the root 1, so the bins can be
    // compared for equality.
    EXPECT_EQ(spOp->FFTGetScale(), 0.125);
    const float fImpulse[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    CplxF Bins[5];
    spOp->FFT(Bins, fImpulse);
    for (const CplxF &b : Bins)
    {
        EXPECT_EQ(b.R, 0.125f);
        EXPECT_EQ(b.I, 0.0f);
    }
    spOp->FFTRaw(Bins, fImpulse);
    for (const CplxF &b : Bins)
    {
        EXPECT_EQ(b.R, 1.0f);
        EXPECT_EQ(b.I, 0.0f);
    }
}

TEST(IPPFFT, SizesThatAreNoPowerOfTwoAreRefusedAndTheSetUpStays)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    spOp->FFTInitialize(16, true);
    for (int32_t n : {6, 12, 1000})
        EXPECT_THROW(spOp->FFTInitialize(n, true), std::range_error) << n;
    // 1 is a power of two and is refused all the same.
    EXPECT_THROW(spOp->FFTInitialize(1, true), std::range_error);
    EXPECT_EQ(spOp->FFTGetScale(), 1.0 / 16);
    std::vector<double> x(16, 0.0);
    x[0] = 1;
    // The fill of 7 shows that FFTRaw really ran: a call that wrote nothing would leave it in
    // place. 16 points give 9 bins.
    std::vector<CplxD> X(9, CplxD {7, 7});
    spOp->FFTRaw(X.data(), x.data());
    for (const CplxD &b : X)
        EXPECT_EQ(b.R, 1.0);
}

TEST(IPPFFT, ReleasedOrMismatchedSetUpsWriteNothing)
{
    auto spOp = MakeDSPOp(clDSPVariant::IPP);
    std::vector<double> x(8, 1.0), y(8, 5.0);
    std::vector<CplxD> X(8, CplxD {3, 3}), Z(8, CplxD {1, 0});
    // Captures by reference, so each call looks at the current contents of both destinations,
    // whose fill values 3 and 5 stand for "not written".
    auto Untouched = [&]() {
        for (const CplxD &b : X)
            EXPECT_TRUE(b.R == 3 && b.I == 3);
        for (double v : y)
            EXPECT_EQ(v, 5.0);
    };
    // With a real set-up the complex calls return without throwing and without writing; the next
    // block swaps the roles.
    spOp->FFTInitialize(8, true);
    spOp->FFTComplex(X.data(), Z.data());
    spOp->IFFTComplexRaw(X.data(), Z.data());
    Untouched();
    spOp->FFTInitialize(8, false);
    spOp->FFT(X.data(), x.data());
    spOp->IFFTRaw(y.data(), Z.data());
    Untouched();
    spOp->FFTUninitialize();
    // After the release the scale is 1, no longer 1/8.
    EXPECT_EQ(spOp->FFTGetScale(), 1.0);
    spOp->FFTComplex(X.data(), Z.data());
    spOp->FFT(X.data(), x.data());
    spOp->IFFT(y.data(), Z.data());
    Untouched();
}

// A caller that undoes the scaling with FFTGetScale and pairs each forward
// transform with its own inverse sees the same in every variant.
TEST(IPPFFT, ScaledRoundTripsAgreeOverTheVariants)
{
    const int32_t n = 128;
    const std::vector<double> x = RandomVector<double>(n, 3);
    for (clDSPVariant eVariant : {clDSPVariant::Portable, clDSPVariant::SSE, clDSPVariant::IPP})
    {
        auto spOp = MakeDSPOp(eVariant);
        spOp->FFTInitialize(n, true);
        std::vector<CplxD> X(n / 2 + 1);
        std::vector<double> y(n);
        spOp->FFTRaw(X.data(), x.data());
        spOp->IFFTRaw(y.data(), X.data());
        // The factor differs by variant, 2/n for the portable real set-up and 1/n for the vector
        // one, so the caller must ask for it after the set-up.
        for (int32_t j = 0; j < n; ++j)
            ASSERT_NEAR(y[j] * spOp->FFTGetScale(), x[j], 1e-12) << DSPVariantName(eVariant);
        // FFTOverwrite may destroy its source, and x is still needed for the comparison and for
        // the next variant.
        std::vector<double> Copy = x;
        spOp->FFTOverwrite(X.data(), Copy.data());
        spOp->IFFT(y.data(), X.data());
        for (int32_t j = 0; j < n; ++j)
            ASSERT_NEAR(y[j], x[j], 1e-12) << DSPVariantName(eVariant);
    }
}

// The documented differences of the vector-library transforms from the
// portable ones, side by side.
TEST(IPPFFT, DifferencesFromThePortableTransforms)
{
    const int32_t n = 32;
    const std::vector<double> x = RandomVector<double>(n, 5);
    auto spP = MakeDSPOp(clDSPVariant::Portable);
    auto spV = MakeDSPOp(clDSPVariant::IPP);
    // Each Measure sets up the object it is given, so a row does not depend on the rows before it.
    struct Row
    {
        const char *cpWhat;
        double dPortable, dVector;
        std::function<double(clDSPOp &)> Measure;
    };
    const Row Rows[] = {
        {"FFTGetScale after a real set-up", 2.0 / n, 1.0 / n,
         [&](clDSPOp &Op) { Op.FFTInitialize(n, true); return Op.FFTGetScale(); }},
        {"FFTGetScale after a complex set-up", 1.0 / n, 1.0 / n,
         [&](clDSPOp &Op) { Op.FFTInitialize(n, false); return Op.FFTGetScale(); }},
        {"FFTGetScale after a release", 1.0 / n, 1.0,
         [&](clDSPOp &Op) { Op.FFTInitialize(n, false); Op.FFTUninitialize(); return Op.FFTGetScale(); }},
        {"sign of the exponent (imaginary part of bin 1 of a sine)", +1.0, -1.0,
         [&](clDSPOp &Op) {
             // With e^(-...) a sine of one period puts -i n/2 in bin 1, an imaginary part of -16
             // for n = 32; with e^(+...) it is +16. Only the sign is reported.
             Op.FFTInitialize(n, true);
             std::vector<double> s(n);
             for (int32_t j = 0; j < n; ++j)
                 s[j] = std::sin(2 * M_PI * j / n);
             std::vector<CplxD> X(n / 2 + 1);
             Op.FFTRaw(X.data(), s.data());
             return X[1].I > 0 ? 1.0 : -1.0;
         }},
        {"FFTOverwrite leaves its source (1) or not (0)", 0.0, 1.0,
         [&](clDSPOp &Op) {
             Op.FFTInitialize(n, true);
             // Works on a copy, because the portable transform changes its source and x is used
             // again below.
             std::vector<double> s = x;
             std::vector<CplxD> X(n / 2 + 1);
             Op.FFTOverwrite(X.data(), s.data());
             return s == x ? 1.0 : 0.0;
         }},
    };
    for (const Row &r : Rows)
    {
        EXPECT_NEAR(r.Measure(*spP), r.dPortable, 1e-15) << "Portable: " << r.cpWhat;
        EXPECT_NEAR(r.Measure(*spV), r.dVector, 1e-15) << "IPP: " << r.cpWhat;
    }
    // Beyond those, the scaled real spectra agree: portable = conj(vector) * 2.
    spP->FFTInitialize(n, true);
    spV->FFTInitialize(n, true);
    std::vector<CplxD> P(n / 2 + 1), V(n / 2 + 1);
    spP->FFT(P.data(), x.data());
    spV->FFT(V.data(), x.data());
    for (int32_t k = 0; k <= n / 2; ++k)
    {
        // The factor 2 is the ratio of the scales, 2/n to 1/n, and holds for the first and the
        // last bin too.
        EXPECT_NEAR(P[k].R, 2 * V[k].R, 1e-13) << k;
        // The opposite sign of the exponent conjugates the spectrum of a real signal, hence the
        // minus.
        EXPECT_NEAR(P[k].I, -2 * V[k].I, 1e-13) << k;
    }
}

TEST(IPPFFT, ImpulsePhaseAgreesWithThePortableVariant)
{
    // 48 is no power of two, a kind of length that FFTInitialize of this variant refuses, yet
    // ImpulsePhase has to accept it.
    const int32_t n = 48;
    std::vector<double> h = {1.0, 0.15, -0.085, -0.015};
    h.resize(n, 0.0);
    auto spP = MakeDSPOp(clDSPVariant::Portable);
    auto spV = MakeDSPOp(clDSPVariant::IPP);
    // A set-up of another length is loaded first, so that the last check can tell whether
    // ImpulsePhase disturbed it.
    spV->FFTInitialize(16, true);
    for (double dPhase : {0.0, 1.0})
    {
        std::vector<double> a(n), b(n);
        spP->ImpulsePhase(a.data(), h.data(), dPhase, n);
        spV->ImpulsePhase(b.data(), h.data(), dPhase, n);
        for (int32_t j = 0; j < n; ++j)
            ASSERT_NEAR(a[j], b[j], 1e-12) << "phase " << dPhase << " tap " << j;
    }
    // The caller's 16-point set-up still reports its scale after both ImpulsePhase calls.
    EXPECT_EQ(spV->FFTGetScale(), 1.0 / 16);
}

}  // namespace
