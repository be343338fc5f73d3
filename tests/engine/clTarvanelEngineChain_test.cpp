// The per-track chain: block geometry, rate ratio, buffers, analysis and the
// 20 kHz filter, input ramps, dither, the check order, a multichannel 1-bit
// source, and the PCM rate-change stages measured with a tone.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clClosedInterpolator.h"
#include "dsp/resample/clPolyphaseXtr.h"
#include "formats/clDSDIFF.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "track/clTrackInfo.h"

namespace
{
// The using-declarations make these members of the base reachable from the tests, which call
// single set-up steps and read the buffers directly. A member a new test needs has to be added
// here.
class ChainEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::AnalysisBins;
    using clTarvanelEngine::AnalysisFrame;
    using clTarvanelEngine::AnalysisOp;
    using clTarvanelEngine::AnalysisOverlap;
    using clTarvanelEngine::AnalysisWindow;
    using clTarvanelEngine::bPreEmphasis;
    using clTarvanelEngine::ChannelBuffer;
    using clTarvanelEngine::ChannelIntBuffer;
    using clTarvanelEngine::ChannelOutBuffer;
    using clTarvanelEngine::ClosedInterpolator;
    using clTarvanelEngine::DesignGauss;
    using clTarvanelEngine::DesignHalfband;
    using clTarvanelEngine::DesignLanczos;
    using clTarvanelEngine::DesignMQA;
    using clTarvanelEngine::DirectSdmBuffer;
    using clTarvanelEngine::Dither;
    using clTarvanelEngine::dRatio;
    using clTarvanelEngine::FFTDecimator;
    using clTarvanelEngine::FFTInterpolator;
    using clTarvanelEngine::Filter20kOp;
    using clTarvanelEngine::iDirection;
    using clTarvanelEngine::iDither;
    using clTarvanelEngine::iIntRatio;
    using clTarvanelEngine::Init;
    using clTarvanelEngine::InitFilter;
    using clTarvanelEngine::InnerLoopPCM;
    using clTarvanelEngine::InputBuffer;
    using clTarvanelEngine::Interpolator;
    using clTarvanelEngine::lBlockBytes;
    using clTarvanelEngine::lBlockFrames;
    using clTarvanelEngine::lBlockSamples;
    using clTarvanelEngine::lLongestFilter;
    using clTarvanelEngine::lInputFrames;
    using clTarvanelEngine::lLatencyIn;
    using clTarvanelEngine::lLatencyOut;
    using clTarvanelEngine::Limiter;
    using clTarvanelEngine::lOutputFrames;
    using clTarvanelEngine::MixBuffer;
    using clTarvanelEngine::OutputBuffer;
    using clTarvanelEngine::RampIn;
    using clTarvanelEngine::ReadDSD;
    using clTarvanelEngine::RecDecimator;
    using clTarvanelEngine::RecInterpolator;
    using clTarvanelEngine::ReSampler;
    using clTarvanelEngine::SampleBuffer;
    using clTarvanelEngine::SetRateRatio;
    using clTarvanelEngine::Spectrum;
    using clTarvanelEngine::uAnalysisSize;
    using clTarvanelEngine::uBaseRate;
    using clTarvanelEngine::uOffloadFlags;
};

// 1/75 s blocks of 16-bit PCM.
clBlockFormatTransport Pcm16(uint32_t uRate, uint32_t uChannels)
{
    // The division comes first and drops the remainder, so a block always holds whole frames:
    // 44100 gives 588 frames and 2352 bytes in stereo, 32000 gives 426 frames (not 426.67) and
    // 1704 bytes.
    return clBlockFormatTransport(uint64_t(uRate) / 75 * uChannels * 2, 2, uChannels, false);
}

// An engine over a PCM null back-end of uChannels at uOutRate whose source
// rate is uInRate; settings strXml.
struct ChainFixture
{
    // Settings are parsed before the engine is built from them. The source rate is set by hand, as
    // no track is loaded, and filter 0 leaves the chain without a rate-change stage until a test
    // picks one. Init is left to the caller, who must set Transport first.
    ChainFixture(uint32_t uInRate, uint32_t uOutRate, uint32_t uChannels = 2, const std::string &strXml = "<engine/>")
        : upElement(std::make_unique<clXmlElement>("engine"))
    {
        upElement->ParseString(clString(strXml.c_str()));
        upEngine = std::make_unique<ChainEngine>(upElement.get());
        auto *pBackEnd = new clNullEngine();
        pBackEnd->Initialize(clString(), uChannels, 0, 0, nullptr);
        pBackEnd->SetChannels(uChannels);
        pBackEnd->SetSampleRate(uOutRate);
        upEngine->InitializeWith(pBackEnd, new clNullEngine());
        upEngine->uBaseRate = uInRate;
        upEngine->iPcmFilter = 0;
    }
    ChainEngine *operator->() { return upEngine.get(); }
    // Another source rate and output rate for the next set-up.
    void SetRates(uint32_t uInRate, uint32_t uOutRate)
    {
        // This changes the two rates only. The ratio, the buffers and the stages keep their old
        // state until Init or SetRateRatio runs again.
        upEngine->uBaseRate = uInRate;
        upEngine->AEngine->SetSampleRate(uOutRate);
    }

    // Declared before the engine so that it outlives it.
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<ChainEngine> upEngine;
};

bool Aligned(const clAlignedAlloc &Block)
{
    return reinterpret_cast<uintptr_t>(Block.GetPtr()) % 64 == 0;
}

// Returns the text of what Init threw, or an empty string when it succeeded, so that a table can
// hold both outcomes as plain strings.
std::string InitError(ChainEngine &Engine)
{
    try
    {
        Engine.Init();
    }
    catch (const std::exception &X)
    {
        return X.what();
    }
    return "";
}
}  // namespace

TEST(EngineChain, CompactDiscAtFourTimesTheRate)
{
    ChainFixture E(44100, 176400);
    clBlockFormatTransport Disc(2352, 2, 2, false);
    E->Transport = &Disc;
    EngineLog Lines;
    E->Init();

    EXPECT_EQ(E->lBlockBytes, 2352);
    EXPECT_EQ(E->lBlockSamples, 1176);
    // The 2352 bytes are 1176 samples of two bytes, and those are 588 frames of two channels.
    EXPECT_EQ(E->lBlockFrames, 588);
    // Despite its name this counts samples of both channels: 1176 x 8 blocks a read. The output
    // count of 37632 below is the same sum times the ratio of 4.
    EXPECT_EQ(E->lInputFrames, 9408);
    EXPECT_EQ(E->dRatio, 4.0);
    EXPECT_EQ(E->iDirection, 1);
    EXPECT_EQ(E->iIntRatio, 4);
    EXPECT_EQ(E->lOutputFrames, 37632);
    EXPECT_EQ(E->uAnalysisSize, 512u);
    EXPECT_EQ(Lines.Count(' ', "Block size: 2352 (sample: 2)"), 1u);
    EXPECT_EQ(Lines.Count(' ', "Playback engine ratio: 4"), 1u);

    // The 20 kHz stage passes a sample through one sample late.
    for (clDSPOp *pOp : E->Filter20kOp)
    {
        ASSERT_NE(pOp, nullptr);
        double dImpulse[4] = {1.0, 0.0, 0.0, 0.0};
        pOp->FIRFilter(dImpulse, 4);
        // Taps of 0, 1, 0 would give just this: the impulse at index 0 comes out whole at index 1.
        // The compare is exact, so even a tiny gain error fails.
        EXPECT_EQ(std::vector<double>(dImpulse, dImpulse + 4), (std::vector<double>{0.0, 1.0, 0.0, 0.0}));
    }
}

