/*
 * Checks a block-convolution filter against references computed independently: extended-precision
 * direct sums, responses built with FFTW, and measured magnitudes. Most tests take one path: a
 * probe filter is set up, samples go in with Put in pieces of chosen size, and Get drains whole
 * chunks until it refuses. What comes out is then compared sample by sample, or is collected as an
 * impulse response and turned into a spectrum. Overlap-save output arrives half the overlap later
 * than overlap-add output, so each reference is shifted by that delay. Other tests fix the life
 * cycle: which set-ups are refused, and what a filter answers when it is not ready.
 */
#include "dsp/resample/clFilter.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/clException.h"
#include "tests/dsp/primitives/DSPTestSupport.h"
#include "tests/dsp/resample/ResponseTestSupport.h"

namespace
{

// The using-declarations make the transform length N and the overlap V readable here. The tests
// need N to scale tolerances and to size spectra, and V because overlap-save delays its output by
// V / 2.
struct FilterProbe : clFilter
{
    using clFilter::lFFTSize;
    using clFilter::lOverlap;
};

// This overload and the float one below let the templates call a single name, with the element
// type of the taps choosing between Initialize and InitializeFloat. The filter then holds the same
// precision as the samples streamed later, which Put and Get require.
bool InitializeFrom(clFilter &Filter, const std::vector<double> &vecH, int32_t iType)
{
    return Filter.Initialize(vecH.data(), int32_t(vecH.size()), iType);
}

bool InitializeFrom(clFilter &Filter, const std::vector<float> &vecH, int32_t iType)
{
    return Filter.InitializeFloat(vecH.data(), int32_t(vecH.size()), iType);
}

// Streams the input through the filter, putting lPut samples and then taking
// lGet-sample chunks while the filter has them; returns everything taken.
template <class T>
std::vector<T> Stream(clFilter &Filter, const std::vector<T> &vecIn, int32_t lPut, int32_t lGet)
{
    // The result can be shorter than the input. Samples short of a whole block stay inside the
    // filter, and fewer than lGet finished samples stay queued because Get hands out full chunks
    // or nothing. Callers that need everything pass an lGet of 1 or one that divides the output.
    std::vector<T> vecOut;
    std::vector<T> vecChunk(static_cast<size_t>(lGet));
    for (size_t i = 0; i < vecIn.size(); i += size_t(lPut))
    {
        // The last piece is cut to what is left: 5000 samples in puts of 77 end with a put of 72.
        const int32_t n = int32_t(std::min(vecIn.size() - i, size_t(lPut)));
        Filter.Put(vecIn.data() + i, n);
        while (Filter.Get(vecChunk.data(), lGet))
            vecOut.insert(vecOut.end(), vecChunk.begin(), vecChunk.end());
    }
    return vecOut;
}

// Direct linear convolution in extended precision at output index n.
template <class T>
long double Direct(const std::vector<T> &vecH, const std::vector<T> &vecX, int64_t n)
{
    // The bound k <= n keeps the input index from going negative, and indices past the end of the
    // input count as zero. With 3 taps and n = 1 the sum is h[0]x[1] + h[1]x[0].
    long double ldSum = 0.0L;
    const int64_t lTaps = int64_t(vecH.size());
    for (int64_t k = 0; k < lTaps && k <= n; k++)
        if (n - k < int64_t(vecX.size()))
            ldSum += (long double)vecH[size_t(k)] * (long double)vecX[size_t(n - k)];
    return ldSum;
}

// ---- Output against direct convolution -------------------------------------

struct ConvolutionCase
{
    // The tap count also seeds the random taps and input, so a case gives the same data on each
    // run. The put and get sizes are independent of the block size, which is what exercises the
    // queues on both sides of the filter.
    int32_t lTaps;
    int32_t iType;
    bool bFloat;
    int32_t lPut;
    int32_t lGet;
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a case, both for
// parameterized tests and in the PrintToString call of the level test.
void PrintTo(const ConvolutionCase &c, std::ostream *pStream)
{
    *pStream << c.lTaps << " taps, " << (c.iType == OverlapAdd ? "overlap-add" : "overlap-save") << ", "
             << (c.bFloat ? "float" : "double") << ", put " << c.lPut << ", get " << c.lGet;
}

// Streams noise through a filter of random taps and compares the output with
// the direct convolution, delayed by the type's delay.
template <class T>
void ExpectDirectConvolution(const ConvolutionCase &c)
{
    // The seeds 7 * lTaps + 1 and lTaps + 99 would be equal only if 6 * lTaps were 98, which no
    // whole number gives, so taps and input never come from the same seed.
    const std::vector<T> vecH = RandomVector<T>(size_t(c.lTaps), uint32_t(c.lTaps) * 7 + 1);
    FilterProbe Filter;
    ASSERT_TRUE(InitializeFrom(Filter, vecH, c.iType));
    const int32_t lBlock = Filter.GetBlockSize();
    const int64_t lDelay = c.iType == OverlapAdd ? 0 : Filter.lOverlap / 2;
    // Enough input for the whole response to pass, in at least four blocks.
    const int64_t lInput = std::max<int64_t>(4 * lBlock, lDelay + 2 * int64_t(c.lTaps) + lBlock);
    // For 1000 taps with overlap-save the block is 1024 and the delay 1536, so the length is the
    // larger of 4096 and 1536 + 2000 + 1024 = 4560.
    const std::vector<T> vecX = RandomVector<T>(size_t(lInput), uint32_t(c.lTaps) + 99);
    const std::vector<T> vecY = Stream(Filter, vecX, c.lPut, c.lGet);
    // At most a block less one sample can still wait for filtering and at most lGet - 1 finished
    // samples can stay queued. A shorter output means the filter lost or held back data.
    ASSERT_GE(int64_t(vecY.size()), lInput - lBlock - c.lGet);

    // Every output near the start, the block edges and the end of the delay,
    // and a spread of the rest (sparser for long responses, whose direct sums
    // cost most); the delayed start must be silent.
    const int64_t lStride = c.lTaps > 4096 ? 997 : 61;
    // With a block of 1024 the edge tests pick remainders 0, 1, 2, 1022 and 1023, where a wrong
    // overlap would show first. Both strides are odd, so against a power-of-two block the spread
    // points land on changing positions within the block.
    std::vector<int64_t> vecCheck;
    for (int64_t n = 0; n < int64_t(vecY.size()); n++)
        if (n < 300 || n % lBlock < 3 || n % lBlock > lBlock - 3 || n % lStride == 0
            || (n >= lDelay && n < lDelay + 3))
            vecCheck.push_back(n);
    long double ldErr2 = 0.0L, ldRef2 = 0.0L, ldMaxErr = 0.0L;
    for (int64_t n : vecCheck)
    {
        // Inside the delay the reference is zero, so anything but silence there adds to the error
        // sum while adding nothing to the reference sum.
        const long double ldRef = n < lDelay ? 0.0L : Direct(vecH, vecX, n - lDelay);
        const long double ldErr = (long double)vecY[size_t(n)] - ldRef;
        ldErr2 += ldErr * ldErr;
        ldRef2 += ldRef * ldRef;
        ldMaxErr = std::max(ldMaxErr, std::fabs(ldErr));
    }
    // The largest error is judged against the rms of the reference, not against the sample it
    // occurs at, because a reference sample near zero would make a per-sample relative error
    // meaningless.
    const double dRms = std::sqrt(double(ldRef2 / (long double)vecCheck.size()));
    const double dRelErr = std::sqrt(double(ldErr2 / ldRef2));
    // Rounding of two transforms of N points: a few epsilon per stage.
    const double dEps = std::numeric_limits<T>::epsilon();
    // The allowance grows with the logarithm of the transform length. For N = 4096 there are 12
    // stages, so in double the relative rms error may reach 24 epsilon, about 5.3e-15, and the
    // largest single error 120 epsilon times the rms.
    const double dStages = std::log2(double(Filter.lFFTSize));
    EXPECT_LT(dRelErr, 2.0 * dEps * dStages) << "relative rms error";
    EXPECT_LT(double(ldMaxErr), 10.0 * dEps * dStages * dRms) << "largest error";
}

// Turns the run-time precision flag into a template argument. The explicit <float> and <double>
// select the template above, so this overload does not call itself.
void ExpectDirectConvolution(const ConvolutionCase &c)
{
    if (c.bFloat)
        ExpectDirectConvolution<float>(c);
    else
        ExpectDirectConvolution<double>(c);
}

class clFilterConvolutionTest : public ::testing::TestWithParam<ConvolutionCase>
{
};

TEST_P(clFilterConvolutionTest, EqualsDirectConvolution)
{
    ExpectDirectConvolution(GetParam());
}

// The vector work of a block at every processor level.
class clFilterLevelTest : public clDSPLevelTest
{
};

TEST_P(clFilterLevelTest, EqualsDirectConvolution)
{
    // Two cases cover both convolution types and both precisions. The block is 1024 in each: puts
    // of 300 need several calls to fill one, while a put of 2000 spans nearly two and is drained
    // in sevens.
    for (const ConvolutionCase &c : {ConvolutionCase {1000, OverlapAdd, false, 300, 1000},
                                     ConvolutionCase {1000, OverlapSave, true, 2000, 7}})
    {
        SCOPED_TRACE(testing::PrintToString(c));
        ExpectDirectConvolution(c);
    }
}

DSP_LEVEL_TEST_SUITE(clFilterLevelTest);

// Tap counts sit just below, just above and exactly on powers of two, where the rounding of the
// block size changes. Puts and gets run from one sample to more than a block; for 100 taps with
// overlap-add, a put of 129 completes a block of 128 and starts the next.
INSTANTIATE_TEST_SUITE_P(Cases, clFilterConvolutionTest,
                         ::testing::Values(ConvolutionCase {1, OverlapAdd, false, 1, 1},
                                           ConvolutionCase {1, OverlapSave, true, 5, 3},
                                           ConvolutionCase {2, OverlapSave, false, 1000, 1},
                                           ConvolutionCase {63, OverlapAdd, true, 64, 64},
                                           ConvolutionCase {100, OverlapSave, false, 1, 128},
                                           ConvolutionCase {100, OverlapAdd, false, 129, 7},
                                           ConvolutionCase {1000, OverlapAdd, true, 1, 1024},
                                           ConvolutionCase {1000, OverlapSave, false, 5000, 999},
                                           ConvolutionCase {4097, OverlapAdd, false, 3, 8193},
                                           ConvolutionCase {4097, OverlapSave, true, 8192, 1},
                                           ConvolutionCase {65536, OverlapAdd, false, 70000, 65536},
                                           ConvolutionCase {65536, OverlapSave, true, 4096, 100000},
                                           ConvolutionCase {65536, OverlapAdd, true, 65537, 1},
                                           ConvolutionCase {65536, OverlapSave, false, 1, 70001}));

// ---- Sizes and delays -----------------------------------------------------

struct SizeCase
{
    // In these cases overlap-add uses half of N as overlap and overlap-save three quarters, so N
    // less the block equals V for both. For 100 taps with overlap-save: N = 512, V = 384, block
    // 128, delay 192.
    int32_t lTaps;
    int32_t iType;
    int32_t lN;
    int32_t lV;
    int32_t lBlock;
    int32_t lDelay;
};

class clFilterSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

// A response of one 1 followed by zeros: the output is the input, late by
// the type's delay, in whole blocks.
TEST_P(clFilterSizeTest, SizesAndDelay)
{
    const SizeCase &c = GetParam();
    std::vector<double> vecH(size_t(c.lTaps), 0.0);
    vecH[0] = 1.0;
    FilterProbe Filter;
    ASSERT_TRUE(Filter.Initialize(vecH.data(), c.lTaps, c.iType));
    EXPECT_EQ(Filter.lFFTSize, c.lN);
    EXPECT_EQ(Filter.lOverlap, c.lV);
    EXPECT_EQ(Filter.GetBlockSize(), c.lBlock);
    EXPECT_EQ(Filter.GetOverlapLength(), c.lN - c.lBlock);

    const std::vector<double> vecX = RandomVector<double>(size_t(3 * c.lBlock + 1), 5);
    std::vector<double> vecY(size_t(c.lBlock));
    // One sample short of a block must yield nothing. The next put brings the total to 3 * lBlock
    // + 1, so three blocks come out and the odd sample stays waiting, which the refused Get after
    // them confirms. With a block of 128 the puts are 127 and 258.
    Filter.Put(vecX.data(), c.lBlock - 1);
    EXPECT_FALSE(Filter.Get(vecY.data(), 1)) << "less than a block gives nothing";
    Filter.Put(vecX.data() + c.lBlock - 1, 2 * c.lBlock + 2);
    std::vector<double> vecOut(size_t(3 * c.lBlock));
    ASSERT_TRUE(Filter.Get(vecOut.data(), 3 * c.lBlock)) << "one put filters every whole block";
    EXPECT_FALSE(Filter.Get(vecY.data(), 1));
    for (int32_t n = 0; n < 3 * c.lBlock; n++)
    {
        const double dExpect = n < c.lDelay ? 0.0 : vecX[size_t(n - c.lDelay)];
        ASSERT_NEAR(vecOut[size_t(n)], dExpect, 1e-14) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, clFilterSizeTest,
                         ::testing::Values(SizeCase {1, OverlapAdd, 64, 32, 32, 0},
                                           SizeCase {1, OverlapSave, 64, 48, 16, 24},
                                           SizeCase {100, OverlapAdd, 256, 128, 128, 0},
                                           SizeCase {100, OverlapSave, 512, 384, 128, 192},
                                           SizeCase {1000, OverlapAdd, 2048, 1024, 1024, 0},
                                           SizeCase {1000, OverlapSave, 4096, 3072, 1024, 1536}));

// Sized set-ups: a flat response is a delay of M/2, overlap-save adds V/2.
TEST(clFilterTest, SizedSetUpDelays)
{
    // The window centre contributes 64 / 2 = 32 samples of delay in each case. Overlap-save adds
    // half its overlap: 32 + 128 / 2 = 96 for the second case and 32 + 192 / 2 = 128 for the
    // third.
    struct
    {
        int32_t iType;
        double dOverlap;
        int32_t lN, lV, lBlock, lDelay;
    } const Cases[] = {{OverlapAdd, 0.3, 128, 64, 64, 32},
                       {OverlapSave, 0.5, 256, 128, 128, 96},
                       {OverlapSave, 0.75, 256, 192, 64, 128}};
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.dOverlap);
        FilterProbe Filter;
        // A null gain pointer asks for a flat response. The cast gives the null a type, because
        // the double and float overloads could not be told apart from a bare nullptr.
        ASSERT_TRUE(Filter.InitializeSized(64, static_cast<const double *>(nullptr), c.dOverlap, 0.0,
                                           clFilter::Rectangular, c.iType));
        EXPECT_EQ(Filter.lFFTSize, c.lN);
        EXPECT_EQ(Filter.lOverlap, c.lV);
        EXPECT_EQ(Filter.GetBlockSize(), c.lBlock);
        const std::vector<double> vecX = RandomVector<double>(1024, 8);
        // Single-sample gets leave nothing queued, and 1024 is a multiple of both block sizes in
        // the table, so as many samples come out as went in.
        const std::vector<double> vecY = Stream(Filter, vecX, 1024, 1);
        ASSERT_EQ(vecY.size(), 1024u);
        for (int32_t n = 0; n < 1024; n++)
            ASSERT_NEAR(vecY[size_t(n)], n < c.lDelay ? 0.0 : vecX[size_t(n - c.lDelay)], 1e-14) << n;
    }
}

// ---- Stream life cycle and errors -------------------------------------------

TEST(clFilterTest, ResetReproducesTheFirstRun)
{
    for (int32_t iType : {OverlapAdd, OverlapSave})
    {
        const std::vector<float> vecH = RandomVector<float>(300, 3);
        const std::vector<float> vecX = RandomVector<float>(5000, 4);
        clFilter Filter;
        ASSERT_TRUE(Filter.InitializeFloat(vecH.data(), 300, iType));
        const std::vector<float> vecFirst = Stream(Filter, vecX, 77, 50);
        Filter.Put(vecX.data(), 123);  // leave samples in both FIFOs
        Filter.Reset();
        const std::vector<float> vecSecond = Stream(Filter, vecX, 77, 50);
        ASSERT_EQ(vecFirst.size(), vecSecond.size());
        // The comparison is exact, without a tolerance, because the same samples in the same
        // pieces go through the same arithmetic. Anything left over from before the Reset would
        // shift or alter the second run.
        EXPECT_TRUE(vecFirst == vecSecond);
    }
}

TEST(clFilterTest, FilterNotReady)
{
    const std::string strType = "clFilter::Put(): unsupported convolution type";
    const std::string strReady = "clFilter::Put(): not initialized";
    double dSample[64] = {};
    clFilter Filter;
    // A filter that was never set up reports zero sizes. Put throws on it while Get merely returns
    // false, so a caller polling for output needs no special case.
    EXPECT_EQ(Filter.GetBlockSize(), 0);
    EXPECT_EQ(Filter.GetOverlapLength(), 0);
    ExpectMessage<clXFilter>([&] { Filter.Put(dSample, 64); }, strReady);
    EXPECT_FALSE(Filter.Get(dSample, 1));

    // A null response fails and leaves the filter not ready; a later set-up works.
    EXPECT_FALSE(Filter.Initialize(nullptr, 10, OverlapSave));
    ExpectMessage<clXFilter>([&] { Filter.Put(dSample, 64); }, strReady);
    EXPECT_FALSE(Filter.Get(dSample, 0));
    dSample[0] = 1.0;
    // A single tap of 1 with overlap-add gives a block of 32 and no delay, so the put of 32 below
    // is answered in full and the first output equals the first input.
    ASSERT_TRUE(Filter.Initialize(dSample, 1, OverlapAdd));
    Filter.Put(dSample, 32);
    double dOut[32];
    ASSERT_TRUE(Filter.Get(dOut, 32));
    EXPECT_NEAR(dOut[0], 1.0, 1e-15);

    // Other precision; the caller's spectrum with overlap-add.
    float fSample[32] = {};
    ExpectMessage<clXFilter>([&] { Filter.Put(fSample, 32); }, "clFilter::Put(): precision differs from the set-up");
    ExpectMessage<clXFilter>([&] { Filter.Get(fSample, 1); }, "clFilter::Get(): precision differs from the set-up");
    // The set-up above has N = 64, whose real-input transform has 64 / 2 + 1 = 33 bins. The
    // spectrum is refused because of overlap-add, with the same message as an unknown type.
    std::vector<CplxD> vecSpectrum(33, CplxD {1.0, 0.0});
    ExpectMessage<clXFilter>([&] { Filter.Put(dSample, 32, vecSpectrum.data()); }, strType);

    // Designed-response operations need a sized set-up.
    std::vector<double> vecGains(33, 1.0);
    ExpectMessage<clXFilter>([&] { Filter.SetMagnitudeResponse(vecGains.data()); },
                             "clFilter::SetMagnitudeResponse(): no sized set-up");

    Filter.Uninitialize();
    EXPECT_EQ(Filter.GetBlockSize(), 0);
    // The message tells two states apart. After Uninitialize the convolution type is reported as
    // unsupported, whereas a new filter or one whose set-up failed reports that it is not
    // initialized.
    ExpectMessage<clXFilter>([&] { Filter.Put(dSample, 64); }, strType);
    EXPECT_FALSE(Filter.Get(dSample, 1));

    // An unknown type is stored and refused by Put.
    EXPECT_TRUE(Filter.Initialize(dSample, 1, 3));
    ExpectMessage<clXFilter>([&] { Filter.Put(dSample, 64); }, strType);
}

TEST(clFilterTest, SetUpLimits)
{
    double dSample[4] = {1.0, 0.0, 0.0, 0.0};
    FilterProbe Filter;
    // A length of 0: N = 64 and silence.
    ASSERT_TRUE(Filter.Initialize(dSample, 0, OverlapAdd));
    EXPECT_EQ(Filter.lFFTSize, 64);
    const std::vector<double> vecX = RandomVector<double>(64, 2);
    const std::vector<double> vecY = Stream(Filter, vecX, 64, 64);
    ASSERT_EQ(vecY.size(), 64u);
    for (double d : vecY)
        EXPECT_EQ(d, 0.0);

    // Block sizes beyond 32 bits fail before anything is read or allocated.
    EXPECT_FALSE(Filter.Initialize(dSample, (1 << 29) + 1, OverlapSave));
    // N is twice the rounded tap count for overlap-add and four times for overlap-save. Here 2 *
    // 2^30 is 2^31, one more than a signed 32-bit integer holds. The array has only four elements,
    // so the refusal has to come before the taps are read.
    EXPECT_FALSE(Filter.Initialize(dSample, (1 << 30), OverlapAdd));
    ExpectMessage<clXFilter>([&] { Filter.Put(dSample, 1); }, "clFilter::Put(): not initialized");
    // One tap more and the rounding itself would have to give 2^31, so this case throws from the
    // power-of-two helper instead of returning false.
    ExpectMessage<std::range_error>([&] { Filter.Initialize(dSample, (1 << 30) + 1, OverlapAdd); },
                                    "clDSPOp::ToPowerOfTwo(): overflow");

    // Sized set-ups: window kind, length, overlap.
    const double *dpFlat = nullptr;
    // The refusals are, in order: window kinds outside the known range, a length that is not a
    // power of two, one that is too short, one that is too long, and overlaps outside 0 up to but
    // not including 1. The float overload keeps the same upper bound.
    EXPECT_FALSE(Filter.InitializeSized(64, dpFlat, 0.75, 0.0, 4, OverlapAdd));
    EXPECT_FALSE(Filter.InitializeSized(64, dpFlat, 0.75, 0.0, -1, OverlapAdd));
    EXPECT_FALSE(Filter.InitializeSized(96, dpFlat, 0.75, 0.0, clFilter::Rectangular, OverlapAdd));
    EXPECT_FALSE(Filter.InitializeSized(1, dpFlat, 0.75, 0.0, clFilter::Rectangular, OverlapAdd));
    EXPECT_FALSE(Filter.InitializeSized(1 << 30, dpFlat, 0.75, 0.0, clFilter::Rectangular, OverlapAdd));
    EXPECT_FALSE(Filter.InitializeSized(64, dpFlat, 1.0, 0.0, clFilter::Rectangular, OverlapSave));
    EXPECT_FALSE(Filter.InitializeSized(64, dpFlat, -0.1, 0.0, clFilter::Rectangular, OverlapSave));
    EXPECT_FALSE(Filter.InitializeSized(64, static_cast<const float *>(nullptr), 1.0f, 0.0f,
                                        clFilter::Rectangular, OverlapSave));
    // The overlap-add set-up at the top of the test worked, yet the filter is not ready now: a
    // refused set-up does not leave the earlier one in force.
    ExpectMessage<clXFilter>([&] { Filter.Put(dSample, 1); }, "clFilter::Put(): not initialized");
    EXPECT_TRUE(Filter.InitializeSized(64, dpFlat, 0.995, 0.0, clFilter::Rectangular, OverlapSave));
    EXPECT_EQ(Filter.GetBlockSize(), 1);
}

TEST(clFilterTest, CreateGivesAProcessorFilter)
{
    // The unique_ptr takes ownership of the object Create returns, and the zero block size shows
    // that it still has to be set up.
    std::unique_ptr<clFilter> Filter(clFilter::Create());
    ASSERT_NE(Filter, nullptr);
    EXPECT_FALSE(Filter->IsAccelerated());
    EXPECT_EQ(Filter->GetBlockSize(), 0);
}

// ---- The caller's spectrum --------------------------------------------------

// Overlap-save with a spectrum made by FFTW: the output is the convolution
// with that spectrum's response, not with the set-up's.
TEST(clFilterTest, PutWithTheCallersSpectrum)
{
    // The filter is set up with one response while each put passes the spectrum of another. Since
    // the reference uses only the second, a filter that fell back on its own spectrum would fail.
    const int32_t lTaps = 200;
    const std::vector<double> vecH1 = RandomVector<double>(lTaps, 11);
    const std::vector<double> vecH2 = RandomVector<double>(lTaps, 12);
    FilterProbe Filter;
    ASSERT_TRUE(Filter.Initialize(vecH1.data(), lTaps, OverlapSave));
    const int32_t lN = Filter.lFFTSize;
    // The taps are padded with zeros to the filter's full transform length, because the spectrum
    // must have the N / 2 + 1 bins that the filter multiplies its blocks by.
    std::vector<double> vecPadded(size_t(lN), 0.0);
    std::copy(vecH2.begin(), vecH2.end(), vecPadded.begin());
    std::vector<CplxD> vecSpectrum(size_t(lN / 2 + 1));
    fftw_plan Plan = fftw_plan_dft_r2c_1d(lN, vecPadded.data(), reinterpret_cast<fftw_complex *>(vecSpectrum.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);

    // The length is kept a multiple of 100, so no put reads past the end. With a block of 256, 256
    // / 12 is 21 and the input has 2100 samples.
    const std::vector<double> vecX = RandomVector<double>(100 * size_t(Filter.GetBlockSize() / 12), 13);
    std::vector<double> vecY;
    std::vector<double> vecChunk(100);
    for (size_t i = 0; i < vecX.size(); i += 100)
    {
        Filter.Put(vecX.data() + i, 100, vecSpectrum.data());
        while (Filter.Get(vecChunk.data(), 100))
            vecY.insert(vecY.end(), vecChunk.begin(), vecChunk.end());
    }
    const int64_t lDelay = Filter.lOverlap / 2;
    ASSERT_GT(int64_t(vecY.size()), lDelay + 2 * lTaps);
    for (int64_t n = 0; n < int64_t(vecY.size()); n++)
    {
        const double dRef = n < lDelay ? 0.0 : double(Direct(vecH2, vecX, n - lDelay));
        ASSERT_NEAR(vecY[size_t(n)], dRef, 1e-12) << "sample " << n;
    }
}

// ---- Designed responses ---------------------------------------------------

// The first lTaps of the filter's impulse response (overlap-add: no delay).
template <class T>
std::vector<double> ImpulseResponse(clFilter &Filter, int32_t lTaps)
{
    // One block goes in and one comes out per round. The 1 is cleared after the first put, so
    // later rounds feed zeros and flush the tail. The filter must be set up, or a block size of 0
    // would keep the loop from ending, and its stream must be fresh, since older samples would be
    // added to the response.
    const int32_t lBlock = Filter.GetBlockSize();
    std::vector<T> vecIn(size_t(lBlock), T(0));
    std::vector<T> vecOut(static_cast<size_t>(lBlock));
    std::vector<double> vecH;
    vecIn[0] = T(1);
    while (int32_t(vecH.size()) < lTaps)
    {
        Filter.Put(vecIn.data(), lBlock);
        vecIn[0] = T(0);
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value
        // and cannot be used in a function that returns one.
        EXPECT_TRUE(Filter.Get(vecOut.data(), lBlock));
        vecH.insert(vecH.end(), vecOut.begin(), vecOut.end());
    }
    vecH.resize(size_t(lTaps));
    return vecH;
}

struct FilterDesignCase
{
    // Band edges are fractions of the Nyquist frequency, the cutoff bin counts in steps of 2 / M
    // of it, and the levels are in dB.
    bool bHighpass;
    bool bFloat;
    double dPass, dStop, dAttenuation;
    int32_t lLength;       // M
    int32_t lCutoffBin;    // first stopped bin (low-pass) or first passed bin (high-pass)
    double dStopbandDb;    // measured largest stop-band level, pinned
    double dRippleDb;      // measured largest pass-band deviation, pinned
};

void PrintTo(const FilterDesignCase &c, std::ostream *pStream)
{
    *pStream << (c.bHighpass ? "high-pass " : "low-pass ") << (c.bFloat ? "float " : "double ") << c.dPass << " "
             << c.dStop << " " << c.dAttenuation << " dB";
}

class clFilterDesignTest : public ::testing::TestWithParam<FilterDesignCase>
{
};

// The measured magnitude response of each design: its stop band reaches the
// attenuation asked for where M is at least the length estimate, and both
// figures stay at what was measured when the design was made.
TEST_P(clFilterDesignTest, MeasuredMagnitudeResponse)
{
    const FilterDesignCase &c = GetParam();
    FilterProbe Filter;
    std::vector<double> vecH;
    if (c.bFloat)
    {
        // The casts to float pick the single-precision overloads, and with them a float filter
        // that must then be driven with float samples.
        ASSERT_TRUE(c.bHighpass ? Filter.DesignHighpass(float(c.dPass), float(c.dStop), float(c.dAttenuation), 0.75f)
                                : Filter.DesignLowpass(float(c.dPass), float(c.dStop), float(c.dAttenuation), 0.75f));
    }
    else
    {
        ASSERT_TRUE(c.bHighpass ? Filter.DesignHighpass(c.dPass, c.dStop, c.dAttenuation, 0.75)
                                : Filter.DesignLowpass(c.dPass, c.dStop, c.dAttenuation, 0.75));
    }
    EXPECT_EQ(Filter.lFFTSize, 2 * c.lLength);
    EXPECT_EQ(Filter.GetBlockSize(), c.lLength);
    vecH = c.bFloat ? ImpulseResponse<float>(Filter, 2 * c.lLength) : ImpulseResponse<double>(Filter, 2 * c.lLength);
    const double dTail = c.bFloat ? 1e-7 : 1e-15;
    for (int32_t n = c.lLength; n < 2 * c.lLength; n++)
        ASSERT_LT(std::fabs(vecH[size_t(n)]), dTail) << "the response has M taps";

    // The edge bin: the gains of the M-point transform change there.
    const std::vector<double> vecBins = Magnitude(std::vector<double>(vecH.begin(), vecH.begin() + c.lLength),
                                                  c.lLength / 2);
    // A gain of 0.5 separates passed from stopped bins. In the first case bin 127 must lie above
    // it and bin 128 below; bin 128 of 256 is 0.5 of Nyquist, midway between the edges 0.45 and
    // 0.55.
    const int32_t lEdge = c.lCutoffBin;
    EXPECT_GT(vecBins[size_t(c.bHighpass ? lEdge : lEdge - 1)], 0.5);
    EXPECT_LT(vecBins[size_t(c.bHighpass ? lEdge - 1 : lEdge)], 0.5);

    const int32_t lPoints = 1 << 15;
    const std::vector<double> vecMag = Magnitude(vecH, lPoints);
    // The stop-band figure starts far below any level expected here, so the maximum is set by
    // measured points. Frequencies between the two edges belong to neither band and are not
    // judged.
    double dStop = -400.0, dRipple = 0.0;
    for (int32_t k = 0; k <= lPoints; k++)
    {
        const double f = double(k) / lPoints;
        const bool bPass = c.bHighpass ? f >= c.dPass : f <= c.dPass;
        const bool bStop = c.bHighpass ? f <= c.dStop : f >= c.dStop;
        if (bPass)
            dRipple = std::max(dRipple, std::fabs(Db(vecMag[size_t(k)])));
        if (bStop)
            dStop = std::max(dStop, Db(vecMag[size_t(k)]));
    }
    const double dWidth = std::fabs(c.dStop - c.dPass);
    // For the first case this gives 136.49 / 0.2285 = 597.3, more than its M of 512, so only the
    // pinned figures apply. The second gives 92 / 0.11425 = 805.3, below its M of 1024, so the
    // requested 100 dB must be reached too.
    const double dEstimate = (c.dAttenuation - 8.0) / (2.285 * dWidth);
    std::printf("design M %d (estimate %.1f): stop band %.2f dB, pass-band ripple %.3g dB\n", c.lLength, dEstimate,
                dStop, dRipple);
    if (c.lLength >= dEstimate)
    {
        EXPECT_LE(dStop, -c.dAttenuation);
    }
    // The margins, half a dB on the stop band and a quarter on the ripple, leave room for rounding
    // differences. A change to the design that makes the response worse than this shows up here
    // even where the attenuation asked for is still met.
    EXPECT_LE(dStop, c.dStopbandDb + 0.5);
    EXPECT_LE(dRipple, c.dRippleDb * 1.25);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, clFilterDesignTest,
    ::testing::Values(FilterDesignCase {false, false, 0.45, 0.55, 144.49, 512, 128, -148.8, 2.41e-4},
                      FilterDesignCase {false, false, 0.2, 0.25, 100.0, 1024, 115, -108.5, 7.65e-5},
                      FilterDesignCase {true, false, 0.55, 0.45, 120.0, 512, 129, -126.7, 2.0e-4},
                      FilterDesignCase {false, true, 0.1, 0.3, 40.0, 64, 6, -43.5, 0.0827},
                      FilterDesignCase {true, true, 0.3, 0.1, 15.0, 16, 2, -20.4, 1.38}));

TEST(clFilterTest, DesignRefusals)
{
    FilterProbe Filter;
    ASSERT_TRUE(Filter.InitializeDefault(256));
    const int32_t lN = Filter.lFFTSize;
    // Low-pass needs the pass edge below the stop edge and high-pass the reverse, and equal edges
    // leave no transition at all. An attenuation of 8 dB makes the length estimate zero, and a
    // transition 1e-12 wide makes it about 8e13 taps.
    EXPECT_FALSE(Filter.DesignLowpass(0.55, 0.45, 100.0, 0.75));
    EXPECT_FALSE(Filter.DesignLowpass(0.5, 0.5, 100.0, 0.75));
    EXPECT_FALSE(Filter.DesignHighpass(0.45, 0.55, 100.0, 0.75));
    EXPECT_FALSE(Filter.DesignLowpass(0.45, 0.55, 8.0, 0.75));
    EXPECT_FALSE(Filter.DesignLowpass(0.1, 0.9, 9.0, 0.75));  // length estimate below sqrt(2)
    EXPECT_FALSE(Filter.DesignLowpass(0.5, 0.5 + 1e-12, 200.0, 0.75));
    EXPECT_FALSE(Filter.DesignLowpass(0.45f, 0.55f, std::nanf(""), 0.75f));
    // Untouched: still the default set-up.
    EXPECT_EQ(Filter.lFFTSize, lN);
    EXPECT_EQ(Filter.GetBlockSize(), 256);
    const std::vector<double> vecH = ImpulseResponse<double>(Filter, 512);
    // The default set-up is flat, which puts its one tap at M / 2 = 128. Finding it shows that the
    // refused designs left the response alone as well as the sizes.
    EXPECT_NE(vecH[128], 0.0);
}

// A flat response is a single tap at M/2 of the window's value there, for
// every window kind and for the default set-ups (Dolph-Chebyshev, 2^-24).
TEST(clFilterTest, FlatResponseIsAScaledDelay)
{
    const int32_t lM = 1024;
    std::unique_ptr<clDSPOp> DSP(dspop_new());
    std::vector<double> vecDolph(lM), vecKaiser(lM), vecKaiserSym(lM);
    DSP->WinDolphChebyshev(vecDolph.data(), std::ldexp(1.0, -24), lM);
    DSP->WinKaiser(vecKaiser.data(), 7.0, lM);
    DSP->WinKaiserSym(vecKaiserSym.data(), 3.0, lM);
    struct
    {
        int iKind;  // -1: InitializeDefault, -2: InitializeDefaultFloat
        double dParameter;
        double dTap;
    } const Cases[] = {{-1, 0.0, vecDolph[512]},
                       {-2, 0.0, vecDolph[512]},
                       {clFilter::Rectangular, 0.0, 1.0},
                       {clFilter::Kaiser, 7.0, vecKaiser[512]},
                       {clFilter::KaiserSymmetric, 3.0, vecKaiserSym[512]},
                       {clFilter::DolphChebyshev, std::ldexp(1.0, -24), vecDolph[512]}};
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.iKind);
        const bool bFloat = c.iKind == -2;
        FilterProbe Filter;
        if (c.iKind == -1)
            ASSERT_TRUE(Filter.InitializeDefault(lM));
        else if (bFloat)
            ASSERT_TRUE(Filter.InitializeDefaultFloat(lM));
        else
            ASSERT_TRUE(Filter.InitializeSized(lM, static_cast<const double *>(nullptr), 0.75, c.dParameter, c.iKind,
                                               OverlapAdd));
        EXPECT_EQ(Filter.lFFTSize, 2048);
        EXPECT_EQ(Filter.GetBlockSize(), 1024);
        const std::vector<double> vecH = bFloat ? ImpulseResponse<float>(Filter, 2048) : ImpulseResponse<double>(Filter, 2048);
        for (int32_t n = 0; n < 2048; n++)
            ASSERT_NEAR(vecH[size_t(n)], n == 512 ? c.dTap : 0.0, bFloat ? 2e-6 : 1e-13) << n;
    }
}

