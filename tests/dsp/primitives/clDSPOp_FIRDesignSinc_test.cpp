// Windowed-sinc design of clDSPOp: gain 1 at DC, pass and stop bands
// measured with FFTW against the window's own main-lobe width, high-pass as
// the complement of the low-pass, the window chosen by length, trimming, and
// refused requests that keep the loaded filter.

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/primitives/FIRTestSupport.h"

namespace
{

// Bin 0 is DC and the last bin is exactly Nyquist, hence the division by sizeBins - 1: with 5
// bins, bin 2 maps to 0.5. At least two bins are needed.
double Frequency(size_t k, size_t sizeBins)
{
    return double(k) / double(sizeBins - 1);  // fraction of Nyquist
}

// Half the main-lobe width of the window, as a fraction of Nyquist: the
// first zero of the Dolph-Chebyshev window of ratio 2^24, or of the Kaiser
// window of parameter alpha.
double HalfLobe(int32_t lLength, double dAlpha)
{
    // Both formulas divide by the length less one, so lLength must be above 1.
    const double dM = lLength - 1;
    if (dAlpha == 0.0)
    {
        // The ratio 2^24 is about 144.5 dB, which is the side-lobe level asked of the window. Its
        // first zero lies where x0 cos(w / 2) equals cos(pi / (2 M)); 2 acos(...) / pi turns that
        // w into a fraction of Nyquist. For 255 taps the result is about 0.044.
        const double dX0 = std::cosh(std::acosh(16777216.0) / dM);
        return 2.0 * std::acos(std::cos(M_PI / (2.0 * dM)) / dX0) / M_PI;
    }
    // For alpha 5 and 1025 taps this is 2 sqrt(26) / 1024, about 0.01.
    return 2.0 * std::sqrt(1.0 + dAlpha * dAlpha) / dM;
}

// One low-pass design and what is expected of it. The high-pass test uses the same cases with the
// cutoff negated, so dCutoff must be positive here.
struct clDesignCase
{
    double dCutoff;
    int32_t lTaps;
    bool bKaiser;
    double dAlpha;      // window expected: 0 for Dolph-Chebyshev
    double dStopDB;     // largest stop-band level allowed
};

// The cases cover short and long designs on both sides of the length at which the window changes,
// one even tap count, and the flagged Kaiser window at two lengths.
const clDesignCase Cases[] = {
    {0.5, 255, false, 0.0, -144.0},   {0.25, 101, false, 0.0, -144.0},
    {0.1, 1024, false, 0.0, -144.0},  {0.5, 1025, false, 5.0, -145.0},
    {0.05, 4001, false, 5.0, -145.0}, {0.3, 37, true, 7.0, -195.0},
    {0.5, 301, true, 7.0, -195.0},
};

TEST(clDSPOpFIRDesign, LowPassHasUnityDCAndMeetsItsStopBand)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    for (const clDesignCase &c : Cases)
    {
        spOp->FIRDesign(c.dCutoff, c.lTaps, c.bKaiser);
        const std::vector<double> vecTaps = LoadedTaps<double>(*spOp);
        // The sum of the taps is the gain at DC. Bin 0 of the measured response has to give the
        // same 1, which also checks the measurement.
        double dSum = 0.0;
        for (double d : vecTaps)
            dSum += d;
        EXPECT_NEAR(dSum, 1.0, 1e-14) << c.lTaps;
        const std::vector<double> vecMagn = Magnitudes(vecTaps);
        EXPECT_NEAR(vecMagn[0], 1.0, 1e-14);
        // An even count designs one tap fewer, so the lobe width must come from the odd length:
        // 1024 taps are measured as 1023.
        const double dHalf = HalfLobe((c.lTaps % 2 != 0) ? c.lTaps : c.lTaps - 1, c.dAlpha);
        double dStop = 0.0, dPass = 0.0;
        for (size_t k = 0; k < vecMagn.size(); k++)
        {
            const double dF = Frequency(k, vecMagn.size());
            // Bins closer to the cutoff than half a main lobe belong to the transition and count
            // for neither band.
            if (dF >= c.dCutoff + dHalf)
                dStop = std::max(dStop, vecMagn[k]);
            if (dF <= c.dCutoff - dHalf)
                dPass = std::max(dPass, std::fabs(vecMagn[k] - 1.0));
        }
        EXPECT_LE(20.0 * std::log10(dStop), c.dStopDB)
            << "cutoff " << c.dCutoff << ", taps " << c.lTaps;
        EXPECT_LE(dPass, 1e-7) << "cutoff " << c.dCutoff << ", taps " << c.lTaps;
    }
}