TEST(EngineChain, RateRatioAndBufferBounds)
{
    struct Case
    {
        uint32_t uIn, uOut;
        // The direction is 1 for a rising rate, -1 for a falling one and 0 for equal rates. The
        // integer ratio is 0 when neither rate divides the other, and for a falling rate it is the
        // divisor, so 96000 to 48000 gives 2.
        int32_t iDirection, iIntRatio;
        int64_t lOutputFrames;  // of the 8 blocks a read
        uint64_t uiChannelOut;  // one channel's output bound
    };
    // Stereo 16-bit sources: 8 x 2 x uIn / 75 samples a read.
    const Case Cases[] = {
        {48000, 44100, -1, 0, int64_t(std::ceil(0.91875 * 10240)), uint64_t(std::ceil(0.91875 * 5120))},
        {44100, 44100, 0, 1, 9408, 4704},
        {96000, 48000, -1, 2, 10240, 5120},
        {44100, 88200, 1, 2, 18816, 9408},
        {32000, 44100, 1, 0, 9394, 4697},  // 426 frames a block
    };
    // One engine goes through all the rows, so Init must also resize buffers left by an earlier
    // row, both up and down.
    ChainFixture E(44100, 44100);
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.uIn) + " to " + std::to_string(C.uOut));
        E.SetRates(C.uIn, C.uOut);
        clBlockFormatTransport Source = Pcm16(C.uIn, 2);
        E->Transport = &Source;
        E->Init();
        EXPECT_EQ(E->lInputFrames, E->lBlockSamples * 8);
        EXPECT_EQ(E->dRatio, double(C.uOut) / double(C.uIn));
        EXPECT_EQ(E->iDirection, C.iDirection);
        EXPECT_EQ(E->iIntRatio, C.iIntRatio);
        EXPECT_EQ(E->lOutputFrames, C.lOutputFrames);

        // Sizes below are in bytes: this frame count times 8 for the doubles, and the output bound
        // times 4 for the 32-bit integers.
        const uint64_t uiChannelFrames = uint64_t(E->lBlockFrames) * 8;
        EXPECT_EQ(uint64_t(E->InputBuffer.GetSize()), Source.uiBlockBytes * 8);
        EXPECT_EQ(uint64_t(E->DirectSdmBuffer.GetSize()), Source.uiBlockBytes * 128 * 8);
        EXPECT_EQ(E->SampleBuffer.GetSize(), E->lBlockSamples * 8 * 8);
        // The loop runs over every channel slot of the engine, not only the two in use, since Init
        // sizes them all.
        for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
        {
            EXPECT_EQ(uint64_t(E->ChannelBuffer[i].GetSize()), uiChannelFrames * 8);
            EXPECT_EQ(uint64_t(E->MixBuffer[i].GetSize()), uiChannelFrames * 8);
            EXPECT_EQ(uint64_t(E->ChannelOutBuffer[i].GetSize()), C.uiChannelOut * 8);
            EXPECT_EQ(uint64_t(E->ChannelIntBuffer[i].GetSize()), C.uiChannelOut * 4);
            for (const clAlignedAlloc *pBlock : {&E->ChannelBuffer[i], &E->MixBuffer[i], &E->ChannelOutBuffer[i],
                                                 &E->ChannelIntBuffer[i], &E->AnalysisFrame[i]})
                EXPECT_TRUE(Aligned(*pBlock) && pBlock->IsLocked());
        }
        // The buffer holds twice the output bound in 32-bit samples, and all of it must read zero
        // after Init, so that nothing from an earlier row can be played.
        ASSERT_EQ(E->OutputBuffer.GetSize(), 2 * C.lOutputFrames * 4);
        const auto *ipOut = static_cast<const int32_t *>(E->OutputBuffer.GetPtr());
        EXPECT_EQ(std::vector<int32_t>(ipOut, ipOut + 2 * C.lOutputFrames),
                  std::vector<int32_t>(size_t(2 * C.lOutputFrames), 0));
        EXPECT_TRUE(Aligned(E->OutputBuffer) && Aligned(E->SampleBuffer) && Aligned(E->InputBuffer));
    }
}

namespace
{
// |H(f)| of the taps at rate dRate.
double FirGain(const double *dpTaps, int32_t lTaps, double dFrequency, double dRate)
{
    // The sum is the transfer function of the taps at one frequency. Taking its magnitude drops
    // the filter's delay, so the result does not depend on the filter's phase. Taps that add up to
    // 1 give 1 at 0 Hz.
    std::complex<double> Sum = 0.0;
    for (int32_t k = 0; k < lTaps; k++)
        Sum += dpTaps[k] * std::polar(1.0, -2.0 * M_PI * dFrequency * k / dRate);
    return std::abs(Sum);
}
}  // namespace

TEST(EngineChain, AnalysisSizeAndTwentyKilohertzFilterByRate)
{
    struct Case
    {
        uint32_t uRate;
        bool bOneBit;
        uint32_t uAnalysisSize;
        int32_t lTaps;  // 3: the pass-through
    };
    // The size is 512 for rates up to 48 kHz and grows with the rate from there: 96000 is twice
    // 48000 and gives 1024, 2822400 is 64 times 44100 and gives 32768. At 144000 three times 512
    // is 1536, which goes up to 2048. At or below 48 kHz the filter stays the three-tap
    // pass-through.
    const Case Cases[] = {
        {22050, false, 512, 3},     {44100, false, 512, 3},    {48000, false, 512, 3},
        {96000, false, 1024, 835},  {88200, false, 1024, 767}, {176400, false, 2048, 1535},
        {352800, false, 4096, 3071}, {2822400, true, 32768, 24575},
        // Odd multiples of the family: the next power of two.
        {144000, false, 2048, 1253}, {132300, false, 2048, 1151}, {150000, false, 2048, 1305},
    };
    ChainFixture E(44100, 44100);
    E->bVantor = true;  // short input ramps: their length is another test's
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.uRate);
        E.SetRates(C.uRate, 44100);
        // A 1-bit block is counted in bytes, eight samples to a byte: 2822400 / 75 / 8 x 2
        // channels = 9408 bytes.
        clBlockFormatTransport Source =
            C.bOneBit ? clBlockFormatTransport(C.uRate / 75 / 8 * 2, 1, 2, true) : Pcm16(C.uRate, 2);
        E->Transport = &Source;
        E->Init();
        // A transform of N real samples has N / 2 + 1 bins, so 512 gives 257 complex values of 16
        // bytes and 257 levels of 8. The overlap keeps half a frame. Slot 127 is read because it
        // lies far past the two source channels, which shows that the set-up is not limited to
        // them.
        EXPECT_EQ(E->uAnalysisSize, C.uAnalysisSize);
        EXPECT_EQ(E->AnalysisWindow.GetSize(), int32_t(C.uAnalysisSize * 8));
        EXPECT_EQ(E->AnalysisFrame[127].GetSize(), int32_t(C.uAnalysisSize * 8));
        EXPECT_EQ(E->AnalysisOverlap[127].GetSize(), int32_t(C.uAnalysisSize / 2 * 8));
        EXPECT_EQ(E->AnalysisBins[127].GetSize(), int32_t((C.uAnalysisSize / 2 + 1) * 16));
        EXPECT_EQ(E->Spectrum[127].GetSize(), int32_t((C.uAnalysisSize / 2 + 1) * 8));
        if (C.bOneBit)
        {
            // Each bit counts as one sample: 9408 bytes make 75264, the same as 37632 for each of
            // two channels.
            EXPECT_EQ(E->lBlockSamples, int64_t(C.uRate / 75 * 2));
        }

        clDSPOp *pFilter = E->Filter20kOp[127];
        // An assertion, because the gains below are summed over the tap count of the table and a
        // shorter filter would be read past its end.
        ASSERT_EQ(pFilter->FIRGetLength(), C.lTaps);
        if (C.lTaps == 3)
            continue;
        // Unity in the pass band, the corner (half amplitude) at 21025 Hz.
        const auto *dpTaps = static_cast<const double *>(pFilter->FIRGetCoeffs());
        // Three points fix the shape without comparing taps: full gain at 1 kHz, half at the
        // corner, and under a thousandth (-60 dB) at 26 kHz.
        EXPECT_NEAR(FirGain(dpTaps, C.lTaps, 1000.0, C.uRate), 1.0, 1e-3);
        EXPECT_NEAR(FirGain(dpTaps, C.lTaps, 21025.0, C.uRate), 0.5, 0.02);
        EXPECT_LT(FirGain(dpTaps, C.lTaps, 26000.0, C.uRate), 1e-3);
    }
}

