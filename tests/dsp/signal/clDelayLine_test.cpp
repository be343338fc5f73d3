/*
 * Checks the delay line for double samples and for single bytes. Each test builds a line, gives it
 * a length and a fill value with SetSize, then feeds known samples and compares what comes out. A
 * line of size n gives its input back n - 1 samples later, and the fill comes out until then. What
 * a line holds carries over from call to call, so later expectations in a test depend on what the
 * earlier calls left behind.
 */
#include "dsp/signal/clDelayLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

template <class T>
class DelayLineTest : public ::testing::Test
{
protected:
    // The fill the engine uses: 0.0 for PCM, the 1-bit silence byte for packed data.
    static T Fill() { return sizeof(T) == 1 ? T(0xAA) : T(0); }
};

using SampleTypes = ::testing::Types<double, unsigned char>;
TYPED_TEST_SUITE(DelayLineTest, SampleTypes);

TYPED_TEST(DelayLineTest, DelaysBySizeLessOne)
{
    using T = TypeParam;
    const T tFill = this->Fill();
    struct Case
    {
        int32_t lSize;
        std::vector<int> vecExpect;  // -1: the fill
    };
    // Size 4 delays by three, so three fills come first and samples 4 to 6 stay in the line. Sizes
    // 0 and 1 both pass the input straight through, and at size 7 the delay of 6 equals the
    // input's length, so only fill comes out.
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6}},
        {1, {1, 2, 3, 4, 5, 6}},
        {2, {-1, 1, 2, 3, 4, 5}},
        {4, {-1, -1, -1, 1, 2, 3}},
        {7, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case &c : cases)
    {
        clDelayLine<T> line;
        line.SetSize(c.lSize, tFill);
        std::vector<T> vecBuffer = {1, 2, 3, 4, 5, 6};
        line.Process(vecBuffer.data(), 6);
        for (size_t i = 0; i < vecBuffer.size(); i++)
        {
            const T tExpect = c.vecExpect[i] < 0 ? tFill : T(c.vecExpect[i]);
            EXPECT_EQ(vecBuffer[i], tExpect) << "size " << c.lSize << " sample " << i;
        }
    }
}

// Every form and block size gives the input shifted by size - 1.
TYPED_TEST(DelayLineTest, BlocksOfAnySizeGiveTheSameShift)
{
    using T = TypeParam;
    const T tFill = this->Fill();
    std::mt19937 gen(118);
    // 997 is prime, so apart from 1 no block size below divides it and the last call is a short
    // one: blocks of 64 end with 37 samples.
    std::vector<T> vecIn(997);
    for (T &t : vecIn)
        t = static_cast<T>(gen() % 200 + 1);

    for (int32_t lSize : {0, 1, 2, 5, 64, 300})
    {
        const int32_t lDelay = lSize > 0 ? lSize - 1 : 0;
        std::vector<T> vecExpect(vecIn.size());
        for (size_t i = 0; i < vecIn.size(); i++)
            vecExpect[i] = int32_t(i) >= lDelay ? vecIn[i - lDelay] : tFill;

        // 63, 64 and 65 lie around the line size of 64, 299 is the delay of size 300, and 1000
        // puts the whole input through in one call.
        for (int32_t lBlock : {1, 3, 4, 63, 64, 65, 299, 1000})
        {
            for (int iForm = 0; iForm < 3; iForm++)
            {
                clDelayLine<T> line;
                line.SetSize(lSize, tFill);
                std::vector<T> vecOut(vecIn.size());
                std::vector<T> vecWork = vecIn;
                for (size_t i = 0; i < vecIn.size(); i += lBlock)
                {
                    const int32_t lCount = std::min<int32_t>(lBlock, int32_t(vecIn.size() - i));
                    if (iForm == 0)
                        line.Process(vecWork.data() + i, lCount);
                    else if (iForm == 1)
                        line.Process(vecOut.data() + i, vecIn.data() + i, lCount);
                    else
                        // One sample at a time, the two forms in turn.
                        for (int32_t k = 0; k < lCount; k++)
                            if (k % 2)
                                line.ProcessSample(&vecWork[i + k]);
                            else
                                line.ProcessSample(&vecWork[i + k], &vecIn[i + k]);
                }
                // Forms 0 and 2 leave their output in vecWork; form 1 has written vecOut itself.
                if (iForm != 1)
                    vecOut = vecWork;
                ASSERT_EQ(vecOut, vecExpect) << "size " << lSize << " block " << lBlock << " form " << iForm;
            }
        }
    }
}

