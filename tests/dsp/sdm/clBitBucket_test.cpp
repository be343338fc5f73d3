#include "dsp/sdm/clBitBucket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>

namespace
{

// A new window: the ring at the next power of two, the fill pattern placed
// (L / 2 odd codes counted), back at position 0 with the oldest code 0.
TEST(clBitBucket, InitializeFillsTheAlternatingPattern)
{
    const struct
    {
        uint32_t uiLength;
        uint8_t ucOdd;
        int64_t llAllocated;
        uint32_t uiOnes;
    } Cases[] = {{28, 1, 32, 14}, {112, 1, 128, 56}, {112, 3, 128, 112}, {64, 1, 64, 32}, {1, 1, 1, 0}};
    for (const auto &c : Cases)
    {
        clBitBucket Bucket;
        Bucket.Initialize(c.uiLength, c.ucOdd);
        EXPECT_EQ(Bucket.GetLength(), c.uiLength);
        EXPECT_EQ(Bucket.GetAllocated(), c.llAllocated) << c.uiLength;
        EXPECT_EQ(Bucket.GetOnes(), c.uiOnes) << c.uiLength;
        EXPECT_EQ(Bucket.GetPosition(), 0u) << c.uiLength;
        EXPECT_EQ(Bucket.GetOldest(), 0) << c.uiLength;
    }
}

// Against a queue of the last L codes: after each write the oldest code is
// the one written L - 1 steps before (the fill pattern 1, 0, 1 ... at first),
// and the count is the one bits of the L newest codes, 2-bit codes included;
// a stepped copy handed back with Keep goes on in the same way.
TEST(clBitBucket, DelaysByLMinusOneAndCountsTheNewestCodes)
{
    for (uint8_t ucOdd : {uint8_t(1), uint8_t(3)})
    {
        const uint32_t uiLength = 28;
        clBitBucket Bucket;
        Bucket.Initialize(uiLength, ucOdd);
        std::deque<uint32_t> Last;
        for (uint32_t i = 0; i < uiLength; i++)
            Last.push_back((i & 1) ? ucOdd : 0);
        std::mt19937 Gen(ucOdd);
        for (int i = 0; i < 1000; i++)
        {
            const uint32_t uiCode = Gen() % (ucOdd + 1u);
            if (i < 500)
                Bucket.Place(uiCode);
            else
            {
                clBitBucket::clCursor Copy = Bucket.GetCursor();
                Copy.Place(uiCode);
                Bucket.Keep(Copy);
            }
            Last.pop_front();
            Last.push_back(uiCode);
            uint32_t uiOnes = 0;
            for (uint32_t c : Last)
                uiOnes += (c & 1) + (c >> 1);
            ASSERT_EQ(Bucket.GetOnes(), uiOnes) << i;
            ASSERT_EQ(Bucket.GetOldest(), Last.front()) << i;
            ASSERT_EQ(Bucket.GetPosition(), uint64_t(i + 1) % uiLength) << i;
        }
    }
}

}  // namespace
