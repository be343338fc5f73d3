// The delta-sigma converter's set-up: rate tests, stage choice, processor
// split, environment switches, integrator tables, sharing between channels.
#include "dsp/sdm/clDeltaSigma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Reaches the converter's protected state.
class DeltaSigmaProbe : public clDeltaSigma
{
public:
    using clDeltaSigma::bEqualRates;
    using clDeltaSigma::bPipelines;
    using clDeltaSigma::bThreadPools;
    using clDeltaSigma::bTwoStage;
    using clDeltaSigma::Closed;
    using clDeltaSigma::dFirstRatio;
    using clDeltaSigma::dOverallRatio;
    using clDeltaSigma::DSPIIR;
    using clDeltaSigma::FFTInterpolator;
    using clDeltaSigma::FirstStage;
    using clDeltaSigma::iSeed;
    using clDeltaSigma::lSecondFactor;
    using clDeltaSigma::lShift;
    using clDeltaSigma::ModulationSet;
    using clDeltaSigma::OversamplingSet;
    using clDeltaSigma::RunStages;
    using clDeltaSigma::SecondStage;
    using clDeltaSigma::SplitProcessors;
    using clDeltaSigma::StageLengths;
    using clDeltaSigma::OutBuffer;
};

// Names the polyphase filter's bank so a member pointer can reach it.
struct PolyPeek : clPolyphase
{
    using clPolyphase::BankBlock;
};

// The reference count is read from the stage's own bank block, so it tells how many stages hold
// that bank. The pointer is dereferenced unchecked: the stage must already have been given a bank.
int32_t UseCount(const clPolyphase &Stage)
{
    // Access is checked against PolyPeek, where the using-declaration made the name public, yet
    // the expression has the base class's member type. It therefore applies to any clPolyphase
    // without a cast.
    clWeakAlignedAlloc *clPolyphase::*pBank = &PolyPeek::BankBlock;
    return (Stage.*pBank)->GetRefCount();
}

// Gives the bank's address so that two stages can be compared for identity rather than for equal
// contents. No reference is taken, so the pointer is good only while some stage still holds the
// bank.
const clWeakAlignedAlloc *Bank(const clPolyphase &Stage)
{
    clWeakAlignedAlloc *clPolyphase::*pBank = &PolyPeek::BankBlock;
    return Stage.*pBank;
}

// Sets (or removes, with nullopt) an environment variable for one scope.
class SdmScopedEnv
{
public:
    // The name pointer is stored without a copy and used again in the destructor, so it must
    // outlive the object; string literals do.
    SdmScopedEnv(const char *cpName, std::optional<std::string> Value) : cpName(cpName)
    {
        // The old value is copied into a string before the variable is changed, because setenv and
        // unsetenv may invalidate what getenv returned.
        const char *cpOld = std::getenv(cpName);
        if (cpOld != nullptr)
            Old = cpOld;
        // An empty string and nullopt differ: the first leaves the variable defined with no text,
        // the second removes it.
        if (Value)
            setenv(cpName, Value->c_str(), 1);
        else
            unsetenv(cpName);
    }
    // An empty Old means the variable did not exist before, so it is removed again rather than set
    // to an empty text.
    ~SdmScopedEnv()
    {
        if (Old)
            setenv(cpName, Old->c_str(), 1);
        else
            unsetenv(cpName);
    }

private:
    const char *cpName;
    std::optional<std::string> Old;
};

// Runs Fn and compares the exception text in full. E also matches classes derived from it; an
// exception of another type leaves this function and fails the test in the framework.
template <class E>
void ExpectMessage(const std::function<void()> &Fn, const std::string &strText)
{
    try
    {
        Fn();
        // Reached only when Fn returned normally. The failure is recorded and the test goes on
        // with its next check.
        ADD_FAILURE() << "nothing thrown, expected " << strText;
    }
    catch (const E &Ex)
    {
        EXPECT_EQ(std::string(Ex.what()), strText);
    }
}

// Each number is a bit index in the mask, so the order in the list is irrelevant and duplicates
// collapse. An empty list gives an empty mask.
ProcessorMask SetOf(std::initializer_list<int> Cpus)
{
    ProcessorMask Set;
    for (int i : Cpus)
        Set.Mask.set(size_t(i));
    return Set;
}

// A sine plus a small term whose frequency rises with the sample index. The sum does not simply
// repeat, so an output shifted by a sample or a period does not compare equal. The peak stays
// within 0.6.
std::vector<double> Tone(int32_t lCount, double dCyclesPerSample)
{
    std::vector<double> v(static_cast<size_t>(lCount));
    for (int32_t i = 0; i < lCount; i++)
        v[size_t(i)] = 0.5 * std::sin(2.0 * M_PI * dCyclesPerSample * i) + 0.1 * std::cos(0.37 * i * i);
    return v;
}

