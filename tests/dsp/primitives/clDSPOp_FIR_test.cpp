// FIR state and filtering of clDSPOp: loads, reloads, reset and release, the
// impulse response, outputs independent of the block split and equal to the
// convolution sum, refusal of the precision not loaded, and failed loads
// that keep the previous filter.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// Runs the FIR path of clDSPOp in float and double against known answers. The probe republishes
// inherited members so the load test can read the rings and buffers directly, while the other
// tests judge by return values and output. Convolve supplies a long double reference, and the two
// Check templates load taps, filter, reset and filter again on one shared object, so history left
// behind by a load or a reset shows up in the next comparison. A load has to come before
// filtering, because it fixes both the taps and the precision.
struct clFIRProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::FIRHistBuf;
    using clDSPOp::FIRRingDouble;
    using clDSPOp::FIRRingFloat;
    using clDSPOp::FIRWorkBuf;
    using clDSPOp::lFIRDecPhase;
};

std::unique_ptr<clFIRProbe> MakeFIRProbe()
{
    EXPECT_EQ(dsp_init(), 0);
    return std::make_unique<clFIRProbe>(dspop_magic);
}

// y(t) = sum of h[k] x(t - k), in long double.
template <class T>
std::vector<long double> Convolve(const std::vector<T> &vecTaps, const std::vector<T> &vecIn)
{
    // Stopping at k <= t treats the samples before the start as zero, which matches a filter with
    // cleared history. Taps {1, 2} on input {1, 1, 1} give 1, 3, 3.
    std::vector<long double> vecOut(vecIn.size(), 0.0L);
    for (size_t t = 0; t < vecIn.size(); t++)
        for (size_t k = 0; k < vecTaps.size() && k <= t; k++)
            vecOut[t] += (long double)vecTaps[k] * vecIn[t - k];
    return vecOut;
}

// Adds nothing to the base; the separate type gives these parameterised tests a suite name of
// their own.
class clDSPOpFIRTest : public clDSPLevelTest
{
};

template <class T>
void CheckImpulse(clDSPOp &Op)
{
    for (int32_t lTaps : {1, 2, 5, 37, 300})
    {
        // The tap count doubles as the seed, so the lengths get different but repeatable taps.
        const std::vector<T> vecTaps = RandomVector<T>(size_t(lTaps), uint32_t(lTaps));
        Op.FIRAllocate(vecTaps.data(), lTaps);
        // Some signal first, so the reset has history to clear.
        std::vector<T> vecNoise = RandomVector<T>(50, 7);
        // With 300 taps these 50 samples are still inside the window afterwards, so a reset that
        // missed them would disturb the impulse response below.
        Op.FIRFilter(vecNoise.data(), int32_t(vecNoise.size()));
        Op.FIRReset();
        // The 20 extra zeros run past the last tap. With 37 taps there are 57 outputs: 0 to 36
        // must be the taps, 37 to 56 must be zero.
        std::vector<T> vecImpulse(size_t(lTaps) + 20, T(0));
        vecImpulse[0] = T(1);
        std::vector<T> vecOut(vecImpulse.size());
        // Exact comparison is fair here: each output is one tap times 1 plus products with zero,
        // so nothing is rounded.
        EXPECT_EQ(Op.FIRFilter(vecOut.data(), vecImpulse.data(), int32_t(vecImpulse.size())),
                  int32_t(vecImpulse.size()));
        for (size_t i = 0; i < vecOut.size(); i++)
            ASSERT_EQ(vecOut[i], i < vecTaps.size() ? vecTaps[i] : T(0))
                << "taps " << lTaps << ", output " << i;
        // The one-sample form after a reset: h[0] x first, then the rest.
        Op.FIRReset();
        // Doubling is exact in binary floating point, so the factor 2 shows that the input is
        // really multiplied in without needing a tolerance.
        EXPECT_EQ(Op.FIRFilterSample(T(2)), T(2) * vecTaps[0]);
        for (size_t i = 1; i < vecTaps.size(); i++)
            ASSERT_EQ(Op.FIRFilterSample(T(0)), T(2) * vecTaps[i]) << "taps " << lTaps;
        // After as many zeros as there are taps, the 2 has left the window and nothing may remain.
        EXPECT_EQ(Op.FIRFilterSample(T(0)), T(0));
    }
}