// Gains through a rectangular window: the M-point transform of the response
// has exactly those magnitudes, and the real response is N/M times them with
// the sign of a response centred on M/2.
TEST(clFilterTest, MagnitudeResponseIsMet)
{
    const int32_t lM = 256;
    for (int32_t iType : {OverlapAdd, OverlapSave})
    {
        SCOPED_TRACE(iType);
        // Random values may be negative but a magnitude cannot, so the signs are dropped before
        // the gains are compared with measured magnitudes.
        std::vector<double> vecGains = RandomVector<double>(lM / 2 + 1, 21);
        for (double &d : vecGains)
            d = std::fabs(d);
        FilterProbe Filter;
        ASSERT_TRUE(Filter.InitializeSized(lM, vecGains.data(), 0.5, 0.0, clFilter::Rectangular, iType));
        const double dRatio = double(Filter.lFFTSize / lM);
        // Overlap-save: the taps start V/2 late.
        const int32_t lDelay = iType == OverlapAdd ? 0 : Filter.lOverlap / 2;
        const int32_t lBlock = Filter.GetBlockSize();
        // The input is long enough for the delay and all M taps to come out, with whole blocks to
        // spare.
        std::vector<double> vecIn(size_t(4 * lBlock * ((lM + lDelay) / lBlock + 2)), 0.0);
        vecIn[0] = 1.0;
        std::vector<double> vecOut = Stream(Filter, vecIn, lBlock, lBlock);
        ASSERT_GE(int32_t(vecOut.size()), lDelay + lM);
        const std::vector<double> vecH(vecOut.begin() + lDelay, vecOut.begin() + lDelay + lM);
        const std::vector<double> vecMag = Magnitude(vecH, lM / 2);
        std::vector<double> vecReal(size_t(lM / 2 + 1));
        Filter.GetRealResponse(vecReal.data());
        for (int32_t k = 0; k <= lM / 2; k++)
        {
            EXPECT_NEAR(vecMag[size_t(k)], vecGains[size_t(k)], 1e-13) << "bin " << k;
            // Centring on M / 2 turns bin k by k half-turns, hence the factor 1 for even bins and
            // -1 for odd ones: bin 1 reads -N / M times its gain.
            EXPECT_NEAR(vecReal[size_t(k)], dRatio * (k % 2 ? -1.0 : 1.0) * vecGains[size_t(k)], 1e-12) << k;
        }
    }
}

