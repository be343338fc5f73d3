// The channel job's kinds 1 to 3, the delta-sigma branches of kind 0 and the
// pool's worker range.
#include <memory>
#include <string>
#include <vector>

#include "dsp/resample/clFilter.h"
#include "engine/matrix/clMatrixPlugin.h"
#include "tests/engine/jobs/JobTestSupport.h"

namespace
{
// A plug-in that applies x -> x * dScale + dOffset and records its name.
class clAffinePlugin : public clMatrixPlugin
{
public:
    // The call list is borrowed and must outlive every Process() call. Plug-ins that share one
    // list show their order in it, but appending takes no lock, so they must not run at the same
    // time.
    clAffinePlugin(std::vector<std::string> *pvecCalls, const char *cpName, double dScale, double dOffset)
        : pvecCalls(pvecCalls), strName(cpName), dScale(dScale), dOffset(dOffset)
    {
    }
    void Process(double *dpBuffer, uint32_t uCount) override
    {
        pvecCalls->push_back(strName + ":" + std::to_string(uCount));
        for (uint32_t i = 0; i < uCount; i++)
            dpBuffer[i] = dpBuffer[i] * dScale + dOffset;
    }
    void Reset() override {}

private:
    std::vector<std::string> *pvecCalls;
    std::string strName;
    double dScale;
    double dOffset;
};

// Steps of 0.125 are exact in binary, so tests can compare results for equality. Ramp(64, -1.0)
// runs from -1.0 to 6.875.
std::vector<double> Ramp(int32_t lCount, double dStart)
{
    std::vector<double> vecRamp(lCount);
    for (int32_t i = 0; i < lCount; i++)
        vecRamp[i] = dStart + 0.125 * i;
    return vecRamp;
}
}  // namespace

// Calls the worker function directly, without a pool, at the first index out of range and at one
// far beyond it. The -7 is a marker: any write to the result would replace it.
TEST(ChannelJobPool, WorkerIndicesFrom128TouchNoJob)
{
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    for (const int32_t iKind : {0, 1, 2, 3})
    {
        ChannelJob Job{iKind, 16, -7, 1};
        E.ThreadPoolJob(128, &Job);
        E.ThreadPoolJob(1000, &Job);
        EXPECT_EQ(Job.iKind, iKind);
        EXPECT_EQ(Job.lCount, 16);
        EXPECT_EQ(Job.lResult, -7);
        EXPECT_EQ(Job.bConvert, 1);
    }
}

// Each channel gets its own level and its own count, so a worker that took another's job or buffer
// would be noticed. Channel 2, for example, must return 48 samples of 0.375.
TEST(ChannelJobPool, EveryWorkerServesItsOwnChannel)
{
    constexpr int32_t lChannels = 4;
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    E.ThreadPoolCreate(lChannels);
    // With filter 0 and equal rates the count passes through unchanged, which lets the result be
    // compared with the job's own count.
    E.iPcmFilter = 0;
    E.bClip = true;
    for (int32_t i = 0; i < lChannels; i++)
    {
        E.SizeChannel(i, 64, 64);
        E.SetInput(i, std::vector<double>(64, 0.125 * (i + 1)));
        E.Jobs[i] = ChannelJob{0, 16 * (i + 1), -1, 0};
    }
    E.ThreadPoolSubmit(lChannels, E.JobList);
    for (int32_t i = 0; i < lChannels; i++)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(E.Jobs[i].lResult, 16 * (i + 1));
        EXPECT_EQ(E.Out(i)[0], 0.125 * (i + 1));
    }
}

TEST(ChannelJobKind1, PassesTheCountWithoutAStage)
{
    struct Case
    {
        int32_t lChannel;
        uint8_t bConvert;
    };
    // Channels from 48 on have no DSD stage; channel 0 with the flag clear
    // does not run its stage.
    for (const Case &C : {Case{48, 1}, Case{127, 1}, Case{0, 0}})
    {
        SCOPED_TRACE(C.lChannel);
        auto upEngine = std::make_unique<clJobEngine>();
        clJobEngine &E = *upEngine;
        E.SizeChannel(C.lChannel, 64, 64);
        const std::vector<double> vecIn = Ramp(64, -1.0);
        E.SetInput(C.lChannel, vecIn);
        EXPECT_EQ(E.RunJob(C.lChannel, 1, 64, C.bConvert), 64);
        // The returned count alone would not show a stage that had altered the samples, so the
        // buffer is compared as well.
        EXPECT_EQ(std::vector<double>(E.In(C.lChannel), E.In(C.lChannel) + 64), vecIn);
    }
}