TEST(clDeltaSigma, MidRateHalvesBelowTwiceTheFactor)
{
    // The output rate is halved while it is at least 2 x factor x input rate. For 44100 and 16
    // that limit is 1411200: 22579200 passes 11289600, 5644800, 2822400 and 1411200 and stops at
    // 705600. 1411200 itself is still halved, 1411199 is left alone.
    const struct
    {
        int32_t lIn;
        int32_t lOut;
        int32_t lFactor;
        int32_t lMid;
    } Cases[] = {
        {44100, 22579200, 16, 705600},
        {44100, 1411199, 16, 1411199},
        {44100, 1411200, 16, 705600},
        {48000, 24576000, 8, 384000},
        {44100, 11289600, 8, 352800},
        {352800, 2822400, 8, 2822400},
        // 2 x 16 x 100000000 does not fit 32 bits: no halving.
        {100000000, 2000000000, 16, 2000000000},
        // A rate of 0 stops at 0 instead of halving forever.
        {0, 1000, 16, 0},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(clDeltaSigma::GetMidRate(Case.lIn, Case.lOut, Case.lFactor), Case.lMid)
            << Case.lIn << " " << Case.lOut << " " << Case.lFactor;
    // The factor depends on the filter id alone. 42 and 43 are neighbours with different answers,
    // and an id as high as 255 gets 8.
    const struct
    {
        uint32_t uiFilter;
        int32_t lFactor;
    } Factors[] = {{22, 16}, {32, 16}, {38, 16}, {42, 16}, {6, 8}, {43, 8}, {0, 8}, {255, 8}};
    for (const auto &Case : Factors)
        EXPECT_EQ(clDeltaSigma::GetMidFactor(Case.uiFilter), Case.lFactor) << Case.uiFilter;
}

TEST(clDeltaSigma, CanConvertFollowsTheFilterRules)
{
    // One converter serves all the questions without ever being initialised: CanConvert works from
    // its arguments.
    clDeltaSigma Converter;
    // The refused integer factors are 2646000 / 44100 = 60 and 132300 / 44100 = 3, whole numbers
    // but not powers of two. With modulator 8, 22579200 counts as 11289600, which is 256 x 44100;
    // 11289600 counts as 5644800, still 128 x 44100 but below 10240000.
    const struct
    {
        int32_t lIn;
        int32_t lOut;
        uint32_t uiFilter;
        uint32_t uiModulator;
        bool bCan;
    } Cases[] = {
        // Closed form and FFT forms: power-of-two integer factors only.
        {44100, 2822400, 12, 0, true},
        {44100, 2646000, 12, 0, false},
        {44100, 2822400, 23, 0, true},
        {44100, 2646000, 23, 0, false},
        {44100, 2822400, 30, 0, true},
        {44100, 2646000, 30, 0, false},
        {44100, 132300, 21, 0, false},
        {48000, 44100, 33, 0, false},
        // Modulator kind 8 halves the output rate before the rules.
        {44100, 22579200, 12, 8, true},
        {44100, 11289600, 12, 8, false},
        // 256+fs kinds need 10240000 Hz.
        {44100, 5644800, 0, 3, false},
        {44100, 5644800, 12, 4, false},
        {44100, 5644800, 6, 7, false},
        {44100, 11289600, 6, 12, true},
        // Polyphase forms.
        {44100, 48000, 0, 0, true},
        {44100, 11289600, 6, 0, true},
        {352800, 2822400, 6, 0, true},
        {44100, 48000, 6, 0, true},
        {44100, 352800, 4, 0, true},
        {44100, 48000, 4, 0, false},
        {48000, 44100, 14, 0, false},
        {44100, 2822400, 14, 0, true},
        {44100, 48000, 38, 0, false},
        {44100, 48000, 39, 0, true},
        {44100, 2822400, 38, 0, true},
        // 1-bit rate conversion needs a 1-bit input rate.
        {1411200, 2822400, 255, 0, false},
        {1411200, 2822400, 253, 0, false},
        {2822400, 5644800, 255, 0, true},
        {5644800, 2822400, 254, 0, true},
        // Zero rates refuse before the filter id is looked at.
        {0, 5644800, 999, 0, false},
        {44100, 0, 999, 0, false},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(Converter.CanConvert(Case.lIn, Case.lOut, Case.uiFilter, Case.uiModulator), Case.bCan)
            << Case.lIn << " -> " << Case.lOut << " filter " << Case.uiFilter << " modulator " << Case.uiModulator;
    // An unknown id throws instead of returning false. 49 and 252 are the edges of the gap between
    // the accepted ids 0 .. 48 and 253 .. 255, and 256 lies just past the end.
    for (uint32_t uiFilter : {49u, 100u, 252u, 256u, 999u})
        ExpectMessage<std::range_error>([&] { Converter.CanConvert(44100, 5644800, uiFilter, 0); },
                                        "clDeltaSigma::CanConvert(): invalid oversampler");
    // Only the absence of an exception is checked here, since some of these ids may rightly answer
    // false for this pair of rates.
    for (uint32_t uiFilter = 0; uiFilter <= 48; uiFilter++)
        EXPECT_NO_THROW(Converter.CanConvert(44100, 2822400, uiFilter, 0)) << uiFilter;
}

TEST(clDeltaSigma, WideFFTSizeGrowsWithTheRate)
{
    // llValue is a ratio when bByRatio is set and a rate otherwise, and the steps close on
    // different sides. A ratio of 64 still gets the smallest size and 65 the next, while a rate of
    // 4999999 gets the smallest and 5000000 already the next. Sizes are powers of two and stop
    // growing at 134217728.
    const struct
    {
        bool bByRatio;
        int64_t llValue;
        int64_t llSize;
    } Cases[] = {
        {false, 2822400, 4194304},     {false, 4999999, 4194304},    {false, 5000000, 8388608},
        {false, 22579200, 33554432},   {false, 40000000, 67108864},  {false, 79999999, 67108864},
        {false, 80000000, 134217728},  {false, 2000000000, 134217728}, {true, 64, 4194304},
        {true, 65, 8388608},           {true, 256, 16777216},        {true, 1024, 67108864},
        {true, 1025, 134217728},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(clDeltaSigma::GetWideFFTSize(Case.bByRatio, Case.llValue), Case.llSize)
            << Case.bByRatio << " " << Case.llValue;
}

TEST(clDeltaSigma, EnvironmentSwitches)
{
    // The two kinds of variable are read differently. DSP_USE_... needs a non-zero number, so "0"
    // and the empty text leave the feature off. DSP_SDM_NO... counts by being defined at all: "0"
    // and the empty text both switch the feature off, and it wins over DSP_USE_....
    const struct
    {
        std::optional<std::string> Pipelines, ThreadPools, NoPipe, NoTP;
        bool bPipelines, bThreadPools;
    } Cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false},
        {"1", "3", std::nullopt, std::nullopt, true, true},
        {"1", "3", "0", std::nullopt, false, true},
        {"1", "3", std::nullopt, "", true, false},
        {"0", "", std::nullopt, std::nullopt, false, false},
        {"", "0", std::nullopt, std::nullopt, false, false},
    };
    for (const auto &Case : Cases)
    {
        SdmScopedEnv E1("DSP_USE_PIPELINES", Case.Pipelines);
        SdmScopedEnv E2("DSP_USE_THREADPOOLS", Case.ThreadPools);
        SdmScopedEnv E3("DSP_SDM_NOPIPE", Case.NoPipe);
        SdmScopedEnv E4("DSP_SDM_NOTP", Case.NoTP);
        // The converter must be built after the four variables are in place, because the flags are
        // checked straight after construction. Everything is destroyed in reverse order, so the
        // environment is restored before the next case.
        DeltaSigmaProbe Converter;
        EXPECT_EQ(Converter.bPipelines, Case.bPipelines) << Case.Pipelines.value_or("-") << Case.NoPipe.value_or("-");
        EXPECT_EQ(Converter.bThreadPools, Case.bThreadPools)
            << Case.ThreadPools.value_or("-") << Case.NoTP.value_or("-");
    }
}

TEST(clDeltaSigma, ProcessorSplit)
{
    // Modulation takes the lowest processor, or the two lowest when pipelines are on and the
    // modulator is 10 or 18; oversampling gets the rest. 0 and 19 take one processor even with
    // pipelines on. A single processor serves both sets, and an empty set leaves both empty.
    const struct
    {
        ProcessorMask General;
        uint32_t uiModulator;
        bool bPipelines;
        ProcessorMask Modulation, Oversampling;
    } Cases[] = {
        {SetOf({2, 5, 9}), 10, true, SetOf({2, 5}), SetOf({9})},
        {SetOf({2, 5, 9}), 10, false, SetOf({2}), SetOf({5, 9})},
        {SetOf({2, 5, 9}), 0, true, SetOf({2}), SetOf({5, 9})},
        {SetOf({2, 5, 9}), 19, true, SetOf({2}), SetOf({5, 9})},
        {SetOf({7, 200, 255}), 18, true, SetOf({7, 200}), SetOf({255})},
        {SetOf({3}), 10, true, SetOf({3}), SetOf({3})},
        {SetOf({}), 10, true, SetOf({}), SetOf({})},
    };
    for (const auto &Case : Cases)
    {
        DeltaSigmaProbe Converter;
        Converter.SetProcessors(Case.General);
        // Overwrites what the constructor read from the environment, so the case does not depend
        // on the machine's settings. It has to come before the split, which uses the flag.
        Converter.bPipelines = Case.bPipelines;
        Converter.SplitProcessors(Case.uiModulator);
        EXPECT_EQ(Converter.ModulationSet.Mask, Case.Modulation.Mask) << Case.General.Mask.count();
        EXPECT_EQ(Converter.OversamplingSet.Mask, Case.Oversampling.Mask) << Case.General.Mask.count();
    }
    // The bit mask form covers processors 0 .. 63 of group 0.
    DeltaSigmaProbe Converter;
    // The mask has bits 0, 4 and 63 set, which covers both ends of the 64-bit range. Modulator 0
    // takes one processor whatever the pipeline flag is, so 0 goes to modulation and 4 and 63 to
    // oversampling.
    Converter.SetProcessorMask(0x8000000000000011ull);
    Converter.SplitProcessors(0);
    EXPECT_EQ(Converter.ModulationSet.Mask, SetOf({0}).Mask);
    EXPECT_EQ(Converter.OversamplingSet.Mask, SetOf({4, 63}).Mask);
}

// Butterworth low-pass of order N at fc (fraction of the sample rate) by the
// bilinear transform: denominator a1 .. aN and the numerator gain g, from
// the analog poles s_k on the unit circle: z_k = (1 + K s_k) / (1 - K s_k),
// g = prod K / (1 - K s_k), K = tan(pi fc).
void Butterworth(int32_t lOrder, double dFc, std::vector<double> &vA, double &dG)
{
    // The tangent pre-warps the corner, so that after the bilinear transform it lies exactly at
    // dFc. dFc must lie between 0 and 0.5.
    const long double dK = std::tan(M_PIl * (long double)dFc);
    std::vector<std::complex<long double>> vPoly{1.0L};
    std::complex<long double> Gain = 1.0L;
    for (int32_t k = 0; k < lOrder; k++)
    {
        // The angles stay strictly between 90 and 270 degrees, which puts each analog pole in the
        // left half plane and each z inside the unit circle. Order 5 runs from 108 to 252 degrees,
        // with the real pole -1 at k = 2.
        const std::complex<long double> s =
            std::polar(1.0L, M_PIl * (2.0L * k + lOrder + 1) / (2.0L * lOrder));
        const std::complex<long double> z = (1.0L + dK * s) / (1.0L - dK * s);
        Gain *= dK / (1.0L - dK * s);
        // Multiplies the polynomial by (1 - z_k / z); vPoly[i] belongs to the power -i of z. A
        // second vector is needed because each old coefficient feeds two new ones.
        std::vector<std::complex<long double>> vNext(vPoly.size() + 1, 0.0L);
        for (size_t i = 0; i < vPoly.size(); i++)
        {
            vNext[i] += vPoly[i];
            vNext[i + 1] -= vPoly[i] * z;
        }
        vPoly = vNext;
    }
    vA.clear();
    // Starts at 1 because the leading coefficient is 1 and the tables leave it out. The poles are
    // real or come in conjugate pairs, so the imaginary parts dropped here are rounding residue.
    for (size_t i = 1; i < vPoly.size(); i++)
        vA.push_back(double(vPoly[i].real()));
    dG = double(Gain.real());
}

TEST(clDeltaSigma, IntegratorTablesAreButterworthLowPasses)
{
    // Corners are in Hz at a sample rate of 2822400, so 50000 is a fraction of about 0.0177. The
    // gain is compared as a ratio further down because it is tiny: for order 8 at 30000 it is
    // about 1e-12, and an absolute tolerance would tell nothing.
    const struct
    {
        int32_t lTable;
        int32_t lOrder;
        double dCorner;
    } Cases[] = {
        {0, 5, 50000.0}, {1, 5, 25000.0}, {2, 5, 100000.0}, {3, 8, 30000.0},
    };
    for (const auto &Case : Cases)
    {
        const clDeltaSigma::IntegratorIIR &Table = clDeltaSigma::GetIntegratorIIR(Case.lTable);
        // Must stop the test on a mismatch, since the loop below indexes both coefficient arrays
        // up to this order.
        ASSERT_EQ(Table.lOrder, Case.lOrder);
        std::vector<double> vA;
        double dG;
        Butterworth(Case.lOrder, Case.dCorner / 2822400.0, vA, dG);
        for (int32_t k = 0; k < Case.lOrder; k++)
            EXPECT_NEAR(Table.dpA[k], vA[size_t(k)], 1e-9 * std::fabs(vA[size_t(k)]) + 1e-12)
                << "table " << Case.lTable << " a" << k + 1;
        // Table D's gain is not exactly normalised (its last digits).
        EXPECT_NEAR(Table.dGain / dG, 1.0, Case.lTable == 3 ? 1e-5 : 1e-8) << "table " << Case.lTable;
    }
}

// The impulse response of a direct-form IIR from a table, in long double.
std::vector<double> TableImpulse(const clDeltaSigma::IntegratorIIR &Table, int32_t lCount)
{
    const int32_t N = Table.lOrder;
    std::vector<long double> vB(size_t(N + 1));
    // Running binomial coefficient for the numerator gain x (1 + 1/z)^N; order 5 gives 1, 5, 10,
    // 10, 5, 1. Multiplying before dividing keeps each step a whole number.
    long double ldC = 1.0L;
    for (int32_t k = 0; k <= N; k++)
    {
        vB[size_t(k)] = ldC * Table.dGain;
        ldC = ldC * (N - k) / (k + 1);
    }
    std::vector<long double> vY(size_t(lCount), 0.0L);
    for (int32_t n = 0; n < lCount; n++)
    {
        // The input is a single 1 at sample 0, so the feed-forward part is just the n-th numerator
        // coefficient and ends after N.
        long double ldAcc = n <= N ? vB[size_t(n)] : 0.0L;
        // The test k <= n treats outputs before sample 0 as zero and keeps the index from going
        // negative. dpA[k - 1] holds the k-th coefficient, as the leading 1 is not stored.
        for (int32_t k = 1; k <= N && k <= n; k++)
            ldAcc -= (long double)Table.dpA[k - 1] * vY[size_t(n - k)];
        vY[size_t(n)] = ldAcc;
    }
    return std::vector<double>(vY.begin(), vY.end());
}

TEST(clDeltaSigma, InitializeLoadsTheIntegratorTableForTheRates)
{
    // With integrator 0 the rates choose the table: 2 for equal rates, 1 when the output rate is
    // lower, 0 when it is higher. Integrators 3 and 4 load tables 1 and 3 here, and 9 gives the
    // same table as 0 for equal rates.
    const struct
    {
        int32_t lIn;
        int32_t lOut;
        int32_t lIntegrator;
        int32_t lTable;
    } Cases[] = {
        {2822400, 2822400, 0, 2}, {5644800, 2822400, 0, 1}, {2822400, 5644800, 0, 0},
        {2822400, 2822400, 3, 1}, {2822400, 5644800, 4, 3}, {2822400, 2822400, 9, 2},
    };
    // One converter runs through all cases, so a table left over from the case before would show
    // up as a wrong response.
    DeltaSigmaProbe Converter;
    for (const auto &Case : Cases)
    {
        Converter.Initialize(Case.lIn, Case.lOut, 255, 0, Case.lIntegrator, nullptr);
        const int32_t lCount = 400;
        // A unit impulse filtered in place straight after Initialize, so the filter also has to
        // start from a zero state.
        std::vector<double> v(size_t(lCount), 0.0);
        v[0] = 1.0;
        // Integrator 4 loads the order 8 table and is run through the extended filter call; the
        // other cases load order 5 tables.
        if (Case.lIntegrator == 4)
            Converter.DSPIIR->IIRFilterExt(v.data(), lCount);
        else
            Converter.DSPIIR->IIRFilter(v.data(), lCount);
        const std::vector<double> vRef = TableImpulse(clDeltaSigma::GetIntegratorIIR(Case.lTable), lCount);
        // The tolerance is scaled by the largest reference sample. A tolerance relative to each
        // sample would shrink to nothing where the response crosses zero.
        double dPeak = 0.0;
        for (double d : vRef)
            dPeak = std::max(dPeak, std::fabs(d));
        for (int32_t i = 0; i < lCount; i++)
            ASSERT_NEAR(v[size_t(i)], vRef[size_t(i)], (Case.lTable == 3 ? 1e-7 : 1e-9) * dPeak)
                << Case.lIn << " -> " << Case.lOut << " integrator " << Case.lIntegrator << " sample " << i;
    }
}

// The rate change of a stage, measured: samples out per sample in.
int32_t StageGain(clPolyphase &Stage, int32_t lIn, int32_t lRoom)
{
    // The sample value is irrelevant, only the output count matters. lRoom must cover the largest
    // factor measured: the callers' 40 per input leaves space above 32.
    std::vector<double> vIn(static_cast<size_t>(lIn), 0.25), vOut(static_cast<size_t>(lRoom));
    // Clears the history that Initialize or an earlier run left, and the second Reset after the
    // measurement keeps these samples out of later use. Any priming is lost as well.
    Stage.Reset();
    const int32_t lOut = Stage.Process(vOut.data(), lRoom, vIn.data(), lIn);
    Stage.Reset();
    // The first outputs wait for the history: round.
    return int32_t(std::lround(double(lOut) / lIn));
}

TEST(clDeltaSigma, StageTableBuildsTheFormsAndRates)
{
    // The two factors multiply to the whole ratio: 11289600 / 44100 = 256 is 8 x 32 for filter 6
    // and 16 x 16 for filter 39. 352800 to 2822400 is used up by the first stage, yet filter 6
    // still builds a second one with factor 1.
    const struct
    {
        int32_t lIn;
        int32_t lOut;
        uint32_t uiFilter;
        bool bTwoStage;
        double dFirstRatio;
        int32_t lSecondFactor;
    } Cases[] = {
        {44100, 11289600, 6, true, 8.0, 32},
        {44100, 11289600, 39, true, 16.0, 16},
        {352800, 2822400, 6, true, 8.0, 1},
        {44100, 352800, 0, false, 8.0, 1},
        {2822400, 5644800, 255, false, 2.0, 1},
        {2822400, 5644800, 254, false, 2.0, 1},
        {2822400, 11289600, 253, false, 4.0, 1},
    };
    DeltaSigmaProbe Converter;
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(::testing::Message() << Case.lIn << " -> " << Case.lOut << " filter " << Case.uiFilter);
        Converter.Initialize(Case.lIn, Case.lOut, Case.uiFilter, 0, 0, nullptr);
        // Asserted because the stage is dereferenced below.
        ASSERT_TRUE(Converter.FirstStage);
        EXPECT_EQ(Converter.bTwoStage, Case.bTwoStage);
        EXPECT_EQ(bool(Converter.SecondStage), Case.bTwoStage);
        EXPECT_FALSE(Converter.Closed || Converter.FFTInterpolator);
        EXPECT_DOUBLE_EQ(Converter.dFirstRatio, Case.dFirstRatio);
        EXPECT_DOUBLE_EQ(Converter.dOverallRatio, double(Case.lOut) / Case.lIn);
        EXPECT_EQ(Converter.lSecondFactor, Case.lSecondFactor);
        EXPECT_EQ(StageGain(*Converter.FirstStage, 2048, 2048 * 40), int32_t(Case.dFirstRatio));
        if (Case.bTwoStage)
        {
            EXPECT_EQ(StageGain(*Converter.SecondStage, 2048, 2048 * 40), Case.lSecondFactor);
        }
        EXPECT_FALSE(Converter.IsAccelerated());
    }
    // Block sizes beyond 32 bits are refused before any buffer is sized.
    Converter.Initialize(44100, 11289600, 6, 0, 0, nullptr);
    // The ratio is 256, so 10000000 inputs would need 2560000000 output samples, more than a
    // signed 32-bit count holds.
    ExpectMessage<std::range_error>([&] { Converter.StageLengths<double>(10000000, Converter.OutBuffer); },
                                    "clDeltaSigma::StageLengths(): block too large");
    // Here the sample count, 768000000, still fits, but at 4 bytes each it makes 3072000000 bytes.
    // The limit therefore applies to bytes and not just to samples.
    ExpectMessage<std::range_error>([&] { Converter.StageLengths<float>(3000000, Converter.OutBuffer); },
                                    "clDeltaSigma::StageLengths(): block too large");
    ExpectMessage<std::range_error>([&] { Converter.StageLengths<double>(INT32_MAX, Converter.OutBuffer); },
                                    "clDeltaSigma::StageLengths(): block too large");
    // Unlike StageLengths, this query saturates at the largest 32-bit value instead of throwing.
    EXPECT_EQ(Converter.GetOutputBytes(INT32_MAX), INT32_MAX);
    // The refused calls leave the converter usable: 1000 inputs at ratio 256 give 256000 doubles,
    // and GetSize counts bytes.
    Converter.StageLengths<double>(1000, Converter.OutBuffer);
    EXPECT_EQ(Converter.OutBuffer.GetSize(), 256000 * int32_t(sizeof(double)));
}

