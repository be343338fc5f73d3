/*
 * Runs ReduceSamples() and WidenBytes() over one shared pseudo-random input, forcing one supported
 * DSP level after another, and compares each output with a scalar formula worked out in place.
 */
#include "formats/WriterSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace writer_samples_test
{

// At every level the processor has, the reduction is the floor of the
// sample over 2^shift and the widening the byte's two's-complement value,
// over lengths that leave vector tails.
TEST(WriterSamples, EveryLevelMatchesTheArithmetic)
{
    std::vector<int32_t> vecIn(1031);
    std::vector<uint8_t> vecBytes(vecIn.size());
    uint32_t uSeed = 7;
    for (size_t i = 0; i < vecIn.size(); i++)
    {
        uSeed = uSeed * 1664525u + 1013904223u;
        vecIn[i] = int32_t(uSeed);
        vecBytes[i] = uint8_t(uSeed >> 13);
    }
    // The extremes and the values next to zero are where rounding shows: -1 shifted by 8 must give
    // floor(-1/256) = -1, where truncation would give 0.
    vecIn[0] = INT32_MIN;
    vecIn[1] = INT32_MAX;
    vecIn[2] = -1;
    vecIn[3] = 1;
    for (clDSPLevel eLevel : DSPLevelAll)
    {
        if (!DSPLevelSupported(eLevel))
            continue;
        SCOPED_TRACE(DSPLevelName(eLevel));
        DSPForceLevel(eLevel);
        for (size_t sizeCount : {size_t(0), size_t(1), size_t(7), size_t(33), vecIn.size()})
        {
            // One element more than is asked for: the 12345 behind the last sample reveals a
            // vector loop that writes past sizeCount, also when the count is 0.
            std::vector<int32_t> vecOut(sizeCount + 1, 12345);
            for (uint32_t uShift : {0u, 8u, 16u})
            {
                ReduceSamples(vecOut.data(), vecIn.data(), sizeCount, uShift);
                for (size_t i = 0; i < sizeCount; i++)
                    ASSERT_EQ(vecOut[i], int32_t(std::floor(double(vecIn[i]) / std::ldexp(1.0, int(uShift)))));
                EXPECT_EQ(vecOut[sizeCount], 12345);
            }
            WidenBytes(vecOut.data(), vecBytes.data(), sizeCount);
            // A byte of 200 must come out as 200 - 256 = -56.
            for (size_t i = 0; i < sizeCount; i++)
                ASSERT_EQ(vecOut[i], vecBytes[i] < 128 ? int32_t(vecBytes[i]) : int32_t(vecBytes[i]) - 256);
            EXPECT_EQ(vecOut[sizeCount], 12345);
        }
    }
    DSPReleaseLevel();
}

}  // namespace writer_samples_test
