// The resampling stage's dispatch by filter id, on real filters set up as
// the chain set-up sets them up.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/resample/clClosedInterpolator.h"
#include "dsp/resample/clPolyphaseDesign.h"
#include "tests/engine/jobs/JobTestSupport.h"

namespace
{
// Runs the engine's job on channel 0 block by block under different filter ids and checks what
// comes out: the sample count of a block, the total over many blocks, or the spectrum of a sine. A
// table row carries the id, the rate change and a set-up callback. ConfigureDispatch sizes the
// channel, stores the row in the engine and calls the callback, all before the first RunJob.
// Samples then go in through SetInput and are read back from Out. Filters may carry state from one
// block to the next, so each case gets its own engine.
constexpr int32_t lDispatchBlock = 441;  // 1/100 s at 44.1 kHz
// Must hold the largest block a case produces: the closed-form x4 row gives 441 x 4 = 1764
// samples.
constexpr int32_t lDispatchOut = 2048;

// A filter id with the rate change the set-up chose and what it builds.
struct DispatchCase
{
    const char *cpName;
    int32_t iFilter;
    // 1 raises the rate, -1 lowers it, 0 keeps it.
    int32_t iDirection;
    // The whole-number factor in either direction, so /2 is stored as 2 with direction -1. Rows
    // with a fractional ratio hold 0 and must not reach FixedCount, which divides by it.
    int32_t iFactor;
    // Output rate over input rate: 0.5 for a halving, 2.0 for a doubling.
    double dRatio;
    std::function<void(clJobEngine &)> fSetUp;
};

void ConfigureDispatch(clJobEngine &E, const DispatchCase &C)
{
    E.SizeChannel(0, lDispatchBlock, lDispatchOut);
    E.iPcmFilter = C.iFilter;
    E.iDirection = C.iDirection;
    E.iIntRatio = C.iFactor;
    E.dRatio = C.dRatio;
    // Rows without a filter to build hold nullptr, and calling an empty std::function would throw.
    if (C.fSetUp)
        C.fSetUp(E);
}

// The set-up helpers that assert must return void, since a failing ASSERT_TRUE returns without a
// value. It leaves only the helper, not the test that called it.
void SetUpFirUp(clJobEngine &E)
{
    ASSERT_TRUE(E.RecInterpolator[0].Initialize(2, 255, nullptr, 0.0, 1, 0.0));
}
void SetUpFirDown(clJobEngine &E)
{
    ASSERT_TRUE(E.RecDecimator[0].Initialize(2, 255, nullptr, 0.0, 1, 0.0));
}
void SetUpClosedForm(clJobEngine &E, int32_t lFactor)
{
    E.ClosedInterpolator[0] = clClosedInterpolator::Create();
    E.ClosedInterpolator[0]->Initialize(lFactor, 1024, 1);
}
void SetUpSincUp(clJobEngine &E)
{
    ASSERT_TRUE(E.FFTInterpolator[0].Initialize(2, 4096, static_cast<const double *>(nullptr), false));
}
void SetUpSincDown(clJobEngine &E)
{
    ASSERT_TRUE(E.FFTDecimator[0].Initialize(2, 4096, static_cast<const double *>(nullptr), false));
}
void SetUpPolyphase(clJobEngine &E, int32_t lOutRate)
{
    // Static, so the design outlives every engine set up from it. Each call initialises the same
    // object again for its own output rate.
    static clPolyphaseDesign Design;
    Design.Initialize(44100, lOutRate, true, false);
    E.Polyphase[0] = clPolyphase::Create();
    E.Polyphase[0]->Initialize(Design);
}

const std::vector<DispatchCase> &FixedCases()
{
    static const std::vector<DispatchCase> Cases = {
        {"none", 0, 0, 1, 1.0, nullptr},
        {"IIR at equal rates", 1, 0, 1, 1.0, nullptr},
        {"FIR at equal rates", 2, 0, 1, 1.0, nullptr},
        {"asymFIR at equal rates", 3, 0, 1, 1.0, nullptr},
        {"minphaseFIR at equal rates", 4, 0, 1, 1.0, nullptr},
        {"FFT at equal rates", 5, 0, 1, 1.0, nullptr},
        {"FIR 44100 -> 88200", 2, 1, 2, 2.0, SetUpFirUp},
        {"FIR 44100 -> 22050", 2, -1, 2, 0.5, SetUpFirDown},
        {"closed-form x4", 16, 1, 4, 4.0, [](clJobEngine &E) { SetUpClosedForm(E, 4); }},
        {"closed-form-M x2", 23, 1, 2, 2.0, [](clJobEngine &E) { SetUpClosedForm(E, 2); }},
        {"sinc-M x2", 25, 1, 2, 2.0, SetUpSincUp},
        {"sinc-S /2", 29, -1, 2, 0.5, SetUpSincDown},
        {"an id above 45", 46, 1, 2, 2.0, nullptr},
        {"a large id", 1000, 1, 2, 2.0, nullptr},
    };
    return Cases;
}

// Works out the expected count from the table row alone. Ids above 45 give 0 whatever their
// direction, and ids 1 to 5 give 0 at equal rates, while id 0 passes its 441 samples. Halving
// gives 441 / 2 = 220 by integer division in every block; no later block makes up the odd sample
// with 221.
int32_t FixedCount(const DispatchCase &C)
{
    if (C.iFilter > 45)
        return 0;
    if (C.iFilter >= 1 && C.iFilter <= 5 && C.iDirection == 0)
        return 0;
    return C.iDirection >= 0 ? lDispatchBlock * C.iFactor : lDispatchBlock / C.iFactor;
}
}  // namespace