TEST(clDeltaSigma, StageTableByRatioSplitsThePowerOfTwo)
{
    // The second factor is a power of two and the first stage keeps the rest, including any factor
    // 3: 24 becomes 12 x 2, while 12 stays whole with a second factor of 1. 512 with modulator 8
    // is treated as 256 and gives 8 x 32.
    const struct
    {
        int32_t lRatio;
        uint32_t uiFilter;
        uint32_t uiModulator;
        double dFirstRatio;
        int32_t lSecondFactor;
    } Cases[] = {
        {256, 6, 0, 8.0, 32},
        {12, 6, 0, 12.0, 1},
        {24, 6, 0, 12.0, 2},
        {512, 6, 8, 8.0, 32},  // halved for the 2-bit kind
    };
    DeltaSigmaProbe Converter;
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(::testing::Message() << "ratio " << Case.lRatio);
        Converter.Initialize(Case.lRatio, Case.uiFilter, Case.uiModulator, 0, nullptr);
        // Both stages are required even for a second factor of 1, since both are dereferenced
        // below.
        ASSERT_TRUE(Converter.FirstStage && Converter.SecondStage);
        EXPECT_DOUBLE_EQ(Converter.dFirstRatio, Case.dFirstRatio);
        EXPECT_EQ(Converter.lSecondFactor, Case.lSecondFactor);
        EXPECT_EQ(StageGain(*Converter.FirstStage, 2048, 2048 * 40), int32_t(Case.dFirstRatio));
        EXPECT_EQ(StageGain(*Converter.SecondStage, 2048, 2048 * 40), Case.lSecondFactor);
    }
    ExpectMessage<std::range_error>([&] { Converter.Initialize(0, 6, 0, 0, nullptr); },
                                    "clDeltaSigma::Initialize(): lOsRatio <= 0");
}

