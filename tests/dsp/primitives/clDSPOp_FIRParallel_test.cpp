// Pooled and decimating FIR filtering of clDSPOp: the pooled filter equals
// FIRFilter bit for bit for mixed block sizes and pool sizes, mixing it with
// the other forms keeps one history, stable sizes allocate nothing; the
// decimation phase across blocks, the parallel form as the serial one
// delayed by one input, in-place decimation, refusals and dsp_dot_product.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "dsp/primitives/dsp_dot_product.h"
#include "tests/dsp/primitives/DSPTestSupport.h"

namespace
{

// Re-exports members of clDSPOp through using-declarations so that tests can reach them by name.
// MakeProbe writes the two thread counts, while the tests read the decimation phase, the job
// pointer and the buffers to see which path ran and what state it left. It adds no state or
// behaviour, so a probe filters exactly as a clDSPOp does.
struct clFIRMTProbe : clDSPOp
{
    using clDSPOp::clDSPOp;
    using clDSPOp::FIRJobArgs;
    using clDSPOp::FIRWorkBuf;
    using clDSPOp::Jobs;
    using clDSPOp::lFIRDecPhase;
    using clDSPOp::lParallelThreads;
    using clDSPOp::lPoolThreads;
};

// A probe with lPool pool workers and lParallel OpenMP threads, lTaps taps of T loaded.
template <class T>
std::unique_ptr<clFIRMTProbe> MakeProbe(const std::vector<T> &vecTaps, int32_t lPool,
                                        int32_t lParallel = 2)
{
    EXPECT_EQ(dsp_init(), 0);
    auto spOp = std::make_unique<clFIRMTProbe>(dspop_magic);
    // Both thread counts are set before the taps are loaded and before any block is filtered, so
    // the first pooled or parallel call already sees the requested sizes.
    spOp->lPoolThreads = lPool;
    spOp->lParallelThreads = lParallel;
    spOp->FIRAllocate(vecTaps.data(), int32_t(vecTaps.size()));
    return spOp;
}

// Every block size from 1 to 40 and a spread up to 1000, shuffled so that
// blocks shorter than the pool fall between long ones.
std::vector<int32_t> MixedSizes()
{
    std::vector<int32_t> vecSizes;
    for (int32_t i = 1; i <= 40; i++)
        vecSizes.push_back(i);
    for (int32_t i : {63, 64, 65, 100, 127, 128, 129, 255, 256, 257, 333, 500, 511, 512, 513, 640,
                      777, 999, 1000})
        vecSizes.push_back(i);
    // The generator is seeded with a constant, so every call in one build returns the same order.
    // The 59 sizes add up to 8049 samples, which is the length of the streams built from them.
    std::shuffle(vecSizes.begin(), vecSizes.end(), std::mt19937(7));
    return vecSizes;
}

int32_t Total(const std::vector<int32_t> &vecSizes)
{
    int32_t lTotal = 0;
    for (int32_t l : vecSizes)
        lTotal += l;
    return lTotal;
}

// The whole signal through FIRFilter in one call, from silence.
template <class T>
std::vector<T> Reference(const std::vector<T> &vecTaps, const std::vector<T> &vecIn)
{
    // A fresh probe gives the reference its own silent history. The worker count of 2 plays no
    // part in what is compared, since the signal goes through FIRFilter and not the pooled form.
    auto spRef = MakeProbe(vecTaps, 2);
    std::vector<T> vecOut(vecIn.size());
    spRef->FIRFilter(vecOut.data(), vecIn.data(), int32_t(vecIn.size()));
    return vecOut;
}

// Adds nothing to the base fixture. The separate name gives the pooled tests a parameterised suite
// of their own, instantiated further down.
class clDSPOpFIRMTTest : public clDSPLevelTest
{
};

struct PoolCase
{
    int32_t lTaps;
    int32_t lWorkers;
};

// Runs one signal through the pooled filter block by block and compares the joined output with a
// single FIRFilter call. A sample lost or repeated in the history at a block border, or a sum
// formed in another order by a worker, would show up as a bit difference.
template <class T>
void CheckPooledMatchesSerial(const std::vector<PoolCase> &vecCases)
{
    const std::vector<int32_t> vecSizes = MixedSizes();
    const std::vector<T> vecIn = RandomVector<T>(size_t(Total(vecSizes)), 11);
    for (const PoolCase &Case : vecCases)
    {
        SCOPED_TRACE(::testing::Message() << "taps " << Case.lTaps << ", workers " << Case.lWorkers);
        // The seed is the tap count, so cases that differ only in workers filter with the same
        // coefficients.
        const std::vector<T> vecTaps = RandomVector<T>(size_t(Case.lTaps), uint32_t(Case.lTaps));
        const std::vector<T> vecRef = Reference(vecTaps, vecIn);
        auto spOp = MakeProbe(vecTaps, Case.lWorkers);
        std::vector<T> vecOut(vecIn.size());
        size_t sizePos = 0;
        bool bInPlace = false;
        for (int32_t lBlock : vecSizes)
        {
            // Blocks alternate between the two-buffer and the one-buffer overload on the same
            // probe, so both must carry on the same history.
            if (bInPlace)
            {
                // The one-buffer overload overwrites its input, so the block is first copied to
                // its final place in the output and filtered there.
                std::copy_n(vecIn.begin() + long(sizePos), lBlock, vecOut.begin() + long(sizePos));
                spOp->FIRFilterMT(vecOut.data() + sizePos, lBlock);
            }
            else
                spOp->FIRFilterMT(vecOut.data() + sizePos, vecIn.data() + sizePos, lBlock);
            sizePos += size_t(lBlock);
            bInPlace = !bInPlace;
        }
        EXPECT_TRUE(SameBits(vecOut, vecRef));
        // Without this check the comparison could also pass if every block had been filtered
        // serially.
        EXPECT_TRUE(spOp->Jobs != nullptr);  // the pool did run
    }
}

// Every pool size with one-tap, short and long filters at the detected level.
TEST(clDSPOpFIRMT, PooledEqualsSerialBitForBit)
{
    std::vector<PoolCase> vecCases;
    // Three tap counts times three pool sizes give nine cases. One tap needs no earlier samples at
    // all, while 300 taps reach back further than many of the blocks are long.
    for (int32_t lTaps : {1, 37, 300})
        for (int32_t lWorkers : {2, 4, 8})
            vecCases.push_back({lTaps, lWorkers});
    CheckPooledMatchesSerial<double>(vecCases);
    CheckPooledMatchesSerial<float>(vecCases);
}

TEST_P(clDSPOpFIRMTTest, PooledEqualsSerialBitForBit)
{
    CheckPooledMatchesSerial<double>({{300, 4}});
    CheckPooledMatchesSerial<float>({{300, 4}});
}

// Every form that filters through the ring, one block each in turn: the
// stream stays one signal.
template <class T>
void CheckFormsShareHistory()
{
    const std::vector<int32_t> vecSizes = MixedSizes();
    const std::vector<T> vecIn = RandomVector<T>(size_t(Total(vecSizes)), 5);
    const std::vector<T> vecTaps = RandomVector<T>(61, 6);
    const std::vector<T> vecRef = Reference(vecTaps, vecIn);
    auto spOp = MakeProbe(vecTaps, 4);
    std::vector<T> vecOut(vecIn.size());
    size_t sizePos = 0;
    int iForm = 0;
    for (int32_t lBlock : vecSizes)
    {
        T *tpDst = vecOut.data() + sizePos;
        const T *tpSrc = vecIn.data() + sizePos;
        // With 59 blocks, forms 0 to 3 get 12 turns and the last one 11. The pooled form sits at
        // two places in the cycle, so it hands its history to FIRFilter and to FIRDecimate and
        // takes it over from FIRDecimate and from the sample form.
        switch (iForm++ % 5)
        {
            case 0: spOp->FIRFilterMT(tpDst, tpSrc, lBlock); break;
            case 1: spOp->FIRFilter(tpDst, tpSrc, lBlock); break;
            case 2:
                for (int32_t i = 0; i < lBlock; i++)
                    tpDst[i] = spOp->FIRFilterSample(tpSrc[i]);
                break;
            case 3: spOp->FIRFilterMT(tpDst, tpSrc, lBlock); break;
            // Factor 1 keeps every input, so decimation must return lBlock outputs and act as a
            // plain filter.
            default: EXPECT_EQ(spOp->FIRDecimate(tpDst, tpSrc, 1, lBlock), lBlock); break;
        }
        sizePos += size_t(lBlock);
    }
    EXPECT_TRUE(SameBits(vecOut, vecRef));

    // After a reset the pooled form starts from silence again.
    spOp->FIRReset();
    // A FIR output depends only on present and past inputs, so the first 500 reference values also
    // hold for a stream that stops there.
    std::vector<T> vecAgain(vecIn.begin(), vecIn.begin() + 500);
    spOp->FIRFilterMT(vecAgain.data(), 500);
    EXPECT_TRUE(SameBits(vecAgain, std::vector<T>(vecRef.begin(), vecRef.begin() + 500)));
}

TEST_P(clDSPOpFIRMTTest, MixedFormsKeepOneHistory)
{
    CheckFormsShareHistory<double>();
    CheckFormsShareHistory<float>();
}

DSP_LEVEL_TEST_SUITE(clDSPOpFIRMTTest);

TEST(clDSPOpFIRMT, StableSizesAllocateNothing)
{
    const std::vector<double> vecTaps = RandomVector<double>(129, 3);
    auto spOp = MakeProbe(vecTaps, 4);
    std::vector<double> vecBuf = RandomVector<double>(1000, 4);
    // The largest block comes first and sets the sizes. No later block in the loop is longer, so
    // none has a reason to grow a buffer.
    spOp->FIRFilterMT(vecBuf.data(), 1000);
    const void *vpWork = spOp->FIRWorkBuf.GetPtr();
    const int32_t lWorkSize = spOp->FIRWorkBuf.GetSize();
    void *const *vpArgs = spOp->FIRJobArgs.get();
    // These checks stop the test early, because two null pointers would compare equal in the loop
    // and prove nothing.
    ASSERT_NE(vpWork, nullptr);
    ASSERT_NE(vpArgs, nullptr);
    // Sizes 3, 4 and 17 lie below, at and above the four workers. The repeated 1000 shows that the
    // short blocks did not shrink anything.
    for (int32_t lBlock : {1000, 999, 4, 512, 3, 1000, 17})
    {
        spOp->FIRFilterMT(vecBuf.data(), lBlock);
        EXPECT_EQ(spOp->FIRWorkBuf.GetPtr(), vpWork) << lBlock;
        EXPECT_EQ(spOp->FIRWorkBuf.GetSize(), lWorkSize) << lBlock;
        EXPECT_EQ(spOp->FIRJobArgs.get(), vpArgs) << lBlock;
    }
    // A reset releases the work block; the next pooled block makes it again.
    spOp->FIRReset();
    EXPECT_EQ(spOp->FIRWorkBuf.GetPtr(), nullptr);
    spOp->FIRFilterMT(vecBuf.data(), 200);
    // The bound is in bytes: 200 new samples plus 128 of history, one less than the 129 taps, give
    // 328 doubles or 2624 bytes. A larger block is accepted.
    EXPECT_GE(spOp->FIRWorkBuf.GetSize(), int32_t((200 + 128) * sizeof(double)));
}

// The probe holds a double filter, so the calls with float buffers must be refused for their type
// and those with a factor below 1 for their value. The message has to match exactly, including the
// name of the method that was called.
TEST(clDSPOpFIRMT, Refusals)
{
    const std::vector<double> vecTaps = RandomVector<double>(9, 1);
    auto spOp = MakeProbe(vecTaps, 2);
    std::vector<float> vecF(16, 1.0f);
    std::vector<double> vecD(16, 1.0);
    struct Case
    {
        // The lambdas capture the probe and buffers by reference, so they may run only while this
        // test's locals are alive.
        std::function<void()> fnCall;
        const char *cpText;
    };
    const Case Cases[] = {
        {[&] { spOp->FIRFilterMT(vecF.data(), 16); }, "clDSPOp::FIRFilterMT(): no float filter loaded"},
        {[&] { spOp->FIRDecimate(vecF.data(), 2, 16); }, "clDSPOp::FIRDecimate(): no float filter loaded"},
        {[&] { spOp->FIRDecimate_p(vecF.data(), 2, 16); },
         "clDSPOp::FIRDecimate_p(): no float filter loaded"},
        {[&] { spOp->FIRDecimate(vecD.data(), 0, 16); }, "clDSPOp::FIRDecimate(): lFactor < 1"},
        {[&] { spOp->FIRDecimate_p(vecD.data(), vecD.data(), -3, 16); },
         "clDSPOp::FIRDecimate_p(): lFactor < 1"},
    };
    for (const Case &c : Cases)
    {
        try
        {
            c.fnCall();
            // Reached only when the call returns normally. It records the failure and lets the
            // loop go on to the remaining cases.
            ADD_FAILURE() << "no throw: " << c.cpText;
        }
        catch (const std::exception &e)
        {
            EXPECT_STREQ(e.what(), c.cpText);
        }
    }
    // Empty blocks change nothing.
    spOp->FIRDecimate(vecD.data(), 3, 2);
    // Two inputs at factor 3 move the phase from 0 to 2, so this also shows that the refused calls
    // before it left the phase at 0.
    EXPECT_EQ(spOp->lFIRDecPhase, 2);
    EXPECT_EQ(spOp->FIRDecimate(vecD.data(), 3, 0), 0);
    EXPECT_EQ(spOp->FIRDecimate_p(vecD.data(), 3, -1), 0);
    EXPECT_EQ(spOp->lFIRDecPhase, 2);
}

// ---- Decimation ------------------------------------------------------------------

struct PhaseRow
{
    // Input i, counted from the start of the stream and not of the block, is kept when i % lFactor
    // is 0.
    int32_t lFactor;
    // The three vectors run in parallel, one entry per block, and must have equal lengths because
    // the test indexes them together.
    std::vector<int32_t> vecBlocks;
    std::vector<int32_t> vecCounts;  // outputs per block
    std::vector<int32_t> vecPhases;  // phase after each block
};

// Take the last row, factor 3. Block 8 keeps inputs 0, 3 and 6 and ends at phase 8 % 3 = 2. Block
// 16 covers inputs 8 to 23, keeps 9, 12, 15, 18 and 21 and ends at 24 % 3 = 0. The empty block
// changes nothing, and the single input 24 is kept, leaving phase 1.
const PhaseRow PhaseTable[] = {
    {2, {5, 5}, {3, 2}, {1, 0}},
    {3, {9}, {3}, {0}},
    {1, {7, 3}, {7, 3}, {0, 0}},
    {4, {3, 3, 3, 3}, {1, 1, 1, 0}, {3, 2, 1, 0}},
    {5, {1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 1}, {1, 2, 3, 4, 0, 1}},
    {3, {8, 16, 0, 1}, {3, 5, 0, 1}, {2, 0, 0, 1}},
};

// Both families from silence, block by block: counts and phases as in the
// table, the outputs those of FIRFilter at the kept inputs (the parallel
// form's those of the input before).
TEST(clDSPOpFIRDecimate, PhaseTable)
{
    const std::vector<double> vecTaps = RandomVector<double>(23, 2);
    for (const PhaseRow &Row : PhaseTable)
    {
        SCOPED_TRACE(::testing::Message() << "factor " << Row.lFactor);
        const int32_t lTotal = Total(Row.vecBlocks);
        const std::vector<double> vecIn = RandomVector<double>(size_t(lTotal), 8);
        std::vector<double> vecDelayed(vecIn.size());
        // Shifts the signal by one behind a leading zero and drops the last input. The guard
        // matters because end() - 1 is not valid on an empty vector.
        if (lTotal > 0)
            std::copy(vecIn.begin(), vecIn.end() - 1, vecDelayed.begin() + 1);
        const std::vector<double> vecRef = Reference(vecTaps, vecIn);
        const std::vector<double> vecRefDelayed = Reference(vecTaps, vecDelayed);
        for (bool bParallel : {false, true})
        {
            SCOPED_TRACE(bParallel ? "FIRDecimate_p" : "FIRDecimate");
            auto spOp = MakeProbe(vecTaps, 2);
            const std::vector<double> &vecExpect = bParallel ? vecRefDelayed : vecRef;
            int32_t lPos = 0;
            for (size_t b = 0; b < Row.vecBlocks.size(); b++)
            {
                const int32_t lBlock = Row.vecBlocks[b];
                // The extra element leaves room for a sentinel even when every input is kept, as
                // at factor 1, and keeps index 0 valid for an empty block.
                std::vector<double> vecOut(size_t(lBlock) + 1, -99.0);
                const int32_t lKept =
                    bParallel ? spOp->FIRDecimate_p(vecOut.data(), vecIn.data() + lPos, Row.lFactor, lBlock)
                              : spOp->FIRDecimate(vecOut.data(), vecIn.data() + lPos, Row.lFactor, lBlock);
                EXPECT_EQ(lKept, Row.vecCounts[b]) << "block " << b;
                EXPECT_EQ(spOp->lFIRDecPhase, Row.vecPhases[b]) << "block " << b;
                int32_t k = 0;
                for (int32_t i = lPos; i < lPos + lBlock; i++)
                {
                    // Here i runs over the whole stream while k counts outputs within this block,
                    // so a phase carried wrongly across a border shifts the values compared.
                    if (i % Row.lFactor == 0)
                    {
                        EXPECT_EQ(vecOut[size_t(k)], vecExpect[size_t(i)]) << "input " << i;
                        k++;
                    }
                }
                EXPECT_EQ(k, lKept);
                EXPECT_EQ(vecOut[size_t(lKept)], -99.0);  // nothing beyond the outputs
                lPos += lBlock;
            }
        }
    }
}

TEST(clDSPOpFIRDecimate, InPlaceFillsTheFront)
{
    const std::vector<float> vecTaps = RandomVector<float>(5, 9);
    const std::vector<float> vecIn = RandomVector<float>(9, 10);
    for (bool bParallel : {false, true})
    {
        auto spOp = MakeProbe(vecTaps, 2);
        std::vector<float> vecBuf = vecIn;
        const int32_t lKept = bParallel ? spOp->FIRDecimate_p(vecBuf.data(), 3, 9)
                                        : spOp->FIRDecimate(vecBuf.data(), 3, 9);
        EXPECT_EQ(lKept, 3);
        // Nine inputs at factor 3 give three outputs in elements 0 to 2. Elements 3 to 8 must
        // still hold the original input.
        EXPECT_TRUE(std::equal(vecBuf.begin() + 3, vecBuf.end(), vecIn.begin() + 3));
        // The parallel form's first output belongs to the silence before input 0.
        if (bParallel)
            EXPECT_EQ(vecBuf[0], 0.0f);
        else
            EXPECT_EQ(vecBuf[0], vecTaps[0] * vecIn[0]);
    }
}

class clDSPOpFIRDecimatePTest : public clDSPLevelTest
{
};

// The parallel form over a stream equals the serial one over the stream with
// a zero in front, for any team size, block split and form.
struct LagCase
{
    // Decimation factor for both the serial and the parallel run.
    int32_t lFactor;
    // OpenMP thread count given to the parallel probe only.
    int32_t lThreads;
};

// The serial probe filters the delayed stream and the parallel probe the original one, both with
// the same block sizes. Equal bits then mean that the parallel form lags by exactly one input,
// also across block borders.
template <class T>
void CheckParallelLagsOne(const std::vector<LagCase> &vecCases)
{
    const std::vector<int32_t> vecSizes = MixedSizes();
    const std::vector<T> vecIn = RandomVector<T>(size_t(Total(vecSizes)), 21);
    std::vector<T> vecDelayed(vecIn.size());
    std::copy(vecIn.begin(), vecIn.end() - 1, vecDelayed.begin() + 1);
    const std::vector<T> vecTaps = RandomVector<T>(301, 22);
    for (const LagCase &Case : vecCases)
    {
        const int32_t lFactor = Case.lFactor;
        auto spSerial = MakeProbe(vecTaps, 2);
        // Sized for the worst case, factor 1, where every input yields an output. It is cut to the
        // real count afterwards, for example 4025 of 8049 at factor 2.
        std::vector<T> vecSerial(vecIn.size());
        size_t sizeOut = 0, sizePos = 0;
        for (int32_t lBlock : vecSizes)
        {
            sizeOut += size_t(spSerial->FIRDecimate(vecSerial.data() + sizeOut,
                                                    vecDelayed.data() + sizePos, lFactor, lBlock));
            sizePos += size_t(lBlock);
        }
        vecSerial.resize(sizeOut);
        {
            SCOPED_TRACE(::testing::Message() << "factor " << lFactor << ", threads " << Case.lThreads);
            auto spOp = MakeProbe(vecTaps, 2, Case.lThreads);
            std::vector<T> vecOut(vecIn.size());
            std::vector<T> vecBlock;
            sizeOut = sizePos = 0;
            bool bInPlace = false;
            for (int32_t lBlock : vecSizes)
            {
                int32_t lKept;
                if (bInPlace)
                {
                    // The in-place form leaves its outputs at the front of the buffer, so it works
                    // on a scratch copy and only the lKept results are appended to the packed
                    // output.
                    vecBlock.assign(vecIn.begin() + long(sizePos), vecIn.begin() + long(sizePos) + lBlock);
                    lKept = spOp->FIRDecimate_p(vecBlock.data(), lFactor, lBlock);
                    std::copy_n(vecBlock.begin(), lKept, vecOut.begin() + long(sizeOut));
                }
                else
                    lKept = spOp->FIRDecimate_p(vecOut.data() + sizeOut, vecIn.data() + sizePos,
                                                lFactor, lBlock);
                sizeOut += size_t(lKept);
                sizePos += size_t(lBlock);
                bInPlace = !bInPlace;
            }
            vecOut.resize(sizeOut);
            // Matching outputs alone would not show a wrong phase after the last block, so the end
            // state is compared too.
            EXPECT_EQ(spOp->lFIRDecPhase, spSerial->lFIRDecPhase);
            EXPECT_TRUE(SameBits(vecOut, vecSerial));
        }
    }
}

// Teams of every size at the detected level; long blocks run in the team,
// short ones on the calling thread.
TEST(clDSPOpFIRDecimate, ParallelEqualsSerialDelayedByOne)
{
    // The pairs are factor and thread count. They include factor 1, which drops nothing, and a
    // team of a single thread.
    const std::vector<LagCase> vecCases = {{1, 4}, {1, 2}, {2, 1}, {2, 4}, {3, 2}, {5, 4}};
    CheckParallelLagsOne<double>(vecCases);
    CheckParallelLagsOne<float>(vecCases);
}

TEST_P(clDSPOpFIRDecimatePTest, ParallelEqualsSerialDelayedByOne)
{
    CheckParallelLagsOne<double>({{2, 3}});
    CheckParallelLagsOne<float>({{3, 2}});
}

// Compares the dot product with a plain long double sum. The error allowed grows with the sum of
// absolute products and not with the result, because terms of opposite sign can cancel to a small
// result while their rounding errors remain.
template <class T>
void CheckDotProduct(T tEps)
{
    // A count of 0 must give 0 without reading through the null pointers.
    EXPECT_EQ(dsp_dot_product(static_cast<const T *>(nullptr), nullptr, 0), T(0));
    const T tX = T(0.75), tY = T(-1.25);
    // A single term is compared exactly: 0.75 * -1.25 = -0.9375 has an exact form in both types.
    EXPECT_EQ(dsp_dot_product(&tX, &tY, 1), tX * tY);
    const std::vector<T> vecX = RandomVector<T>(1003, 31);
    const std::vector<T> vecY = RandomVector<T>(1003, 32);
    for (int32_t lCount : {2, 7, 16, 17, 33, 64, 1000, 1003})
    {
        // Only the first vector is shifted, so the two pointers also differ in their alignment
        // relative to each other.
        for (int32_t lOffset : {0, 1, 3})
        {
            // Keeps the shifted read inside the 1003 elements: a count of 1003 becomes 1002 at
            // offset 1 and 1000 at offset 3.
            const int32_t n = std::min<int32_t>(lCount, 1003 - lOffset);
            long double ldSum = 0.0L, ldAbs = 0.0L;
            for (int32_t i = 0; i < n; i++)
            {
                // The cast comes before the multiplication, so the product itself is formed in
                // long double and not rounded to T first.
                ldSum += (long double)vecX[size_t(i + lOffset)] * vecY[size_t(i)];
                ldAbs += std::fabs((long double)vecX[size_t(i + lOffset)] * vecY[size_t(i)]);
            }
            const T tGot = dsp_dot_product(vecX.data() + lOffset, vecY.data(), n);
            EXPECT_NEAR(double(tGot), double(ldSum), double(ldAbs) * double(tEps) * 4.0)
                << "n " << n << ", offset " << lOffset;
        }
    }
}

TEST_P(clDSPOpFIRDecimatePTest, DotProduct)
{
    // The tolerances are the machine epsilons of the two types, 2^-52 for double and 2^-23 for
    // float.
    CheckDotProduct<double>(2.220446049250313e-16);
    CheckDotProduct<float>(1.1920928955078125e-07f);
}

DSP_LEVEL_TEST_SUITE(clDSPOpFIRDecimatePTest);

}  // namespace