TEST(ResampleChannelDispatch, FixedCountsEveryBlock)
{
    for (const DispatchCase &C : FixedCases())
    {
        SCOPED_TRACE(C.cpName);
        auto upEngine = std::make_unique<clJobEngine>();
        clJobEngine &E = *upEngine;
        ConfigureDispatch(E, C);
        std::vector<double> vecBlock(lDispatchBlock);
        for (int32_t lBlock = 0; lBlock < 100; lBlock++)
        {
            // The sample index runs on across blocks, so the signal has no jump at a block border.
            for (int32_t i = 0; i < lDispatchBlock; i++)
                vecBlock[i] = std::sin(0.01 * (lBlock * lDispatchBlock + i));
            E.SetInput(0, vecBlock);
            ASSERT_EQ(E.RunJob(0, 0, lDispatchBlock), FixedCount(C)) << "block " << lBlock;
            if (C.iFilter == 0)
            {
                // Compared bit for bit: SizeChannel left the level control at gain 1 with one
                // sample of look-ahead, so neither scaling nor delay is allowed for.
                ASSERT_EQ(std::vector<double>(E.Out(0), E.Out(0) + lDispatchBlock), vecBlock);
            }
        }
    }
}

TEST(ResampleChannelDispatch, RateFollowingTotalsWithinTheLatency)
{
    constexpr double dRatio = 48000.0 / 44100.0;
    struct TotalCase
    {
        DispatchCase Dispatch;
        std::function<int32_t(clJobEngine &)> fLatency;  // input samples
    };
    const std::vector<TotalCase> Cases = {
        {{"ASRC", 10, 1, 0, dRatio, [](clJobEngine &E) { E.ReSampler[0].Initialize(dRatio); }},
         [](clJobEngine &E) { return E.ReSampler[0].GetDelay(); }},
        {{"polynomial-1", 11, 1, 0, dRatio, [](clJobEngine &E) { E.Interpolator[0].Initialize(1, dRatio); }},
         [](clJobEngine &) { return 4; }},
        {{"polynomial-2", 12, 1, 0, dRatio, [](clJobEngine &E) { E.Interpolator[0].Initialize(3, dRatio); }},
         [](clJobEngine &) { return 4; }},
        {{"poly-sinc-short-lp", 8, 1, 0, dRatio, [](clJobEngine &E) { SetUpPolyphase(E, 48000); }},
         [](clJobEngine &E) { return E.Polyphase[0]->GetHistoryLength(); }},
    };
    for (const TotalCase &C : Cases)
    {
        SCOPED_TRACE(C.Dispatch.cpName);
        auto upEngine = std::make_unique<clJobEngine>();
        clJobEngine &E = *upEngine;
        ConfigureDispatch(E, C.Dispatch);
        int64_t lTotal = 0;
        for (int32_t lBlock = 0; lBlock < 100; lBlock++)
        {
            E.SetInput(0, std::vector<double>(lDispatchBlock, 0.25));
            const int64_t lOut = E.RunJob(0, 0, lDispatchBlock);
            // RunJob presets the result to -12345, so a job that never stored one fails here. A
            // block of 0 samples passes and shows up in the total instead.
            ASSERT_GE(lOut, 0);
            lTotal += lOut;
        }
        const double dExpected = 100.0 * lDispatchBlock * dRatio;
        // Converts input samples to output samples, rounded up. For a polynomial row 4 x 1.0884 =
        // 4.35 becomes 5, so with 48000 expected the total must lie between 47994 and 48001.
        const double dLatency = std::ceil(C.fLatency(E) * dRatio);
        EXPECT_LE(double(lTotal), dExpected + 1.0);
        EXPECT_GE(double(lTotal), dExpected - dLatency - 1.0) << "latency " << dLatency;
    }
}