// A complex spectrum: without the window the response is M/N times its
// sequence, with it the sequence times the window; the getter returns it.
TEST(clFilterTest, ComplexResponse)
{
    const int32_t lM = 128;
    const std::vector<double> vecRandom = RandomVector<double>(size_t(lM + 2), 31);
    std::vector<CplxD> vecSpectrum(size_t(lM / 2 + 1));
    for (int32_t k = 0; k <= lM / 2; k++)
        vecSpectrum[size_t(k)] = CplxD {vecRandom[size_t(2 * k)], vecRandom[size_t(2 * k + 1)]};
    // The first and last bins of a real sequence's transform have no imaginary part. Random values
    // there could not be reproduced by real taps, nor returned by the getter.
    vecSpectrum[0].I = 0.0;
    vecSpectrum[size_t(lM / 2)].I = 0.0;
    // The sequence whose raw transform is the spectrum.
    std::vector<double> vecSeq(static_cast<size_t>(lM));
    // FFTW's complex-to-real transform overwrites its input, so it works on a copy and the
    // original stays available for the filter and the final comparison.
    std::vector<CplxD> vecCopy = vecSpectrum;
    fftw_plan Plan = fftw_plan_dft_c2r_1d(lM, reinterpret_cast<fftw_complex *>(vecCopy.data()), vecSeq.data(),
                                          FFTW_ESTIMATE);
    fftw_execute(Plan);
    fftw_destroy_plan(Plan);
    // FFTW leaves its inverse transform unscaled, so the division by M is what makes the forward
    // transform of this sequence give the spectrum back.
    for (double &d : vecSeq)
        d /= lM;
    std::unique_ptr<clDSPOp> DSP(dspop_new());
    std::vector<double> vecWindow(static_cast<size_t>(lM));
    DSP->WinKaiser(vecWindow.data(), 8.0, lM);

    FilterProbe Filter;
    ASSERT_TRUE(Filter.InitializeSized(lM, static_cast<const double *>(nullptr), 0.75, 8.0, clFilter::Kaiser,
                                       OverlapAdd));
    const double dScale = double(lM) / Filter.lFFTSize;
    for (bool bWindow : {false, true})
    {
        SCOPED_TRACE(bWindow);
        Filter.SetComplexResponse(vecSpectrum.data(), bWindow);
        // One filter serves both passes, so the stream is emptied in between; otherwise samples
        // from the first pass could run into the second impulse response.
        Filter.Reset();
        const std::vector<double> vecH = ImpulseResponse<double>(Filter, 2 * lM);
        for (int32_t n = 0; n < 2 * lM; n++)
        {
            const double dRef = n >= lM ? 0.0 : bWindow ? vecSeq[size_t(n)] * vecWindow[size_t(n)] : dScale * vecSeq[size_t(n)];
            ASSERT_NEAR(vecH[size_t(n)], dRef, 1e-14) << n;
        }
    }
    Filter.SetComplexResponse(vecSpectrum.data(), false);
    std::vector<CplxD> vecBack(size_t(lM / 2 + 1));
    Filter.GetComplexResponse(vecBack.data());
    for (int32_t k = 0; k <= lM / 2; k++)
    {
        EXPECT_NEAR(vecBack[size_t(k)].R, vecSpectrum[size_t(k)].R, 1e-13) << k;
        EXPECT_NEAR(vecBack[size_t(k)].I, vecSpectrum[size_t(k)].I, 1e-13) << k;
    }
}