TEST(clDSPOpFIRDesign, HighPassIsOneMinusLowPass)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    for (const clDesignCase &c : Cases)
    {
        spOp->FIRDesign(c.dCutoff, c.lTaps, c.bKaiser);
        const std::vector<double> vecLow = LoadedTaps<double>(*spOp);
        spOp->FIRDesign(-c.dCutoff, c.lTaps, c.bKaiser);
        const std::vector<double> vecHigh = LoadedTaps<double>(*spOp);
        ASSERT_EQ(vecHigh.size(), vecLow.size());
        // Loaded lengths are odd, so this is the exact middle tap.
        const size_t sizeCentre = (vecLow.size() - 1) / 2;
        // The high-pass is a unit impulse at the centre minus the low-pass, tap by tap. Equality
        // is exact, so the two designs must run through identical arithmetic up to that
        // subtraction.
        for (size_t i = 0; i < vecLow.size(); i++)
            ASSERT_EQ(vecHigh[i], i == sizeCentre ? 1.0 - vecLow[i] : -vecLow[i]) << c.lTaps << ", " << i;

        const std::vector<double> vecMagn = Magnitudes(vecHigh);
        // At DC the impulse contributes 1 and the low-pass taps sum to 1, which leaves nothing.
        EXPECT_NEAR(vecMagn[0], 0.0, 1e-14);
        EXPECT_NEAR(vecMagn.back(), 1.0, 1e-7);
        const double dHalf = HalfLobe((c.lTaps % 2 != 0) ? c.lTaps : c.lTaps - 1, c.dAlpha);
        double dStop = 0.0;
        for (size_t k = 0; k < vecMagn.size(); k++)
            if (Frequency(k, vecMagn.size()) <= c.dCutoff - dHalf)
                dStop = std::max(dStop, vecMagn[k]);
        // The stop band of the high-pass is the pass-band error of the low-pass, not its stop
        // band; the limit is 6 dB looser, a factor of 2 in amplitude.
        EXPECT_LE(20.0 * std::log10(dStop), c.dStopDB + 6.0) << c.lTaps;
    }
}

// Up to 1023 taps the window is Dolph-Chebyshev (symmetric), from 1025 on
// Kaiser-Bessel with alpha 5 (periodic), with the flag always alpha 7: the
// taps relative to the centre tap are the sinc times the window relative to
// its centre.
TEST(clDSPOpFIRDesign, LengthChoosesTheWindow)
{
    struct
    {
        // Requested count and flag, then the length and window expected: alpha 0 stands for
        // Dolph-Chebyshev, as in the cases above.
        int32_t lTaps;
        bool bKaiser;
        int32_t lLength;
        double dAlpha;
    } const Switch[] = {{1023, false, 1023, 0.0}, {1024, false, 1023, 0.0}, {1025, false, 1025, 5.0},
                        {1026, false, 1025, 5.0}, {37, true, 37, 7.0},      {38, false, 37, 0.0}};
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const double dCutoff = 0.3;
    for (const auto &s : Switch)
    {
        spOp->FIRDesign(dCutoff, s.lTaps, s.bKaiser);
        const std::vector<double> vecTaps = LoadedTaps<double>(*spOp);
        ASSERT_EQ(int32_t(vecTaps.size()), s.lLength) << s.lTaps;
        std::vector<double> vecWin(size_t(s.lLength));
        if (s.dAlpha == 0.0)
            spOp->WinDolphChebyshev(vecWin.data(), std::ldexp(1.0, -24), s.lLength);
        else
            spOp->WinKaiserBessel(vecWin.data(), s.dAlpha, s.lLength);
        const int32_t lCentre = (s.lLength - 1) / 2;
        bool bSymmetric = true;
        for (int32_t i = 0; i < s.lLength; i++)
        {
            const int32_t k = i - lCentre;
            // The centre is set to 1 because the quotient would be 0 / 0 there. One tap away, at
            // cutoff 0.3, it is sin(0.3 pi) / (0.3 pi) = 0.858.
            const double dSinc = k == 0 ? 1.0 : std::sin(k * M_PI * dCutoff) / (k * M_PI * dCutoff);
            // Dividing by the centre tap cancels the factor that sets the DC gain, so the window
            // can be compared without knowing that factor.
            ASSERT_NEAR(vecTaps[size_t(i)] / vecTaps[size_t(lCentre)],
                        dSinc * vecWin[size_t(i)] / vecWin[size_t(lCentre)], 1e-13)
                << s.lTaps << ", tap " << i;
            bSymmetric = bSymmetric && vecTaps[size_t(i)] == vecTaps[size_t(s.lLength - 1 - i)];
        }
        // Tells the windows apart by shape: a periodic window has no exact mirror image about the
        // middle of the array, so one unequal pair is enough to clear the flag.
        EXPECT_EQ(bSymmetric, s.dAlpha == 0.0) << s.lTaps;
    }
}

TEST(clDSPOpFIRDesign, ShortAndTrimmedDesigns)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    struct
    {
        double dCutoff;
        int32_t lTaps;
        int32_t lLength;
    } const Trim[] = {{0.3, 1, 1}, {0.3, 2, 1}, {-0.3, 1, 1}, {0.5, 5, 3}, {1.0, 31, 1}, {1.0, 1025, 1}};
    for (const auto &t : Trim)
    {
        spOp->FIRDesign(t.dCutoff, t.lTaps, false);
        const std::vector<double> vecTaps = LoadedTaps<double>(*spOp);
        ASSERT_EQ(int32_t(vecTaps.size()), t.lLength) << t.dCutoff << ", " << t.lTaps;
        double dSum = 0.0;
        for (double d : vecTaps)
            dSum += d;
        EXPECT_NEAR(dSum, t.dCutoff < 0.0 ? 0.0 : 1.0, 1e-15) << t.dCutoff << ", " << t.lTaps;
        EXPECT_EQ(vecTaps.front(), vecTaps.back());
    }
    // One tap: exactly 1, or exactly 0 for the high-pass.
    spOp->FIRDesign(0.3, 1, false);
    EXPECT_EQ(LoadedTaps<double>(*spOp), std::vector<double>{1.0});
    spOp->FIRDesign(-0.3, 2, false);
    EXPECT_EQ(LoadedTaps<double>(*spOp), std::vector<double>{0.0});
}

