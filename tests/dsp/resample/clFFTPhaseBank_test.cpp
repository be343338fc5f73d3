#include "dsp/resample/clFFTPhaseBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ProcessorLevel.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace phase_bank_test
{

struct BankCase
{
    int32_t lFactor;
    int32_t lTaps;
    bool bDecimate;
};

// Convolution of the input (zero-stuffed by L when interpolating) with the
// taps, every L-th sample when decimating, in extended precision.
template <class T>
std::vector<long double> Reference(const BankCase &c, const std::vector<T> &vecTaps, const std::vector<T> &vecIn,
                                   size_t sizeOutputs)
{
    std::vector<long double> vecOut(sizeOutputs, 0.0L);
    for (size_t n = 0; n < sizeOutputs; n++)
    {
        const int64_t llAt = c.bDecimate ? int64_t(n) * c.lFactor : int64_t(n);
        for (int64_t k = 0; k < c.lTaps && k <= llAt; k++)
        {
            const int64_t llSrc = llAt - k;
            if (!c.bDecimate && llSrc % c.lFactor != 0)
                continue;
            const size_t sizeIndex = size_t(c.bDecimate ? llSrc : llSrc / c.lFactor);
            if (sizeIndex < vecIn.size())
                vecOut[n] += (long double)vecTaps[size_t(k)] * vecIn[sizeIndex];
        }
    }
    return vecOut;
}

// The stream fed and drained in uneven pieces: every output of the whole
// blocks in, each as the convolution gives it.
template <class T>
void CheckStream(const BankCase &c, double dTolerance)
{
    const std::vector<T> vecTaps = RandomVector<T>(size_t(c.lTaps), 7);
    const int32_t lStep = c.lTaps / c.lFactor;
    const int32_t lInputs = c.bDecimate ? 5 * c.lTaps + 3 : 5 * lStep + 3;
    const std::vector<T> vecIn = RandomVector<T>(size_t(lInputs), 11);
    clFFTPhaseBank<T> Bank;
    Bank.Initialize(vecTaps.data(), c.lTaps, c.lFactor, c.bDecimate);
    std::vector<T> vecOut;
    std::vector<T> vecPiece(256);
    const int32_t lPuts[] = {1, 13, lStep, 100, 7};
    const int32_t lGets[] = {5, 64, 1};
    size_t sizeGet = 0;
    for (int32_t lDone = 0, i = 0; lDone < lInputs; i++)
    {
        const int32_t lPut = std::min(lPuts[i % 5], lInputs - lDone);
        Bank.Put(vecIn.data() + lDone, lPut);
        lDone += lPut;
        while (Bank.Get(vecPiece.data(), lGets[sizeGet % 3]))
            vecOut.insert(vecOut.end(), vecPiece.begin(), vecPiece.begin() + lGets[sizeGet++ % 3]);
    }
    // Whole blocks only: five of them, less what the last gets left queued.
    const size_t sizeBlocks = 5 * size_t(c.bDecimate ? lStep : c.lTaps);
    ASSERT_LE(vecOut.size(), sizeBlocks);
    ASSERT_GT(vecOut.size() + 64, sizeBlocks);
    EXPECT_FALSE(Bank.Get(vecPiece.data(), int32_t(sizeBlocks - vecOut.size() + 1)));
    const std::vector<long double> vecRef = Reference(c, vecTaps, vecIn, vecOut.size());
    long double ldScale = 0;
    for (T t : vecTaps)
        ldScale += std::fabs((long double)t);
    for (size_t n = 0; n < vecOut.size(); n++)
        ASSERT_NEAR(double(vecOut[n]), double(vecRef[n]), dTolerance * double(ldScale))
            << "factor " << c.lFactor << (c.bDecimate ? " down" : " up") << ", output " << n;

    // A reset stream starts again from silence.
    Bank.Reset();
    Bank.Put(vecIn.data(), lInputs);
    std::vector<T> vecAgain(vecOut.size());
    ASSERT_TRUE(Bank.Get(vecAgain.data(), int32_t(vecAgain.size())));
    for (size_t n = 0; n < vecOut.size(); n++)
        ASSERT_NEAR(double(vecAgain[n]), double(vecOut[n]), dTolerance * double(ldScale)) << "after Reset, output " << n;
}

const BankCase BankCases[] = {{2, 64, false}, {4, 256, false}, {8, 64, false}, {3, 96, false},
                              {2, 128, true}, {4, 64, true},   {8, 512, true},  {3, 48, true}};

// The outputs of feeding lPuts and draining lGets (each list used in turn)
// until the input is all in and a Get finds too few.
template <class T>
std::vector<T> RunPieces(const BankCase &c, const std::vector<T> &vecTaps, const std::vector<T> &vecIn,
                         const std::vector<int32_t> &vecPuts, const std::vector<int32_t> &vecGets)
{
    clFFTPhaseBank<T> Bank;
    Bank.Initialize(vecTaps.data(), c.lTaps, c.lFactor, c.bDecimate);
    std::vector<T> vecOut, vecPiece;
    size_t sizeGet = 0;
    for (size_t sizeDone = 0, i = 0; sizeDone < vecIn.size(); i++)
    {
        const int32_t lPut = int32_t(std::min<size_t>(size_t(vecPuts[i % vecPuts.size()]), vecIn.size() - sizeDone));
        Bank.Put(vecIn.data() + sizeDone, lPut);
        sizeDone += size_t(lPut);
        for (;; sizeGet++)
        {
            const int32_t lGet = vecGets[sizeGet % vecGets.size()];
            vecPiece.assign(size_t(lGet), T(-7));
            if (!Bank.Get(vecPiece.data(), lGet))
                break;
            vecOut.insert(vecOut.end(), vecPiece.begin(), vecPiece.end());
        }
    }
    return vecOut;
}

// Whole blocks read straight from the source (decimation) or written
// straight to the destination (interpolation), between pieces that go
// through the bank's own buffers, give the bits of a stream moved one
// sample at a time.
template <class T>
void CheckPieces(const BankCase &c)
{
    const std::vector<T> vecTaps = RandomVector<T>(size_t(c.lTaps), 3);
    const int32_t lIn = c.bDecimate ? c.lTaps : c.lTaps / c.lFactor;
    const int32_t lOut = c.bDecimate ? c.lTaps / c.lFactor : c.lTaps;
    const std::vector<T> vecIn = RandomVector<T>(size_t(9 * lIn + 5), 5);
    const std::vector<T> vecOne = RunPieces(c, vecTaps, vecIn, {1}, {1});
    ASSERT_EQ(vecOne.size(), 9 * size_t(lOut));
    const std::vector<T> vecWhole =
        RunPieces(c, vecTaps, vecIn, {2 * lIn + 1, lIn, 3, lIn - 1, 4 * lIn}, {lOut, 2 * lOut + 1, 5, lOut - 6, 3 * lOut});
    ASSERT_GT(vecWhole.size() + 3 * size_t(lOut), vecOne.size());
    ASSERT_LE(vecWhole.size(), vecOne.size());
    for (size_t n = 0; n < vecWhole.size(); n++)
        ASSERT_EQ(vecWhole[n], vecOne[n]) << "factor " << c.lFactor << (c.bDecimate ? " down" : " up") << ", output " << n;
}

}  // namespace phase_bank_test