// Channel 47 is the last one with a DSD stage. Four halvings take 1024 samples to 64, whereas a
// skipped stage would return 1024.
TEST(ChannelJobKind1, RunsTheDsdStageOnTheFirst48Channels)
{
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    E.SizeChannel(47, 1024, 1024);
    E.DSD[47].Initialize(0, 254, false, true, false);  // four FIR stages by 2, no filter
    E.SetInput(47, std::vector<double>(1024, 1.0));
    EXPECT_EQ(E.RunJob(47, 1, 1024, 1), 64);
}

// Convolution is not switched on here, so kind 2 only compensates the gain. A factor of 2.0 turns
// -2.0 into -1.0; factors of 1.0 and 0.5 leave the samples alone. Halving is exact, so the
// comparison can be too.
TEST(ChannelJobKind2, GainCompensationWithoutConvolution)
{
    struct Case
    {
        double dFactor;
        double dScale;
    };
    // Only a factor above 1 divides.
    for (const Case &C : {Case{2.0, 0.5}, Case{1.0, 1.0}, Case{0.5, 1.0}})
    {
        SCOPED_TRACE(C.dFactor);
        auto upEngine = std::make_unique<clJobEngine>();
        clJobEngine &E = *upEngine;
        E.SizeChannel(6, 32, 32);
        E.dConvolutionGain = C.dFactor;
        const std::vector<double> vecIn = Ramp(32, -2.0);
        E.SetInput(6, vecIn);
        E.RunJob(6, 2, 32);
        for (int32_t i = 0; i < 32; i++)
            ASSERT_EQ(E.In(6)[i], vecIn[i] * C.dScale) << i;
    }
}

// Kind 2 works in place, so input and output are both found in the channel's In buffer. The
// impulse of 1.0 at tap 5 adds five samples of delay to the zeros given out while the filter's
// block fills.
TEST(ChannelJobKind2, ConvolutionDelaysExactlyAfterZerosWhileFilling)
{
    constexpr int32_t lTaps = 64;
    constexpr int32_t lDelay = 5;
    constexpr int32_t lBlock = 16;
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    E.SizeChannel(9, lBlock, lBlock);
    E.ConvolutionFilter[9] = clFilter::Create();
    std::vector<double> vecImpulse(lTaps, 0.0);
    vecImpulse[lDelay] = 1.0;
    ASSERT_TRUE(E.ConvolutionFilter[9]->Initialize(vecImpulse.data(), lTaps, 2));
    // Samples given out before the first filtered one. If the filter's block were 128 samples,
    // this would be 128 - 16 = 112 and the whole lag 117.
    const int32_t lFill = E.ConvolutionFilter[9]->GetBlockSize() - lBlock;
    // At least one whole block has to fall into the filling phase, or the zeros would hardly be
    // tested.
    ASSERT_GE(lFill, lBlock);
    E.bConvolution = true;
    E.bChannelConvolution[9] = true;
    E.dConvolutionGain = 4.0;  // not applied while convolution runs

    std::vector<double> vecIn;
    std::vector<double> vecOut;
    for (int32_t lBlocks = 0; lBlocks < 24; lBlocks++)
    {
        // Each block starts 16 * 0.125 = 2.0 above the last: block 0 ends at 2.875 and block 1
        // starts at 3.0, so the input is one unbroken ramp. It starts at 1.0, so no input sample
        // can be taken for a filling zero.
        const std::vector<double> vecBlock = Ramp(lBlock, 1.0 + lBlocks * lBlock * 0.125);
        vecIn.insert(vecIn.end(), vecBlock.begin(), vecBlock.end());
        E.SetInput(9, vecBlock);
        E.RunJob(9, 2, lBlock);
        vecOut.insert(vecOut.end(), E.In(9), E.In(9) + lBlock);
    }
    const int32_t lLag = lFill + lDelay;
    for (size_t n = 0; n < vecOut.size(); n++)
    {
        // Filling zeros must be exact. From lFill on the samples come out of the convolution and
        // may carry rounding, including the five before the impulse meets the first input sample,
        // which are still 0.0 within the tolerance.
        if (n < size_t(lFill))
            ASSERT_EQ(vecOut[n], 0.0) << "filling, sample " << n;
        else
            ASSERT_NEAR(vecOut[n], n < size_t(lLag) ? 0.0 : vecIn[n - lLag], 1e-9) << "sample " << n;
    }

    // A channel whose filter is not loaded passes unchanged.
    E.bChannelConvolution[9] = false;
    // Convolution as a whole is still on and the factor is still 4.0, so an exact match also shows
    // that the gain is not divided out for a channel without a filter.
    const std::vector<double> vecBlock = Ramp(lBlock, 3.0);
    E.SetInput(9, vecBlock);
    E.RunJob(9, 2, lBlock);
    EXPECT_EQ(std::vector<double>(E.In(9), E.In(9) + lBlock), vecBlock);
}

