/*
 * Exercises the polyphase resampler against independent arithmetic and against itself. Exactness
 * is judged by a long double evaluation of the filter sum, by output counts in closed form and by
 * the spectrum of resampled sines. Everything else is compared bit for bit: split streams, pooled
 * workers, forced processor levels, grouped dot products and the transposed bank each have to
 * repeat what a plain single run gives. The helpers at the top build designs, inputs and
 * references, and Feed drives a filter block by block as a caller would. The thread pool variable
 * is read when a filter is constructed, so a clPoolEnv has to be in place before the filter it is
 * meant for. A forced processor level stays in force across filters until the test releases it.
 */
#include "dsp/resample/clPolyphase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fftw3.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ProcessorLevel.h"

namespace
{

// Sets DSP_USE_THREADPOOLS for its lifetime (nullopt unsets it).
class clPoolEnv
{
public:
    // Objects of this class may nest: each restores what it found, and reverse destruction order
    // brings the outermost value back last. The environment belongs to the whole process, so
    // filters constructed on another thread meanwhile would see the change too.
    explicit clPoolEnv(std::optional<std::string> optValue)
    {
        const char *cpOld = std::getenv("DSP_USE_THREADPOOLS");
        // The text is copied because the pointer from getenv may no longer hold the old value once
        // setenv or unsetenv has run.
        if (cpOld)
            optSaved = cpOld;
        if (optValue)
            setenv("DSP_USE_THREADPOOLS", optValue->c_str(), 1);
        else
            unsetenv("DSP_USE_THREADPOOLS");
    }
    ~clPoolEnv()
    {
        if (optSaved)
            setenv("DSP_USE_THREADPOOLS", optSaved->c_str(), 1);
        else
            unsetenv("DSP_USE_THREADPOOLS");
    }

private:
    // Stays nullopt when the variable was unset on entry, which tells the destructor to unset it
    // rather than write a value.
    std::optional<std::string> optSaved;
};

// The using declarations lift inherited members to public, so tests can read the phase, history
// and banks, and even overwrite them: one test clears dpPhaseBank to force the other computation
// path. It adds no state or behaviour.
struct PolyProbe : clPolyphase
{
    using clPolyphase::BankBlock;
    using clPolyphase::BankRows;
    using clPolyphase::bThreadPool;
    using clPolyphase::dpBank;
    using clPolyphase::dpPhaseBank;
    using clPolyphase::dpHistory;
    using clPolyphase::lBankSize;
    using clPolyphase::lPhase;
    using clPolyphase::lThreadCount;
};

// A hand-made prototype: lPhases phases of lTaps taps, h[k] = k + 1 (or the
// given values), ratio P/Q.
struct HandDesign : clPolyphaseDesign
{
    // A given vecH must hold at least lP * lTapsPerPhase values, since the loop reads that many.
    // With the default ramp, 2/1 and 12 taps give h = 1 .. 24, and phase 0 uses 1, 3, 5 and so on,
    // so expected outputs can be worked out by hand.
    HandDesign(int32_t lP, int32_t lQ, int32_t lTapsPerPhase, std::vector<double> vecH = {})
    {
        lRatioP = lP;
        lRatioQ = lQ;
        lPhases = lP;
        lTaps = lTapsPerPhase;
        lLength = lP * lTapsPerPhase;
        // Equal factors count as interpolation: a 1/1 design has bDecimate false.
        bDecimate = lQ > lP;
        // SetSize takes bytes, hence 8 for each double. The buffer is a member of the design, so
        // dpCoeffs is good only as long as the design lives.
        dpCoeffs = static_cast<double *>(CoeffBuffer.SetSize(int32_t(lLength * 8)));
        for (int32_t k = 0; k < lLength; k++)
            dpCoeffs[k] = vecH.empty() ? double(k + 1) : vecH[size_t(k)];
    }
};

// Names a design in one of two ways: a pair of sample rates, or a single signed factor when
// lInRate is 0.
struct RatioCase
{
    const char *cpName;
    int32_t lInRate;  // 0: design by ratio lRatio
    int32_t lOutRate;
    // Positive for interpolation by that factor, negative for decimation: 2 means 2/1 and -49
    // means 1/49. It is not read when rates are given.
    int32_t lRatio;
};

// Returns a reference to a shared design, so callers neither own nor free it. Tests about counts
// or bits pass bShort as true; those measuring accuracy leave it false.
const clPolyphaseDesign &DesignOf(const RatioCase &c, bool bShort = false)
{
    return c.lInRate != 0 ? *clPolyphaseDesign::GetShared(c.lInRate, c.lOutRate, bShort, false)
                          : *clPolyphaseDesign::GetSharedByRatio(c.lRatio, bShort, false);
}

// Outputs after k inputs from a reset.
int64_t OutputsAfter(int64_t k, int64_t P, int64_t Q, bool bDecimate)
{
    // Needed for interpolation, where the formula below fails at zero: 2/1 with k = 0 would give
    // -2 + 1 = -1.
    if (k <= 0)
        return 0;
    // Output m sits at upsampled index (m + 1) * Q - P and k inputs cover the indices up to k * P
    // - 1. For 1/2, one input gives (2 - 1) / 2 = 0 outputs and two give (3 - 1) / 2 = 1.
    if (bDecimate)
        return ((k + 1) * P - 1) / Q;
    // Counts outputs up to the first one at or after the newest input's own place, (k - 1) * P.
    // For 2/1 the first input gives 1 output and the second brings the total to 3: the output
    // halfway between two inputs waits for the later one.
    return ((k - 1) * P + Q - 1) / Q + 1;
}

// Upsampling by P (zero stuffing), filtering with h and keeping sample
// m * Q (interpolation) or (m + 1) * Q - P (decimation), in long double.
std::vector<long double> Reference(const clPolyphaseDesign &Design, const std::vector<double> &x, int64_t lOutputs)
{
    int32_t P, Q;
    Design.GetRatio(&P, &Q);
    const bool bDecimate = Design.IsDecimator();
    const double *h = Design.GetCoefficients();
    const int64_t L = Design.GetLength();
    std::vector<long double> y(static_cast<size_t>(lOutputs));
    for (int64_t m = 0; m < lOutputs; m++)
    {
        // Position of output m in the zero-stuffed stream. For 1/2, output 0 lies at index 1, so
        // its newest input is x[1]; for 160/147, output 1 lies at index 147, still within the
        // reach of x[0].
        const int64_t i = bDecimate ? (m + 1) * Q - P : m * Q;
        long double ldSum = 0.0L;
        // Only every P-th stuffed sample is non-zero, so k starts at i % P and steps by P, which
        // makes i - k divisible by P. The bound k <= i drops inputs before the start of the
        // stream, the same as a history of zeros.
        for (int64_t k = i % P; k < L && k <= i; k += P)
        {
            const int64_t n = (i - k) / P;
            // Inputs past the end count as zero instead of being read.
            if (n < int64_t(x.size()))
                ldSum += (long double)h[k] * (long double)x[size_t(n)];
        }
        y[size_t(m)] = ldSum;
    }
    return y;
}

// A fixed seed makes the sequence repeatable, so two filters, or two runs of a test, get the same
// samples. Values lie between -0.5 and 0.5.
std::vector<double> Noise(size_t sizeCount, uint32_t uiSeed)
{
    std::mt19937 Gen(uiSeed);
    std::uniform_real_distribution<double> Dist(-0.5, 0.5);
    std::vector<double> v(sizeCount);
    for (double &d : v)
        d = Dist(Gen);
    return v;
}

// Rounds lSrc * P / Q up, which bounds the outputs of one block whatever phase it starts from. For
// 700 inputs at 160/147 that is 112146 / 147 = 762. The product is taken in 64 bits so that long
// blocks don't overflow.
int32_t Capacity(int32_t lSrc, int32_t P, int32_t Q)
{
    return int32_t((int64_t(lSrc) * P + Q - 1) / Q);
}

// Feeds x in blocks of the given sizes (cycled) and returns all outputs.
template <class T>
std::vector<T> Feed(clPolyphase &Filter, const std::vector<T> &x, const std::vector<int32_t> &vecBlocks, int32_t P, int32_t Q)
{
    // The filter is not reset here, so the stream continues from whatever state it holds; callers
    // wanting a fresh start call Reset first. vecBlocks must not be empty and its sizes must be
    // positive, or the loop would divide by zero or stop advancing.
    std::vector<T> y;
    std::vector<T> Out;
    size_t sizePos = 0;
    for (size_t b = 0; sizePos < x.size(); b++)
    {
        // The last block is cut to what is left of x, so every input is fed exactly once.
        const int32_t lCount = int32_t(std::min<size_t>(size_t(vecBlocks[b % vecBlocks.size()]), x.size() - sizePos));
        Out.resize(size_t(Capacity(lCount, P, Q)) + 1);
        // The filter is told the exact capacity, one less than Out holds, so a bound that is too
        // small shows as an exception and not as a silent overrun. Just the lDone outputs reported
        // are kept.
        const int32_t lDone = Filter.Process(Out.data(), Capacity(lCount, P, Q), x.data() + sizePos, lCount);
        y.insert(y.end(), Out.begin(), Out.begin() + lDone);
        sizePos += size_t(lCount);
    }
    return y;
}

// Covers both directions, whole and fractional factors, and designs asked for by rate as well as
// by factor. 1/49 is the extreme one: most single inputs there give no output at all.
const RatioCase Ratios[] = {
    {"2/1", 0, 0, 2},         {"1/2", 0, 0, -2},          {"160/147", 44100, 48000, 0},
    {"147/160", 48000, 44100, 0}, {"4/1", 44100, 176400, 0}, {"1/49", 0, 0, -49},
};

// Runs the whole stream through one call without the pool and compares each output with the long
// double sum. The other tests then need only show that their variants give the same bits as such a
// plain run.
template <class T>
void CheckAgainstReference(const RatioCase &c)
{
    SCOPED_TRACE(c.cpName);
    clPoolEnv Env(std::nullopt);
    const clPolyphaseDesign &Design = DesignOf(c);
    int32_t P, Q;
    Design.GetRatio(&P, &Q);
    // The taps fill the window, and the rest gives enough outputs after that: at 1/49 it is 150 *
    // 49 = 7350 inputs for 150 outputs, while at 2/1 the floor of 4000 applies.
    const int32_t lInputs = Design.GetTaps() + int32_t(std::max(4000, 150 * Q / P));
    std::vector<double> x = Noise(size_t(lInputs), 7);
    std::vector<T> xT(x.begin(), x.end());
    // The reference has to see the samples the filter sees. For float these are the rounded ones,
    // and without this copy back the input rounding would count as a filter error.
    for (size_t i = 0; i < x.size(); i++)
        x[i] = double(xT[i]);

    clPolyphase Filter;
    Filter.Initialize(Design);
    EXPECT_EQ(Filter.GetHistoryLength(), Design.GetTaps());
    std::vector<T> y(size_t(Capacity(lInputs, P, Q)));
    const int32_t lDone = Filter.Process(y.data(), int32_t(y.size()), xT.data(), lInputs);
    ASSERT_EQ(lDone, OutputsAfter(lInputs, P, Q, Design.IsDecimator()));
    const std::vector<long double> Ref = Reference(Design, x, lDone);
    double dWorst = 0.0;
    for (int32_t m = 0; m < lDone; m++)
    {
        const long double ldRef = Ref[size_t(m)];
        // 2^-24 of the value is the most that one rounding to float can add, so the float path
        // passes only if its sum is accumulated more precisely and rounded once at the end. The
        // 1e-12 covers the rounding of the double sum itself.
        const double dAllowed = sizeof(T) == 4 ? std::fabs(double(ldRef)) * 0x1p-24 + 1e-12 : 1e-12;
        const double dErr = std::fabs(double((long double)y[size_t(m)] - ldRef));
        dWorst = std::max(dWorst, dErr);
        if (dErr > dAllowed)
        {
            ADD_FAILURE() << "output " << m << ": " << double(y[size_t(m)]) << " vs " << double(ldRef);
            // One wrong output usually means thousands, so the check stops at the first.
            return;
        }
    }
    EXPECT_GT(dWorst, 0.0);  // the comparison is not vacuous: the rounding shows
}

TEST(clPolyphase, MatchesClosedFormReferenceDouble)
{
    for (const RatioCase &c : Ratios)
        CheckAgainstReference<double>(c);
}

TEST(clPolyphase, MatchesClosedFormReferenceFloat)
{
    for (const RatioCase &c : Ratios)
        CheckAgainstReference<float>(c);
}

// Random block sizes, pool on or off, a second channel through operator=:
// the same bits as one call over the whole stream, at every processor level.
TEST(clPolyphase, SplitsAndPoolAreBitIdentical)
{
    std::mt19937 Gen(11);
    std::uniform_int_distribution<int32_t> Size(1, 700);
    std::vector<int32_t> vecBlocks(64);
    for (int32_t &l : vecBlocks)
        l = Size(Gen);
    const std::vector<double> x = Noise(7000, 3);
    const std::vector<float> xF(x.begin(), x.end());
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
        {
            std::printf("level %s not available here\n", DSPLevelName(eLevel));
            continue;
        }
        // Forcing comes before any filter of this round is set up and holds for all of them; the
        // next round replaces it, and the call after the loop ends it.
        DSPForceLevel(eLevel);
        for (const RatioCase &c : Ratios)
        {
            SCOPED_TRACE(std::string(c.cpName) + " " + DSPLevelName(eLevel));
            const clPolyphaseDesign &Design = DesignOf(c, true);
            int32_t P, Q;
            Design.GetRatio(&P, &Q);
            std::vector<double> Whole;
            std::vector<float> WholeF;
            {
                // The inner scope ends this setting before the pool variants below choose their
                // own. Here the whole stream goes through one call on the calling thread.
                clPoolEnv Env(std::nullopt);
                clPolyphase Filter;
                Filter.Initialize(Design);
                Whole = Feed(Filter, x, {int32_t(x.size())}, P, Q);
                // Brings phase and history back to the start so that the same filter can serve the
                // float stream.
                Filter.Reset();
                WholeF = Feed(Filter, xF, {int32_t(x.size())}, P, Q);
            }
            ASSERT_EQ(int64_t(Whole.size()), OutputsAfter(int64_t(x.size()), P, Q, Design.IsDecimator()));
            for (const char *cpPool : {"", "3"})
            {
                // The hand-off does not depend on the level: the pool runs at the best one only.
                if (*cpPool != 0 && eLevel != DSPLevelDetected())
                    continue;
                SCOPED_TRACE(std::string("pool ") + cpPool);
                // Has to stand before First and Second, whose constructors read the variable.
                clPoolEnv Env{std::string(cpPool)};
                clPolyphase First, Second;
                First.Initialize(Design);
                // Copied before either is fed, so both channels start from zeros and share one
                // bank. One then runs in double and the other in float, which shows that they keep
                // separate histories.
                Second = First;
                const std::vector<double> Split = Feed(First, x, vecBlocks, P, Q);
                const std::vector<float> SplitF = Feed(Second, xF, vecBlocks, P, Q);
                // A fatal size check first, because the memcmp reads Whole.size() elements from
                // both vectors.
                ASSERT_EQ(Split.size(), Whole.size());
                EXPECT_EQ(std::memcmp(Split.data(), Whole.data(), Whole.size() * sizeof(double)), 0);
                ASSERT_EQ(SplitF.size(), WholeF.size());
                EXPECT_EQ(std::memcmp(SplitF.data(), WholeF.data(), WholeF.size() * sizeof(float)), 0);
            }
        }
    }
    DSPReleaseLevel();
}