TEST(EngineChain, InputRampLengthBySourceKindAndVantor)
{
    struct Case
    {
        bool bOneBit, bVantor;
        int32_t lRamp;
    };
    // A 1-bit source makes the ramp 64 times longer and bVantor makes it 64 times shorter: 4096 x
    // 64 = 262144 and 4096 / 64 = 64. With both set the factors cancel and 4096 is back.
    const Case Cases[] = {{false, false, 4096}, {true, false, 262144}, {false, true, 64}, {true, true, 4096}};
    ChainFixture E(44100, 44100);
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.bOneBit) + std::to_string(C.bVantor));
        E.SetRates(C.bOneBit ? 176400 : 44100, 44100);
        clBlockFormatTransport Source = C.bOneBit ? clBlockFormatTransport(4704, 1, 2, true) : Pcm16(44100, 2);
        E->Transport = &Source;
        E->bVantor = C.bVantor;
        E->Init();
        // A ramp delays by its length less one and starts at full gain.
        for (int32_t i : {0, 127})
        {
            // Eight samples more than the ramp, so that the output reaches past the delay.
            std::vector<double> vecOnes(size_t(C.lRamp) + 8, 1.0);
            E->RampIn[i].Process(vecOnes.data(), int32_t(vecOnes.size()));
            // With a ramp of 64, index 62 is still silence and index 63 carries the first input
            // sample at full level. These two neighbours pin the length exactly, as a ramp one
            // sample longer or shorter would fail one of them.
            EXPECT_EQ(vecOnes[size_t(C.lRamp) - 2], 0.0);
            EXPECT_EQ(vecOnes[size_t(C.lRamp) - 1], 1.0);
            EXPECT_EQ(E->RampIn[i].GetGain(), 1.0);
        }
    }
}

TEST(EngineChain, ChecksInOrderBeforeChangingAnything)
{
    struct Case
    {
        bool bTransport, bBackEnd;
        uint32_t uBaseRate, uOutRate;
        uint64_t uiSampleSize;
        uint32_t uChannels;
        const char *cpError;
    };
    // Each row passes the checks of the rows before it and fails the next one. The first row fails
    // the checks for transport, back-end and base rate at once, so its message proves which of
    // them is made first.
    const Case Cases[] = {
        {false, false, 0, 0, 2, 2, "clTarvanelEngine::Init(): Transport == NULL"},
        {true, false, 0, 0, 2, 2, "clTarvanelEngine::Init(): AEngine == NULL"},
        {true, true, 0, 0, 2, 2, "clTarvanelEngine::Init(): uBaseRate == 0"},
        {true, true, 44100, 0, 2, 2, "clTarvanelEngine::Init(): AEngine rate == 0"},
        {true, true, 44100, 44100, 0, 2, "clTarvanelEngine::Init(): sample size == 0"},
        {true, true, 44100, 44100, 2, 0, "clTarvanelEngine::Init(): channels == 0"},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpError);
        // The fixture starts with a valid output rate. The row that needs a zero rate sets it
        // afterwards.
        ChainFixture E(C.uBaseRate, 44100);
        if (C.uOutRate == 0)
            E->AEngine->SetSampleRate(0);
        clBlockFormatTransport Source(2352, C.uiSampleSize, C.uChannels, false);
        E->Transport = C.bTransport ? &Source : nullptr;
        if (!C.bBackEnd)
            E->AEngine = nullptr;
        // Marker values that Init would overwrite. Finding 77 and 5 afterwards, with no buffer
        // allocated and nothing logged, shows that all the checks are made before the first
        // change.
        E->lBlockBytes = 77;
        E->lLongestFilter = 5;
        EngineLog Lines;
        EXPECT_EQ(InitError(*E.upEngine), C.cpError);
        EXPECT_EQ(E->lBlockBytes, 77);
        EXPECT_EQ(E->lLongestFilter, 5);
        EXPECT_EQ(E->InputBuffer.GetSize(), 0);
        EXPECT_TRUE(Lines.Lines().empty());
    }
}

TEST(EngineChain, DitherTypeAndSeedPerOutputChannel)
{
    struct Case
    {
        int32_t iSetting, iType;
        const char *cpName;
    };
    // Settings 0 to 9 name their type directly. Numbers outside that range, here 12 and -1, fall
    // back to type 5.
    const Case Cases[] = {
        {0, 0, "none"},
        {1, 1, "1st order noise shaping"},
        {2, 2, "4th order noise shaping"},
        {3, 3, "9th order noise shaping"},
        {4, 4, "rectangular probability density function"},
        {5, 5, "triangular probability density function"},
        {6, 6, "frequency shaped dither"},
        {7, 7, "5th order noise shaping"},
        {8, 8, "gaussian probability density function"},
        {9, 9, "15th order linear noise shaping"},
        {12, 5, "triangular probability density function"},
        {-1, 5, "triangular probability density function"},
    };
    // The signal is very small on purpose. With full scale at 1.0 a 24-bit step is about 1.2e-7,
    // so an amplitude of 1e-6 spans some eight steps either way and the choice of type and seed
    // shows in the integers.
    std::vector<double> vecSignal(4096);
    for (size_t i = 0; i < vecSignal.size(); i++)
        vecSignal[i] = 1e-6 * std::sin(0.01 * double(i));
    // Three output channels against a source of two, so the test also tells whether the quantisers
    // follow the output side.
    ChainFixture E(44100, 44100, 3);
    E->AEngine->SetBits(24);
    clBlockFormatTransport Source = Pcm16(44100, 2);
    E->Transport = &Source;
    // Some types carry state from one set-up to the next, so a reference
    // quantiser replays every earlier case (type, seed, signal) first.
    std::vector<std::pair<int32_t, uint32_t>> vecHistory;
    // Gives what channel c should produce now. A new quantiser goes through the earlier rows in
    // order and converts the same signal each time, as the engine's quantiser did, so any state
    // carried over is the same on both sides. Leaving out a conversion or changing the order would
    // break the match.
    auto Reference = [&](uint32_t c, int32_t iType, uint32_t uSeed) {
        clDither Quantiser;
        std::vector<int32_t> vecOut(vecSignal.size());
        for (const auto &[iEarlierType, uEarlierSeed] : vecHistory)
        {
            Quantiser.Initialize(iEarlierType, 24, uEarlierSeed + c);
            Quantiser.Convert(vecOut.data(), vecSignal.data(), int32_t(vecSignal.size()));
        }
        Quantiser.Initialize(iType, 24, uSeed + c);
        Quantiser.Convert(vecOut.data(), vecSignal.data(), int32_t(vecSignal.size()));
        return vecOut;
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.iSetting);
        E->iDither = C.iSetting;
        EngineLog Lines;
        // The seed is the second of the set-up, one of those the set-up spans.
        const uint32_t uBefore = uint32_t(std::time(nullptr));
        E->Init();
        // The clock may tick while Init runs. Reading it on both sides gives the range of seeds to
        // try, most often a single one.
        const uint32_t uAfter = uint32_t(std::time(nullptr));
        EXPECT_EQ(Lines.Count(' ', std::string("Dither: ") + C.cpName + " for 24-bit"), 1u);
        std::vector<int32_t> vecGot[3];
        // Converted once per channel and row, before the search. A second conversion would move
        // the engine's quantisers on and put them out of step with the replay.
        for (uint32_t c = 0; c < 3; c++)
        {
            vecGot[c].resize(vecSignal.size());
            E->Dither[c].Convert(vecGot[c].data(), vecSignal.data(), int32_t(vecSignal.size()));
        }
        // Each output channel quantises as a quantiser of the type seeded
        // with the second plus the channel.
        bool bFound = false;
        // A second counts only when all three channels match with it. The inner loop stops at the
        // first channel that differs, and the outer one at the first second that fits.
        for (uint32_t uSecond = uBefore; uSecond <= uAfter && !bFound; uSecond++)
        {
            bFound = true;
            for (uint32_t c = 0; c < 3 && bFound; c++)
                bFound = vecGot[c] == Reference(c, C.iType, uSecond);
            // The seed that matched is what later rows must replay, so it is stored and not
            // guessed again.
            if (bFound)
                vecHistory.emplace_back(C.iType, uSecond);
        }
        // An assertion, because a row without a known seed leaves a gap in the history and later
        // comparisons would mean nothing.
        ASSERT_TRUE(bFound) << "no second in " << uBefore << ".." << uAfter;
    }
}

