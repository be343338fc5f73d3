// clDSPOp::ImpulsePhase: rebuilt responses of short inputs, the magnitude
// response kept, the energy moved to the front, and the FFT set-up of the
// object given back after success and after an error.
#include "tests/dsp/primitives/DSPTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

struct PhaseProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::bFFTCosine;
    using clDSPOp::bFFTReal;
    using clDSPOp::lFFTSize;
    using clDSPOp::pFFTTransform;
};

std::unique_ptr<PhaseProbe> MakePhaseProbe()
{
    if (dsp_init() != 0)
        throw std::runtime_error("dsp_init()");
    return std::make_unique<PhaseProbe>(dspop_magic);
}

TEST(ImpulsePhase, ShortResponses)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    struct Case
    {
        std::vector<double> Src;
        double dPhase;
        std::vector<double> Want;
    };
    const Case Cases[] = {
        {{1, 0, 0, 0}, 0.0, {0, 1, 0, 0}},
        {{1, 0, 0, 0}, 0.25, {0, 1, 0, 0}},
        {{1, 0, 0, 0}, 0.5, {0, 1, 0, 0}},
        {{1, 0, 0, 0}, 1.0, {0, 1, 0, 0}},
        {{1, 0.5, 0, 0}, 0.0, {0, 1, 0.5, 0}},
        {{0.5, 1, 0, 0}, 0.0, {0, 1, 0.5, 0}},
        {{0.25, 1, 0.25, 0, 0, 0}, 1.0, {0, 0.25, 1, 0.25, 0, 0}},
        {{0.25, 1, 0.25, 0, 0, 0}, 0.0, {0, 0.9330127, 0.5, 0.0669873, 0, 0}},
        {{1}, 0.0, {0}},
        {{1, 0.5}, 0.0, {0, 1}},
        // An all-zero input stays zero; a negative response stays negative.
        {{0, 0, 0, 0}, 0.0, {0, 0, 0, 0}},
        {{-1, 0, 0, 0}, 0.0, {0, -1, 0, 0}},
        {{-0.5, -1, 0, 0}, 0.0, {0, -1, -0.5, 0}},
    };
    for (const Case &C : Cases)
    {
        const int32_t n = static_cast<int32_t>(C.Src.size());
        std::vector<double> Dst(n, 9.0), InPlace = C.Src;
        spOp->ImpulsePhase(Dst.data(), C.Src.data(), C.dPhase, n);
        spOp->ImpulsePhase(InPlace.data(), InPlace.data(), C.dPhase, n);
        std::vector<float> SrcF(C.Src.begin(), C.Src.end()), DstF(n, 9.0f);
        spOp->ImpulsePhase(DstF.data(), SrcF.data(), static_cast<float>(C.dPhase), n);
        for (int32_t i = 0; i < n; ++i)
        {
            EXPECT_NEAR(Dst[i], C.Want[i], 1e-7) << "input " << n << " phase " << C.dPhase << " tap " << i;
            EXPECT_EQ(InPlace[i], Dst[i]) << "in place, tap " << i;
            EXPECT_NEAR(DstF[i], C.Want[i], 1e-6) << "float, tap " << i;
        }
    }
}

TEST(ImpulsePhase, FailuresLeaveTheDestinationAlone)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const std::vector<double> Src = {1, 0, 0, 0};
    std::vector<double> Dst(4, 9.0);
    try
    {
        spOp->ImpulsePhase(Dst.data(), Src.data(), 0.3, 4);
        FAIL() << "no error";
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_STREQ(e.what(), "clDSPOp::ImpulsePhase(): begin not found");
    }
    EXPECT_EQ(Dst, std::vector<double>(4, 9.0));
    EXPECT_THROW(spOp->ImpulsePhase(Dst.data(), Src.data(), 0.0, 1 << 21), std::range_error);
    // Nothing to do for an empty double block; the float form refuses a negative count.
    spOp->ImpulsePhase(Dst.data(), Src.data(), 0.0, 0);
    EXPECT_EQ(Dst, std::vector<double>(4, 9.0));
    float fDst = 0, fSrc = 1;
    try
    {
        spOp->ImpulsePhase(&fDst, &fSrc, 0.0f, -1);
        FAIL() << "no error";
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_STREQ(e.what(), "clAlignedAlloc::SetSize(): lAllocSize < 0");
    }
}

