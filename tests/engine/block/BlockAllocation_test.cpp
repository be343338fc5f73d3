// A running block loop allocates nothing: the plain and the matrix path
// with analysis, post-processing and the file-free push (the channels' jobs
// have a test of their own).
#include <gtest/gtest.h>

#include <cmath>
#include <omp.h>
#include <vector>

#include "engine/Crossfeed.h"
#include "tests/engine/block/BlockTestSupport.h"
#include "tests/engine/jobs/AllocationCounter.h"

TEST(BlockAllocation, RunningBlocksAllocateNothing)
{
    for (bool bMatrix : {false, true})
    {
        SCOPED_TRACE(bMatrix ? "matrix" : "plain");
        clFixedSource Source(44100, 2, 2, false);
        BlockFixture F(&Source, 44100, 2, 24, 0, 5);
        clBlockEngine &E = *F.upEngine;
        // The recording back-end and the test's hook would grow their records.
        E.bFreeRunning = true;
        E.bKeepSpectra = false;
        if (bMatrix)
        {
            E.bMatrix = true;
            E.ChannelMap[1].iTarget = 0;  // both sources into output 0
            E.Crossfeed = CrossfeedOpen();
            CrossfeedSetRate(E.Crossfeed, 44100);
            E.LoudnessLow = {0, 2.0 * 100.0 / 44100.0, 1.0, 10.0};
            E.LoudnessHigh = {0, 2.0 * 10000.0 / 44100.0, 1.0, 6.0};
            E.dLoudnessRangeLow = 10.0;
            E.dLoudnessRangeHigh = 20.0;
            E.bLoudness = true;
            E.ApplyLoudness(0.0);
        }
        std::vector<int16_t> vecBlock(2 * 4704);
        for (size_t i = 0; i < vecBlock.size(); i++)
            vecBlock[i] = int16_t(std::lround(8000.0 * std::sin(0.07 * double(i))));
        // The analysis queues and the OpenMP team settle in the first blocks.
        for (int i = 0; i < 10; i++)
            F.RunBlock(vecBlock, 2, 16);
        alloccount::clCounting Counter;
        for (int i = 0; i < 50; i++)
            F.RunBlock(vecBlock, 2, 16);
#if defined(KMP_VERSION_MAJOR)
        // LLVM's OpenMP run-time (the clang sanitizer build) allocates in a
        // worksharing loop nested in a parallel region; the g++ build with
        // GNU's run-time counts.
        (void)Counter.Count();
#else
        EXPECT_EQ(Counter.Count(), 0);
#endif
        EXPECT_GT(E.lOutputFrames, 0);
        EXPECT_GT(E.iSpectra, 0);
    }
}