TEST_P(clDSPOpFIRTest, ImpulseGivesTheTaps)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    // Both precisions run on the same object, so the float load also has to replace a double
    // filter that has been used.
    CheckImpulse<double>(*spOp);
    CheckImpulse<float>(*spOp);
}

// Every way of cutting one signal gives the same outputs, bit for bit, and
// they are the convolution sum to the rounding of T.
template <class T>
void CheckSplits(clDSPOp &Op, double dTolerance)
{
    const std::vector<T> vecIn = RandomVector<T>(3000, 11);
    for (int32_t lTaps : {1, 3, 16, 33, 257, 1500})
    {
        // The lengths reach from a single tap to 1500, which is longer than the largest block
        // below, so the history must survive several calls before a sample leaves the window.
        const std::vector<T> vecTaps = RandomVector<T>(size_t(lTaps), uint32_t(100 + lTaps));
        Op.FIRAllocate(vecTaps.data(), lTaps);
        std::vector<T> vecWhole(vecIn.size());
        Op.FIRFilter(vecWhole.data(), vecIn.data(), int32_t(vecIn.size()));

        // The allowed error grows with the square root of the tap count, as rounding errors of
        // random sign do: 1500 taps in double get about 39 times 1e-15.
        const std::vector<long double> vecRef = Convolve(vecTaps, vecIn);
        for (size_t i = 0; i < vecIn.size(); i++)
            ASSERT_NEAR(double(vecWhole[i]), double(vecRef[i]), dTolerance * std::sqrt(double(lTaps)))
                << "taps " << lTaps << ", output " << i;

        // The sizes are used in rotation. {7} ends on a block of 4, since 428 blocks of 7 make
        // 2996, and the zeros in the last list put empty calls in mid-stream. A list needs one
        // non-zero size, or the loop below would not end.
        const std::vector<std::vector<int32_t>> Splits = {{1}, {7}, {1000}, {1, 7, 1000}, {0, 5, 0, 250}};
        for (const auto &vecSizes : Splits)
        {
            // Reset clears the history and keeps the taps, so no reload is needed between the
            // cuts.
            Op.FIRReset();
            std::vector<T> vecOut(vecIn.size());
            size_t sizeDone = 0;
            for (size_t j = 0; sizeDone < vecIn.size(); j++)
            {
                const size_t sizeBlock =
                    std::min(size_t(vecSizes[j % vecSizes.size()]), vecIn.size() - sizeDone);
                EXPECT_EQ(Op.FIRFilter(vecOut.data() + sizeDone, vecIn.data() + sizeDone,
                                       int32_t(sizeBlock)),
                          int32_t(sizeBlock));
                sizeDone += sizeBlock;
            }
            // Equality without tolerance means that the rounding of an output may not depend on
            // where a block starts or ends.
            ASSERT_EQ(vecOut, vecWhole) << "taps " << lTaps << ", first block " << vecSizes[0];
        }

        // In place, destination = source, and one sample at a time.
        Op.FIRReset();
        // Works on a copy because the input is overwritten. The first 700 samples use the
        // one-buffer form and the other 2300 the two-pointer form with equal pointers, so both
        // ways of asking for in-place work are joined in one stream.
        std::vector<T> vecInPlace = vecIn;
        Op.FIRFilter(vecInPlace.data(), 700);
        Op.FIRFilter(vecInPlace.data() + 700, vecInPlace.data() + 700, int32_t(vecIn.size()) - 700);
        EXPECT_EQ(vecInPlace, vecWhole) << "taps " << lTaps;
        Op.FIRReset();
        std::vector<T> vecSample(vecIn.size());
        for (size_t i = 0; i < vecIn.size(); i++)
            vecSample[i] = Op.FIRFilterSample(vecIn[i]);
        EXPECT_EQ(vecSample, vecWhole) << "taps " << lTaps;
    }
}

TEST_P(clDSPOpFIRTest, AnySplitGivesTheConvolutionSum)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    CheckSplits<double>(*spOp, 1e-15);
    CheckSplits<float>(*spOp, 1e-6);
}