TEST(clFFTPhaseBank, StreamsAreTheConvolution)
{
    using namespace phase_bank_test;
    for (const BankCase &c : BankCases)
    {
        CheckStream<double>(c, 1e-14);
        CheckStream<float>(c, 2e-6);
    }
}

TEST(clFFTPhaseBank, WholeBlocksStraightThroughGiveTheSameBits)
{
    using namespace phase_bank_test;
    for (const BankCase &c : BankCases)
    {
        CheckPieces<double>(c);
        CheckPieces<float>(c);
    }
}

// The even decimators' pair sums run at the processor level: each level's,
// from components of two taps (one bin pair at a time) to wide vectors.
TEST(clFFTPhaseBank, EvenDecimatorsAtEveryLevel)
{
    using namespace phase_bank_test;
    const BankCase Cases[] = {{2, 4, true}, {2, 8, true}, {2, 32, true}, {4, 16, true}, {6, 96, true}, {2, 1024, true}};
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        DSPForceLevel(eLevel);
        SCOPED_TRACE(DSPLevelName(eLevel));
        for (const BankCase &c : Cases)
        {
            CheckStream<double>(c, 1e-14);
            CheckStream<float>(c, 2e-6);
        }
    }
    DSPReleaseLevel();
}

TEST(clFFTPhaseBank, CanSplit)
{
    struct Case
    {
        int32_t lTaps;
        int32_t lFactor;
        bool bSplits;
    };
    for (const Case c : {Case{64, 2, true}, Case{4, 2, true}, Case{96, 3, true}, Case{64, 3, false},
                         Case{2, 2, false}, Case{64, 1, false}, Case{48, 2, false}, Case{0, 2, false}})
        EXPECT_EQ(clFFTPhaseBank<double>::CanSplit(c.lTaps, c.lFactor), c.bSplits) << c.lTaps << " / " << c.lFactor;
}
