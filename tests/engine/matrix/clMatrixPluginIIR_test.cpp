/*
 * Checks the recursive filter plug-in from its "iir:" spec strings to the samples it puts out.
 * Designed coefficients are compared with the same formulas worked out in long double, and gains
 * are measured from impulse responses. A section travels as six doubles in the order b0, b1, b2,
 * a0, a1, a2, and a0 need not be 1. Specs the plug-in cannot use go one of two ways: some leave it
 * unconfigured and passing audio through, others throw. A test that reads log lines must create
 * its MatrixLog before the plug-ins it watches.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/clException.h"
#include "engine/matrix/clMatrixPluginIIR.h"
#include "tests/engine/matrix/MatrixTestSupport.h"

namespace
{
using ld = long double;
constexpr ld ldPi = 3.14159265358979323846264338327950288L;

// The audio-EQ cookbook section of a filter type, b0..a2, in long double.
// F is the frequency as a fraction of half the rate, W the Q, bandwidth in
// octaves or slope, G the linear gain.
std::vector<ld> Cookbook(int iType, ld F, ld W, ld G)
{
    // F counts from 0 to 1 at half the rate, so the angle is pi * F without a factor of two: 1000
    // Hz at 48000 gives pi / 24 = 0.1309. A is the square root of the linear gain, so 6 dB, or
    // 1.9953, becomes 1.4125.
    const ld w0 = ldPi * F, s = std::sin(w0), c = std::cos(w0), A = std::sqrt(G);
    ld alpha;
    // The type decides what W means: a bandwidth in octaves for 3, 6 and 8, a slope for 10 and 12,
    // a Q for the rest. Types that share a row in the second switch differ only in this alpha.
    switch (iType)
    {
        // At low frequencies w0 / s is close to 1, so one octave gives sinh(0.3466) = 0.3536 times
        // s, the alpha of a Q of about 1.414.
        case 3: case 6: case 8: alpha = s * std::sinh(std::log(2.0L) / 2 * W * w0 / s); break;
        // A slope of 1 removes the term with A and leaves s / 2 * sqrt(2), the alpha of Q 0.7071
        // whatever the gain.
        case 10: case 12: alpha = s / 2 * std::sqrt((A + 1 / A) * (1 / W - 1) + 2); break;
        default: alpha = s / (2 * W); break;
    }
    const ld beta = 2 * std::sqrt(A) * alpha;
    switch (iType)
    {
        case 1: return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
        case 2: return {(1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha};
        case 3: return {alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha};
        // Unlike type 3, which peaks at 0 dB, this band-pass has a centre gain equal to W: a Q of
        // 4 gives a factor of 4, about 12 dB.
        case 4: return {W * alpha, 0, -W * alpha, 1 + alpha, -2 * c, 1 - alpha};
        case 5: return {1 - alpha, -2 * c, 1 + alpha, 1 + alpha, -2 * c, 1 - alpha};
        case 6: case 7: return {1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha};
        // At the centre frequency the response is the ratio of alpha * A to alpha / A, which is A
        // squared and so the full gain G.
        case 8: case 9: return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
        case 10: case 11:
            return {A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c),
                    A * ((A + 1) - (A - 1) * c - beta), (A + 1) + (A - 1) * c + beta,
                    -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - beta};
        // Reached by the high shelves, types 12 and 13. They mirror the low shelf by flipping the
        // sign of the cosine terms.
        default:
            return {A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c),
                    A * ((A + 1) + (A - 1) * c - beta), (A + 1) - (A - 1) * c + beta,
                    2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - beta};
    }
}

// Fetches the section of a plug-in that holds exactly one. The checks are EXPECT because ASSERT
// cannot be used in a function that returns a value.
std::vector<double> Coefficients(clMatrixPluginIIR &Plugin)
{
    std::vector<double> vecC;
    int iLength = 0, iCount = 0;
    Plugin.GetCoefficients(vecC, iLength, iCount);
    EXPECT_EQ(iLength, 6);
    EXPECT_EQ(iCount, 1);
    return vecC;
}

// The generator is seeded anew with the same number on each call, so a given count yields the same
// samples each time and a failure can be repeated.
std::vector<double> Noise(size_t uCount)
{
    std::mt19937 Gen(7);
    std::uniform_real_distribution<double> Dist(-1.0, 1.0);
    std::vector<double> vec(uCount);
    for (double &d : vec)
        d = Dist(Gen);
    return vec;
}

// Tells the two exception types apart by a mark before the text, "M:" for clXMatrixPlugin and "E:"
// for other clException errors. The handlers must stay in this order: if the general one came
// first, it would also take plug-in errors that derive from it.
std::string ErrorOf(uint32_t uRate, const char *cpSpec)
{
    try
    {
        clMatrixPluginIIR Plugin(uRate, clString(cpSpec));
    }
    catch (const clXMatrixPlugin &X)
    {
        return std::string("M:") + X.what();
    }
    catch (const clException &X)
    {
        return std::string("E:") + X.what();
    }
    return "";
}
}

TEST(clMatrixPluginIIR, EveryTypeDesignsTheCookbookSection)
{
    const ld ldQ = 1 / std::sqrt(2.0L);
    // W holds the parameter expected to win when a spec names several. A q beats bw and s, as in
    // the peak with bw=1 and q=2 that becomes type 9 with W 2. A shelf without either takes slope
    // 1 and ignores bw, and a low-pass or high-pass without q takes 1 / sqrt(2). The order of the
    // parameters does not matter.
    const struct
    {
        const char *cpSpec;
        int iType;
        ld F, W, G;
    } Cases[] = {
        {"iir:type=lp;f=1000", 1, 1000.0L / 24000, ldQ, 1},
        {"iir:type=hp;f=200;q=0.5", 2, 200.0L / 24000, 0.5L, 1},
        {"iir:type=bp;f=3000;bw=2", 3, 3000.0L / 24000, 2, 1},
        {"iir:type=bp;f=3000;q=4", 4, 3000.0L / 24000, 4, 1},
        {"iir:type=ap;f=500;q=0.7", 5, 500.0L / 24000, 0.7L, 1},
        {"iir:type=notch;f=50;bw=0.3", 6, 50.0L / 24000, 0.3L, 1},
        {"iir:type=notch;f=50;q=5", 7, 50.0L / 24000, 5, 1},
        {"iir:type=peak;f=1000;bw=1;g=6", 8, 1000.0L / 24000, 1, std::pow(10.0L, 6.0L / 20)},
        {"iir:type=peak;f=1000;bw=1;q=2;g=-3", 9, 1000.0L / 24000, 2, std::pow(10.0L, -3.0L / 20)},
        {"iir:q=3;g=2;bw=1;f=440;type=peak", 9, 440.0L / 24000, 3, std::pow(10.0L, 2.0L / 20)},
        {"iir:type=lshelf;f=100;g=3", 10, 100.0L / 24000, 1, std::pow(10.0L, 3.0L / 20)},
        {"iir:type=lshelf;f=100;s=0.5;g=-6", 10, 100.0L / 24000, 0.5L, std::pow(10.0L, -6.0L / 20)},
        {"iir:type=lshelf;f=100;q=0.7;s=2;g=4", 11, 100.0L / 24000, 0.7L, std::pow(10.0L, 4.0L / 20)},
        {"iir:type=hshelf;f=8000;s=1;bw=3;g=-4", 12, 8000.0L / 24000, 1, std::pow(10.0L, -4.0L / 20)},
        {"iir:type=hshelf;f=8000;q=1.2;g=5", 13, 8000.0L / 24000, 1.2L, std::pow(10.0L, 5.0L / 20)},
    };
    for (const auto &Case : Cases)
    {
        clMatrixPluginIIR Plugin(48000, clString(Case.cpSpec));
        ASSERT_TRUE(Plugin.IsInitialized()) << Case.cpSpec;
        const std::vector<double> vecC = Coefficients(Plugin);
        const std::vector<ld> vecRef = Cookbook(Case.iType, Case.F, Case.W, Case.G);
        for (int i = 0; i < 6; i++)
        {
            // Scaling all six values by one factor leaves a filter unchanged, so both sides are
            // divided by their a0 at index 3 first. The tolerance is relative for values above 1
            // and absolute below, where some coefficients are 0.
            const ld ldGot = vecC[i] / static_cast<ld>(vecC[3]), ldWant = vecRef[i] / vecRef[3];
            EXPECT_LE(std::fabs(ldGot - ldWant), 1e-12L * std::max(1.0L, std::fabs(ldWant)))
                << Case.cpSpec << " coefficient " << i;
        }
    }
}

TEST(clMatrixPluginIIR, MeasuredGainsAtTheDesignFrequency)
{
    // A peak has its full gain at its own frequency, a shelf half its decibels: g=6 reads 3 dB and
    // g=-8 reads -4. The default Q of 0.7071 puts the low-pass and high-pass at 20 * log10(0.7071)
    // = -3.0103 dB.
    const struct
    {
        const char *cpSpec;
        double dHz, dDb, dTol;
    } Cases[] = {
        {"iir:type=peak;f=1000;q=2;g=-3", 1000, -3.0, 0.01},
        {"iir:type=peak;f=250;bw=0.5;g=9", 250, 9.0, 0.01},
        {"iir:type=lshelf;f=100;s=1;g=6", 100, 3.0, 0.01},
        {"iir:type=hshelf;f=5000;q=0.7;g=-8", 5000, -4.0, 0.01},
        {"iir:type=lp;f=1000", 1000, -3.0103, 0.001},
        {"iir:type=hp;f=1000", 1000, -3.0103, 0.001},
    };
    for (const auto &Case : Cases)
    {
        clMatrixPluginIIR Plugin(48000, clString(Case.cpSpec));
        // The 65536 samples last about 1.4 s at 48 kHz, by which time these filters have died
        // away, so cutting the response off does not disturb the measured gain.
        const std::vector<double> vecH = ImpulseResponse(Plugin, 1 << 16);
        EXPECT_NEAR(GainDb(vecH, Case.dHz, 48000), Case.dDb, Case.dTol) << Case.cpSpec;
    }
}

TEST(clMatrixPluginIIR, UnconfiguredPluginsPassAudioUnchanged)
{
    // A frequency at or above half the rate, a missing f and a missing type each leave the plug-in
    // unconfigured instead of throwing. At rate 0 even an unknown type is let through.
    const struct
    {
        uint32_t uRate;
        const char *cpSpec;
    } Cases[] = {{48000, "iir:type=lp;f=24000"}, {48000, "iir:type=lp;f=30000"}, {48000, "iir:type=lp"},
                 {48000, "iir:f=100;q=1"},       {0, "iir:type=lp;f=100"},    {0, "iir:type=nonsense"}};
    const std::vector<double> vecIn = Noise(4096);
    for (const auto &Case : Cases)
    {
        MatrixLog Log;
        clMatrixPluginIIR Plugin(Case.uRate, clString(Case.cpSpec));
        EXPECT_FALSE(Plugin.IsInitialized()) << Case.cpSpec;
        // The same block goes through twice with a Reset in between, and memcmp then demands
        // identical bits, not just close values.
        std::vector<double> vecBlock = vecIn;
        Plugin.Process(vecBlock.data(), 4096);
        Plugin.Reset();
        Plugin.Process(vecBlock.data(), 4096);
        EXPECT_EQ(std::memcmp(vecBlock.data(), vecIn.data(), 4096 * sizeof(double)), 0) << Case.cpSpec;
        EXPECT_EQ(Log.Lines().size(), 1u) << Case.cpSpec;  // the base's line only
    }
}

// An empty bw, q or s counts as missing, while an empty g reaches the number conversion and fails
// there. A biquad names the first absent value in the order b0 to a2, so a spec with only b1
// reports b0. Type names are case-sensitive. A negative frequency is an error, unlike one that is
// too high, and conversion errors arrive without the plug-in's prefix.
TEST(clMatrixPluginIIR, RefusesSpecsItCannotUse)
{
    const std::string strPrefix = "M:clMatrixPluginIIR::clMatrixPluginIIR(): ";
    const struct
    {
        const char *cpSpec;
        std::string strError;
    } Cases[] = {
        {"iir:type=peak;f=1000;g=3", strPrefix + "missing bw/q/s parameter"},
        {"iir:type=lshelf;f=100;q=", strPrefix + "missing bw/q/s parameter"},
        {"iir:type=ap;f=100", strPrefix + "missing bw/q/s parameter"},
        {"iir:type=notch;f=100;bw=", strPrefix + "missing bw/q/s parameter"},
        {"iir:type=biquad;b0=1;b1=0;b2=0;a0=1;a1=0", strPrefix + "missing biquad parameter: a2"},
        {"iir:type=biquad;b1=0", strPrefix + "missing biquad parameter: b0"},
        {"iir:type=Peak;f=1000;q=1", strPrefix + "unknown filter type"},
        {"iir:type=;f=1000", strPrefix + "unknown filter type"},
        {"iir:type=lp;f=-5", strPrefix + "clDSPOp::IIRLowpass(): frequency out of range"},
        {"iir:type=peak;f=1000;q=0;g=1", strPrefix + "clDSPOp::IIRPeakingQ(): Q out of range"},
        {"iir:type=lp;f=abc", "E:clString::ToDouble(): not a double"},
        {"iir:type=peak;f=100;q=x", "E:clString::ToDouble(): not a double"},
        {"iir:type=peak;f=100;q=1;g=", "E:clString::ToDouble(): not a double"},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(ErrorOf(48000, Case.cpSpec), Case.strError) << Case.cpSpec;
}

TEST(clMatrixPluginIIR, LogsTheDesign)
{
    MatrixLog Log;
    // Each constructor logs the base's line and then its own, so the designs are at indices 1 and
    // 3 of the four lines.
    clMatrixPluginIIR Peak(48000, clString("iir:type=peak;f=1000;q=2;g=-3"));
    clMatrixPluginIIR Biquad(48000, clString("iir:type=biquad;b0=0.5;b1=0.25;b2=0;a0=1;a1=-0.5;a2=0"));
    const std::vector<std::string> vecLines = Log.Lines();
    ASSERT_EQ(vecLines.size(), 4u);
    const std::string strHead = " \tIIR plugin initialized with type=peak freq=1000 bwqs=2 gain=-3 (";
    ASSERT_EQ(vecLines[1].substr(0, strHead.size()), strHead);
    // The figures in brackets are read back as numbers instead of compared as text, since the last
    // digits of the gain may vary. The frequency must survive the round trip exactly: 1000 / 48000
    // * 2, a fraction of half the rate.
    double dF = 0, dW = 0, dG = 0;
    ASSERT_EQ(std::sscanf(vecLines[1].c_str() + strHead.size(), "%lf, %lf, %lf)", &dF, &dW, &dG), 3);
    EXPECT_EQ(dF, 1000.0 / 48000 * 2);
    EXPECT_EQ(dW, 2.0);
    EXPECT_NEAR(dG, 0.70794578438413791, 1e-15);  // 10^(-3/20) by libm's pow: a few ulp
    // A biquad has no design parameters, so their fields stay empty and the bracket shows 0, 1, 1.
    EXPECT_EQ(vecLines[3], " \tIIR plugin initialized with type=biquad freq= bwqs= gain= (0, 1, 1)");
}

TEST(clMatrixPluginIIR, RawBiquadFiltersByItsCoefficients)
{
    // These values are exact in binary, so the parsed coefficients can be compared with ==. They
    // come back as given, with a0 still 2 and nothing divided by it.
    const double b0 = 0.5, b1 = 0.25, b2 = -0.125, a0 = 2.0, a1 = -0.5, a2 = 0.25;
    clMatrixPluginIIR Plugin(44100, clString("iir:type=biquad;b0=0.5;b1=0.25;b2=-0.125;a0=2;a1=-0.5;a2=0.25"));
    EXPECT_EQ(Coefficients(Plugin), (std::vector<double>{b0, b1, b2, a0, a1, a2}));
    const std::vector<double> vecIn = Noise(2000);
    std::vector<double> vecOut = vecIn;
    // Two calls of 1000 samples have to equal one run of 2000, which holds only if the filter's
    // memory carries over from call to call.
    Plugin.Process(vecOut.data(), 1000);
    Plugin.Process(vecOut.data() + 1000, 1000);
    ld x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < vecIn.size(); n++)
    {
        // The difference equation written out directly in long double; dividing by a0 here stands
        // for normalising the section.
        const ld y = (b0 * vecIn[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        // The older samples have to be moved before the newer ones are overwritten; the comma
        // operator guarantees that order.
        x2 = x1, x1 = vecIn[n], y2 = y1, y1 = y;
        ASSERT_NEAR(vecOut[n], static_cast<double>(y), 1e-14) << n;
    }
    // Reset: the next block starts from silence.
    Plugin.Reset();
    clMatrixPluginIIR Fresh(44100, clString("iir:type=biquad;b0=0.5;b1=0.25;b2=-0.125;a0=2;a1=-0.5;a2=0.25"));
    EXPECT_EQ(ImpulseResponse(Plugin, 64), ImpulseResponse(Fresh, 64));
}

TEST(clMatrixPluginIIR, CombinedSectionsRunInSeries)
{
    clMatrixPluginIIR First(48000, clString("iir:type=peak;f=1000;q=2;g=-3"));
    clMatrixPluginIIR Second(48000, clString("iir:type=lp;f=8000"));
    // Only coefficients are read at this point, so both filters are still at rest when their
    // impulse responses are taken below.
    std::vector<double> vecAll = Coefficients(First), vecSecond = Coefficients(Second);
    vecAll.insert(vecAll.end(), vecSecond.begin(), vecSecond.end());

    MatrixLog Log;
    // Takes ready coefficients, 6 per section and 2 sections, instead of a spec. No rate is
    // involved, so the base's line names none, and the plug-in counts as initialized at once.
    clMatrixPluginIIR Combined(vecAll, 6, 2);
    EXPECT_EQ(Log.Lines(), (std::vector<std::string>{" \tInitializing plugin \"iir\"",
                                                     " \tCombined IIR plugin initialized with 12 coefficients"}));
    EXPECT_TRUE(Combined.IsInitialized());
    // The first filter's output is fed through the second in place, giving the series that the
    // combined plug-in has to reproduce.
    std::vector<double> vecSeries = ImpulseResponse(First, 4096);
    Second.Process(vecSeries.data(), 4096);
    const std::vector<double> vecH = ImpulseResponse(Combined, 4096);
    for (size_t n = 0; n < vecH.size(); n++)
        ASSERT_NEAR(vecH[n], vecSeries[n], 1e-12) << n;

    // One value too many: 13 where 6 * 2 = 12 are required, and the message gives both figures.
    vecAll.push_back(0.0);
    try
    {
        clMatrixPluginIIR Bad(vecAll, 6, 2);
        FAIL() << "13 values accepted";
    }
    catch (const clXMatrixPlugin &X)
    {
        EXPECT_STREQ(X.what(), "clMatrixPluginIIR::clMatrixPluginIIR(): invalid initialization data: 13 / 12");
    }
}