TEST(EngineChain, EightChannelDsd256SourceOnPcmOutput)
{
    const std::string strPath = testing::TempDir() + "chain_dsd256.dff";
    {
        clDSDIFF File;
        clTrackInfo Track;
        File.Create(strPath.c_str(), 11289600, 8, Track);
        // Four blocks of 150528 bytes, more than the single block a read that the set-up is sized
        // for.
        const std::vector<uint8_t> vecData(150528 * 4, 0x69);
        File.Write(vecData.data(), vecData.size());
        File.Close();
    }
    // The source rate is given as a sixteenth of the bit rate, 705600, which equals the output
    // rate. The ratio is therefore 1 and the output bound below equals the input.
    ChainFixture E(11289600 / 16, 705600, 8);
    ASSERT_TRUE(E->ReadDSD.Open(strPath.c_str(), false));
    ASSERT_TRUE(E->ReadDSD.SetTrack(1));
    E->Transport = &E->ReadDSD;
    // One block a read keeps the locked memory of the test small; the bound
    // scales with the blocks.
    E->lBlocksPerRead = 1;
    E->Init();
    // A block of 1/75 s has 11289600 / 75 = 150528 bits a channel. Eight channels at eight bits a
    // byte bring that to the same number of bytes.
    EXPECT_EQ(E->lBlockBytes, 150528);
    EXPECT_EQ(E->lBlockSamples, 150528 * 8);
    // The 1204224 one-bit samples divided by eight channels. A frame here is one bit of each
    // channel, not a byte.
    EXPECT_EQ(E->lBlockFrames, 150528);
    EXPECT_EQ(E->lInputFrames, 150528 * 8);
    EXPECT_EQ(E->lOutputFrames, 150528 * 8);
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        // One double for each one-bit frame, 1204224 bytes a channel, which is why the test cannot
        // afford the usual eight blocks in every channel slot.
        EXPECT_EQ(E->ChannelBuffer[i].GetSize(), 150528 * 8);
        EXPECT_EQ(E->MixBuffer[i].GetSize(), 150528 * 8);
        EXPECT_EQ(E->ChannelOutBuffer[i].GetSize(), 150528 * 8);
    }
    // The reader lets go of the file first, as some platforms refuse to remove an open one.
    E->ReadDSD.Close();
    std::filesystem::remove(strPath);
}

namespace
{
// Names which of the engine's per-channel objects does the rate change. The tests use it to tell
// which object must exist and which call drives it.
enum class eKind
{
    None,
    Cascade,
    Polyphase,
    ReSampler,
    Polynomial,
    ClosedForm,
    FFTSinc
};

// The bank a polyphase filter reads.
struct PolyphaseBank : clPolyphase
{
    // A pointer to a protected member may be formed only through the derived class, but its type
    // belongs to the base and so it applies to any clPolyphase. No object of this struct is ever
    // made, and the filter is read without a cast.
    static const double *Of(const clPolyphase &Filter) { return Filter.*(&PolyphaseBank::dpBank); }
};

// The polyphase design each polyphase id names, fetched from the caches or
// made by designers of the test's own.
struct PolyphaseDesigns
{
    // For returns references to these four, so they live as long as the struct does. The next call
    // that uses the same designer overwrites the earlier design.
    clPolyphaseGauss Gauss;
    clPolyphaseHalfband Halfband;
    clPolyphaseLanczos Lanczos;
    clPolyphaseMQA MQA;

    const clPolyphaseDesign &For(int32_t iFilter, int32_t iIn, int32_t iOut)
    {
        switch (iFilter)
        {
            case 6: return *clPolyphaseDesign::GetShared(iIn, iOut, false, false);
            case 7: return *clPolyphaseDesign::GetShared(iIn, iOut, false, true);
            case 8: return *clPolyphaseDesign::GetShared(iIn, iOut, true, false);
            case 9: return *clPolyphaseDesign::GetShared(iIn, iOut, true, true);
            case 13: Lanczos.Initialize(iIn, iOut, uint16_t(23), false); return Lanczos;
            case 20: Lanczos.Initialize(iIn, iOut, uint16_t(23), true); return Lanczos;
            case 14: Halfband.Initialize(iIn, iOut, 7.0); return Halfband;
            case 15: return *clPolyphaseExt::GetShared(iIn, iOut, 0, 1048576);
            case 24: return *clPolyphaseExt::GetShared(iIn, iOut, 1, 1048576);
            case 26: return *clPolyphaseExt::GetShared(iIn, iOut, 9, 1048576);
            case 27: return *clPolyphaseExt::GetShared(iIn, iOut, 10, 1048576);
            case 28: return *clPolyphaseExt::GetShared(iIn, iOut, 11, 1048576);
            case 32: return *clPolyphaseExt::GetShared(iIn, iOut, 16, 1048576);
            case 18: MQA.Initialize(iIn, iOut, false); return MQA;
            case 19: MQA.Initialize(iIn, iOut, true); return MQA;
            case 21: return *clPolyphaseXtr::GetShared(iIn, iOut, false, false);
            case 22: return *clPolyphaseXtr::GetShared(iIn, iOut, true, false);
            case 33: return *clPolyphaseXtr::GetShared(iIn, iOut, false, true);
            case 34: return *clPolyphaseXtr::GetShared(iIn, iOut, true, true);
            // The eight Gaussian ids 35 to 42 map to designs 0 to 7, so 36 gives 1. Ids that are
            // no polyphase filter would land here too, which is why callers ask only for ids of
            // that kind.
            default: Gauss.Initialize(iIn, iOut, uint32_t(iFilter - 35)); return Gauss;
        }
    }
};

// Lines of the log that name a filter.
std::vector<std::string> FilterLines(EngineLog &Lines)
{
    std::vector<std::string> vecOut;
    // Searching backwards from position 0 can match only at the start, so a line that merely
    // mentions the word further in is left out.
    for (const auto &Line : Lines.Lines())
        if (Line.second.rfind("Filter: ", 0) == 0)
            vecOut.push_back(Line.second);
    return vecOut;
}

// A chain at uIn -> uOut over uChannels, its stage not yet chosen.
struct FilterFixture : ChainFixture
{
    FilterFixture(uint32_t uIn, uint32_t uOut, uint32_t uChannels = 2, const std::string &strXml = "<engine/>")
        : ChainFixture(uIn, uOut, uChannels, strXml), Source(Pcm16(uIn, 2))
    {
        // The engine is given the address of a member, so the fixture must stay where it was
        // built. Init runs with filter 0, which gives the buffers and the ratio but no stage.
        upEngine->Transport = &Source;
        upEngine->Init();
    }
    // InitFilter for iFilter, at uIn -> uOut when given; its error text, ""
    // when none.
    std::string Select(int32_t iFilter, uint32_t uIn = 0, uint32_t uOut = 0)
    {
        // With no rates given the present pair stays. With new rates only the ratio is worked out
        // again, not the buffers, so a test that runs the engine's own buffers must keep to the
        // rates of the constructor.
        if (uIn != 0)
        {
            SetRates(uIn, uOut);
            upEngine->SetRateRatio();
        }
        upEngine->iPcmFilter = iFilter;
        try
        {
            upEngine->InitFilter(int32_t(upEngine->uBaseRate), int32_t(upEngine->AEngine->GetSampleRate()));
        }
        catch (const std::exception &X)
        {
            // The text is returned and not thrown on, because a refusal is an expected result in
            // some tables. The engine stays usable and the next call may pick another filter.
            return X.what();
        }
        return "";
    }
    clBlockFormatTransport Source;
};
}  // namespace