TEST(clDeltaSigma, ClosedFormAndFFTStages)
{
    DeltaSigmaProbe Converter;
    // Closed form: factor 64, table 16384, shift 6.
    for (uint32_t uiFilter : {12u, 13u})
    {
        // 2822400 / 44100 = 64 = 2^6, hence the shift of 6. The latency reported in this form
        // equals the table length.
        Converter.Initialize(44100, 2822400, uiFilter, 0, 0, nullptr);
        ASSERT_TRUE(Converter.Closed);
        EXPECT_FALSE(Converter.FirstStage || Converter.FFTInterpolator);
        EXPECT_EQ(Converter.lShift, 6);
        EXPECT_EQ(Converter.Closed->GetLength(), 16384);
        EXPECT_EQ(Converter.GetLatency(), 16384);
    }
    // Lanczos order 2047 at factor 8: 8 x 4095 taps, filter 32768.
    Converter.Initialize(44100, 352800, 46, 0, 0, nullptr);
    ASSERT_TRUE(Converter.FFTInterpolator);
    // The same converter held the closed form a moment ago, so this also proves that Initialize
    // dropped it.
    EXPECT_FALSE(Converter.FirstStage || Converter.Closed);
    // Order 2047 gives 2 x 2047 + 1 = 4095 taps per unit of the factor. 8 x 4095 = 32760 is then
    // padded to the next power of two, 32768.
    EXPECT_EQ(Converter.FFTInterpolator->GetDesignLength(), 8 * 4095);
    EXPECT_EQ(Converter.FFTInterpolator->GetFilterLength(), 32768);
    EXPECT_EQ(Converter.FFTInterpolator->GetFactor(), 8);
    // Worked out: (32760 + 131072) / 8 = 20479. The division by the factor converts output samples
    // to input samples.
    EXPECT_EQ(Converter.GetLatency(), (8 * 4095 + 4 * 32768) / 8);
    EXPECT_FALSE(Converter.IsAccelerated());
}