// Interpolating by a multiple of 8, the transposed bank gives the bits of
// the walk (a twin without that bank) at every level, for tap counts about
// the vector steps and long ones, blocks of one input up, double and float
// through a second channel, and a block refused for want of room; other
// factors keep no transposed bank.
TEST(clPolyphase, TransposedBankGivesTheWalksBits)
{
    clPoolEnv Env(std::nullopt);
    std::mt19937 Gen(5);
    std::uniform_int_distribution<int32_t> Size(1, 90);
    std::vector<int32_t> vecBlocks(40);
    for (int32_t &l : vecBlocks)
        l = Size(Gen);
    const std::vector<double> x = Noise(1500, 9);
    const std::vector<float> xF(x.begin(), x.end());
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        for (const int32_t P : {8, 16, 24})
            for (const int32_t lT : {1, 2, 3, 5, 8, 9, 15, 16, 17, 31, 32, 33, 47, 64, 129, 511})
            {
                SCOPED_TRACE(std::string(DSPLevelName(eLevel)) + " P " + std::to_string(P) + " taps " +
                             std::to_string(lT));
                // Noise coefficients, seeded by factor and tap count, make the order of the
                // additions matter to the last bit, which a ramp of small integers would hide.
                HandDesign Design(P, 1, lT, Noise(size_t(P * lT), uint32_t(P + lT)));
                PolyProbe Fast, Walk, Second;
                Fast.Initialize(Design);
                Walk.Initialize(Design);
                Second = Fast;
                ASSERT_NE(Fast.dpPhaseBank, nullptr);
                ASSERT_NE(Second.dpPhaseBank, nullptr);
                // Without its transposed bank this twin falls back to the walk. Walk and Fast were
                // initialised separately, so clearing the pointer here leaves Fast and Second as
                // they were.
                Walk.dpPhaseBank = nullptr;
                const std::vector<double> yWalk = Feed(Walk, x, vecBlocks, P, 1);
                const std::vector<double> yFast = Feed(Fast, x, vecBlocks, P, 1);
                ASSERT_EQ(yFast.size(), yWalk.size());
                EXPECT_EQ(std::memcmp(yFast.data(), yWalk.data(), yWalk.size() * sizeof(double)), 0);
                // Walk serves both sample types and has to start over, while the fast side uses
                // Second, which has not been fed yet.
                Walk.Reset();
                const std::vector<float> yWalkF = Feed(Walk, xF, vecBlocks, P, 1);
                const std::vector<float> yFastF = Feed(Second, xF, vecBlocks, P, 1);
                ASSERT_EQ(yFastF.size(), yWalkF.size());
                EXPECT_EQ(std::memcmp(yFastF.data(), yWalkF.data(), yWalkF.size() * sizeof(float)), 0);

                // 50 inputs from phase 1 give 50 P outputs: one fewer places refuse them.
                Fast.Reset();
                // From a reset the first input gives one output and each later one P, so the first
                // 50 inputs give 49 * P + 1: 393 for P = 8. Only the second block gives the full
                // 50 * P = 400, and the refusal is tried at 399.
                Walk.Reset();
                std::vector<double> vF(size_t(50 * P)), vW(size_t(50 * P));
                ASSERT_EQ(Fast.Process(vF.data(), 50 * P, x.data(), 50), Walk.Process(vW.data(), 50 * P, x.data(), 50));
                EXPECT_THROW(Fast.Process(vF.data(), 50 * P - 1, x.data() + 50, 50), std::range_error);
                // The refused block is given again with room. Equality with Walk, which was never
                // refused, shows that the exception left no trace in phase or history.
                ASSERT_EQ(Fast.Process(vF.data(), 50 * P, x.data() + 50, 50), 50 * P);
                ASSERT_EQ(Walk.Process(vW.data(), 50 * P, x.data() + 50, 50), 50 * P);
                EXPECT_EQ(vF, vW);
            }
    }
    DSPReleaseLevel();
    // One case for each way to miss the condition: 4 and 12 are not multiples of 8, 16/3 has a
    // denominator other than 1, and 1/16 decimates.
    for (const auto [P, Q, lT] : {std::array{4, 1, 15}, std::array{12, 1, 15}, std::array{16, 3, 15},
                                  std::array{1, 16, 15}})
    {
        HandDesign Design(P, Q, lT);
        PolyProbe Filter;
        Filter.Initialize(Design);
        EXPECT_EQ(Filter.dpPhaseBank, nullptr) << P << "/" << Q << ", " << lT << " taps";
    }
}