TEST(EngineChain, EveryFilterIdSetsUpItsStage)
{
    struct Case
    {
        int32_t iFilter;
        eKind Kind;
        const char *cpLog;  // null: no line
    };
    // Each id has its own log text, so two ids that swap their designs or names fail by name. Ids
    // 0, 46 and 47 set up no stage and log nothing.
    const Case Cases[] = {
        {0, eKind::None, nullptr},
        {1, eKind::Cascade, "Filter: IIR"},
        {2, eKind::Cascade, "Filter: FIR"},
        {3, eKind::Cascade, "Filter: AsymFIR"},
        {4, eKind::Cascade, "Filter: MinPhaseFIR"},
        {5, eKind::Cascade, "Filter: FFT (16384)"},
        {6, eKind::Polyphase, "Filter: poly sinc"},
        {7, eKind::Polyphase, "Filter: min phase poly sinc"},
        {8, eKind::Polyphase, "Filter: short poly sinc"},
        {9, eKind::Polyphase, "Filter: min phase short poly sinc"},
        {10, eKind::ReSampler, "Filter: ASRC"},
        {11, eKind::Polynomial, "Filter: polynomial 1"},
        {12, eKind::Polynomial, "Filter: polynomial 2"},
        {13, eKind::Polyphase, "Filter: minimum ringing FIR"},
        {14, eKind::Polyphase, "Filter: halfband poly sinc"},
        {15, eKind::Polyphase, "Filter: extended poly sinc"},
        {16, eKind::ClosedForm, "Filter: closed form (normal)"},
        {17, eKind::ClosedForm, "Filter: closed form (fast)"},
        {18, eKind::Polyphase, "Filter: poly sinc for MQA/HiRes content"},
        {19, eKind::Polyphase, "Filter: min phase poly sinc for MQA/HiRes content"},
        {20, eKind::Polyphase, "Filter: min phase minimum ringing FIR"},
        {21, eKind::Polyphase, "Filter: extreme poly sinc"},
        {22, eKind::Polyphase, "Filter: min phase extreme poly sinc"},
        {23, eKind::ClosedForm, "Filter: closed form (1M taps)"},
        {24, eKind::Polyphase, "Filter: extended poly sinc 2"},
        {25, eKind::FFTSinc, "Filter: sinc (1M taps)"},
        {26, eKind::Polyphase, "Filter: long poly sinc"},
        {27, eKind::Polyphase, "Filter: im phase long poly sinc"},
        {28, eKind::Polyphase, "Filter: min phase long poly sinc"},
        {29, eKind::FFTSinc, "Filter: sinc (adaptive)"},
        {30, eKind::FFTSinc, "Filter: sinc (low)"},
        {31, eKind::FFTSinc, "Filter: sinc (constant time M)"},
        {32, eKind::Polyphase, "Filter: extended poly sinc 3"},
        {33, eKind::Polyphase, "Filter: short extreme poly sinc"},
        {34, eKind::Polyphase, "Filter: min phase short extreme poly sinc"},
        {35, eKind::Polyphase, "Filter: short Gaussian poly sinc"},
        {36, eKind::Polyphase, "Filter: Gaussian poly sinc"},
        {37, eKind::Polyphase, "Filter: long Gaussian poly sinc"},
        {38, eKind::Polyphase, "Filter: extra long Gaussian poly sinc"},
        {39, eKind::Polyphase, "Filter: apodizing extra long Gaussian poly sinc"},
        {40, eKind::Polyphase, "Filter: linear phase apodizing Gaussian poly sinc for HiRes"},
        {41, eKind::Polyphase, "Filter: intermediate phase apodizing Gaussian poly sinc for HiRes"},
        {42, eKind::Polyphase, "Filter: minimum phase apodizing Gaussian poly sinc for HiRes"},
        {43, eKind::FFTSinc, "Filter: sinc (short low)"},
        {44, eKind::FFTSinc, "Filter: sinc (medium low)"},
        {45, eKind::FFTSinc, "Filter: sinc (long low)"},
        {46, eKind::None, nullptr},
        {47, eKind::None, nullptr},
    };
    // Id 5 takes its length from fft_size. The other rows work without it.
    FilterFixture E(44100, 88200, 2, "<engine fft_size=\"16384\"/>");
    // One engine takes all the ids in turn, so each choice must also clear away what the one
    // before it set up.
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.iFilter);
        EngineLog Lines;
        ASSERT_EQ(E.Select(C.iFilter), "");
        EXPECT_EQ(FilterLines(Lines),
                  C.cpLog != nullptr ? std::vector<std::string>{C.cpLog} : std::vector<std::string>{});

        // Only this kind's objects are set up, on the two output channels.
        ChainEngine &Engine = *E.upEngine;
        const double dZero = 0.0;
        // Channels 0 and 1 are the outputs. Channel 2 is the first slot beyond them and must stay
        // empty for every kind.
        for (int32_t c : {0, 1, 2})
        {
            const bool bOutput = c < 2;
            EXPECT_EQ(Engine.Polyphase[c] != nullptr, bOutput && C.Kind == eKind::Polyphase);
            EXPECT_EQ(Engine.ClosedInterpolator[c] != nullptr, bOutput && C.Kind == eKind::ClosedForm);
            // Feeding a stage that is not set up is refused.
            bool bCascade = true, bSinc = true;
            try
            {
                // These stages are plain members and not pointers, so there is no null to test. A
                // single zero sample is offered and runtime_error is taken as the sign that the
                // stage was not set up.
                Engine.RecInterpolator[c].Put(&dZero, 1);
            }
            catch (const std::runtime_error &)
            {
                bCascade = false;
            }
            try
            {
                Engine.FFTInterpolator[c].Put(&dZero, 1);
            }
            catch (const std::runtime_error &)
            {
                bSinc = false;
            }
            EXPECT_EQ(bCascade, bOutput && C.Kind == eKind::Cascade);
            EXPECT_EQ(bSinc, bOutput && C.Kind == eKind::FFTSinc);
        }
        EXPECT_EQ(Engine.uOffloadFlags & 1u, 0u);

        // Latencies in input and output samples, the ratio being 2.
        int64_t lIn = 0, lOut = 0;
        switch (C.Kind)
        {
            case eKind::None:
                break;
            case eKind::Cascade:
                // The IIR cascade reports a latency of one sample. The other cascades report the
                // delay of their stage.
                lIn = C.iFilter == 1 ? 1 : Engine.RecInterpolator[0].GetDelay();
                lOut = 2 * lIn;
                break;
            case eKind::Polyphase:
            {
                // The design of the id's row: channel 0 filters as a filter
                // of that design does, and its taps per phase are the latency.
                PolyphaseDesigns Own;
                // Built apart from the engine for the same id and rates, so the engine's choice of
                // design is checked by result and not by pointer.
                const clPolyphaseDesign &Design = Own.For(C.iFilter, 44100, 88200);
                clPolyphase Reference;
                Reference.Initialize(Design);
                // Sixteen inputs at ratio 2 need about 32 places, and 64 leaves room. Both outputs
                // start as zeros, so the places beyond the returned count compare equal and the
                // whole vectors can be compared.
                std::vector<double> vecImpulse(16, 0.0), vecWant(64), vecGot(64);
                vecImpulse[0] = 1.0;
                const int32_t lWant = Reference.Process(vecWant.data(), 64, vecImpulse.data(), 16);
                const int32_t lGot = Engine.Polyphase[0]->Process(vecGot.data(), 64, vecImpulse.data(), 16);
                EXPECT_EQ(lGot, lWant);
                EXPECT_EQ(vecGot, vecWant);
                lIn = Design.GetTaps();
                lOut = 2 * lIn;
                if (C.iFilter == 13 || C.iFilter == 20 || C.iFilter == 18 || C.iFilter == 19)
                {
                    // The latency above comes from the design itself, so a wrong tap count would
                    // agree with itself. This literal number catches it for four ids.
                    EXPECT_EQ(lIn, 47);
                }
                break;
            }
            case eKind::ReSampler:  // twice its delay of 63 inputs
                lIn = 126;
                lOut = 252;
                break;
            case eKind::Polynomial:
                lIn = 4;
                lOut = 8;
                break;
            case eKind::ClosedForm:
                // Id 23 reaches 1572864 output samples and the other two 49152. Half of each is
                // the input side at ratio 2.
                lIn = C.iFilter == 23 ? 786432 : 24576;
                lOut = C.iFilter == 23 ? 1572864 : 49152;
                break;
            case eKind::FFTSinc:
                // For the FFT sinc the latency is built in output samples, two filter lengths plus
                // the design length, and then halved to get the input side.
                lOut = 2 * int64_t(Engine.FFTInterpolator[0].GetFilterLength()) +
                       Engine.FFTInterpolator[0].GetDesignLength();
                lIn = lOut / 2;
                break;
        }
        EXPECT_EQ(Engine.lLatencyIn, lIn);
        EXPECT_EQ(Engine.lLatencyOut, lOut);
    }
}