TEST(clDeltaSigma, InitializeRefusals)
{
    DeltaSigmaProbe Converter;
    ExpectMessage<std::range_error>([&] { Converter.Initialize(0, 2822400, 6, 0, 0, nullptr); },
                                    "clDeltaSigma::Initialize(): invalid rate");
    ExpectMessage<std::range_error>([&] { Converter.Initialize(44100, 0, 6, 0, 0, nullptr); },
                                    "clDeltaSigma::Initialize(): invalid rate");
    ExpectMessage<std::range_error>([&] { Converter.Initialize(44100, 2822400, 49, 0, 0, nullptr); },
                                    "clDeltaSigma::Initialize(): invalid oversampler");
    // The shorter overload takes the ratio first, so this is ratio 64 with filter 252, and it
    // refuses the id with the same text as the overload by rates.
    ExpectMessage<std::range_error>([&] { Converter.Initialize(64, 252, 0, 0, nullptr); },
                                    "clDeltaSigma::Initialize(): invalid oversampler");
    // 1411201 halves to 352800, which does not divide it: the mid-rate
    // check comes before the id, in every form.
    for (uint32_t uiFilter : {6u, 12u, 49u})
        ExpectMessage<std::runtime_error>(
            [&] { Converter.Initialize(44100, 1411201, uiFilter, 0, 0, nullptr); },
            "clDeltaSigma::Initialize(): lOutRate % lMidRate != 0");
    // A refusal after the stages leaves them to the next Initialize, which
    // uninitialises before it checks the rates.
    ExpectMessage<std::range_error>([&] { Converter.Initialize(44100, 2822400, 12, 19, 0, nullptr); },
                                    "clDeltaSigmaModulator::Initialize(): invalid modulator");
    // The closed form was already built when the modulator was refused, and it is still there
    // after the exception.
    EXPECT_TRUE(Converter.Closed);
    // This call fails on its rate, but the old stages are gone afterwards: a failed Initialize
    // does not keep the former set-up.
    EXPECT_THROW(Converter.Initialize(0, 2822400, 6, 0, 0, nullptr), std::range_error);
    EXPECT_FALSE(Converter.FirstStage || Converter.SecondStage || Converter.Closed || Converter.FFTInterpolator);
    // A shared build skips the mid-rate check; the closed form is per channel.
    DeltaSigmaProbe First;
    First.Initialize(44100, 1411200, 12, 0, 0, nullptr);
    Converter.Initialize(44100, 1411201, 12, 0, 0, &First);
    ASSERT_TRUE(Converter.Closed);
    // Unlike the polyphase banks, the closed form is a separate object in each channel even when
    // another channel is passed in.
    EXPECT_NE(Converter.Closed.get(), First.Closed.get());
    // 1411201 / 44100 is a little over 32, and the shift comes out as for exactly 32 = 2^5.
    EXPECT_EQ(Converter.lShift, 5);
}