// Output counts follow the ratio exactly after every call of a long run.
TEST(clPolyphase, OutputCountsFollowTheRatio)
{
    clPoolEnv Env(std::nullopt);
    const RatioCase Long[] = {{"160/147", 44100, 48000, 0}, {"147/160", 48000, 44100, 0},
                              {"441/480", 96000, 88200, 0}, {"1/49", 0, 0, -49}, {"4/1", 0, 0, 4}};
    std::mt19937 Gen(5);
    std::uniform_int_distribution<int32_t> Size(1, 9000);
    for (const RatioCase &c : Long)
    {
        SCOPED_TRACE(c.cpName);
        const clPolyphaseDesign &Design = DesignOf(c, true);
        int32_t P, Q;
        Design.GetRatio(&P, &Q);
        clPolyphase Filter;
        Filter.Initialize(Design);
        // Only the counts matter here, so the input is constant, and Out is sized once for the
        // longest block that can be drawn.
        std::vector<double> In(9000, 0.25), Out(size_t(Capacity(9000, P, Q)));
        int64_t llIn = 0, llOut = 0;
        while (llIn < 600000)
        {
            const int32_t lCount = Size(Gen);
            llOut += Filter.Process(Out.data(), Capacity(lCount, P, Q), In.data(), lCount);
            llIn += lCount;
            // Comparing running totals after every call catches a phase error at the block that
            // causes it, even if a later block would make up for it.
            ASSERT_EQ(llOut, OutputsAfter(llIn, P, Q, Design.IsDecimator())) << "after " << llIn;
        }
        // The long-run rate is P/Q to within one input's worth of outputs.
        EXPECT_LE(std::llabs(llOut - llIn * P / Q), (P + Q - 1) / Q);
    }
}

// What Measure returns: the frequency in Hz, and everything that is not the fitted sine relative
// to that sine, where a more negative figure means a purer output.
struct SineMeasure
{
    double dFrequency;
    double dThdN;  // dB
};