TEST(EngineChain, LatenciesOfRatePairs)
{
    struct Case
    {
        int32_t iFilter;
        uint32_t uIn, uOut;
        int64_t lIn, lOut;
    };
    // Ids 16 and 17 keep 24576 input samples at any of these ratios, so their output latency grows
    // with the ratio. Id 23 goes the other way: its output latency is 1572864 at ratio 4 just as
    // at ratio 2, and its input side shrinks. The two ASRC numbers are whole samples and need not
    // divide exactly, as 506 against 254 at two to one shows.
    const Case Cases[] = {
        {16, 44100, 176400, 24576, 98304},   {17, 44100, 176400, 24576, 98304}, {23, 44100, 176400, 393216, 1572864},
        {10, 48000, 44100, 332, 306},        {10, 44100, 48000, 126, 138},      {10, 44100, 88200, 126, 252},
        {10, 96000, 48000, 506, 254},        {1, 88200, 44100, 2, 1},           {11, 44100, 176400, 4, 16},
        {16, 44100, 44100, 24576, 24576},
    };
    FilterFixture E(44100, 44100);
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.iFilter) + ": " + std::to_string(C.uIn) + " to " + std::to_string(C.uOut));
        ASSERT_EQ(E.Select(C.iFilter, C.uIn, C.uOut), "");
        EXPECT_EQ(E->lLatencyIn, C.lIn);
        EXPECT_EQ(E->lLatencyOut, C.lOut);
        if (C.iFilter == 23)
        {
            // At ratio 4 the length is 262144, and 4 x 262144 = 1048576, the 1M taps of its name.
            // The input latency of 393216 is one and a half times that length.
            EXPECT_EQ(E->ClosedInterpolator[1]->GetLength(), 262144);
        }
    }
    // The constant-time sinc's length follows the output rate.
    for (const auto &[uOut, lLength] : std::vector<std::pair<uint32_t, int32_t>>{{88200, 131072}, {705600, 1048576}})
    {
        ASSERT_EQ(E.Select(31, 44100, uOut), "");
        // Eight times the output rate gives eight times the taps, so both lengths last the same
        // 1.49 s.
        EXPECT_EQ(E->FFTInterpolator[0].GetFilterLength(), lLength);
    }
}

TEST(EngineChain, DecimationRefusals)
{
    FilterFixture E(96000, 48000);
    // The four low-latency sinc ids exist for rising or equal rates only. At two to one each must
    // be refused with the same text.
    for (int32_t iFilter : {30, 43, 44, 45})
    {
        SCOPED_TRACE(iFilter);
        EngineLog Lines;
        EXPECT_EQ(E.Select(iFilter), "sinc-L doesn't support decimation");
        // The filter's name is logged before the refusal, so the log still tells which filter was
        // asked for.
        ASSERT_EQ(FilterLines(Lines).size(), 1u);
        if (iFilter == 43)
        {
            EXPECT_EQ(FilterLines(Lines)[0], "Filter: sinc (short low)");
        }
    }
    // The other sinc filters decimate, primed with zeros.
    ASSERT_EQ(E.Select(29), "");
    // When decimating, the filter runs at the input rate. The latency is therefore counted in
    // input samples and halved for the output, the reverse of what the interpolating filters do.
    const int64_t lFilter = E->FFTDecimator[0].GetFilterLength();
    EXPECT_EQ(E->lLatencyIn, 2 * lFilter + E->FFTDecimator[0].GetDesignLength());
    EXPECT_EQ(E->lLatencyOut, E->lLatencyIn / 2);
}

TEST(EngineChain, FftCascadeLengthFromTheSettings)
{
    struct Case
    {
        const char *cpXml;
        const char *cpError;
        const char *cpLog;
        int64_t lLatencyIn;
    };
    // The latency is half the transform length, so 16384 gives 8192. A missing attribute and one
    // that is no integer fail with different texts, and both leave a latency of 0 and no log line.
    const Case Cases[] = {
        {"<engine fft_size=\"16384\"/>", "", "Filter: FFT (16384)", 8192},
        {"<engine fft_size=\"4096\"/>", "", "Filter: FFT (4096)", 2048},
        {"<engine/>", "clXmlElement::GetAttribute(\"fft_size\"): not found", nullptr, 0},
        {"<engine fft_size=\"big\"/>", "clString::ToInt(): not an integer", nullptr, 0},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpXml);
        FilterFixture E(44100, 88200, 2, C.cpXml);
        // A working polyphase stage is set up first. Without it the null pointer and the zero
        // latency checked below would prove nothing about the failed rows.
        E.Select(6);
        EngineLog Lines;
        EXPECT_EQ(E.Select(5), C.cpError);
        EXPECT_EQ(FilterLines(Lines), C.cpLog != nullptr ? std::vector<std::string>{C.cpLog} : std::vector<std::string>{});
        EXPECT_EQ(E->lLatencyIn, C.lLatencyIn);
        EXPECT_EQ(E->Polyphase[0], nullptr);  // torn down before the settings are read
    }
}