TEST(clDeltaSigma, OutputBytesAndTwoBitKind)
{
    DeltaSigmaProbe Converter;
    Converter.Initialize(44100, 5644800, 6, 8, 0, nullptr);
    // Modulator 8 halves the output rate first: 5644800 / 2 / 44100 = 64, not 128.
    EXPECT_DOUBLE_EQ(Converter.dOverallRatio, 64.0);
    EXPECT_FALSE(Converter.bEqualRates);
    EXPECT_TRUE(Converter.bTwoStage);
    // The byte count still follows the full 128 bits per input, two for each of the 64 samples: 3
    // inputs give 384 bits or 48 bytes. The reference is computed in 64 bits, so it cannot
    // overflow itself.
    for (int32_t n : {0, 1, 3, 511, 4096, 1000000})
        EXPECT_EQ(Converter.GetOutputBytes(n), int32_t((int64_t(n) * 128 + 7) / 8)) << n;
    EXPECT_EQ(Converter.GetOutputBytes(INT32_MAX), INT32_MAX);
    Converter.Initialize(44100, 2822400, 6, 0, 0, nullptr);
    for (int32_t n : {1, 3, 511, 4096})
        EXPECT_EQ(Converter.GetOutputBytes(n), (n * 64 + 7) / 8) << n;
    Converter.Initialize(2822400, 2822400, 255, 0, 0, nullptr);
    EXPECT_TRUE(Converter.bEqualRates);
    // At a ratio of 1 the rounding up to whole bytes becomes visible: 8 samples fill 1 byte and 9
    // need 2. At 64 bits per input the count is always a multiple of 8.
    for (int32_t n : {1, 7, 8, 9})
        EXPECT_EQ(Converter.GetOutputBytes(n), (n + 7) / 8) << n;
}