// The float form designs in double and loads float taps, trimmed at 2^-23.
TEST(clDSPOpFIRDesign, FloatFormLoadsTheDoubleDesignInFloat)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    for (const clDesignCase &c : Cases)
    {
        // The cutoff goes through float first so that both forms design for the same number; 0.1,
        // for one, differs between float and double.
        spOp->FIRDesign(double(float(c.dCutoff)), c.lTaps, c.bKaiser);
        const std::vector<double> vecDouble = LoadedTaps<double>(*spOp);
        spOp->FIRDesign(float(c.dCutoff), c.lTaps, c.bKaiser);
        const std::vector<double> vecFloat = LoadedTaps<float>(*spOp);
        ASSERT_LE(vecFloat.size(), vecDouble.size());
        // The float form may drop more taps at the front. Skipping the double taps that do not
        // exceed 2^-23 as floats lines the two arrays up; the large centre tap ends the search at
        // the latest.
        size_t sizeSkip = 0;
        while (!(std::fabs(float(vecDouble[sizeSkip])) > 1.1920928955078125e-07f))
            sizeSkip++;
        for (size_t i = 0; i < vecFloat.size(); i++)
            ASSERT_EQ(float(vecFloat[i]), float(vecDouble[i + sizeSkip])) << c.lTaps << ", " << i;
        EXPECT_GT(std::fabs(vecFloat.front()), 1.1920928955078125e-07);
        EXPECT_GT(std::fabs(vecFloat.back()), 1.1920928955078125e-07);
        float fOut = 0.0f;
        // Fed with ones for as many samples as there are taps, the last output is the sum of all
        // taps, that is the DC gain.
        for (size_t i = 0; i < vecFloat.size(); i++)
            fOut = spOp->FIRFilterSample(1.0f);
        EXPECT_NEAR(fOut, 1.0f, 1e-5f);
    }
    // Kaiser alpha 7 ends fall below 2^-23 in float, not below 2^-52.
    spOp->FIRDesign(double(0.3f), 301, true);
    const int32_t lDouble = spOp->FIRGetLength();
    spOp->FIRDesign(0.3f, 301, true);
    EXPECT_LT(spOp->FIRGetLength(), lDouble);
}

TEST(clDSPOpFIRDesign, RefusedDesignKeepsTheLoadedFilter)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const double dTaps[3] = {0.25, 0.5, 0.25};
    spOp->FIRAllocate(dTaps, 3);
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    const double dInf = std::numeric_limits<double>::infinity();
    struct
    {
        double dCutoff;
        int32_t lTaps;
        const char *cpMessage;
    } const Refused[] = {
        {0.5, 0, "clDSPOp::FIRDesign(): lTaps <= 0"},
        {0.5, -7, "clDSPOp::FIRDesign(): lTaps <= 0"},
        {0.0, 31, "clDSPOp::FIRDesign(): cutoff is 0 or not finite"},
        {-0.0, 31, "clDSPOp::FIRDesign(): cutoff is 0 or not finite"},
        {dNaN, 31, "clDSPOp::FIRDesign(): cutoff is 0 or not finite"},
        {dInf, 31, "clDSPOp::FIRDesign(): cutoff is 0 or not finite"},
        {-dInf, 31, "clDSPOp::FIRDesign(): cutoff is 0 or not finite"},
    };
    for (const auto &r : Refused)
    {
        for (bool bFloat : {false, true})
        {
            try
            {
                if (bFloat)
                    spOp->FIRDesign(float(r.dCutoff), r.lTaps, false);
                else
                    spOp->FIRDesign(r.dCutoff, r.lTaps, false);
                // Records a failure without throwing, so the handler below does not swallow it. An
                // exception of another type leaves the test body and fails the test too.
                ADD_FAILURE() << "no exception for " << r.dCutoff << ", " << r.lTaps;
            }
            catch (const std::range_error &e)
            {
                EXPECT_EQ(std::string(e.what()), r.cpMessage);
            }
        }
    }
    // An impulse reads the three original taps back and then 0. They are exact in binary, so any
    // change made by a refused design would show.
    double dImpulse[4] = {1.0, 0.0, 0.0, 0.0};
    spOp->FIRFilter(dImpulse, 4);
    EXPECT_EQ(dImpulse[0], 0.25);
    EXPECT_EQ(dImpulse[1], 0.5);
    EXPECT_EQ(dImpulse[2], 0.25);
    EXPECT_EQ(dImpulse[3], 0.0);
}

}  // namespace