// |H(e^iw)| of taps on lBins points of the unit circle.
std::vector<double> Magnitudes(const std::vector<double> &Taps, int32_t lBins)
{
    std::vector<double> M(lBins);
    for (int32_t k = 0; k < lBins; ++k)
    {
        std::complex<double> H = 0;
        for (size_t j = 0; j < Taps.size(); ++j)
            H += Taps[j] * std::polar(1.0, -M_PI * k * double(j) / lBins);
        M[k] = std::abs(H);
    }
    return M;
}

// A decaying response whose energy sits late: the reverse of a decaying one.
std::vector<double> LateResponse(int32_t n)
{
    std::vector<double> h(n);
    for (int32_t j = 0; j < n; ++j)
    {
        const int32_t r = n - 1 - j;
        h[j] = std::pow(0.8, r) * std::cos(0.9 * r + 0.4);
    }
    return h;
}

TEST(ImpulsePhase, MinimumPhaseKeepsTheMagnitudeAndFrontLoadsTheEnergy)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    // Blocks of 48: room for the two-sided linear-phase form, whose length
    // grows as the zeros near the unit circle (here none beyond radius 0.3).
    const int32_t n = 48;
    std::vector<double> Src = LateResponse(12);
    Src.resize(n, 0.0);
    std::vector<double> Smooth = {1.0, 0.15, -0.085, -0.015};  // zeros at -0.2, 0.3, -0.25
    Smooth.resize(n, 0.0);
    for (const auto &[pInput, dPhase] : {std::pair {&Src, 0.0}, std::pair {&Smooth, 1.0}, std::pair {&Smooth, 0.0}})
    {
        std::vector<double> Dst(n);
        spOp->ImpulsePhase(Dst.data(), pInput->data(), dPhase, n);
        const std::vector<double> Want = Magnitudes(*pInput, 64), Got = Magnitudes(Dst, 64);
        for (int32_t k = 0; k < 64; ++k)
            EXPECT_NEAR(Got[k], Want[k], 1e-6 * Want[0]) << "phase " << dPhase << " bin " << k;
    }
    // Minimum phase: after the one flat lead sample, every partial energy is
    // at least that of the input.
    std::vector<double> Dst(n);
    spOp->ImpulsePhase(Dst.data(), Src.data(), 0.0, n);
    EXPECT_NEAR(Dst[0], 0.0, 1e-6);
    double dIn = 0, dOut = 0, dTotal = 0;
    for (double v : Src)
        dTotal += v * v;
    for (int32_t m = 0; m + 1 < n; ++m)
    {
        dIn += Src[m] * Src[m];
        dOut += Dst[m + 1] * Dst[m + 1];
        EXPECT_GE(dOut, dIn - 1e-6 * dTotal) << "first " << m + 1 << " taps";
    }
    EXPECT_GT(Dst[1] * Dst[1] + Dst[2] * Dst[2], 0.5 * dTotal);
}

// A Blackman-windowed sinc low-pass of lLength taps, cut-off dCutoff of the
// Nyquist frequency, taps summing to 1.
std::vector<double> BlackmanLowPass(int32_t lLength, double dCutoff)
{
    std::vector<double> h(lLength);
    const double dMid = (lLength - 1) / 2.0;
    double dSum = 0;
    for (int32_t j = 0; j < lLength; ++j)
    {
        const double t = j - dMid, a = 2 * M_PI * j / (lLength - 1);
        const double dSinc = t == 0 ? dCutoff : std::sin(M_PI * dCutoff * t) / (M_PI * t);
        h[j] = dSinc * (0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a));
        dSum += h[j];
    }
    for (double &v : h)
        v /= dSum;
    return h;
}