TEST_P(clDSPOpFIRTest, WeightedSampleFormPairsWeightsWithTheWindowOldestFirst)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const double dTaps[3] = {1.0, 2.0, 3.0};
    spOp->FIRAllocate(dTaps, 3);
    // Weights of 100, 10 and 1 turn the window into decimal digits: after 1, 2, 3 it reads 123,
    // oldest first. The loaded taps would have given 1, 4, 10, so the weights clearly replace them
    // for the call.
    const double dWeights[3] = {100.0, 10.0, 1.0};
    EXPECT_EQ(spOp->FIRFilterSample(1.0, dWeights), 1.0);
    EXPECT_EQ(spOp->FIRFilterSample(2.0, dWeights), 12.0);
    EXPECT_EQ(spOp->FIRFilterSample(3.0, dWeights), 123.0);
    // The weighted step advanced the ring the loaded-taps form uses.
    EXPECT_EQ(spOp->FIRFilterSample(0.0), 2.0 * 3.0 + 3.0 * 2.0);
    const float fTaps[2] = {0.5f, 0.25f};
    spOp->FIRAllocate(fTaps, 2);
    const float fWeights[2] = {10.0f, 1.0f};
    EXPECT_EQ(spOp->FIRFilterSample(1.0f, fWeights), 1.0f);
    EXPECT_EQ(spOp->FIRFilterSample(2.0f, fWeights), 12.0f);
}

DSP_LEVEL_TEST_SUITE(clDSPOpFIRTest);

TEST(clDSPOpFIRState, LoadSetsTheStateOfItsPrecisionOnly)
{
    auto spOp = MakeFIRProbe();
    const std::vector<float> vecF = RandomVector<float>(4, 1);
    spOp->FIRAllocate(vecF.data(), 4);
    float fOut[3];
    const float fIn[3] = {1.0f, 2.0f, 3.0f};
    // Three samples into a ring of four leave the position at 3, short of wrapping, so the checks
    // further down know where each sample lies.
    spOp->FIRFilter(fOut, fIn, 3);

    const std::vector<double> vecD = RandomVector<double>(6, 2);
    spOp->FIRAllocate(vecD.data(), 6);
    EXPECT_EQ(spOp->FIRGetLength(), 6);
    // The size is in bytes: 6 taps of 8 bytes each.
    EXPECT_EQ(spOp->FIRHistBuf.GetSize(), 6 * 8);
    EXPECT_EQ(spOp->FIRRingDouble.uiSize, 6u);
    EXPECT_EQ(spOp->FIRRingDouble.uiPosition, 0u);
    // The ring stores twice its count, here 12 items for 6 taps, and a load must zero both halves.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(spOp->FIRRingDouble.tpItems[i], 0.0);
    // The getter returns an untyped pointer, so the cast has to match the precision loaded last.
    const double *dpCoeffs = static_cast<const double *>(spOp->FIRGetCoeffs());
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(dpCoeffs[i], vecD[size_t(i)]);
    // The float ring keeps its count, position and samples.
    ASSERT_EQ(spOp->FIRRingFloat.uiSize, 4u);
    EXPECT_EQ(spOp->FIRRingFloat.uiPosition, 3u);
    // The third sample is found at index 2 and again at 2 + 4 = 6, the copy in the second half of
    // the ring.
    EXPECT_EQ(spOp->FIRRingFloat.tpItems[2], 3.0f);
    EXPECT_EQ(spOp->FIRRingFloat.tpItems[6], 3.0f);

    // A reset zeroes both rings and keeps their counts, the taps and length.
    spOp->lFIRDecPhase = 2;
    // Gives the work buffer memory first; otherwise the null check after the reset would pass
    // without the reset having released anything.
    spOp->FIRWorkBuf.SetSize(int32_t(64));
    spOp->FIRReset();
    EXPECT_EQ(spOp->lFIRDecPhase, 0);
    EXPECT_EQ(spOp->FIRWorkBuf.GetPtr(), nullptr);
    EXPECT_EQ(spOp->FIRRingFloat.uiSize, 4u);
    EXPECT_EQ(spOp->FIRRingFloat.uiPosition, 0u);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(spOp->FIRRingFloat.tpItems[i], 0.0f);
    EXPECT_EQ(spOp->FIRGetLength(), 6);
    // The same address, not just equal values: callers may hold on to the coefficient pointer
    // across a reset.
    EXPECT_EQ(spOp->FIRGetCoeffs(), dpCoeffs);
    EXPECT_EQ(static_cast<const double *>(spOp->FIRGetCoeffs())[5], vecD[5]);

    // Release: back to the constructed state.
    spOp->FIRFree();
    // The release covers both precisions, although the double filter was the last one loaded.
    EXPECT_EQ(spOp->FIRGetLength(), 0);
    EXPECT_EQ(spOp->FIRGetCoeffs(), nullptr);
    EXPECT_EQ(spOp->FIRRingFloat.tpItems, nullptr);
    EXPECT_EQ(spOp->FIRRingDouble.uiSize, 0u);
    EXPECT_EQ(spOp->FIRHistBuf.GetSize(), 0);
}