// Frequency from the FFTW spectrum (Hann window, parabolic peak on log
// magnitudes), THD+N as the residual of a least-squares sine at fFreq.
SineMeasure Measure(const std::vector<double> &y, double dRate, double dFreq)
{
    // The transform reads the first N = 65536 samples, so y must hold at least that many; the fit
    // further down uses all of y.
    const int N = 1 << 16;
    std::vector<double> In(N);
    std::vector<fftw_complex> Spec(N / 2 + 1);
    // The window goes into a copy. It keeps leakage from the ends of the record from bending the
    // peak, while the fit below needs the unwindowed samples.
    for (int i = 0; i < N; i++)
        In[size_t(i)] = y[size_t(i)] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / N));
    fftw_plan Plan = fftw_plan_dft_r2c_1d(N, In.data(), Spec.data(), FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    auto Mag = [&](int k) { return std::log(std::hypot(Spec[size_t(k)][0], Spec[size_t(k)][1])); };
    // Bins 0 and N / 2 are left out, so both neighbours of the peak exist for the parabola.
    // Skipping bin 0 also keeps a constant offset from being taken for the sine.
    int kPeak = 1;
    for (int k = 1; k < N / 2; k++)
        if (Mag(k) > Mag(kPeak))
            kPeak = k;
    const double a = Mag(kPeak - 1), b = Mag(kPeak), c = Mag(kPeak + 1);
    // Vertex of the parabola through the three log magnitudes. Equal neighbours give no shift; a =
    // -2, b = 0, c = -1 gives 0.5 * -1 / -3 = 1/6 of a bin towards the larger neighbour.
    const double dBin = kPeak + 0.5 * (a - c) / (a - 2.0 * b + c);

    // Sums for the two normal equations of a sine and a cosine at the known frequency. Using both
    // lets the fit take up any amplitude and any delay of the filter, so neither counts as
    // distortion.
    long double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = 0; i < y.size(); i++)
    {
        // A bound of -180 dB is an amplitude ratio of 1e-9, and the phase grows to many thousands
        // of radians, so long double keeps the measurement's own rounding well below what it
        // measures.
        const long double ph = 2.0L * M_PIl * dFreq * (long double)i / dRate;
        const long double s = sinl(ph), co = cosl(ph);
        ss += s * s; cc += co * co; sc += s * co; ys += y[i] * s; yc += y[i] * co;
    }
    const long double det = ss * cc - sc * sc;
    // Cramer's rule on the 2 by 2 system. The determinant is far from zero because the record
    // spans many periods, where sine and cosine are nearly orthogonal.
    const long double A = (ys * cc - yc * sc) / det, B = (yc * ss - ys * sc) / det;
    long double ldRes = 0, ldSig = 0;
    for (size_t i = 0; i < y.size(); i++)
    {
        const long double ph = 2.0L * M_PIl * dFreq * (long double)i / dRate;
        const long double fit = A * sinl(ph) + B * cosl(ph);
        // Whatever the fit cannot explain counts: harmonics, images, noise and a constant offset.
        // The frequency is fixed at dFreq, so a wrong output rate would raise this residual as
        // well.
        ldRes += (y[i] - fit) * (y[i] - fit);
        ldSig += fit * fit;
    }
    // Power ratio in dB: a residual with 1e-18 of the signal's power gives -180.
    return {dBin * dRate / N, double(10.0L * log10l(ldRes / ldSig))};
}

TEST(clPolyphase, ResampledSineHasItsFrequencyAndLowThdN)
{
    clPoolEnv Env(std::nullopt);
    struct Case { int32_t lIn, lOut; double dFreq, dBoundDouble, dBoundFloat; };
    const Case Cases[] = {{44100, 48000, 997.0, -180.0, -140.0}, {48000, 44100, 997.0, -180.0, -140.0},
                          {44100, 176400, 10000.0, -180.0, -140.0}, {96000, 48000, 1000.0, -180.0, -140.0},
                          {44100, 48000, 19000.0, -180.0, -140.0}};
    for (const Case &c : Cases)
    {
        const clPolyphaseDesign &Design = *clPolyphaseDesign::GetShared(c.lIn, c.lOut, false, false);
        int32_t P, Q;
        Design.GetRatio(&P, &Q);
        // Enough for about 72000 outputs plus one filter length. At 44100 to 48000 that is 72000 *
        // 147 / 160 = 66150 inputs and the taps, so 65536 outputs remain once the start is cut
        // off.
        const int32_t lInputs = int32_t(int64_t(70000 + 2000) * Q / P) + Design.GetTaps();
        std::vector<double> x(static_cast<size_t>(lInputs));
        for (int32_t i = 0; i < lInputs; i++)
            x[size_t(i)] = 0.5 * std::sin(2.0 * M_PI * c.dFreq * i / c.lIn);
        const std::vector<float> xF(x.begin(), x.end());
        for (bool bFloat : {false, true})
        {
            SCOPED_TRACE(std::to_string(c.lIn) + " -> " + std::to_string(c.lOut) + " at " +
                         std::to_string(c.dFreq) + (bFloat ? " float" : " double"));
            clPolyphase Filter;
            Filter.Initialize(Design);
            std::vector<double> y;
            if (bFloat)
            {
                const std::vector<float> yF = Feed(Filter, xF, {4096}, P, Q);
                y.assign(yF.begin(), yF.end());
            }
            else
                y = Feed(Filter, x, {4096}, P, Q);
            // Skip the start-up transient.
            y.erase(y.begin(), y.begin() + 2000 + 2 * Design.GetTaps() * P / Q);
            // The min keeps resize from padding a short result with zeros. A shortage then fails
            // the size check below instead of spoiling the measurement.
            y.resize(std::min<size_t>(y.size(), 65536));
            ASSERT_EQ(y.size(), 65536u);
            const SineMeasure M = Measure(y, c.lOut, c.dFreq);
            std::printf("%6d -> %6d, %7.1f Hz %s: %.4f Hz, THD+N %.1f dB\n", c.lIn, c.lOut, c.dFreq,
                        bFloat ? "float " : "double", M.dFrequency, M.dThdN);
            // The tolerance is much finer than the bin spacing, which is 48000 / 65536 = 0.73 Hz
            // at that output rate, so it rests on the interpolated peak.
            EXPECT_NEAR(M.dFrequency, c.dFreq, 0.05);
            EXPECT_LT(M.dThdN, bFloat ? c.dBoundFloat : c.dBoundDouble);
        }
    }
}

// Rows reversed, padded with zeros to a multiple of 8 and 64-byte aligned.
TEST(clPolyphase, BankRowsAreReversedAndPadded)
{
    clPoolEnv Env(std::nullopt);
    // 12 taps need four padding zeros, 16 fill their row exactly, and a single tap still takes a
    // full row of 8.
    struct Case { int32_t lTaps, lStride; };
    for (const Case c : {Case{12, 16}, Case{16, 16}, Case{1, 8}})
    {
        SCOPED_TRACE(c.lTaps);
        HandDesign Design(3, 1, c.lTaps);
        PolyProbe Filter;
        Filter.Initialize(Design);
        // Counted in doubles, padding included: three rows of stride 16 make 48.
        ASSERT_EQ(Filter.lBankSize, 3 * c.lStride);
        for (int32_t i = 0; i < 3; i++)
        {
            const double *dpRow = Filter.BankRows[size_t(i)];
            EXPECT_EQ(dpRow, Filter.dpBank + i * c.lStride);
            // 64 bytes are 8 doubles, so a stride that is a multiple of 8 keeps each row aligned
            // once the first one is.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(dpRow) % 64, 0u);
            // Reversal lets a row run forward over samples stored oldest first. Row 0 with 12 taps
            // starts with h[33] = 34 and ends with h[0] = 1, so the newest sample meets the first
            // coefficient.
            for (int32_t j = 0; j < c.lStride; j++)
                EXPECT_EQ(dpRow[j], j < c.lTaps ? double(i + (c.lTaps - 1 - j) * 3 + 1) : 0.0) << i << "," << j;
        }
    }
}