TEST(clDeltaSigma, ResetAndMeters)
{
    DeltaSigmaProbe Converter;
    EXPECT_NO_THROW(Converter.Reset());  // not initialised: nothing to do
    EXPECT_EQ(Converter.GetLatency(), 0);
    // Gain and metering are set before Initialize, which must accept a converter configured in
    // this order.
    Converter.SetGain(0.5, 2.0);
    Converter.SetMetering(true);
    Converter.Initialize(44100, 2822400, 6, 0, 0, nullptr);
    // Preset to a value different from the expected one, so an element that GetMeters left
    // unwritten would fail the check. No block has been processed yet.
    double dMeters[3] = {1.0, 1.0, 1.0};
    Converter.GetMeters(dMeters);
    for (double d : dMeters)
        EXPECT_EQ(d, -386.0);
    Converter.Uninitialize();
    EXPECT_FALSE(Converter.FirstStage || Converter.SecondStage);
    EXPECT_NO_THROW(Converter.Reset());
}

// Priming runs the stages' delay of silence through them: a primed chain
// gives what a fresh chain gives after that many zeros.
TEST(clDeltaSigma, PrimingFeedsTheStageDelayOfSilence)
{
    DeltaSigmaProbe Primed;
    Primed.Initialize(44100, 2822400, 6, 0, 0, nullptr);
    // The second stage's history is counted in samples at the first stage's output rate, so it is
    // divided by the first ratio to get input samples. Rounding up makes the silence cover the
    // whole history.
    const int32_t lDelay = Primed.FirstStage->GetHistoryLength() +
                           int32_t(std::ceil(Primed.SecondStage->GetHistoryLength() / Primed.dFirstRatio));
    const std::vector<double> x = Tone(700, 0.01);
    // StageLengths is called with the block length before each RunStages, and again below when the
    // length changes from the silence to the tone.
    Primed.StageLengths<double>(int32_t(x.size()), Primed.OutBuffer);
    std::vector<double> vPrimed(x.size() * 64 + 64);
    const int32_t lPrimed = Primed.RunStages(vPrimed.data(), int32_t(vPrimed.size()), x.data(), int32_t(x.size()));

    DeltaSigmaProbe Fresh;
    Fresh.Initialize(44100, 2822400, 6, 0, 0, nullptr);
    // Removes the priming that Initialize has already done. Without both resets the zeros below
    // would come on top of it and the comparison would no longer test the delay.
    Fresh.FirstStage->Reset();
    Fresh.SecondStage->Reset();
    // The output for the silence goes into vSink and is discarded; the run serves to fill the
    // histories.
    std::vector<double> vZeros(size_t(lDelay), 0.0), vSink(size_t(lDelay) * 64 + 64);
    Fresh.StageLengths<double>(lDelay, Fresh.OutBuffer);
    Fresh.RunStages(vSink.data(), int32_t(vSink.size()), vZeros.data(), lDelay);
    Fresh.StageLengths<double>(int32_t(x.size()), Fresh.OutBuffer);
    std::vector<double> vFresh(vPrimed.size());
    const int32_t lFresh = Fresh.RunStages(vFresh.data(), int32_t(vFresh.size()), x.data(), int32_t(x.size()));
    ASSERT_EQ(lPrimed, lFresh);
    // A primed chain delivers the full 64 samples per input from its first block on, with nothing
    // held back for the history.
    ASSERT_EQ(lPrimed, 700 * 64);
    // Cuts off the spare room at the end, so that just the delivered samples are compared.
    // Equality is exact, as both chains do the same arithmetic on the same history.
    vPrimed.resize(size_t(lPrimed));
    vFresh.resize(size_t(lFresh));
    EXPECT_EQ(vPrimed, vFresh);
}