TEST(EngineChain, PolyphaseChannelsShareOneBank)
{
    FilterFixture E(44100, 48000, 3);
    // Two sources of a design: id 6 is a shared poly sinc and id 36 a Gaussian one.
    for (int32_t iFilter : {6, 36})
    {
        SCOPED_TRACE(iFilter);
        ASSERT_EQ(E.Select(iFilter), "");
        // The bank is the large part of a filter. Equal pointers show that three channels read one
        // copy, so its memory does not grow with the channel count.
        const double *dpBank = PolyphaseBank::Of(*E->Polyphase[0]);
        ASSERT_NE(dpBank, nullptr);
        EXPECT_EQ(PolyphaseBank::Of(*E->Polyphase[1]), dpBank);
        EXPECT_EQ(PolyphaseBank::Of(*E->Polyphase[2]), dpBank);
        EXPECT_EQ(E->Polyphase[3], nullptr);
        // Each channel keeps its own history.
        std::vector<double> vecIn(256, 0.5), vecOut(512), vecSilent(512);
        // Channel 0 is filled with a constant first. If the history were shared as the bank is,
        // its tail would leak into channel 1, whose silent input must give exact zeros.
        E->Polyphase[0]->Process(vecOut.data(), 512, vecIn.data(), 256);
        std::vector<double> vecZeros(256, 0.0);
        const int32_t lOut = E->Polyphase[1]->Process(vecSilent.data(), 512, vecZeros.data(), 256);
        EXPECT_EQ(std::vector<double>(vecSilent.begin(), vecSilent.begin() + lOut), std::vector<double>(size_t(lOut), 0.0));
    }
}

namespace
{
// Level in dB of the dFreq component of vecX at dRate: a single-bin DFT over
// the last dSeconds (whole cycles: 100 of 1 kHz by default).
double ToneLevelDb(const std::vector<double> &vecX, double dRate, double dFreq = 1000.0, double dSeconds = 0.1)
{
    // A tenth of a second at 48000 is 4800 samples and 100 cycles of 1 kHz. With whole cycles the
    // sum sees the tone alone. A window with part of a cycle would leak and shift the level.
    const size_t sizeWindow = size_t(std::lround(dRate * dSeconds));
    std::complex<double> Sum = 0.0;
    // Measuring from the end skips the start-up of a filter. The signal must be at least as long
    // as the window, since an unsigned difference below zero would wrap to a huge index.
    const size_t sizeStart = vecX.size() - sizeWindow;
    for (size_t n = 0; n < sizeWindow; n++)
        Sum += vecX[sizeStart + n] * std::polar(1.0, -2.0 * M_PI * dFreq * double(n) / dRate);
    // The factor 2 / N turns the sum into the sine's amplitude, so 0.501 reads as -6 dB.
    return 20.0 * std::log10(2.0 * std::abs(Sum) / double(sizeWindow));
}

// Channel 0's stage of kind eStage over vecIn, in blocks of 4096.
std::vector<double> RunStage(ChainEngine &E, eKind Kind, const std::vector<double> &vecIn)
{
    std::vector<double> vecOut;
    // Room for eight times the block and 64 more. The steepest rise sent through here, 44100 to
    // 192000, needs about 4.4 times.
    std::vector<double> vecBlock(4096 * 8 + 64);
    const int32_t lRoom = int32_t(vecBlock.size());
    // For stages that collect output inside. Blocks of 256 are taken until the stage says it has
    // no full one. What is left stays in the stage and comes out after a later input.
    auto Drain = [&](auto &&fGet) {
        while (fGet(vecBlock.data(), 256))
            vecOut.insert(vecOut.end(), vecBlock.begin(), vecBlock.begin() + 256);
    };
    // Only whole blocks are fed and a shorter rest is dropped, so callers pass a multiple of 4096.
    for (size_t sizePos = 0; sizePos + 4096 <= vecIn.size(); sizePos += 4096)
    {
        const double *dpSrc = vecIn.data() + sizePos;
        // Stays 0 for the kinds that append their own output, which makes the append after the
        // switch do nothing for them.
        int32_t lGot = 0;
        switch (Kind)
        {
            case eKind::Polyphase: lGot = E.Polyphase[0]->Process(vecBlock.data(), lRoom, dpSrc, 4096); break;
            case eKind::ReSampler: lGot = E.ReSampler[0].Process(vecBlock.data(), lRoom, dpSrc, 4096); break;
            case eKind::Polynomial: lGot = E.Interpolator[0].Process(vecBlock.data(), lRoom, dpSrc, 4096); break;
            case eKind::Cascade:
                E.RecInterpolator[0].Put(dpSrc, 4096);
                Drain([&](double *dp, int32_t n) { return E.RecInterpolator[0].Get(dp, n); });
                break;
            case eKind::FFTSinc:
                E.FFTInterpolator[0].Put(dpSrc, 4096);
                Drain([&](double *dp, int32_t n) { return E.FFTInterpolator[0].Get(dp, n); });
                break;
            case eKind::ClosedForm:
                // This stage takes input and gives output in the same call. The first call feeds
                // the block, and its output has to be kept by hand. The calls after it pass a
                // count of 0 inputs and only drain, since feeding again would repeat the block.
                if (E.ClosedInterpolator[0]->Process(vecBlock.data(), 256, dpSrc, 4096))
                    vecOut.insert(vecOut.end(), vecBlock.begin(), vecBlock.begin() + 256);
                Drain([&](double *dp, int32_t n) { return E.ClosedInterpolator[0]->Process(dp, n, dpSrc, 0); });
                break;
            case eKind::None: break;
        }
        vecOut.insert(vecOut.end(), vecBlock.begin(), vecBlock.begin() + lGot);
    }
    return vecOut;
}
}  // namespace

TEST(EngineChain, StagesKeepAToneAtItsFrequencyAndLevel)
{
    struct Case
    {
        int32_t iFilter;
        eKind Kind;
        uint32_t uIn, uOut;
    };
    // One id of each kind, enough to drive each branch of RunStage.
    const Case Cases[] = {
        {2, eKind::Cascade, 44100, 88200},    {6, eKind::Polyphase, 44100, 48000},
        {10, eKind::ReSampler, 44100, 48000}, {12, eKind::Polynomial, 44100, 88200},
        {16, eKind::ClosedForm, 44100, 88200}, {29, eKind::FFTSinc, 44100, 88200},
    };
    const double dAmplitude = std::pow(10.0, -6.0 / 20.0);
    FilterFixture E(44100, 44100, 1);
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.iFilter);
        ASSERT_EQ(E.Select(C.iFilter, C.uIn, C.uOut), "");
        // 24 blocks are 98304 samples, or 2.2 s at 44100. That covers the longest latency among
        // the rows and the window measured after it.
        std::vector<double> vecTone(4096 * 24);
        for (size_t n = 0; n < vecTone.size(); n++)
            vecTone[n] = dAmplitude * std::sin(2.0 * M_PI * 1000.0 * double(n) / C.uIn);
        const std::vector<double> vecOut = RunStage(*E.upEngine, C.Kind, vecTone);
        // Past the latency, with a window of 100 cycles to spare.
        ASSERT_GT(int64_t(vecOut.size()), E->lLatencyOut + int64_t(C.uOut / 10));
        // A stage that forgets to make up for the inserted zeros would lose a factor of 2, about 6
        // dB, far outside this tolerance of 0.1 dB.
        EXPECT_NEAR(ToneLevelDb(vecOut, C.uOut), -6.0, 0.1);
    }
}