// Nulls on the unit circle stay nulls. A high-pass made by spectral inversion
// has its null at DC, an even-length symmetric low-pass an exact one at the
// Nyquist frequency. Taking 0 for the log magnitude of such a bin (unity
// gain) lifts the high-pass's DC gain to about 0.01 and leaves the low-pass
// ringing over the whole circle, where no cut is found.
TEST(ImpulsePhase, NullsOnTheUnitCircleStayNulls)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    std::vector<double> HighPass = BlackmanLowPass(127, 0.5);
    for (double &v : HighPass)
        v = -v;
    HighPass[63] += 1.0;
    struct Case
    {
        const char *cpName;
        std::vector<double> Src;
        double dNull;  // the null's frequency, in cycles per sample
    };
    const Case Cases[] = {{"high-pass", HighPass, 0.0}, {"even low-pass", BlackmanLowPass(128, 0.5), 0.5}};
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpName);
        const int32_t n = static_cast<int32_t>(C.Src.size());
        std::vector<double> Dst(n);
        ASSERT_NO_THROW(spOp->ImpulsePhase(Dst.data(), C.Src.data(), 0.0, n));
        std::complex<double> H = 0;
        for (int32_t j = 0; j < n; ++j)
            H += Dst[j] * std::polar(1.0, -2 * M_PI * C.dNull * j);
        EXPECT_LT(std::abs(H), 1e-4);
        const std::vector<double> Want = Magnitudes(C.Src, 64), Got = Magnitudes(Dst, 64);
        for (int32_t k = 0; k < 64; ++k)
            EXPECT_NEAR(Got[k], Want[k], 1e-4) << "bin " << k;
    }
}

// Every kind of set-up comes back after the call, also when it fails.
TEST(ImpulsePhase, RestoresTheFFTSetUp)
{
    auto spOp = MakePhaseProbe();
    enum
    {
        None,
        Real,
        Complex,
        Cosine
    };
    const std::vector<double> Good = {1, 0.5, 0, 0}, Bad = {1, 0, 0, 0};
    for (int lKind : {None, Real, Complex, Cosine})
        for (double dPhase : {0.0, 0.3})
        {
            spOp->FFTInitialize(16, lKind != Complex);
            if (lKind == Cosine)
                spOp->DCTInitialize(32);
            if (lKind == None)
                spOp->FFTUninitialize();
            const double dScale = spOp->FFTGetScale();
            const bool bReal = spOp->bFFTReal;
            std::vector<double> Dst(4);
            if (dPhase == 0.0)
                spOp->ImpulsePhase(Dst.data(), Good.data(), dPhase, 4);
            else
                EXPECT_THROW(spOp->ImpulsePhase(Dst.data(), Bad.data(), dPhase, 4), std::runtime_error);
            const std::string strCase = "kind " + std::to_string(lKind) + " phase " + std::to_string(dPhase);
            EXPECT_EQ(spOp->FFTGetScale(), dScale) << strCase;
            EXPECT_EQ(spOp->bFFTReal, bReal) << strCase;
            EXPECT_EQ(spOp->bFFTCosine, lKind == Cosine) << strCase;
            EXPECT_EQ(static_cast<bool>(spOp->pFFTTransform), lKind != None) << strCase;
            EXPECT_EQ(spOp->lFFTSize, lKind == None ? 0 : lKind == Cosine ? 32 : 16) << strCase;
            // The restored set-up transforms correctly.
            if (lKind == Real)
            {
                std::vector<double> x(16, 0.0);
                std::vector<CplxD> X(9);
                x[1] = 1;
                spOp->FFTRaw(X.data(), x.data());
                EXPECT_NEAR(X[2].I, 1.0 / std::sqrt(2.0), 1e-15) << strCase;
            }
            else if (lKind == Complex)
            {
                std::vector<CplxD> Z(16, CplxD {0, 0});
                Z[1].R = 1;
                spOp->FFTComplexRaw(Z.data(), Z.data());
                EXPECT_NEAR(Z[4].I, 1.0, 1e-15) << strCase;
            }
            else if (lKind == Cosine)
            {
                std::vector<double> a(32, 0.0);
                a[0] = 2;
                spOp->DCT(a.data());
                EXPECT_NEAR(a[31], 2.0, 1e-15) << strCase;
            }
        }
}

}  // namespace