TYPED_TEST(DelayLineTest, SetSizeAndResetStartAgainFromTheFill)
{
    using T = TypeParam;
    clDelayLine<T> line;
    line.SetSize(3, T(9));
    std::vector<T> vecBuffer = {1, 2, 3};
    line.Process(vecBuffer.data(), 3);
    EXPECT_EQ(vecBuffer, (std::vector<T>{9, 9, 1}));

    // The size stays 3, yet the samples 2 and 3 still held from the first block must be gone: the
    // output is 7, 7, 4 and not 2, 3, 4.
    line.SetSize(3, T(7));
    vecBuffer = {4, 5, 6};
    line.Process(vecBuffer.data(), 3);
    EXPECT_EQ(vecBuffer, (std::vector<T>{7, 7, 4}));

    line.Reset(T(8));
    vecBuffer = {1, 2, 3};
    line.Process(vecBuffer.data(), 3);
    EXPECT_EQ(vecBuffer, (std::vector<T>{8, 8, 1}));
    EXPECT_EQ(line.GetSize(), 3);
}

TYPED_TEST(DelayLineTest, RefusedCallsLeaveTheLineAlone)
{
    using T = TypeParam;
    clDelayLine<T> line;
    T tSample = 1;
    for (int32_t lSize : {0, 3})
    {
        line.SetSize(lSize, T(0));
        for (int32_t lCount : {0, -1})
        {
            try
            {
                line.Process(&tSample, lCount);
                ADD_FAILURE() << "no exception for " << lCount;
            }
            catch (const std::range_error &e)
            {
                EXPECT_STREQ(e.what(), "clDelayLine::Process(): lCount <= 0");
            }
            EXPECT_THROW(line.Process(&tSample, &tSample, lCount), std::range_error);
        }
    }

    // The last SetSize gave size 3, so this call puts out two fills and leaves 1 and 2 in the
    // line. Their return after the refused SetSize(-1) shows that both the size and the contents
    // were kept.
    std::vector<T> vecBuffer = {1, 2};
    line.Process(vecBuffer.data(), 2);
    try
    {
        line.SetSize(-1, T(0));
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error &e)
    {
        EXPECT_STREQ(e.what(), "clDelayLine::SetSize(): lNewSize < 0");
    }
    EXPECT_EQ(line.GetSize(), 3);
    vecBuffer = {3, 4};
    line.Process(vecBuffer.data(), 2);
    EXPECT_EQ(vecBuffer, (std::vector<T>{1, 2}));
}

// Peek shows what Process would give next without moving the line, and Push
// moves it as Process does, over block sizes across the ring's wrap.
TYPED_TEST(DelayLineTest, PeekShowsWhatLeavesAndPushMovesAsProcess)
{
    using T = TypeParam;
    const int32_t lBlocks[] = {1, 3, 2, 7, 64, 5, 100, 1, 9};
    for (const int32_t lSize : {0, 1, 2, 5, 64})
    {
        clDelayLine<T> lineA, lineB;
        lineA.SetSize(lSize, this->Fill());
        lineB.SetSize(lSize, this->Fill());
        int32_t lNext = 1;
        for (int32_t lRound = 0; lRound < 40; lRound++)
        {
            const int32_t lCount = lBlocks[lRound % 9];
            std::vector<T> vecIn(static_cast<size_t>(lCount)), vecOut(static_cast<size_t>(lCount));
            // One element more than Peek may write. The inputs are never 0, so a sample written
            // past the reported count would show there.
            std::vector<T> vecPeek(static_cast<size_t>(lCount) + 1, T(0));
            for (T &t : vecIn)
                t = T(lNext++ % 200 + 1);
            const int32_t lPeeked = lineA.Peek(vecPeek.data(), lCount);
            lineB.Process(vecOut.data(), vecIn.data(), lCount);
            // Peek can give at most the lSize - 1 samples already held. At size 5 a block of 7
            // yields 4; the other three outputs of Process come from the block itself.
            ASSERT_EQ(lPeeked, std::min(lCount, std::max(lSize - 1, 0))) << "size " << lSize;
            for (int32_t i = 0; i < lPeeked; i++)
                ASSERT_EQ(vecPeek[size_t(i)], vecOut[size_t(i)]) << "size " << lSize << " round " << lRound;
            EXPECT_EQ(vecPeek[size_t(lPeeked)], T(0)) << "size " << lSize;
            // This has to follow the Peek, since it moves lineA past the samples just compared and
            // brings it level with lineB.
            lineA.Push(vecIn.data(), lCount);
        }
        // 70 samples are more than the longest delay, 63, so this drains everything both lines
        // hold.
        std::vector<T> vecA(70, T(1)), vecB(70, T(1));
        lineA.Process(vecA.data(), 70);
        lineB.Process(vecB.data(), 70);
        EXPECT_EQ(vecA, vecB) << "size " << lSize;
    }
}

}  // namespace