namespace
{
// One family's representative on a 997 Hz sine at -6 dBFS: the stage's
// level error and its largest other component (images, aliases, noise)
// must stay within the family's bounds.
struct SineCase
{
    DispatchCase Dispatch;
    int32_t lOutRate;
    double dLevelTolDb;
    // Measured against 1.0, while the level error is measured against the sine's own amplitude.
    double dSpurDb;
};

// The one-sided amplitude spectrum of one second at lRate (1 Hz bins).
std::vector<double> AmplitudeSpectrum(const double *dpSignal, int32_t lRate)
{
    std::vector<double> vecIn(dpSignal, dpSignal + lRate);
    std::vector<std::complex<double>> vecBins(size_t(lRate / 2 + 1));
    // FFTW_ESTIMATE leaves the arrays untouched while planning, which is why vecIn can be filled
    // first; a measuring plan would overwrite it. The cast relies on std::complex<double> having
    // the layout of fftw_complex.
    fftw_plan Plan = fftw_plan_dft_r2c_1d(lRate, vecIn.data(), reinterpret_cast<fftw_complex *>(vecBins.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    std::vector<double> vecAmplitude(vecBins.size());
    // A sine of amplitude 0.5 puts 0.25 x lRate into its bin, and 2 / lRate turns that back into
    // 0.5. A constant offset has no mirrored bin, so bin 0 reads twice its size.
    for (size_t k = 0; k < vecBins.size(); k++)
        vecAmplitude[k] = 2.0 * std::abs(vecBins[k]) / lRate;
    return vecAmplitude;
}
}  // namespace

TEST(ResampleChannelDispatch, OneIdPerFamilyKeepsASine)
{
    const std::vector<SineCase> Cases = {
        {{"FIR", 2, 1, 2, 2.0, SetUpFirUp}, 88200, 0.01, -150.0},
        {{"ASRC", 10, 1, 0, 48000.0 / 44100.0, [](clJobEngine &E) { E.ReSampler[0].Initialize(48000.0 / 44100.0); }},
         48000, 0.01, -155.0},
        {{"polynomial-1", 11, 1, 2, 2.0, [](clJobEngine &E) { E.Interpolator[0].Initialize(1, 2.0); }},
         88200, 0.1, -55.0},
        {{"closed-form", 16, 1, 2, 2.0, [](clJobEngine &E) { SetUpClosedForm(E, 2); }}, 88200, 0.01, -150.0},
        {{"sinc-M", 25, 1, 2, 2.0, SetUpSincUp}, 88200, 0.01, -130.0},
        {{"poly-sinc-short-lp", 8, 1, 0, 48000.0 / 44100.0, [](clJobEngine &E) { SetUpPolyphase(E, 48000); }},
         48000, 0.01, -180.0},
    };
    constexpr double dAmplitude = 0.5;
    for (const SineCase &C : Cases)
    {
        SCOPED_TRACE(C.Dispatch.cpName);
        auto upEngine = std::make_unique<clJobEngine>();
        clJobEngine &E = *upEngine;
        ConfigureDispatch(E, C.Dispatch);
        std::vector<double> vecOut;
        std::vector<double> vecBlock(lDispatchBlock);
        // Two seconds in; the second second out is measured.
        for (int32_t lBlock = 0; lBlock < 250; lBlock++)
        {
            // The phase runs on across blocks, as a break would spread energy over the spectrum
            // and hide the spurs. 997 whole cycles fit the one-second transform, so the sine falls
            // entirely into bin 997 without a window function.
            for (int32_t i = 0; i < lDispatchBlock; i++)
                vecBlock[i] = dAmplitude * std::sin(2.0 * M_PI * 997.0 * double(lBlock * lDispatchBlock + i) / 44100.0);
            E.SetInput(0, vecBlock);
            const int64_t lOut = E.RunJob(0, 0, lDispatchBlock);
            ASSERT_GT(lOut, 0);
            vecOut.insert(vecOut.end(), E.Out(0), E.Out(0) + lOut);
        }
        // 250 blocks are 110250 input samples, or 2.5 s, about 120000 samples out at 48000. Only
        // the last lOutRate of them are analysed, which keeps the filter's start-up out of the
        // spectrum.
        ASSERT_GE(vecOut.size(), size_t(2 * C.lOutRate));
        const std::vector<double> vecAmp = AmplitudeSpectrum(vecOut.data() + vecOut.size() - C.lOutRate, C.lOutRate);
        const size_t sizePeak = size_t(std::max_element(vecAmp.begin(), vecAmp.end()) - vecAmp.begin());
        double dSpur = 0.0;
        for (size_t k = 0; k < vecAmp.size(); k++)
            if (k != 997)
                dSpur = std::max(dSpur, vecAmp[k]);
        const double dLevelDb = 20.0 * std::log10(vecAmp[997] / dAmplitude);
        // The floor keeps the logarithm finite if every other bin is exactly zero.
        const double dSpurDb = 20.0 * std::log10(std::max(dSpur, 1e-300));
        std::printf("%s: 997 Hz at %+.5f dB, largest other component %.1f dBFS\n", C.Dispatch.cpName, dLevelDb,
                    dSpurDb);
        EXPECT_EQ(sizePeak, 997u);
        EXPECT_NEAR(dLevelDb, 0.0, C.dLevelTolDb);
        EXPECT_LT(dSpurDb, C.dSpurDb);
    }
}