// At every supported level, for each pattern of lItems items, fnCheck gets
// the items and their dot products computed one call per item (double and
// float, with the grouping hint lPeriod).
template <class F>
void AgainstSingleDotsAtEveryLevel(const std::vector<std::vector<clPolyphaseItem>> &Patterns, int32_t lItems,
                                   int32_t lTaps, int32_t lPeriod, F fnCheck)
{
    // The expected values are computed again at each level, so grouped and single results are
    // compared within one level and never across two. The level stays forced while fnCheck runs,
    // and the caller releases it afterwards.
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        for (size_t p = 0; p < Patterns.size(); p++)
        {
            SCOPED_TRACE(std::string(DSPLevelName(eLevel)) + " pattern " + std::to_string(p));
            const clPolyphaseItem *spItems = Patterns[p].data();
            std::vector<double> Single(lItems);
            std::vector<float> SingleF(lItems);
            for (int32_t k = 0; k < lItems; k++)
            {
                // A range of one item leaves nothing to group. Results are stored at the item's
                // own index, not from the start of the range, which is why the base pointer is
                // passed unshifted. The null pointer marks the sample type that is not wanted.
                DSP_LEVEL_CALL(PolyphaseDots, spItems, Single.data(), nullptr, k, k + 1, lTaps, lPeriod);
                DSP_LEVEL_CALL(PolyphaseDots, spItems, nullptr, SingleF.data(), k, k + 1, lTaps, lPeriod);
            }
            fnCheck(spItems, Single, SingleF);
        }
    }
}

// The dot products computed together (outputs sharing a row, or a window)
// give the bits of each computed alone, whatever grouping hint the caller
// gives, at every processor level, for tap counts about the vector steps.
TEST(clPolyphase, GroupedDotsMatchSingleOnes)
{
    // 203 is a multiple of neither 4 nor 5, so groups of either size leave a remainder at the end
    // of the range.
    constexpr int32_t lRows = 5, lItems = 203;
    // Windows start below 3800 and the longest padded row is 216, so reads end before 4016, within
    // the 4160 samples.
    const std::vector<double> Noisy = Noise(4096 + 64, 17);
    clDSPAlloc DataBlock, BankBlock;
    auto *dpData = static_cast<double *>(DataBlock.SetSize(int32_t(Noisy.size() * sizeof(double))));
    std::copy(Noisy.begin(), Noisy.end(), dpData);
    for (const int32_t lTaps : {1, 7, 8, 31, 32, 33, 117, 209})
    {
        SCOPED_TRACE(lTaps);
        // Rounds up to a multiple of 8: 33 taps give a stride of 40, and 32 stay at 32.
        const int32_t lStride = (lTaps + 7) / 8 * 8;
        const std::vector<double> Taps = Noise(size_t(lRows * lStride), uint32_t(lTaps));
        // Rows 64-byte aligned and zero-padded, as the bank holds them.
        auto *dpBank = static_cast<double *>(BankBlock.SetSize(int32_t(lRows * lStride * sizeof(double))));
        std::fill_n(dpBank, lRows * lStride, 0.0);
        for (int32_t r = 0; r < lRows; r++)
            std::copy_n(Taps.begin() + r * lStride, lTaps, dpBank + r * lStride);
        // Rows repeating every lRows outputs over a window that moves on,
        // runs of four rows on one window, rows and windows at random, and
        // interpolating by four (rows 0 .. 3 on each window in turn, one
        // output on another row, one run on another window).
        std::mt19937 Gen{uint32_t(lTaps)};
        std::vector<std::vector<clPolyphaseItem>> Patterns(4);
        for (int32_t k = 0; k < lItems; k++)
        {
            const double *dpRow = dpBank + (k % lRows) * lStride;
            // The integer division moves the window on by one for most outputs and by two at every
            // tenth: k = 9 starts at 9, k = 10 at 11. Items five apart share a row but lie at
            // uneven distances.
            Patterns[0].push_back({dpData + k * 11 / 10, dpRow});
            Patterns[1].push_back({dpData + k / 4 * 3, dpRow});
            // Within the braces the window is drawn before the row, so the fixed seed gives the
            // same pattern every time.
            Patterns[2].push_back({dpData + Gen() % 3800, dpBank + Gen() % lRows * lStride});
            // A regular interpolation by four with two breaks in it: item 61 takes row 4 where row
            // 1 is due, and items 120 to 123 use a window seven samples further on. Grouping that
            // assumed regularity without looking at the items would go wrong there.
            Patterns[3].push_back({dpData + k / 4 + (k / 4 == 30 ? 7 : 0), dpBank + (k == 61 ? 4 : k % 4) * lStride});
        }
        AgainstSingleDotsAtEveryLevel(
            Patterns, lItems, lTaps, 1,
            [&](const clPolyphaseItem *spItems, const std::vector<double> &Single, const std::vector<float> &SingleF)
            {
                // Only 4 and 5 fit some pattern; 0, 1 and 7 do not describe the rows. The hint may
                // affect speed but not a single bit.
                for (const int32_t lPeriod : {0, 1, 4, lRows, 7})
                {
                    SCOPED_TRACE(lPeriod);
                    std::vector<double> Grouped(lItems, -1.0);
                    std::vector<float> GroupedF(lItems, -1.0f);
                    DSP_LEVEL_CALL(PolyphaseDots, spItems, Grouped.data(), nullptr, 0, lItems, lTaps, lPeriod);
                    // Starting at item 3 enters the patterns in the middle of a group, and the -1
                    // in the places before it shows whether anything was written ahead of the
                    // range.
                    DSP_LEVEL_CALL(PolyphaseDots, spItems, nullptr, GroupedF.data(), 3, lItems, lTaps, lPeriod);
                    EXPECT_EQ(std::memcmp(Grouped.data(), Single.data(), sizeof(double) * lItems), 0);
                    EXPECT_EQ(std::memcmp(GroupedF.data() + 3, SingleF.data() + 3, sizeof(float) * (lItems - 3)), 0);
                    EXPECT_EQ(GroupedF[2], -1.0f);  // before lStart: untouched
                }
            });
    }
    DSPReleaseLevel();
}

// Decimating by two (one row, each window two inputs after the one before):
// the tiles of many windows give each output's own bits, also where a
// window off the step, another row or the end of the range breaks them, and
// from any start and parity.
TEST(clPolyphase, DecimatingByTwoMatchesSingleDots)
{
    // An odd count, so pairs and larger tiles of windows cannot come out even at the end of the
    // range.
    constexpr int32_t lItems = 157;
    const std::vector<double> Noisy = Noise(4096, 23);
    clDSPAlloc DataBlock, BankBlock;
    auto *dpData = static_cast<double *>(DataBlock.SetSize(int32_t(Noisy.size() * sizeof(double))));
    std::copy(Noisy.begin(), Noisy.end(), dpData);
    for (const int32_t lTaps : {1, 9, 32, 63, 383})
    {
        SCOPED_TRACE(lTaps);
        const int32_t lStride = (lTaps + 7) / 8 * 8;
        // Two rows: the first is the decimator's only row, the second serves to interrupt the run.
        const std::vector<double> Taps = Noise(size_t(2 * lStride), uint32_t(lTaps));
        auto *dpBank = static_cast<double *>(BankBlock.SetSize(int32_t(2 * lStride * sizeof(double))));
        std::fill_n(dpBank, 2 * lStride, 0.0);
        for (int32_t r = 0; r < 2; r++)
            std::copy_n(Taps.begin() + r * lStride, lTaps, dpBank + r * lStride);
        // Even and odd first inputs; a window one input off at 70 and the
        // other row at 101; the rows alternating.
        std::vector<std::vector<clPolyphaseItem>> Patterns(4);
        for (int32_t k = 0; k < lItems; k++)
        {
            Patterns[0].push_back({dpData + 2 * k, dpBank});
            Patterns[1].push_back({dpData + 3 + 2 * k, dpBank});
            // Item 70 starts at 146 instead of 145, so the steps around it are 3 and 1 instead of
            // 2 and 2. Item 101 keeps its window and changes only the row.
            Patterns[2].push_back({dpData + 5 + 2 * k + (k == 70 ? 1 : 0), dpBank + (k == 101 ? lStride : 0)});
            Patterns[3].push_back({dpData + 2 * k, dpBank + k % 2 * lStride});
        }
        AgainstSingleDotsAtEveryLevel(
            Patterns, lItems, lTaps, 0,
            [&](const clPolyphaseItem *spItems, const std::vector<double> &Single, const std::vector<float> &SingleF)
            {
                // Starts 1 and 13 shift where the tiles fall, so the same output is computed at
                // different places within a tile and still has to keep its bits.
                for (const int32_t lStart : {0, 1, 13})
                {
                    SCOPED_TRACE(lStart);
                    std::vector<double> Tiled(lItems, -1.0);
                    std::vector<float> TiledF(lItems, -1.0f);
                    DSP_LEVEL_CALL(PolyphaseDots, spItems, Tiled.data(), nullptr, lStart, lItems, lTaps, 1);
                    DSP_LEVEL_CALL(PolyphaseDots, spItems, nullptr, TiledF.data(), lStart, lItems, lTaps, 1);
                    EXPECT_EQ(std::memcmp(Tiled.data() + lStart, Single.data() + lStart,
                                          sizeof(double) * size_t(lItems - lStart)),
                              0);
                    EXPECT_EQ(std::memcmp(TiledF.data() + lStart, SingleF.data() + lStart,
                                          sizeof(float) * size_t(lItems - lStart)),
                              0);
                    if (lStart > 0)
                    {
                        EXPECT_EQ(Tiled[size_t(lStart - 1)], -1.0);  // before lStart: untouched
                    }
                }
            });
    }
    DSPReleaseLevel();
}