TEST(clDSPOpFIRState, ReloadWithoutTapsKeepsTapsOfTheSameLength)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const double dTaps[3] = {0.5, 0.25, 0.125};
    spOp->FIRAllocate(dTaps, 3);
    // Fills the history with ones. If the reload kept them, the first impulse output would be 0.5
    // + 0.25 + 0.125 = 0.875 instead of 0.5.
    double dBuf[4] = {1.0, 1.0, 1.0, 1.0};
    spOp->FIRFilter(dBuf, 4);
    // The cast selects the double overload, which a bare nullptr could not do, since float and
    // double pointers fit equally well.
    spOp->FIRAllocate(static_cast<const double *>(nullptr), 3);
    // Old taps, fresh history: the impulse gives them back.
    double dImpulse[4] = {1.0, 0.0, 0.0, 0.0};
    spOp->FIRFilter(dImpulse, 4);
    EXPECT_EQ(dImpulse[0], 0.5);
    EXPECT_EQ(dImpulse[1], 0.25);
    EXPECT_EQ(dImpulse[2], 0.125);
    EXPECT_EQ(dImpulse[3], 0.0);

    // Another length: taps come from FIRSetCoeffs.
    spOp->FIRAllocate(static_cast<const double *>(nullptr), 2);
    const double dNew[2] = {3.0, -1.0};
    spOp->FIRSetCoeffs(dNew);
    // A step through taps {3, -1} gives 3 while the history is empty, then 3 - 1 = 2.
    double dStep[3] = {1.0, 1.0, 1.0};
    spOp->FIRFilter(dStep, 3);
    EXPECT_EQ(dStep[0], 3.0);
    EXPECT_EQ(dStep[1], 2.0);
    EXPECT_EQ(dStep[2], 2.0);
    // FIRSetCoeffs keeps the history.
    const double dNext[2] = {1.0, 1.0};
    spOp->FIRSetCoeffs(dNext);
    // Input 0 leaves only the previous 1 times the new second tap. A cleared history would give 0.
    EXPECT_EQ(spOp->FIRFilterSample(0.0), 1.0);
}

TEST(clDSPOpFIRState, EmptyAndOneTapFilters)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const float fGain = -0.75f;
    spOp->FIRAllocate(&fGain, 1);
    float fBuf[5] = {1.0f, -2.0f, 4.0f, 0.5f, 8.0f};
    spOp->FIRFilter(fBuf, 5);
    EXPECT_EQ(fBuf[0], -0.75f);
    EXPECT_EQ(fBuf[2], -3.0f);
    EXPECT_EQ(fBuf[4], -6.0f);

    // An empty call leaves the signal's history alone.
    const double dTaps[2] = {1.0, 10.0};
    spOp->FIRAllocate(dTaps, 2);
    // Tap 0 is 1.0, so the in-place call leaves dOne at 1 and puts 1 into the history. The calls
    // with counts 0 and -3 must not push it on, or the next sample would miss the 10.
    double dOne = 1.0;
    EXPECT_EQ(spOp->FIRFilter(&dOne, 1), 1);
    EXPECT_EQ(spOp->FIRFilter(&dOne, 0), 0);
    EXPECT_EQ(spOp->FIRFilter(&dOne, -3), 0);
    EXPECT_EQ(spOp->FIRFilterSample(0.0), 10.0);

    // A load of zero taps is accepted and not the same as a release: filtering still runs, reports
    // its full count and writes zeros.
    spOp->FIRAllocate(dTaps, 0);
    EXPECT_EQ(spOp->FIRGetLength(), 0);
    double dZeros[3] = {1.0, 2.0, 3.0};
    EXPECT_EQ(spOp->FIRFilter(dZeros, 3), 3);
    EXPECT_EQ(dZeros[0], 0.0);
    EXPECT_EQ(dZeros[2], 0.0);
    EXPECT_EQ(spOp->FIRFilterSample(5.0), 0.0);
}

