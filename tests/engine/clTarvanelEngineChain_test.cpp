// The per-track chain: block geometry, rate ratio, buffers, analysis and the
// 20 kHz filter, input ramps, dither, the check order, a multichannel 1-bit
// source, and the PCM rate-change stages measured with a tone.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clClosedInterpolator.h"
#include "formats/clDSDIFF.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "track/clTrackInfo.h"

namespace
{
class ChainEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::AnalysisBins;
    using clTarvanelEngine::AnalysisFrame;
    using clTarvanelEngine::AnalysisOp;
    using clTarvanelEngine::AnalysisOverlap;
    using clTarvanelEngine::AnalysisWindow;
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
    using clTarvanelEngine::InputBuffer;
    using clTarvanelEngine::Interpolator;
    using clTarvanelEngine::lBlockBytes;
    using clTarvanelEngine::lBlockFrames;
    using clTarvanelEngine::lBlockSamples;
    using clTarvanelEngine::lInputFrames;
    using clTarvanelEngine::lLatencyIn;
    using clTarvanelEngine::lLatencyOut;
    using clTarvanelEngine::lOutputFrames;
    using clTarvanelEngine::MixBuffer;
    using clTarvanelEngine::OutputBuffer;
    using clTarvanelEngine::RampIn;
    using clTarvanelEngine::ReadDSD;
    using clTarvanelEngine::RecDecimator;
    using clTarvanelEngine::RecInterpolator;
    using clTarvanelEngine::ReSampler;
    using clTarvanelEngine::SampleBuffer;
    using clTarvanelEngine::Spectrum;
    using clTarvanelEngine::uAnalysisSize;
    using clTarvanelEngine::uBaseRate;
    using clTarvanelEngine::uOffloadFlags;
};

// A source of a fixed format.
class FormatTransport : public clOneBitTransport
{
public:
    FormatTransport(uint64_t uiBlockBytes, uint64_t uiSampleSize, uint32_t uChannels, bool bOneBitSource)
        : uiBlockBytes(uiBlockBytes), uiSampleSize(uiSampleSize), uChannels(uChannels)
    {
        bOneBit = bOneBitSource;
    }
    uint64_t GetBlockSize() override { return uiBlockBytes; }
    uint64_t GetSampleSize() override { return uiSampleSize; }
    uint32_t GetChannels() override { return uChannels; }

    uint64_t uiBlockBytes;
    uint64_t uiSampleSize;
    uint32_t uChannels;
};

// 1/75 s blocks of 16-bit PCM.
FormatTransport Pcm16(uint32_t uRate, uint32_t uChannels)
{
    return FormatTransport(uint64_t(uRate) / 75 * uChannels * 2, 2, uChannels, false);
}

// An engine over a PCM null back-end of uChannels at uOutRate whose source
// rate is uInRate; settings strXml.
struct ChainFixture
{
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

    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<ChainEngine> upEngine;
};

bool Aligned(const clAlignedAlloc &Block)
{
    return reinterpret_cast<uintptr_t>(Block.GetPtr()) % 64 == 0;
}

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
    FormatTransport Disc(2352, 2, 2, false);
    E->Transport = &Disc;
    EngineLog Lines;
    E->Init();

    EXPECT_EQ(E->lBlockBytes, 2352);
    EXPECT_EQ(E->lBlockSamples, 1176);
    EXPECT_EQ(E->lBlockFrames, 588);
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
        EXPECT_EQ(std::vector<double>(dImpulse, dImpulse + 4), (std::vector<double>{0.0, 1.0, 0.0, 0.0}));
    }
}