// The walk's first steps, the empty call, capacity errors and the history.
TEST(clPolyphase, WalkHistoryAndCapacity)
{
    clPoolEnv Env(std::nullopt);
    {
        HandDesign Design(2, 1, 12);  // h[k] = k + 1
        PolyProbe Filter;
        Filter.Initialize(Design);
        double dOut[4] = {};
        const double dX0 = 3.0, dX1 = 5.0;
        EXPECT_EQ(Filter.Process(dOut, 4, &dX0, 0), 0);
        // The phase starts at P, here 2, and an empty call leaves it there. That is why the first
        // real input gives one output and not two.
        EXPECT_EQ(Filter.lPhase, 2);
        ASSERT_EQ(Filter.Process(dOut, 4, &dX0, 1), 1);
        EXPECT_EQ(dOut[0], 1.0 * dX0);  // row 0, newest x[0]: h[0] x[0]
        ASSERT_EQ(Filter.Process(dOut, 4, &dX1, 1), 2);
        EXPECT_EQ(dOut[0], 2.0 * dX0);               // row 1 over the window ending at x[0]
        EXPECT_EQ(dOut[1], 1.0 * dX1 + 3.0 * dX0);   // row 0 over the window ending at x[1]
        // No room: nothing written, history kept.
        const std::vector<double> Before(Filter.dpHistory, Filter.dpHistory + 12);
        // A marker: after the refusal it has to be there still, which shows that the room is
        // checked before the first output is stored.
        dOut[0] = -1.0;
        EXPECT_THROW(
            {
                try
                {
                    Filter.Process(dOut, 1, &dX1, 1);
                }
                catch (const std::range_error &e)
                {
                    // The text is checked here and the exception passed on, so that the enclosing
                    // macro can check its type too.
                    EXPECT_STREQ(e.what(), "clPolyphase::Interpolate(): lDstCount >= lDstLen");
                    throw;
                }
            },
            std::range_error);
        EXPECT_EQ(dOut[0], -1.0);
        EXPECT_EQ(std::vector<double>(Filter.dpHistory, Filter.dpHistory + 12), Before);
        EXPECT_THROW(Filter.Process(dOut, 0, &dX1, 1), std::range_error);

        // A long call leaves its last 12 inputs; a short one shifts them on.
        std::vector<double> x(20), y(64);
        for (int i = 0; i < 20; i++)
            x[size_t(i)] = i + 1.0;
        Filter.Reset();
        // 20 inputs give 19 * 2 + 1 = 39 outputs, within the room of 64. The history then holds
        // the last 12 samples, 9 to 20.
        Filter.Process(y.data(), 64, x.data(), 20);
        EXPECT_EQ(std::vector<double>(Filter.dpHistory, Filter.dpHistory + 12), std::vector<double>(x.begin() + 8, x.end()));
        // Three inputs are fewer than the history holds, so its nine newest samples, 12 to 20,
        // move to the front and 1, 2, 3 follow.
        Filter.Process(y.data(), 64, x.data(), 3);
        std::vector<double> Expect(x.begin() + 11, x.end());
        Expect.insert(Expect.end(), x.begin(), x.begin() + 3);
        EXPECT_EQ(std::vector<double>(Filter.dpHistory, Filter.dpHistory + 12), Expect);

        // Resets clear what the calls left, also after a reset that found it clear,
        // and a new design of other length starts from zeros.
        const std::vector<double> Zeros(12, 0.0);
        // The second Reset of each pair meets a history that is already clear. The next round
        // shows that input fed after such a redundant reset is still cleared by the one that
        // follows.
        for (int iRound = 0; iRound < 2; iRound++)
        {
            Filter.Reset();
            Filter.Reset();
            EXPECT_EQ(std::vector<double>(Filter.dpHistory, Filter.dpHistory + 12), Zeros);
            Filter.Process(y.data(), 64, x.data(), 20);
            EXPECT_EQ(Filter.dpHistory[11], 20.0);
        }
        // Set up on the used filter, whose 12 samples of history must neither survive nor limit
        // the new length of 30.
        HandDesign Longer(2, 1, 30);
        Filter.Initialize(Longer);
        EXPECT_EQ(std::vector<double>(Filter.dpHistory, Filter.dpHistory + 30), std::vector<double>(30, 0.0));
    }
    {
        HandDesign Design(1, 2, 12);
        PolyProbe Filter;
        Filter.Initialize(Design);
        float fOut[2] = {};
        const float fX[2] = {2.0f, 7.0f};
        EXPECT_EQ(Filter.Process(fOut, 0, fX, 1), 0);  // no output due: no room needed
        EXPECT_EQ(Filter.lPhase, 1);
        // The second input completes a pair: 1 * 7 + 2 * 2 = 11.
        ASSERT_EQ(Filter.Process(fOut, 2, fX + 1, 1), 1);
        EXPECT_EQ(fOut[0], 1.0f * 7.0f + 2.0f * 2.0f);  // newest sample x[1]
        EXPECT_THROW(
            {
                try
                {
                    // Two more inputs make one output due, so zero places are now too few,
                    // although the same capacity was enough for the first input.
                    Filter.Process(fOut, 0, fX, 2);
                }
                catch (const std::range_error &e)
                {
                    EXPECT_STREQ(e.what(), "clPolyphase::Decimate(): lDstCount >= lDstLen");
                    throw;
                }
            },
            std::range_error);
    }
}

