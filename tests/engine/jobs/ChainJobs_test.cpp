// The PCM inner loop on the chain the engine's own set-up builds: every
// buffer and stage as the per-track initialisation leaves them, two
// channels through the pool.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "output/clNullEngine.h"
#include "system/clXmlElement.h"
#include "tests/engine/jobs/JobTestSupport.h"

namespace
{
// A 16-bit PCM source of 1/75 s blocks.
class clPcm16Transport : public clOneBitTransport
{
public:
    clPcm16Transport(uint32_t uRate, uint32_t uChannels) : uRate(uRate), uChannels(uChannels) { bOneBit = false; }
    // The rate is divided first, in integers: 44100 / 75 is 588 frames, times 2 channels and 2
    // bytes gives 2352 bytes. A rate that is no multiple of 75 would lose its remainder.
    uint64_t GetBlockSize() override { return uint64_t(uRate) / 75 * uChannels * 2; }
    uint64_t GetSampleSize() override { return 2; }
    uint32_t GetChannels() override { return uChannels; }

private:
    uint32_t uRate;
    uint32_t uChannels;
};

// The using declarations make the base engine's members public, so the test can put a source and a
// back end in place and call Init() itself.
class clChainJobEngine : public clJobEngine
{
public:
    using clJobEngine::clJobEngine;
    using clTarvanelEngine::AEngine;
    using clTarvanelEngine::AEngineNormal;
    using clTarvanelEngine::AEngineNull;
    using clTarvanelEngine::Init;
    using clTarvanelEngine::lBlockFrames;
    using clTarvanelEngine::lBlocksPerRead;
    using clTarvanelEngine::Transport;
    using clTarvanelEngine::uBaseRate;
};

struct ChainCase
{
    const char *cpName;
    int32_t iFilter;
    uint32_t uIn;
    uint32_t uOut;
    int32_t iFixed;  // > 0: the output count is the input count times this, < 0: divided by it; 0: it follows the ratio
};

constexpr ChainCase ChainCases[] = {
    {"none", 0, 44100, 44100, 1},
    {"FIR up", 2, 44100, 88200, 2},
    {"FIR down", 2, 88200, 44100, -2},
    {"poly-sinc-short-lp", 8, 44100, 48000, 0},
    {"ASRC", 10, 44100, 48000, 0},
    {"polynomial-2", 12, 44100, 88200, 0},
    {"closed-form", 16, 44100, 88200, 2},
    {"sinc-S down", 29, 88200, 44100, -2},
    {"sinc-Ls", 43, 44100, 88200, 2},
};
constexpr int32_t lChannels = 2;
}  // namespace

TEST(ChainJobs, InnerLoopRunsOnTheChainSetUp)
{
    for (const ChainCase &C : ChainCases)
    {
        SCOPED_TRACE(C.cpName);
        // Declared ahead of the engine, so it is there during set-up and is destroyed after the
        // engine.
        EngineLog Lines;
        clXmlElement Element("engine");
        auto upEngine = std::make_unique<clChainJobEngine>(&Element);
        clChainJobEngine &E = *upEngine;
        for (clTarvanelDeltaSigma *&pConverter : E.DeltaSigma)
            pConverter = new clTarvanelDeltaSigma;
        auto *pBackEnd = new clNullEngine();
        pBackEnd->Initialize(clString(), lChannels, 0, 0, nullptr);
        pBackEnd->SetChannels(lChannels);
        pBackEnd->SetSampleRate(C.uOut);
        // One back end serves as both the normal and the current engine, while the null engine is
        // a separate object.
        E.AEngineNormal = pBackEnd;
        E.AEngineNull = new clNullEngine();
        E.AEngine = pBackEnd;
        clPcm16Transport Source(C.uIn, lChannels);
        E.Transport = &Source;
        E.uBaseRate = C.uIn;
        E.iPcmFilter = C.iFilter;
        E.iMeterMode = 1;
        // Init() takes no arguments, so the transport, the rates, the filter and the back end must
        // all be in place before it.
        E.Init();
        E.ThreadPoolCreate(lChannels);

        const auto lCount = int32_t(E.lBlockFrames * E.lBlocksPerRead);
        const double dRatio = double(C.uOut) / double(C.uIn);
        int64_t lTotal = 0;
        for (int32_t lRead = 0; lRead < 12; lRead++)
        {
            for (int32_t i = 0; i < lChannels; i++)
            {
                double *dpIn = E.In(i);
                // The phase counts samples over all reads, so the sine runs on without a jump at a
                // block's edge. With 588 samples to a read, read 2 starts at sample 1176.
                for (int32_t n = 0; n < lCount; n++)
                    dpIn[n] = 0.5 * std::sin(2.0 * M_PI * 997.0 * double(int64_t(lRead) * lCount + n) / C.uIn);
                // The result starts at -1, which no fixed-count case accepts, so a job that did
                // not run shows up there.
                E.Jobs[i] = ChannelJob{0, lCount, -1, 0};
            }
            E.ThreadPoolSubmit(lChannels, E.JobList);
            for (int32_t i = 0; i < lChannels; i++)
            {
                const int64_t lResult = E.Jobs[i].lResult;
                // For 588 samples in, a factor of 2 wants exactly 1176; for 1176 in, -2 wants 588.
                // Without a fixed factor there is only an upper bound: 588 samples from 44100 to
                // 48000 give 640, so up to 641 pass.
                if (C.iFixed > 0)
                    ASSERT_EQ(lResult, int64_t(lCount) * C.iFixed) << "read " << lRead;
                else if (C.iFixed < 0)
                    ASSERT_EQ(lResult, lCount / -C.iFixed) << "read " << lRead;
                else
                    ASSERT_LE(double(lResult), std::ceil(lCount * dRatio) + 1.0) << "read " << lRead;
            }
            lTotal += E.Jobs[0].lResult;
        }
        // Stages may hold samples back while they fill, so only half of the twelve reads' nominal
        // output is required. This also catches a ratio case that keeps returning too little,
        // which the upper bound lets through.
        EXPECT_GE(double(lTotal), 6.0 * lCount * dRatio) << "most of the reads came out";
        // The last read's peak: the sine at the volume ramp's gain.
        const double dExpectedDb = 20.0 * std::log10(0.5 * E.VolumeRamp[0].GetGain());
        // Both channels are held to the gain of channel 0's ramp. At a gain of 1 the expected peak
        // would be 20 * log10(0.5), about -6.02 dB.
        for (int32_t i = 0; i < lChannels; i++)
            EXPECT_NEAR(E.Meters[i][1], dExpectedDb, 0.1) << "channel " << i;
        for (const auto &Line : Lines.Lines())
            EXPECT_NE(Line.first, '!') << Line.second;
    }
}