TEST(clDSPOpFIRState, PeakIndexAndCopyOut)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    const double dTaps[3] = {0.1, -0.7, 0.7};
    spOp->FIRAllocate(dTaps, 3);
    // The result counts from 1 and the first of equal magnitudes wins: -0.7 at place 2 beats 0.7
    // at place 3. A null vector means the loaded taps.
    EXPECT_EQ(spOp->FIRPeakIndex(static_cast<const double *>(nullptr), 0), 2);
    const double dFirst[3] = {-5.0, 1.0, 4.0};
    EXPECT_EQ(spOp->FIRPeakIndex(dFirst, 3), 1);
    // A vector with length 0 is searched over the loaded filter's length; the answer 1 comes from
    // dFirst, as the taps would give 2.
    EXPECT_EQ(spOp->FIRPeakIndex(dFirst, 0), 1);
    const float fVect[4] = {0.0f, 0.5f, -0.25f, -2.0f};
    // A float vector with its own length works while a double filter is loaded, because nothing of
    // that filter is needed.
    EXPECT_EQ(spOp->FIRPeakIndex(fVect, 4), 4);

    clDSPAlloc Copy;
    EXPECT_EQ(spOp->FIRGetTo(&Copy), 3);
    ASSERT_EQ(Copy.GetSize(), 3 * 8);
    const double *dpCopy = static_cast<const double *>(Copy.GetPtr());
    EXPECT_NE(dpCopy, spOp->FIRGetCoeffs());
    // Loading other taps afterwards shows that the copy owns its memory and does not follow the
    // filter.
    const double dOther[3] = {9.0, 9.0, 9.0};
    spOp->FIRAllocate(dOther, 3);
    EXPECT_EQ(dpCopy[0], 0.1);
    EXPECT_EQ(dpCopy[2], 0.7);

    const float fTaps[2] = {0.25f, 0.5f};
    spOp->FIRAllocate(fTaps, 2);
    EXPECT_EQ(spOp->FIRPeakIndex(static_cast<const float *>(nullptr), 0), 2);
    // The second copy shrinks the same buffer from 24 to 8 bytes, so dpCopy is not read again
    // after this point.
    EXPECT_EQ(spOp->FIRGetTo(&Copy), 2);
    EXPECT_EQ(Copy.GetSize(), 2 * 4);
    EXPECT_EQ(static_cast<const float *>(Copy.GetPtr())[1], 0.5f);
}

// Filtering, tap replacement and peak search in a precision whose filter is
// not loaded are refused instead of reading blocks of the other size.
TEST(clDSPOpFIRState, OtherPrecisionIsRefused)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    float fBuf[4] = {};
    double dBuf[4] = {};
    using E = std::runtime_error;
    ExpectMessage<E>([&] { spOp->FIRFilter(fBuf, 4); }, "clDSPOp::FIRFilter(): no float filter loaded");
    ExpectMessage<E>([&] { spOp->FIRFilterSample(1.0); },
                     "clDSPOp::FIRFilterSample(): no double filter loaded");

    const double dTaps[4] = {1.0, 2.0, 3.0, 4.0};
    spOp->FIRAllocate(dTaps, 4);
    ExpectMessage<E>([&] { spOp->FIRFilter(fBuf, fBuf, 4); },
                     "clDSPOp::FIRFilter(): no float filter loaded");
    ExpectMessage<E>([&] { spOp->FIRFilter(fBuf, 4); }, "clDSPOp::FIRFilter(): no float filter loaded");
    ExpectMessage<E>([&] { spOp->FIRFilterSample(1.0f); },
                     "clDSPOp::FIRFilterSample(): no float filter loaded");
    ExpectMessage<E>([&] { spOp->FIRFilterSample(1.0f, fBuf); },
                     "clDSPOp::FIRFilterSample(): no float filter loaded");
    ExpectMessage<E>([&] { spOp->FIRSetCoeffs(fBuf); }, "clDSPOp::FIRSetCoeffs(): no float filter loaded");
    ExpectMessage<E>([&] { spOp->FIRPeakIndex(static_cast<const float *>(nullptr), 0); },
                     "clDSPOp::FIRPeakIndex(): no float filter loaded");
    // An empty call returns 0 even in the wrong precision, so callers need not special-case it.
    EXPECT_EQ(spOp->FIRFilter(fBuf, 0), 0);
    EXPECT_EQ(spOp->FIRFilter(dBuf, 4), 4);

    // A float load after the double one turns the refusal around.
    const float fTaps[8] = {1.0f};
    spOp->FIRAllocate(fTaps, 8);
    EXPECT_EQ(spOp->FIRFilter(fBuf, 4), 4);
    ExpectMessage<E>([&] { spOp->FIRFilter(dBuf, 4); }, "clDSPOp::FIRFilter(): no double filter loaded");
    spOp->FIRFree();
    ExpectMessage<E>([&] { spOp->FIRFilter(fBuf, 4); }, "clDSPOp::FIRFilter(): no float filter loaded");
}