// The three steps do not commute, so the values prove the order as well as the recorded names do.
// An input of 0 gives (0 + 1) * 2 - 3 = -1, while doubling first would give -2.
TEST(ChannelJobKind3, PluginsRunInListOrderOnTheChannelBuffer)
{
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    std::vector<std::string> vecCalls;
    E.SizeChannel(11, 8, 8);
    E.ProcessList[11].push_back(std::make_shared<clAffinePlugin>(&vecCalls, "add", 1.0, 1.0));
    E.ProcessList[11].push_back(std::make_shared<clAffinePlugin>(&vecCalls, "double", 2.0, 0.0));
    E.ProcessList[11].push_back(std::make_shared<clAffinePlugin>(&vecCalls, "less3", 1.0, -3.0));
    E.SetInput(11, {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0});
    // Six of the eight samples are processed, so the last two show whether a plug-in ran past the
    // count.
    E.RunJob(11, 3, 6);
    EXPECT_EQ(vecCalls, (std::vector<std::string>{"add:6", "double:6", "less3:6"}));
    // (x + 1) * 2 - 3 on the first six; the rest untouched.
    EXPECT_EQ(std::vector<double>(E.In(11), E.In(11) + 8),
              (std::vector<double>{-1.0, 1.0, 3.0, 5.0, 7.0, 9.0, 6.0, 7.0}));
}

namespace
{
// One scripted conversion and what the job must make of it. lAnswer, bOverload and bThrow set the
// converter's behaviour; cpForm is the converter call expected, lResult the job's result and
// iCounted the overloads added to iClipCount.
struct SdmCase
{
    const char *cpName;
    bool bOneBitSource;
    bool bPipelined;
    int32_t lAnswer;
    bool bOverload;
    bool bThrow;
    const char *cpForm;
    int64_t lResult;
    int32_t iCounted;
};

// A refusal of -1 and an exception both end as a result of 0. The refused case also reports an
// overload, yet must not count it, since nothing was produced.
constexpr SdmCase SdmCases[] = {
    {"1-bit source, plain", true, false, 6, false, false, "Convert(1-bit)", 6, 0},
    {"1-bit source, pipelined", true, true, 6, false, false, "ConvertPipelined(1-bit)", 6, 0},
    {"multi-bit source, plain", false, false, 6, false, false, "Convert(double)", 6, 0},
    {"multi-bit source, pipelined", false, true, 6, false, false, "ConvertPipelined(double)", 6, 0},
    {"an overload counts once", false, false, 6, true, false, "Convert(double)", 6, 1},
    {"nothing produced", true, false, 0, false, false, "Convert(1-bit)", 0, 0},
    {"capacity refused", false, true, -1, true, false, "ConvertPipelined(double)", 0, 0},
    {"1-bit converter throws", true, false, 6, false, true, "Convert(1-bit)", 0, 0},
    {"multi-bit converter throws", false, true, 6, false, true, "ConvertPipelined(double)", 0, 0},
};
}  // namespace