TEST(clFilterTest, CutoffResponses)
{
    struct
    {
        bool bHighpass;
        bool bZeroDc;
        double dCutoff;
        int32_t lEdge;
    } const Cases[] = {{false, false, 0.95 / 4, 121}, {false, true, 0.95 / 4, 121}, {true, false, 0.95 / 4, 122},
                       {false, false, 0.0, 0},        {true, false, 1.0, 513}};
    const int32_t lM = 1024;
    for (const auto &c : Cases)
    {
        SCOPED_TRACE(c.dCutoff);
        FilterProbe Filter;
        ASSERT_TRUE(Filter.InitializeSized(lM, static_cast<const double *>(nullptr), 0.75, 0.0,
                                           clFilter::Rectangular, OverlapAdd));
        double dCutoff = c.dCutoff;
        if (c.bHighpass)
            Filter.SetHighpassResponse(&dCutoff);
        else
            Filter.SetLowpassResponse(&dCutoff, c.bZeroDc);
        // The cutoff is passed by pointer and comes back as the edge actually used, in units of 1
        // / 513. Here 0.2375 * 513 = 121.8, which low-pass takes down to 121 and high-pass up to
        // 122. Edge 0 for low-pass and edge 513 for high-pass, one past the last bin, pass
        // nothing.
        EXPECT_EQ(dCutoff, double(c.lEdge) / 513.0);
        const std::vector<double> vecBins = Magnitude(ImpulseResponse<double>(Filter, lM), lM / 2);
        for (int32_t k = 0; k <= lM / 2; k++)
        {
            const bool bPass = (c.bHighpass ? k >= c.lEdge : k < c.lEdge) && !(c.bZeroDc && k == 0);
            ASSERT_NEAR(vecBins[size_t(k)], bPass ? 1.0 : 0.0, 1e-12) << k;
        }
        FilterProbe FilterF;
        ASSERT_TRUE(FilterF.InitializeDefaultFloat(lM));
        float fCutoff = float(c.dCutoff);
        if (c.bHighpass)
            FilterF.SetHighpassResponse(&fCutoff);
        else
            FilterF.SetLowpassResponse(&fCutoff, c.bZeroDc);
        EXPECT_EQ(fCutoff, float(c.lEdge) / 513.0f);
    }
}