// A load that throws leaves the filter that was loaded, history included.
TEST(clDSPOpFIRState, FailedLoadKeepsThePreviousFilter)
{
    auto spOp = MakeDSPOp(clDSPVariant::Portable);
    auto spRef = MakeDSPOp(clDSPVariant::Portable);
    // Nine taps look back eight samples, so the first outputs of the second half depend on history
    // from before the failed loads.
    const std::vector<double> vecTaps = RandomVector<double>(9, 3);
    const std::vector<double> vecIn = RandomVector<double>(40, 4);
    for (clDSPOp *pOp : {spOp.get(), spRef.get()})
    {
        pOp->FIRAllocate(vecTaps.data(), 9);
        std::vector<double> vecOut(20);
        pOp->FIRFilter(vecOut.data(), vecIn.data(), 20);
    }
    const double *dpCoeffs = static_cast<const double *>(spOp->FIRGetCoeffs());
    using E = std::runtime_error;
    const std::string strSize = "clAlignedAlloc::SetSize(): lAllocSize < 0";
    ExpectMessage<E>([&] { spOp->FIRAllocate(vecTaps.data(), -1); }, strSize);
    // INT32_MAX / 8 + 1 doubles take exactly 2^31 bytes, one more than a signed 32-bit size can
    // hold. The null taps mean that no source array of that length is needed.
    ExpectMessage<E>([&] { spOp->FIRAllocate(static_cast<const double *>(nullptr), INT32_MAX / 8 + 1); },
                     strSize);
    // A failed load in the other precision must spare the double filter as well.
    ExpectMessage<E>([&] { spOp->FIRAllocate(static_cast<const float *>(nullptr), -4); }, strSize);
    EXPECT_EQ(spOp->FIRGetLength(), 9);
    EXPECT_EQ(spOp->FIRGetCoeffs(), dpCoeffs);

    std::vector<double> vecOut(20), vecRefOut(20);
    spOp->FIRFilter(vecOut.data(), vecIn.data() + 20, 20);
    spRef->FIRFilter(vecRefOut.data(), vecIn.data() + 20, 20);
    EXPECT_EQ(vecOut, vecRefOut);
}

// The factory's object (whatever variant) runs the same state.
TEST(clDSPOpFIRState, FactoryObjectFilters)
{
    // The factory hands over ownership, so the pointer goes straight into a unique_ptr.
    std::unique_ptr<clDSPOp> spOp(dspop_new());
    // Taps and input are powers of two, so the results are exact whichever variant the factory
    // picks.
    const float fTaps[3] = {0.25f, 0.5f, 0.25f};
    spOp->FIRAllocate(fTaps, 3);
    float fBuf[5] = {4.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    spOp->FIRFilter(fBuf, 5);
    EXPECT_EQ(fBuf[0], 1.0f);
    EXPECT_EQ(fBuf[1], 2.0f);
    EXPECT_EQ(fBuf[2], 1.0f);
    EXPECT_EQ(fBuf[3], 0.0f);
}

}  // namespace
