// A running block allocates nothing: jobs of every kind, through the pool.
#include <memory>
#include <vector>

#include "dsp/resample/clFilter.h"
#include "dsp/resample/clPolyphaseDesign.h"
#include "engine/matrix/clMatrixPluginRIAA.h"
#include "tests/engine/jobs/AllocationCounter.h"
#include "tests/engine/jobs/JobTestSupport.h"

TEST(ChannelJobAllocation, ThousandBlocksOfEveryKindAllocateNothing)
{
    constexpr int32_t lChannels = 2;
    constexpr int32_t lBlock = 441;
    // 441 * 16 = 7056 samples, which the DSD stage set up below brings down by 16 to the 441 that
    // the later kinds take.
    constexpr int32_t lOneBit = lBlock * 16;  // DSD64 samples of the block
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    E.ThreadPoolCreate(lChannels);

    clPolyphaseDesign Design;
    Design.Initialize(44100, 48000, true, false);
    std::vector<double> vecImpulse(256, 0.0);
    // A single tap of 0.5 at index 3 makes the convolution a delay of three samples at half level.
    vecImpulse[3] = 0.5;
    E.iPcmFilter = 8;  // poly-sinc-short-lp
    E.iDirection = 1;
    E.dRatio = 48000.0 / 44100.0;
    E.bMatrix = true;
    E.bConvolution = true;
    E.bSpeakers = true;
    E.iMeterMode = 1;
    for (int32_t i = 0; i < lChannels; i++)
    {
        E.SizeChannel(i, lOneBit, 1024);
        E.DSD[i].Initialize(0, 254, false, true, false);
        E.RampIn[i].SetSize(64);
        E.VolumeRamp[i].SetSize(64);
        E.VolumeRamp[i].ResetTo(0.5);
        E.Polyphase[i] = clPolyphase::Create();
        E.Polyphase[i]->Initialize(Design);
        E.ConvolutionFilter[i] = clFilter::Create();
        ASSERT_TRUE(E.ConvolutionFilter[i]->Initialize(vecImpulse.data(), 256, 2));
        E.bChannelConvolution[i] = true;
        E.ProcessList[i].push_back(std::make_shared<clMatrixPluginRIAA>(44100, "riaa"));
        E.DelayLine[i].SetSize(17, 0.0);
        E.Dither[i].Initialize(5, 24, 7);  // TPDF
    }
    // A 1-bit pattern at a quarter of full scale's density swing.
    std::vector<double> vecOneBit(lOneBit);
    // Every fourth sample is -1 and the other three are +1, so four samples sum to 2 and average
    // 0.5.
    for (int32_t n = 0; n < lOneBit; n++)
        vecOneBit[n] = (n % 4 == 0) ? -1.0 : 1.0;

    // Kind 1 must come first, as it turns the 1-bit input into the block that kinds 3, 2 and 0
    // then work on. The job entries are rewritten after each submit, which relies on the submit
    // returning only when the workers are done.
    const auto RunBlock = [&] {
        for (int32_t i = 0; i < lChannels; i++)
        {
            std::copy(vecOneBit.begin(), vecOneBit.end(), E.In(i));
            E.Jobs[i] = ChannelJob{1, lOneBit, 0, 1};
        }
        E.ThreadPoolSubmit(lChannels, E.JobList);
        for (const int32_t iKind : {3, 2, 0})
        {
            for (int32_t i = 0; i < lChannels; i++)
                E.Jobs[i] = ChannelJob{iKind, lBlock, 0, 0};
            E.ThreadPoolSubmit(lChannels, E.JobList);
        }
    };
    // The stages fill and reach their steady state first.
    for (int iBlock = 0; iBlock < 20; iBlock++)
        RunBlock();
    int64_t lProduced = 0;
    int64_t lAllocations = 0;
    {
        // Construction clears the count before arming it. Count() disarms again, so the checks
        // further down can allocate freely.
        alloccount::clCounting Counting;
        for (int iBlock = 0; iBlock < 1000; iBlock++)
        {
            RunBlock();
            // Kind 0 runs last in RunBlock, so this is the resampler's output count.
            lProduced += E.Jobs[0].lResult;
        }
        lAllocations = Counting.Count();
    }
    EXPECT_EQ(lAllocations, 0);
    EXPECT_EQ(E.iClipCount.load(), 0) << "nothing limited";
    // 441 * 48000 / 44100 is 480 samples per block; the total may be off by one block.
    EXPECT_NEAR(double(lProduced), 1000.0 * 480.0, 480.0);
    // Skipped metering would allocate nothing either, so the zero above counts only if the meters
    // moved.
    EXPECT_GT(E.Meters[0][2], -386.0) << "the meters ran";

    // The counter sees the workers: a limiting block builds its log line.
    for (int32_t i = 0; i < lChannels; i++)
        E.VolumeRamp[i].ResetTo(1000.0);
    {
        // Without this counter-check, a counter blind to the worker threads would pass the test
        // above.
        alloccount::clCounting Counting;
        RunBlock();
        lAllocations = Counting.Count();
    }
    EXPECT_GT(lAllocations, 0);
    // The count was 0 before this single block, so each of the two channels has added one.
    EXPECT_EQ(E.iClipCount.load(), lChannels);
}