// Channel 0 designs; seven more channels share its banks and deliver what
// eight channels of their own deliver.
TEST(clDeltaSigma, ChannelsShareChannelZerosBanks)
{
    constexpr int32_t lChannels = 8;
    std::vector<std::unique_ptr<DeltaSigmaProbe>> Shared, Own;
    for (int32_t c = 0; c < lChannels; c++)
    {
        Shared.push_back(std::make_unique<DeltaSigmaProbe>());
        Own.push_back(std::make_unique<DeltaSigmaProbe>());
    }
    Shared[0]->Initialize(44100, 2822400, 19, 0, 0, nullptr);
    // Taken before any channel shares, because each sharing Initialize also changes channel 0's
    // seed.
    const int32_t iSeed0 = Shared[0]->iSeed;
    for (int32_t c = 1; c < lChannels; c++)
    {
        // Channel 0 must already be initialised here. Its seed is counted up by each call and
        // handed on, so the channels get consecutive seeds and channel 0 ends with the highest, 7
        // above its start.
        Shared[size_t(c)]->Initialize(44100, 2822400, 19, 0, 0, Shared[0].get());
        EXPECT_EQ(Shared[size_t(c)]->iSeed, iSeed0 + c);
    }
    EXPECT_EQ(Shared[0]->iSeed, iSeed0 + lChannels - 1);
    for (int32_t c = 0; c < lChannels; c++)
        Own[size_t(c)]->Initialize(44100, 2822400, 19, 0, 0, nullptr);

    for (int32_t c = 0; c < lChannels; c++)
    {
        // Compares addresses: equal coefficients in a second copy would not pass.
        EXPECT_EQ(Bank(*Shared[size_t(c)]->FirstStage), Bank(*Shared[0]->FirstStage));
        EXPECT_EQ(Bank(*Shared[size_t(c)]->SecondStage), Bank(*Shared[0]->SecondStage));
        EXPECT_TRUE(Shared[size_t(c)]->bTwoStage);
        EXPECT_EQ(Shared[size_t(c)]->lSecondFactor, 8);
    }
    // One reference per channel, channel 0 included. A count that is too low would let the bank be
    // released while a channel still uses it.
    EXPECT_EQ(UseCount(*Shared[0]->FirstStage), lChannels);
    EXPECT_EQ(UseCount(*Shared[0]->SecondStage), lChannels);
    EXPECT_EQ(UseCount(*Own[3]->FirstStage), 1);
    EXPECT_EQ(Shared[2]->GetLatency(), Own[2]->GetLatency());

    for (int32_t c = 0; c < lChannels; c++)
    {
        // Each channel gets its own frequency, from 0.003 to 0.024 cycles per sample, so history
        // leaking between channels through the shared banks would change the result.
        const std::vector<double> x = Tone(300, 0.003 * (c + 1));
        // Sized without spare room: the primed stages deliver exactly 64 samples per input.
        std::vector<double> vA(300 * 64), vB(300 * 64);
        Shared[size_t(c)]->StageLengths<double>(300, Shared[size_t(c)]->OutBuffer);
        Own[size_t(c)]->StageLengths<double>(300, Own[size_t(c)]->OutBuffer);
        ASSERT_EQ(Shared[size_t(c)]->RunStages(vA.data(), int32_t(vA.size()), x.data(), 300), 300 * 64);
        ASSERT_EQ(Own[size_t(c)]->RunStages(vB.data(), int32_t(vB.size()), x.data(), 300), 300 * 64);
        EXPECT_EQ(vA, vB) << "channel " << c;
    }
    // The banks outlive channel 0.
    Shared[0].reset();
    // Destroying channel 0 gives back one reference, and the remaining seven keep the bank alive.
    EXPECT_EQ(UseCount(*Shared[1]->FirstStage), lChannels - 1);
}

TEST(clDeltaSigma, ExplicitWorkerSetsSurviveInitialize)
{
    DeltaSigmaProbe Converter;
    // Sets both worker sets directly. Initialize must then leave them as they are instead of
    // splitting the general set again.
    Converter.SetWorkerProcessors(SetOf({0}), SetOf({0}));
    Converter.Initialize(44100, 352800, 0, 0, 0, nullptr);
    EXPECT_EQ(Converter.OversamplingSet.Mask, SetOf({0}).Mask);
    EXPECT_EQ(Converter.ModulationSet.Mask, SetOf({0}).Mask);
    // A later SetProcessors takes over from the explicit sets: with an empty general set, the next
    // Initialize leaves both worker sets empty.
    Converter.SetProcessors(SetOf({}));
    Converter.Initialize(44100, 352800, 0, 0, 0, nullptr);
    EXPECT_TRUE(Converter.OversamplingSet.Mask.none());
    EXPECT_TRUE(Converter.ModulationSet.Mask.none());
}

}  // namespace