// A block refused for want of room leaves the phase and the history alone:
// given again with room, it and the rest of the stream come out as if the
// refusal had never happened.
template <class T>
void CheckRetryAfterCapacityError(const RatioCase &c)
{
    SCOPED_TRACE(c.cpName);
    const clPolyphaseDesign &Design = DesignOf(c);
    int32_t P, Q;
    Design.GetRatio(&P, &Q);
    const std::vector<double> xD = Noise(4000, 21);
    const std::vector<T> x(xD.begin(), xD.end());
    // 4000 samples make 13 blocks of 300 and a last one of 100, so the refusal at the fourth block
    // falls well into the stream, with many blocks after it to show any damage.
    const int32_t lBlock = 300;
    clPolyphase Ref;
    Ref.Initialize(Design);
    const std::vector<T> yRef = Feed(Ref, x, {lBlock}, P, Q);

    PolyProbe Filter;
    Filter.Initialize(Design);
    std::vector<T> y, Out(size_t(Capacity(lBlock, P, Q)));
    for (size_t sizePos = 0; sizePos < x.size(); sizePos += lBlock)
    {
        const int32_t lCount = int32_t(std::min<size_t>(lBlock, x.size() - sizePos));
        if (sizePos == 3 * lBlock)
        {
            const int32_t lPhaseBefore = Filter.lPhase;
            // A copy, since the filter goes on changing the memory dpHistory points to.
            const std::vector<double> HistoryBefore(Filter.dpHistory, Filter.dpHistory + Design.GetTaps());
            // Half the capacity plus one is too little for each ratio in the table. The closest is
            // 1/49: the capacity is 7, so 4 places are offered, while inputs 900 to 1199 give 24 -
            // 18 = 6 outputs.
            EXPECT_THROW(Filter.Process(Out.data(), Capacity(lCount, P, Q) / 2 + 1, x.data() + sizePos, lCount),
                         std::range_error);
            EXPECT_EQ(Filter.lPhase, lPhaseBefore);
            EXPECT_EQ(std::vector<double>(Filter.dpHistory, Filter.dpHistory + Design.GetTaps()), HistoryBefore);
        }
        const int32_t lDone = Filter.Process(Out.data(), Capacity(lCount, P, Q), x.data() + sizePos, lCount);
        y.insert(y.end(), Out.begin(), Out.begin() + lDone);
    }
    ASSERT_EQ(y.size(), yRef.size());
    EXPECT_TRUE(y == yRef);
}

TEST(clPolyphase, RetriedBlockContinuesTheStream)
{
    clPoolEnv Env(std::nullopt);
    for (const RatioCase &c : Ratios)
    {
        CheckRetryAfterCapacityError<double>(c);
        CheckRetryAfterCapacityError<float>(c);
    }
}

// Byte sizes beyond 32 bits are refused before anything is allocated.
TEST(clPolyphase, RefusesByteSizesBeyond32Bits)
{
    clPoolEnv Env(std::nullopt);
    HandDesign Small(2, 1, 12);
    clPolyphase Filter;
    Filter.Initialize(Small);
    double dOut = 0.0;
    const double dIn = 0.0;
    try
    {
        // 2^28 doubles are 2^31 bytes, one more than a signed 32-bit size can hold. Behind the
        // pointer is a single double, so the refusal must come from the count alone, before
        // anything is written.
        Filter.Process(&dOut, 1 << 28, &dIn, 1);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::range_error &e)
    {
        EXPECT_STREQ(e.what(), "clPolyphase::Interpolate(): block too large");
    }
    try
    {
        // These inputs alone would take 2^31 - 32 bytes, which still fits. Together with the 12
        // history samples of this design they come to 2^31 + 64.
        Filter.Process(&dOut, 1, &dIn, (1 << 28) - 4);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::range_error &e)
    {
        EXPECT_STREQ(e.what(), "clPolyphase::Interpolate(): block too large");
    }
    // A design whose bank would need 2^31 bytes or more.
    struct HugeDesign : clPolyphaseDesign
    {
        // 2^16 phases of 2^12 taps at 8 bytes are exactly 2^31. No coefficients are set up, so the
        // refusal has to come before any of them is read.
        HugeDesign() { lRatioP = lPhases = 1 << 16; lTaps = 1 << 12; lLength = INT32_MAX; }
    } Huge;
    try
    {
        Filter.Initialize(Huge);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::range_error &e)
    {
        EXPECT_STREQ(e.what(), "clPolyphase::LoadCoefficients(): bank too large");
    }
}

// Shared banks: counted per holder, kept through self-assignment, valid after
// the first holder is gone and untouched by its re-initialisation.
TEST(clPolyphase, SharedBankLivesWithItsLastHolder)
{
    clPoolEnv Env(std::nullopt);
    const clPolyphaseDesign &Design = *clPolyphaseDesign::GetShared(44100, 48000, true, false);
    const std::vector<double> x = Noise(3000, 9);
    std::vector<double> Fresh;
    {
        clPolyphase Ref;
        Ref.Initialize(Design);
        // The output of an unshared filter, the standard for every holder below. 160 and 147 are
        // the factors of 44100 to 48000.
        Fresh = Feed(Ref, x, {500}, 160, 147);
    }
    // On the heap so that the first holder can be destroyed while the other two live on.
    auto *spFirst = new PolyProbe();
    spFirst->Initialize(Design);
    PolyProbe Second, Third;
    Second = *spFirst;
    Third = Second;
    ASSERT_EQ(spFirst->BankBlock, Second.BankBlock);
    // Three holders, although Third was copied from Second: a copy of a copy joins the same count.
    EXPECT_EQ(Second.BankBlock->GetRefCount(), 3);
    PolyProbe &Self = Second;
    // Self-assignment must not give up the bank before taking it again. The count stays at three
    // and the filter still produces the right output.
    Second = Self;
    EXPECT_EQ(Second.BankBlock->GetRefCount(), 3);
    EXPECT_EQ(Feed(Second, x, {500}, 160, 147), Fresh);

    // The first holder lets go of the shared bank and builds another for 3/1. Rewriting the old
    // one in place would have changed the coefficients under Second and Third.
    spFirst->Initialize(*clPolyphaseDesign::GetSharedByRatio(3, true, false));  // own new bank
    EXPECT_NE(spFirst->BankBlock, Second.BankBlock);
    EXPECT_EQ(Second.BankBlock->GetRefCount(), 2);
    delete spFirst;
    // Second has already run the stream once and needs the reset; Third is fed here for the first
    // time. Their block sizes differ from the reference's, which must not change the result.
    Second.Reset();  // equal to a fresh instance again
    EXPECT_EQ(Feed(Second, x, {700}, 160, 147), Fresh);
    EXPECT_EQ(Feed(Third, x, {300}, 160, 147), Fresh);
}

// Pool size from the environment and the split of a block over the workers.
TEST(clPolyphase, PoolSizeAndSplit)
{
    struct EnvCase { std::optional<std::string> optValue; bool bPool; int32_t lThreads; };
    // A non-zero number turns the pool on with at least two threads: 1 and -3 both give 2, and 8
    // gives 8. With the pool off the thread count still reads 2, so it cannot serve as a sign that
    // the pool is on.
    const EnvCase Cases[] = {{std::nullopt, false, 2}, {"", false, 2}, {"0", false, 2}, {"1", true, 2},
                             {"2", true, 2}, {"8", true, 8}, {"-3", true, 2}};
    for (const EnvCase &c : Cases)
    {
        clPoolEnv Env(c.optValue);
        PolyProbe Filter;
        EXPECT_EQ(Filter.bThreadPool, c.bPool) << c.optValue.value_or("unset");
        EXPECT_EQ(Filter.lThreadCount, c.lThreads) << c.optValue.value_or("unset");
    }

    // Notes the range of outputs each worker is handed, then lets the base class compute it. Each
    // worker writes only the slot of its own index, so no lock is needed.
    struct SplitProbe : clPolyphase
    {
        void ThreadPoolJob(int32_t lIndex, void *vpArg) override
        {
            const auto *spJob = static_cast<const PolyphaseJob *>(vpArg);
            Ranges[size_t(lIndex)] = {spJob->lStart, spJob->lEnd};
            clPolyphase::ThreadPoolJob(lIndex, vpArg);
        }
        // One slot for each of the four workers; -1 means that no job reached it.
        std::vector<std::pair<int32_t, int32_t>> Ranges = std::vector<std::pair<int32_t, int32_t>>(4, {-1, -1});
    };
    clPoolEnv Env{std::string("4")};
    HandDesign Design(1, 1, 12);
    SplitProbe Filter;
    Filter.Initialize(Design);
    std::vector<double> x(10, 1.0), y(10), yRef(10);
    // At 1/1 each input gives one output. Three outputs are fewer than the four workers, and the
    // slots show that none was handed out.
    ASSERT_EQ(Filter.Process(y.data(), 3, x.data(), 3), 3);
    EXPECT_EQ(Filter.Ranges[0].first, -1);  // computed on the calling thread
    ASSERT_EQ(Filter.Process(y.data(), 10, x.data(), 10), 10);
    // Ten outputs over four workers are 10 / 4 = 2 each, and the last worker also takes the
    // remainder of two.
    const std::vector<std::pair<int32_t, int32_t>> Expect = {{0, 2}, {2, 4}, {4, 6}, {6, 10}};
    EXPECT_EQ(Filter.Ranges, Expect);
    EXPECT_EQ(y[9], 78.0);  // full window of ones against 12 .. 1
}