TEST(ChannelJobSdm, BranchFormResultMetersAndOverloads)
{
    for (const SdmCase &C : SdmCases)
    {
        SCOPED_TRACE(C.cpName);
        EngineLog Lines;
        auto upEngine = std::make_unique<clJobEngine>();
        clJobEngine &E = *upEngine;
        auto *pConverter = new clScriptedConverter;
        // The slot's previous converter is deleted first, because overwriting the pointer would
        // lose it.
        delete E.DeltaSigma[7];
        E.DeltaSigma[7] = pConverter;
        pConverter->lAnswer = C.lAnswer;
        pConverter->bOverload = C.bOverload;
        pConverter->bThrow = C.bThrow;
        // The two sizes differ so that the capacity check can tell the buffers apart: 48 doubles
        // of output are 384 bytes, 32 of input only 256.
        E.SizeChannel(7, 32, 48);
        E.bSdmOutput = true;
        E.bSdmInput = C.bOneBitSource;
        E.bPipelines = C.bPipelined;
        E.bSpeakers = true;
        E.DelayLineSDM[7].SetSize(3, 0xAA);  // two bytes late
        E.iMeterMode = 1;
        // Preset to a known floor, so a case that produces nothing can show that the meters were
        // left alone.
        E.Meters[7][0] = E.Meters[7][1] = E.Meters[7][2] = -386.0;

        EXPECT_EQ(E.RunJob(7, 0, 32), C.lResult);

        EXPECT_EQ(pConverter->strCalled, C.cpForm);
        EXPECT_EQ(pConverter->lLastCapacity, 48 * int32_t(sizeof(double))) << "the buffer's allocated size";
        EXPECT_EQ(pConverter->lLastCount, 32);
        EXPECT_EQ(E.iClipCount.load(), C.iCounted);
        const uint8_t *ucpOut = static_cast<uint8_t *>(E.ChannelOutBuffer[7].GetPtr());
        // Of the six bytes put out, the first two are the line's 0xAA filling and the next four
        // are the converter's first ones. Its last two stay behind in the delay line.
        if (C.lResult > 0)
        {
            // The delay line ran over the bytes produced, the meters came
            // from the converter.
            EXPECT_EQ(std::vector<uint8_t>(ucpOut, ucpOut + 6), (std::vector<uint8_t>{0xAA, 0xAA, 1, 2, 3, 4}));
            EXPECT_EQ(E.Meters[7][0], -1.0);
            EXPECT_EQ(E.Meters[7][2], -3.0);
        }
        else
            EXPECT_EQ(E.Meters[7][0], -386.0);
        // The log line names the inner loop in use, so the prefix also confirms which branch the
        // source type selected.
        const std::string strPrefix =
            std::string("clTarvanelEngine::") + (C.bOneBitSource ? "InnerLoopSDM2SDM" : "InnerLoopMBM2SDM") + "(): ";
        // One line for an exception and none otherwise: a refused capacity or an empty result is
        // not logged as a modulator failure.
        EXPECT_EQ(Lines.Count('!', strPrefix + "modulator failed"), C.bThrow ? 1u : 0u);
    }
}

// The gain is applied in place before the conversion, so it can be read back from the input
// buffer: 2.0 * 0.25 = 0.5 in all eight samples. The result of 4 is simply the converter's
// scripted answer.
TEST(ChannelJobSdm, AdaptiveGainReachesTheMultiBitInput)
{
    auto upEngine = std::make_unique<clJobEngine>();
    clJobEngine &E = *upEngine;
    auto *pConverter = new clScriptedConverter;
    delete E.DeltaSigma[2];
    E.DeltaSigma[2] = pConverter;
    pConverter->lAnswer = 4;
    E.SizeChannel(2, 8, 8);
    E.bSdmOutput = true;
    E.bAdaptiveVolume = true;
    E.dAdaptiveGain = 0.25;
    E.SetInput(2, std::vector<double>(8, 2.0));
    EXPECT_EQ(E.RunJob(2, 0, 8), 4);
    EXPECT_EQ(std::vector<double>(E.In(2), E.In(2) + 8), std::vector<double>(8, 0.5));
}