// The stages the pair test admits at equal rates: the whole channel job
// plays every block in full, and a 997 Hz sine keeps its frequency and level.
TEST(EngineChain, EqualRateStagesPlayAToneUnchanged)
{
    constexpr double dRate = 44100.0;
    constexpr double dFreq = 997.0;  // 997 whole cycles in a second
    const double dAmplitude = std::pow(10.0, -6.0 / 20.0);
    FilterFixture E(44100, 44100, 1);
    for (int32_t iFilter : {16, 17, 23, 25, 29, 30, 31, 43, 44, 45})
    {
        SCOPED_TRACE(iFilter);
        EngineLog Lines;
        ASSERT_EQ(E.Select(iFilter, 44100, 44100), "");
        ChainEngine &Engine = *E.upEngine;
        // The buffer's size gives the block: 588 frames x 8 blocks a read = 4704 doubles. Each
        // call fills it completely, as a full read would.
        const int32_t lBlock = int32_t(Engine.ChannelBuffer[0].GetSize() / int64_t(sizeof(double)));
        double *dpIn = static_cast<double *>(Engine.ChannelBuffer[0].GetPtr());
        const double *dpOut = static_cast<const double *>(Engine.ChannelOutBuffer[0].GetPtr());
        // Past the latency, then the measured second and one to spare.
        std::vector<double> vecOut;
        int64_t lPos = 0;
        // Counting input is enough at equal rates, since every block must come out as long as it
        // went in.
        while (lPos < Engine.lLatencyIn + 2 * int64_t(dRate))
        {
            // The phase comes from the absolute position, not from the index in the block, so the
            // sine runs on across block edges without a jump that would count as noise below.
            for (int32_t i = 0; i < lBlock; i++)
                dpIn[i] = dAmplitude * std::sin(2.0 * M_PI * dFreq * double(lPos + i) / dRate);
            // Starts at a value no finished job returns, so a call that leaves the count alone
            // fails the next check.
            int64_t lResult = -1;
            Engine.InnerLoopPCM(0, lBlock, lResult);
            // Any block that comes out short fails here, including those within the latency, which
            // must be played as silence or filter run-in and not held back.
            ASSERT_EQ(lResult, lBlock) << "at " << lPos;
            vecOut.insert(vecOut.end(), dpOut, dpOut + lResult);
            lPos += lBlock;
        }
        // Lines marked with an exclamation mark are the ones that must not appear during the run.
        for (const auto &Line : Lines.Lines())
            EXPECT_NE(Line.first, '!') << Line.second;

        EXPECT_NEAR(ToneLevelDb(vecOut, dRate, dFreq, 1.0), -6.0, 0.1);
        // Nothing but the tone: the window's power less the tone's.
        double dPower = 0.0;
        // Taken over the same last second as the level above. With a different window the
        // subtraction below would not cancel the tone.
        for (size_t n = vecOut.size() - size_t(dRate); n < vecOut.size(); n++)
            dPower += vecOut[n] * vecOut[n];
        dPower /= dRate;
        // A sine of amplitude a has the mean power a x a / 2, so at -6 dB the tone accounts for
        // about 0.126.
        const double dTone = std::pow(10.0, ToneLevelDb(vecOut, dRate, dFreq, 1.0) / 10.0) / 2.0;
        // What remains must lie 60 dB under the tone. Rounding can make the difference zero or
        // slightly negative, and the tiny floor keeps the logarithm defined.
        EXPECT_LT(10.0 * std::log10(std::max(dPower - dTone, 1e-300) / dTone), -60.0);
    }
}

// The de-emphasis filters are designed when the playback thread finds a
// pre-emphasised track, not by every set-up: their transform plans cost more
// than a short track's conversion.
TEST(EngineChain, OutputChannelsGetTheirLimiterAndNoDeEmphasis)
{
    ChainFixture E(44100, 44100, 2);
    clBlockFormatTransport Source = Pcm16(44100, 2);
    E->Transport = &Source;
    E->Init();
    EXPECT_FALSE(E->bPreEmphasis);
    for (int32_t c : {0, 1})
    {
        // A limiter of 64 samples: the signal leaves 63 samples later.
        std::vector<double> vecStep(80, 0.25);
        // Input and output are the same array, as the limiter may work in place. The 80 samples
        // reach beyond its length of 64, and the step is low enough to pass without any gain
        // change.
        E->Limiter[c].Process(vecStep.data(), vecStep.data(), 80);
        EXPECT_EQ(vecStep[62], 0.0);
        EXPECT_EQ(vecStep[63], 0.25);
        // The operator exists for the channel but holds no taps, which is how a filter not yet
        // designed shows.
        EXPECT_EQ(E->ChannelOp[c]->FIRGetLength(), 0);
    }
}

namespace
{
// Where the energy of an impulse response is centred, in output samples.
double ImpulseCentre(const std::vector<double> &vecX)
{
    // The weights are squares, so negative lobes of the response add to the centre and do not
    // cancel it. The values 0, 1, 1 give (1 + 2) / 2 = 1.5. An output of zeros only gives no
    // number at all, and the caller's comparison then fails.
    double dWeighted = 0.0, dEnergy = 0.0;
    for (size_t n = 0; n < vecX.size(); n++)
    {
        dWeighted += double(n) * vecX[n] * vecX[n];
        dEnergy += vecX[n] * vecX[n];
    }
    return dWeighted / dEnergy;
}
}  // namespace

// An impulse through the arbitrary-ratio resampler, less half its reported
// output latency (the converter's pre-roll), lands where the impulse is in
// time: at every ratio, and where a linear-phase polyphase filter of known
// latency puts it.
TEST(EngineChain, ResamplerLatencyIsItsDelay)
{
    struct Case
    {
        int32_t iFilter;
        eKind Kind;
        uint32_t uIn, uOut;
    };
    // The polyphase row measures the same way with a filter of another kind. If it passes and the
    // ASRC rows do not, the fault is in the resampler's latency and not in the measurement.
    const Case Cases[] = {
        {10, eKind::ReSampler, 44100, 48000}, {6, eKind::Polyphase, 44100, 48000}, {10, eKind::ReSampler, 48000, 44100},
        {10, eKind::ReSampler, 44100, 88200}, {10, eKind::ReSampler, 96000, 48000}, {10, eKind::ReSampler, 44100, 192000},
        {10, eKind::ReSampler, 96000, 44100},
    };
    // The impulse falls in the third of four blocks, far from both ends, so the whole response is
    // inside the output at every ratio.
    constexpr size_t sizeImpulse = 10000;
    FilterFixture E(44100, 44100, 1);
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::to_string(C.iFilter) + ": " + std::to_string(C.uIn) + " to " + std::to_string(C.uOut));
        ASSERT_EQ(E.Select(C.iFilter, C.uIn, C.uOut), "");
        std::vector<double> vecImpulse(4096 * 4, 0.0);
        vecImpulse[sizeImpulse] = 1.0;
        const std::vector<double> vecOut = RunStage(*E.upEngine, C.Kind, vecImpulse);
        // The same moment counted at the output rate: 10000 x 48000 / 44100 = 10884.35, so the
        // target is often not a whole sample.
        const double dWhere = double(sizeImpulse) * double(C.uOut) / double(C.uIn);
        // The halving is done in integers, so a latency of 138 takes off 69.
        const double dLanded = ImpulseCentre(vecOut) - double(E->lLatencyOut / 2);
        // Under one output sample, yet wide enough for the rounding of the latency to whole
        // samples.
        EXPECT_NEAR(dLanded, dWhere, 0.75);
    }
}