// Workers pinned as the affinity set says.
TEST(clPolyphase, WorkersFollowTheAffinitySet)
{
    cpu_set_t Allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(Allowed), &Allowed), 0);
    std::vector<int> vecCpus;
    // The affinity mask is a 64-bit word, so only processors 0 to 63 can be named in it.
    for (int i = 0; i < 64; i++)
        if (CPU_ISSET(i, &Allowed))
            vecCpus.push_back(i);
    if (vecCpus.size() < 4)
        GTEST_SKIP() << "needs 4 processors below 64, has " << vecCpus.size();

    // Records the processors each worker may run on. The base call comes first because it does the
    // pinning, and sched_getaffinity with 0 asks about the calling thread, here the worker. The
    // test reads Seen right after Initialize, so it relies on the workers having passed this hook
    // by then.
    struct PinProbe : clPolyphase
    {
        void ThreadPoolInitThread(int32_t lIndex) override
        {
            clPolyphase::ThreadPoolInitThread(lIndex);
            cpu_set_t Set;
            sched_getaffinity(0, sizeof(Set), &Set);
            std::vector<int> vec;
            for (int i = 0; i < 64; i++)
                if (CPU_ISSET(i, &Set))
                    vec.push_back(i);
            Seen[size_t(lIndex)] = vec;
        }
        std::vector<std::vector<int>> Seen = std::vector<std::vector<int>>(4);
    };
    clPoolEnv Env{std::string("4")};
    HandDesign Design(1, 1, 8);
    // Built from the processors this process may use, not from 0 upwards: with 2, 3 and 5 allowed,
    // the first two give 4 + 8 = 12.
    auto Mask = [&](size_t sizeCount) {
        uint64_t ui = 0;
        for (size_t i = 0; i < sizeCount; i++)
            ui |= uint64_t(1) << vecCpus[i];
        return ui;
    };
    {
        PinProbe Filter;
        // Set before Initialize, which starts the workers. Three processors are too few for four
        // workers, so each may use the whole set.
        Filter.SetAffinityMask(Mask(3));
        Filter.Initialize(Design);
        for (const auto &vec : Filter.Seen)
            EXPECT_EQ(vec, std::vector<int>(vecCpus.begin(), vecCpus.begin() + 3));
    }
    {
        PinProbe Filter;
        // With at least one processor per worker, each is pinned to one of its own: worker w gets
        // the w-th of the set, and any beyond the fourth stay unused.
        Filter.SetAffinityMask(Mask(std::min<size_t>(vecCpus.size(), 8)));
        Filter.Initialize(Design);
        for (size_t w = 0; w < 4; w++)
            EXPECT_EQ(Filter.Seen[w], std::vector<int>{vecCpus[w]});
    }
    {
        PinProbe Filter;  // empty set: unpinned
        Filter.Initialize(Design);
        for (const auto &vec : Filter.Seen)
            EXPECT_EQ(vec, vecCpus);
    }
}

// A new bank or a further channel keeps running workers; new processors
// start new ones.
TEST(clPolyphase, WorkersRestartOnlyForNewProcessors)
{
    // Counts worker starts through the init hook. The counter is atomic because the workers run
    // the hook at the same time.
    struct StartProbe : clPolyphase
    {
        void ThreadPoolInitThread(int32_t lIndex) override
        {
            clPolyphase::ThreadPoolInitThread(lIndex);
            lStarts++;
        }
        std::atomic<int32_t> lStarts{0};
    };
    clPoolEnv Env{std::string("2")};
    HandDesign Design(2, 1, 8), Other(1, 2, 6);
    StartProbe First, Second;
    First.Initialize(Design);
    EXPECT_EQ(First.lStarts, 2);
    First.Initialize(Other);
    EXPECT_EQ(First.lStarts, 2);
    // The cast picks the base class assignment, since the atomic member leaves StartProbe without
    // one. The first assignment starts the two workers of Second; the repeat must find them fit to
    // keep.
    static_cast<clPolyphase &>(Second) = First;
    static_cast<clPolyphase &>(Second) = First;
    EXPECT_EQ(Second.lStarts, 2);
    // The new set takes effect at the next Initialize, where two new workers replace the old and
    // the count goes from 2 to 4.
    First.SetAffinityMask(1);
    First.Initialize(Design);
    EXPECT_EQ(First.lStarts, 4);
    // Kept workers serve a new bank: the pooled result equals a fresh filter's.
    StartProbe Third;
    static_cast<clPolyphase &>(Third) = First;
    First.Initialize(Other);
    // Third took its workers with the first assignment and now gets only the new bank, so its
    // count stays at two.
    static_cast<clPolyphase &>(Third) = First;
    EXPECT_EQ(Third.lStarts, 2);
    // Affects only filters constructed from here on: Fresh gets no pool while Third keeps its own.
    // It is destroyed before Env, so the variable is restored in the right order.
    clPoolEnv NoPool{std::nullopt};
    clPolyphase Fresh;
    Fresh.Initialize(Other);
    std::vector<double> x(256), yPool(128), yFresh(128);
    for (size_t i = 0; i < x.size(); i++)
        x[i] = std::sin(0.3 * double(i));
    // 256 inputs at 1/2 give (257 - 1) / 2 = 128 outputs, which fills both buffers exactly.
    const int32_t lCount = Fresh.Process(yFresh.data(), 128, x.data(), 256);
    ASSERT_GT(lCount, 100);
    ASSERT_EQ(Third.Process(yPool.data(), 128, x.data(), 256), lCount);
    EXPECT_EQ(yPool, yFresh);
}

// Create hands over a raw pointer that the caller owns, so it goes straight into a unique_ptr.
TEST(clPolyphase, CreateGivesTheProcessorClass)
{
    std::unique_ptr<clPolyphase> Filter(clPolyphase::Create());
    ASSERT_NE(Filter, nullptr);
    EXPECT_FALSE(Filter->IsAccelerated());
    // Not set up: refused, not a division by a zero phase count.
    double dOut = 0.0;
    const double dIn = 1.0;
    try
    {
        // With no design given, the call takes the interpolation path, as the message tells, and
        // has to stop before it uses the missing bank.
        Filter->Process(&dOut, 1, &dIn, 1);
        ADD_FAILURE() << "no throw";
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_STREQ(e.what(), "clPolyphase::Interpolate(): no coefficient bank");
    }
}

}  // namespace