// The pink response on M = 1024 at 44.1 kHz: bins 42.98 Hz apart, gains
// sqrt(20 / f) (1 at bin 0, 0.682 at bin 1, 0.0301 at bin 512), so from bin 4
// on each octave falls 3 dB within 0.1 dB. Through the rectangular window the
// measured bins are those gains; the default window smooths the lowest bins
// (0.34 dB off at bin 4, within 0.1 dB from bin 7 on).
TEST(clFilterTest, PinkResponse)
{
    const int32_t lM = 1024;
    // The M / 2 + 1 = 513 bins divide the band up to Nyquist into 513 steps, the same scale as the
    // cutoffs, so bin 512 lies one step below 22050 Hz.
    const double dStep = 0.5 * 44100.0 / 513.0;
    EXPECT_NEAR(dStep, 42.98, 0.005);
    const double dOctave = -10.0 * std::log10(2.0);
    FilterProbe Exact;
    ASSERT_TRUE(Exact.InitializeSized(lM, static_cast<const float *>(nullptr), 0.75f, 0.0f, clFilter::Rectangular,
                                      OverlapAdd));
    Exact.SetPinkResponse(44100.0f);
    const std::vector<double> vecBins = Magnitude(ImpulseResponse<float>(Exact, lM), lM / 2);
    EXPECT_NEAR(vecBins[0], 1.0, 1e-6);
    EXPECT_NEAR(vecBins[1], 0.682, 0.0005);
    EXPECT_NEAR(vecBins[512], 0.0301, 0.00005);
    // Bin 0 is left out because 20 / f has no value there; it is checked above as a plain gain of
    // 1.
    for (int32_t k = 1; k <= lM / 2; k++)
        ASSERT_NEAR(vecBins[size_t(k)], std::sqrt(20.0 / (k * dStep)), 2e-6) << k;
    for (int32_t k = 4; 2 * k <= lM / 2; k++)
        ASSERT_NEAR(Db(vecBins[size_t(2 * k)] / vecBins[size_t(k)]), dOctave, 0.1) << k;

    FilterProbe Pink;
    ASSERT_TRUE(Pink.InitializeDefaultFloat(lM));
    Pink.SetPinkResponse(44100.0f);
    const std::vector<double> vecSmooth = Magnitude(ImpulseResponse<float>(Pink, lM), lM / 2);
    double dWorst = 0.0;
    for (int32_t k = 7; 2 * k <= lM / 2; k++)
        dWorst = std::max(dWorst, std::fabs(Db(vecSmooth[size_t(2 * k)] / vecSmooth[size_t(k)]) - dOctave));
    const double dAtFour = Db(vecSmooth[8] / vecSmooth[4]) - dOctave;
    std::printf("pink response, default window: %.3f dB off at bin 4, at most %.3f dB from bin 7\n", dAtFour,
                dWorst);
    // The deviation at bin 4 is pinned in size but not in sign, so a change of the default window
    // shows here even if the bins from 7 on stay within their limit.
    EXPECT_NEAR(std::fabs(dAtFour), 0.337, 0.01);
    EXPECT_LT(dWorst, 0.1);
}

}  // namespace
