/*
 * Checks the RIAA playback plug-in at several sampling rates, first by its coefficients and then
 * by its sound. A probe subclass reads the loaded cascade, which is compared section by section
 * with values worked out from angular frequencies. Further tests feed a constant and an impulse to
 * check the settled level and the playback curve. The last test covers rate 0 and unusable
 * settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "core/clException.h"
#include "dsp/primitives/clDSPOp.h"
#include "engine/matrix/clMatrixPluginRIAA.h"
#include "tests/engine/matrix/MatrixTestSupport.h"

namespace
{
// Reads the loaded cascade and the output gain.
class RIAAProbe : public clMatrixPluginRIAA
{
public:
    using clMatrixPluginRIAA::clMatrixPluginRIAA;
    // Returns the cascade as one flat vector, six values to a section, and writes the number of
    // sections through the pointer, which must not be null.
    std::vector<double> Cascade(int32_t *lpSections)
    {
        std::vector<double> vecC;
        int32_t lLength = 0;
        pDSP->IIRGetCascade(vecC, &lLength, lpSections);
        EXPECT_EQ(lLength, 6);
        return vecC;
    }
    double OutputGain() const { return dOutputGain; }
};

// Angular frequencies in radians per second, that is 2 * pi times 50.05, 500.5 and 2122 Hz here
// and 50000 and 20 Hz in the next line. Dividing one by the rate gives radians per sample.
constexpr double dW1 = 314.4734246243383, dW2 = 3144.734246243383, dW3 = 13332.919221835082;
constexpr double dW4 = 314159.2653589793, dW5 = 125.66370614359172;

// b0, b1, b2, a0, a1, a2 of a first-order section.
std::vector<double> First(double b0, double b1, double a1)
{
    return {b0, b1, 0.0, 1.0, a1, 0.0};
}

// The playback curve of the 3180, 318 and 75 us time constants.
double AnalyticDb(double dHz)
{
    using C = std::complex<double>;
    const C s(0.0, 2.0 * M_PI * dHz);
    return 20.0 * std::log10(std::abs((1.0 + s * 318e-6) / ((1.0 + s * 3180e-6) * (1.0 + s * 75e-6))));
}
}

TEST(clMatrixPluginRIAA, SectionsAsTabled)
{
    // The count is three de-emphasis sections plus one for each flag that is set, so 96000 with
    // subsonic=1 has 3 + 1 + 1 = 5. The section behind b50k is present up to 100000 and absent at
    // 192000. A subsonic value of 2 also switches that filter on, and an unknown parameter is
    // ignored.
    const struct
    {
        uint32_t uRate;
        const char *cpSpec;
        int32_t lSections;
        bool b50k, bSubsonic;
    } Cases[] = {{44100, "riaa", 4, true, false},         {100000, "riaa", 4, true, false},
                 {192000, "riaa", 3, false, false},       {96000, "riaa:subsonic=1", 5, true, true},
                 {96000, "riaa:subsonic=0", 4, true, false}, {192000, "riaa:subsonic=2;x=1", 4, false, true}};
    for (const auto &Case : Cases)
    {
        MatrixLog Log;
        RIAAProbe Plugin(Case.uRate, clString(Case.cpSpec));
        ASSERT_TRUE(Plugin.IsInitialized());
        EXPECT_EQ(Log.Lines().back(), " \tInitialized RIAA de-emphasis plugin");
        int32_t lSections = 0;
        const std::vector<double> vecC = Plugin.Cascade(&lSections);
        ASSERT_EQ(lSections, Case.lSections) << Case.uRate << " " << Case.cpSpec;
        const double fs = Case.uRate;
        std::vector<double> vecWant;
        // Each of the three has unit gain at 0 Hz. In the middle one at 44100, b0 is 14.02 and b1
        // is 1 - 14.02 = -13.02, which add up to 1.
        for (const auto &vecSection : {First(dW1 / fs, 0.0, dW1 / fs - 1.0), First(fs / dW2, 1.0 - fs / dW2, 0.0),
                                       First(dW3 / fs, 0.0, dW3 / fs - 1.0)})
            vecWant.insert(vecWant.end(), vecSection.begin(), vecSection.end());
        // The three de-emphasis sections are plain arithmetic on the given constants.
        for (size_t i = 0; i < 18; i++)
            EXPECT_EQ(vecC[i], vecWant[i]) << Case.uRate << " value " << i;
        // Index of the next section's first value, after 3 * 6 = 18. It moves on only when the 50
        // kHz section exists, since the subsonic section comes after that one.
        size_t uAt = 18;
        if (Case.b50k)
        {
            const double h = std::exp(-dW4 / fs);
            const std::vector<double> vecS = First(1.0 - h, 0.0, -h);
            for (size_t i = 0; i < 6; i++)
                EXPECT_NEAR(vecC[uAt + i], vecS[i], 1e-15) << Case.uRate;
            uAt += 6;
        }
        if (Case.bSubsonic)
        {
            // A high-pass: b0 and b1 cancel at 0 Hz, and at half the rate the gain is exactly 1.
            const double l = std::exp(-dW5 / fs);
            const std::vector<double> vecS = First((1.0 + l) / 2.0, -(1.0 + l) / 2.0, -l);
            for (size_t i = 0; i < 6; i++)
                EXPECT_NEAR(vecC[uAt + i], vecS[i], 1e-15) << Case.uRate;
        }
        // With the subsonic filter the output is raised by 3 dB, 10^(3/20) = 1.4125; without it
        // the gain is exactly 1.
        EXPECT_EQ(Plugin.OutputGain(), Case.bSubsonic ? 1.4125375446227544 : 1.0);
    }
}

TEST(clMatrixPluginRIAA, ConstantsSettle)
{
    for (const bool bSubsonic : {false, true})
    {
        clMatrixPluginRIAA Plugin(44100, clString(bSubsonic ? "riaa:subsonic=1" : "riaa"));
        // Two seconds of a constant, in two calls. The slowest section settles within
        // milliseconds, so the last sample shows the final level: 0.5 unchanged, or 0 when the
        // subsonic filter removes it.
        std::vector<double> vecBlock(88200, 0.5);
        Plugin.Process(vecBlock.data(), 44100);
        Plugin.Process(vecBlock.data() + 44100, 44100);
        EXPECT_NEAR(vecBlock.back(), bSubsonic ? 0.0 : 0.5, 1e-12) << bSubsonic;
        // DC gain of the de-emphasis alone, from the response at 0 Hz.
        if (!bSubsonic)
        {
            // Without this the filter would still hold the settled constant, and its decay would
            // be added to the impulse response.
            Plugin.Reset();
            EXPECT_NEAR(std::abs(ResponseAt(ImpulseResponse(Plugin, 1 << 14), 0.0, 44100)), 1.0L, 1e-12L);
        }
    }
}

TEST(clMatrixPluginRIAA, FollowsThePlaybackCurve)
{
    for (const uint32_t uRate : {44100u, 96000u, 192000u})
    {
        clMatrixPluginRIAA Plugin(uRate, clString("riaa"));
        const std::vector<double> vecH = ImpulseResponse(Plugin, 1 << 16);
        // The direct discretisation departs from the curve towards half the
        // rate by design (0.06 dB at 500 Hz already at 44.1 kHz).
        const double dRef = GainDb(vecH, 20, uRate);
        // Both sides are taken relative to 20 Hz, so a constant gain in the plug-in cancels out
        // and only the shape of the curve is compared.
        for (const double dHz : {100.0, 1000.0})
            EXPECT_NEAR(GainDb(vecH, dHz, uRate) - dRef, AnalyticDb(dHz) - AnalyticDb(20), 0.05)
                << uRate << " Hz " << dHz;
    }
}

TEST(clMatrixPluginRIAA, RateZeroAndBadSubsonic)
{
    // At rate 0 the plug-in stays idle even with a valid setting, and the samples pass unchanged.
    clMatrixPluginRIAA Idle(0, clString("riaa:subsonic=1"));
    EXPECT_FALSE(Idle.IsInitialized());
    std::vector<double> vecBlock{0.25, -1.0, 3.0};
    Idle.Process(vecBlock.data(), 3);
    Idle.Reset();
    EXPECT_EQ(vecBlock, (std::vector<double>{0.25, -1.0, 3.0}));

    // An empty value is refused just like a word. The error is the string class's own, not wrapped
    // in a clXMatrixPlugin.
    for (const char *cpSpec : {"riaa:subsonic=yes", "riaa:subsonic="})
    {
        try
        {
            clMatrixPluginRIAA Plugin(48000, clString(cpSpec));
            // ADD_FAILURE records the error and goes on, so the second spec is still tried.
            ADD_FAILURE() << cpSpec << " accepted";
        }
        catch (const clXString &X)
        {
            EXPECT_STREQ(X.what(), "clString::ToInt(): not an integer");
        }
    }
}
