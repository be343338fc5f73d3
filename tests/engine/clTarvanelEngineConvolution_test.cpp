// Channel convolution: the shared impulse-response steps against direct
// mathematics, and the engine's set-up from its settings with responses made
// by sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/clMutex.h"
#include "dsp/resample/clFilter.h"
#include "engine/ImpulseResponse.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ImpulseWaveFiles.h"
#include "tests/formats/MemoryCeiling.h"
#include "tests/formats/MemoryStreamReader.h"
#include "tests/net/http/HttpTestServer.h"
#include "tests/TestFiles.h"

namespace
{
// The index lAt is not checked, so it must lie in 0 to lCount - 1. Fed to a filter, a value of 1
// at index 0 makes the filter's output its own impulse response.
std::vector<double> Delta(int32_t lCount, int32_t lAt, double dValue = 1.0)
{
    std::vector<double> vecOut(lCount, 0.0);
    vecOut[lAt] = dValue;
    return vecOut;
}

// Reference result by the defining double sum, kept in long double so that its rounding stays
// below the tolerances of the comparisons. Both inputs must be non-empty: the output size is a + b
// - 1, for example 700 + 300 - 1 = 999, and with two empty vectors that unsigned size would wrap
// around.
std::vector<long double> DirectConvolution(const std::vector<double> &vecA, const std::vector<double> &vecB)
{
    std::vector<long double> vecOut(vecA.size() + vecB.size() - 1, 0.0L);
    for (size_t i = 0; i < vecA.size(); i++)
        for (size_t j = 0; j < vecB.size(); j++)
            vecOut[i + j] += static_cast<long double>(vecA[i]) * vecB[j];
    return vecOut;
}

// The sum of an impulse response is its gain at frequency zero. That makes it a cheap check on
// convolution, where the sums multiply, and on resampling, where the sum should survive.
double SumOf(const std::vector<double> &vecX)
{
    long double ldSum = 0.0L;
    for (double d : vecX)
        ldSum += d;
    return double(ldSum);
}

const double *Samples(const clAlignedAlloc &Block)
{
    return static_cast<const double *>(Block.GetPtr());
}

// SetSize() counts in bytes, hence the sizeof(double). The copy goes through the pointer it
// returns, so the block must be sized before anything is written.
void Fill(clDSPAlloc &Block, const std::vector<double> &vecX)
{
    auto *dpOut = static_cast<double *>(Block.SetSize(int64_t(vecX.size() * sizeof(double))));
    std::copy(vecX.begin(), vecX.end(), dpOut);
}

// The first lCount outputs of the primed filter for vecIn, the priming delay
// (the overlap) taken off.
std::vector<double> FilterOutput(clFilter &Filter, std::vector<double> vecIn, int32_t lCount)
{
    // The filter puts out GetOverlapLength() samples of priming before the first real one, so
    // lCount useful samples need lCount + lDelay outputs.
    const int32_t lDelay = Filter.GetOverlapLength();
    const int32_t lBlock = Filter.GetBlockSize();
    // Rounds up to whole blocks with at least one sample to spare. With a delay of 100 and a block
    // of 256, 600 wanted samples give 700 / 256 + 1 = 3 blocks, or 768 inputs. An exact multiple
    // gets one block more.
    const int32_t lTotal = ((lCount + lDelay) / lBlock + 1) * lBlock;
    // Zeros flush the tail of the response out of the filter. The resize would also cut an input
    // longer than lTotal, so callers ask for at least as many outputs as they pass in.
    vecIn.resize(lTotal, 0.0);
    Filter.Put(vecIn.data(), lTotal);
    std::vector<double> vecOut(lCount + lDelay);
    EXPECT_TRUE(Filter.Get(vecOut.data(), lCount + lDelay));
    return std::vector<double>(vecOut.begin() + lDelay, vecOut.end());
}

// The using declarations re-export members of the engine as public, which lets the tests set state
// such as the base rate by hand and look at the filters directly.
class ConvolutionEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::bChannelConvolution;
    using clTarvanelEngine::bConvolutionEnabled;
    using clTarvanelEngine::bExpandHF;
    using clTarvanelEngine::BlockMutex;
    using clTarvanelEngine::ConvolutionFilter;
    using clTarvanelEngine::dConvolutionGain;
    using clTarvanelEngine::GetImpulseLength;
    using clTarvanelEngine::iConvolutionType;
    using clTarvanelEngine::ImpulseList;
    using clTarvanelEngine::InitConvolution;
    using clTarvanelEngine::LoadImpulseResponse;
    using clTarvanelEngine::lImpulseLength;
    using clTarvanelEngine::lLongestFilter;
    using clTarvanelEngine::PolyphaseIR;
    using clTarvanelEngine::PrepareImpulseResampler;
    using clTarvanelEngine::uBaseRate;
};

// An engine at uRate whose settings element is strXml (an "engine" element).
struct EngineWith
{
    explicit EngineWith(const std::string &strXml, uint32_t uRate = 48000) : upElement(new clXmlElement("engine"))
    {
        // The settings are parsed before the engine is built on the element. The base rate is set
        // afterwards, and it has to be there before InitConvolution() runs, because a rate of 0
        // leaves convolution off.
        upElement->ParseString(clString(strXml.c_str()));
        upEngine = std::make_unique<ConvolutionEngine>(upElement.get());
        upEngine->uBaseRate = uRate;
    }
    ConvolutionEngine *operator->() { return upEngine.get(); }

    // The engine is given a raw pointer to this element. Members are destroyed in reverse order of
    // declaration, so the element must stay declared first to outlive the engine.
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<ConvolutionEngine> upEngine;
};

std::string Impulse(uint32_t uChannel, const std::string &strWav)
{
    // The file name goes into the attribute unescaped, so it must not contain quotes or other
    // characters special to XML.
    return "<impulse channel=\"" + std::to_string(uChannel) + "\" wav=\"" + strWav + "\"/>";
}

std::string ConvolutionSettings(const std::string &strAttributes, const std::string &strImpulses)
{
    return "<engine><convolution enabled=\"1\" " + strAttributes + ">" + strImpulses + "</convolution></engine>";
}

// Runs the set-up and turns its exception into text, where an empty string means that nothing was
// thrown. Exceptions of types not derived from clXTarvanelEngine pass through and fail the test.
std::string ErrorOf(ConvolutionEngine &Engine)
{
    try
    {
        Engine.InitConvolution();
    }
    catch (const clXTarvanelEngine &X)
    {
        return X.what();
    }
    return "";
}
}  // namespace

TEST(ImpulseSteps, CombineIsTheLinearConvolution)
{
    std::unique_ptr<clDSPOp> Op(dspop_new());
    const std::vector<double> vecA = DecayingNoise(700, 1);
    const std::vector<double> vecB = DecayingNoise(300, 2);
    clDSPAlloc Accumulated;
    int32_t lLength = 0;
    // With a length of 0 the first response is simply taken over, giving 700 samples. The second
    // call convolves with what has accumulated, giving 700 + 300 - 1 = 999.
    CombineImpulses(*Op, Accumulated, lLength, vecA.data(), int32_t(vecA.size()));
    ASSERT_EQ(lLength, 700);
    CombineImpulses(*Op, Accumulated, lLength, vecB.data(), int32_t(vecB.size()));
    const std::vector<long double> vecWant = DirectConvolution(vecA, vecB);
    ASSERT_EQ(lLength, int32_t(vecWant.size()));
    long double ldPeak = 0.0L;
    for (long double ld : vecWant)
        ldPeak = std::max(ldPeak, std::fabs(ld));
    // The error bound is relative to the largest expected sample, so it does not depend on the
    // level of the noise.
    for (int32_t i = 0; i < lLength; i++)
        ASSERT_NEAR(Samples(Accumulated)[i], double(vecWant[i]), 1e-12 * double(ldPeak)) << i;
    std::vector<double> vecResult(Samples(Accumulated), Samples(Accumulated) + lLength);
    EXPECT_NEAR(SumOf(vecResult), SumOf(vecA) * SumOf(vecB), 1e-12);

    // Silence: two zero responses leave nothing, a single one is kept.
    const std::vector<double> vecZeros(64, 0.0);
    for (int iFiles : {1, 2})
    {
        clDSPAlloc Zero;
        int32_t lZero = 0;
        for (int i = 0; i < iFiles; i++)
            CombineImpulses(*Op, Zero, lZero, vecZeros.data(), 64);
        // One silent response keeps its 64 samples. Combining it with a second one makes a product
        // with no sample worth keeping, and the length drops to 0.
        EXPECT_EQ(lZero, iFiles == 1 ? 64 : 0);
    }
}

TEST(ImpulseSteps, PeakGainIsTheSpectrumPeak)
{
    const std::vector<double> vecH = DecayingNoise(300, 3);
    // The 300 samples are taken as padded to 512, the next power of two, and the peak is searched
    // on that grid of frequencies. A finer grid could find a higher peak between the bins.
    const int32_t lSize = 512;
    long double ldPeak = 0.0L;
    // The spectrum of a real signal is mirrored about its middle, so bins 0 to 256 hold every
    // magnitude there is.
    for (int32_t k = 0; k <= lSize / 2; k++)
    {
        long double ldRe = 0.0L, ldIm = 0.0L;
        for (int32_t j = 0; j < int32_t(vecH.size()); j++)
        {
            const long double ldAngle = 2.0L * 3.14159265358979323846264338327950288L * j * k / lSize;
            ldRe += vecH[j] * std::cos(ldAngle);
            ldIm -= vecH[j] * std::sin(ldAngle);
        }
        ldPeak = std::max(ldPeak, std::sqrt(ldRe * ldRe + ldIm * ldIm));
    }
    // The result is in decibels: the peak magnitude goes through 20 log10, so a magnitude of 2
    // would read as about 6.02.
    EXPECT_NEAR(GetPeakGain(vecH.data(), int32_t(vecH.size())), 20.0 * std::log10(double(ldPeak)), 1e-9);
}

TEST(ImpulseSteps, ExpansionOfAnUpsampledResponse)
{
    std::unique_ptr<clDSPOp> Op(dspop_new());
    EngineLog Lines;
    const int32_t lLength = 3000;
    const int32_t lPeakAt = 1000;
    // Both polarities are run because the added taps must follow the sign of the response's peak.
    // With a negative peak an unsigned extension would subtract from the response instead of
    // adding to it.
    for (const double dSign : {1.0, -1.0})
    {
        SCOPED_TRACE(dSign);
        std::vector<double> vecX = DecayingNoise(lLength, 4);
        // Turning the noise down lets the value planted at index 1000 stand out as the peak, which
        // decides where the extension is centred.
        for (double &d : vecX)
            d *= 0.1;
        vecX[lPeakAt] = dSign;
        clDSPAlloc Buffer;
        Fill(Buffer, vecX);
        const int32_t lNew = ExpandHF(*Op, Buffer, lLength, 2.0);
        // 510 taps asked, 509 designed; at r = 2 the half-band's end taps
        // are zero and the design trims them: 507 taps, centre tap 253.
        std::unique_ptr<clDSPOp> Design(dspop_new());
        // The expected taps come from a separate operator object, so the comparison does not rely
        // on state that ExpandHF() left in Op.
        Design->FIRDesign(-0.5, 510, true);
        clAlignedAlloc Taps;
        const int32_t lTaps = Design->FIRGetTo(&Taps);
        ASSERT_EQ(lTaps, 507);
        // Here 3000 + 507 = 3507 is below 4096, so the buffer grows to 4096 samples.
        ASSERT_EQ(lNew, std::max(4096, lLength + lTaps));
        // Scaled to the response's magnitude at bin floor((P/2 + 1) x 14/15 /
        // 2) of its 4096-point spectrum, centred on the response's peak.
        const int32_t lBin = int32_t(std::floor(2049 * 0.9333333333333333 / 2));
        // One bin of the discrete Fourier transform, summed directly. The sign of the imaginary
        // part is of no interest, since only the magnitude is used.
        long double ldRe = 0.0L, ldIm = 0.0L;
        for (int32_t j = 0; j < lLength; j++)
        {
            const long double ldAngle = 2.0L * 3.14159265358979323846264338327950288L * j * lBin / 4096;
            ldRe += vecX[j] * std::cos(ldAngle);
            ldIm += vecX[j] * std::sin(ldAngle);
        }
        const double dMagnitude = double(std::sqrt(ldRe * ldRe + ldIm * ldIm));
        // Puts the centre tap on the peak: 1000 - 253 = 747, so the 507 taps cover samples 747 to
        // 1253.
        const int32_t lShift = lPeakAt - 253;
        for (int32_t i = 0; i < lNew; i++)
        {
            const int32_t lTap = i - lShift;
            // The expected value is the old sample, or zero past the old end, plus the scaled tap
            // where the extension overlaps. Samples outside 747 to 1253 must come through
            // unchanged.
            const double dWant = (i < lLength ? vecX[i] : 0.0) +
                (lTap >= 0 && lTap < lTaps ? dSign * dMagnitude * static_cast<const double *>(Taps.GetPtr())[lTap] : 0.0);
            ASSERT_NEAR(Samples(Buffer)[i], dWant, 1e-9 * dMagnitude) << i;
        }
    }

    // A minimum-phase response peaks before the extension's centre.
    std::vector<double> vecMin = DecayingNoise(2000, 5);
    // With the peak at index 0 the shift would be 0 - 253 = -253. The extension is then skipped
    // with a warning, and length and samples stay as they were.
    vecMin[0] = 1.0;
    clDSPAlloc Min;
    Fill(Min, vecMin);
    EXPECT_EQ(ExpandHF(*Op, Min, 2000, 2.0), 2000);
    EXPECT_EQ(Lines.Count('?', "warning: negative shift, would wrap - -253"), 1u);
    EXPECT_EQ(std::vector<double>(Samples(Min), Samples(Min) + 2000), vecMin);
}

// A WAVE file of 100 16-bit samples whose header claims 2^30.
std::string LyingWave(const ImpulseWaveFolder &Dir)
{
    ImpulseWaveFolder::Sox("-n -r 48000 -b 16 -c 1 " + Dir.Path("liar.wav") + " synth 100s sine 1000");
    std::string strBytes = ReadFileText(Dir.Path("liar.wav"));
    const size_t sizeData = strBytes.find("data");
    EXPECT_NE(sizeData, std::string::npos);
    // The size field after the "data" tag counts bytes: 0x80000000 is 2^31 bytes, or 2^30 samples
    // of two bytes. The file really holds 200 bytes of sound.
    const uint32_t uClaim = 0x80000000u;
    strBytes.replace(sizeData + 4, 4, reinterpret_cast<const char *>(&uClaim), 4);
    return strBytes;
}

// Texts of what a step throws, run in a child whose address space may grow
// by 32 MiB only.
std::string UnderCeiling(const std::function<void()> &fnStep)
{
    // The outcome comes back as text, with "no error" for a step that did not throw. bFinished is
    // checked separately, so a child that died on the way is not mistaken for one that reported.
    const memceiling::Outcome Result = memceiling::RunUnderCeiling(32u << 20, [&]() -> std::string {
        try
        {
            fnStep();
        }
        catch (const clXImpulse &X)
        {
            return X.what();
        }
        return "no error";
    });
    EXPECT_TRUE(Result.bFinished);
    return Result.strText;
}

TEST(ImpulseSteps, RefusesWhatWouldNotFit)
{
    ImpulseWaveFolder Dir;
    const std::string strLiar = LyingWave(Dir);
    // A stream cannot be measured: the header's count is all there is.
    EXPECT_EQ(UnderCeiling([&] {
                  clWaveIO Wave;
                  uint32_t uRate = 0;
                  const uint64_t uiCount = OpenImpulse(
                      Wave, std::make_unique<MemoryStreamReader>(strLiar.data(), strLiar.size(), true), uRate);
                  // Opening accepts the claimed count; it is the read that must refuse it. As
                  // doubles, 2^30 samples would take 8 GiB, far beyond the 32 MiB ceiling, so the
                  // refusal has to come before any such allocation.
                  EXPECT_EQ(uiCount, uint64_t(1) << 30);
                  clDSPAlloc Buffer;
                  ReadImpulse(Wave, uiCount, 1000, Buffer);
              }),
              "impulse response too long");

    // 2^24 samples upsampled four times exceed the resampled cap.
    clPolyphaseHalfband Design;
    Design.Initialize(12000, 48000, 7.0);
    clPolyphase Resampler;
    Resampler.Initialize(Design);
    std::unique_ptr<clDSPOp> Op(dspop_new());
    // Buffer is left empty on purpose of the call's length argument: 2^24 x 4 = 2^26 samples would
    // need 512 MiB as doubles, so the refusal must rest on the length alone, before data is read
    // or memory is taken.
    EXPECT_EQ(UnderCeiling([&] {
                  clDSPAlloc Buffer;
                  int32_t lLength = int32_t(IMPULSE_MAX_SAMPLES);
                  ResampleImpulse(*Op, Resampler, Buffer, lLength, 4.0);
              }),
              "impulse response too long");
}

TEST(ChannelConvolution, ResampledResponsesKeepTheirDcGain)
{
    ImpulseWaveFolder Dir;
    EngineLog Lines;
    // The three rates lie below, at and above the engine's 48000, which covers upsampling, no
    // resampling and downsampling.
    for (const uint32_t uRate : {44100u, 48000u, 96000u})
    {
        SCOPED_TRACE(uRate);
        const std::string strFile = Dir.Path("r" + std::to_string(uRate) + ".wav");
        // Brown noise is strongest at low frequencies, where the sum compared below is measured.
        // The fade runs down to the last of the 4000 samples, so the response does not end in a
        // step.
        ImpulseWaveFolder::Sox("-n -r " + std::to_string(uRate) + " -e floating-point -b 32 -c 1 " + strFile +
                           " synth 4000s brownnoise fade q 0 4000s 3990s vol 0.2");
        EngineWith Engine(ConvolutionSettings("expand_hf=\"1\"", Impulse(0, strFile)));
        Lines.Clear();
        Engine->InitConvolution();
        ASSERT_TRUE(Engine->bChannelConvolution[0]);

        // The file as read, and the resampler's own DC gain measured on a constant.
        clWaveIO Wave;
        uint32_t uFileRate = 0;
        const uint64_t uiCount = OpenImpulse(Wave, clString(strFile.c_str()), uFileRate);
        clDSPAlloc File;
        ReadImpulse(Wave, uiCount, uiCount, File);
        std::vector<double> vecFile(Samples(File), Samples(File) + uiCount);
        double dDcError = 0.0;
        if (uRate != 48000)
        {
            const double dRatio = 48000.0 / uRate;
            std::vector<double> vecOne(20000, 1.0);
            // Room for the resampled constant with 64 samples to spare: from 44100 the ratio is
            // about 1.088, giving 21768 + 64 = 21832.
            std::vector<double> vecOut(size_t(20000 * dRatio) + 64);
            const int32_t lOut = Engine->PolyphaseIR[0].Process(vecOut.data(), int32_t(vecOut.size()), vecOne.data(),
                                                                int32_t(vecOne.size()));
            // Read from the middle of the output, away from the transients at both ends where the
            // resampler's taps reach past the constant.
            dDcError = std::fabs(vecOut[lOut / 2] - 1.0);
            EXPECT_LT(dDcError, 1e-3);
        }
        else
            EXPECT_EQ(Lines.Count(' ', "Impulse response resampled with ratio: 1"), 0u);
        const std::vector<double> vecResponse = FilterOutput(*Engine->ConvolutionFilter[0], Delta(1, 0),
                                                             Engine->lImpulseLength[0]);
        double dNorm = 0.0;
        for (double d : vecFile)
            dNorm += std::fabs(d);
        // A relative error e in the resampler's gain can move the sum by about e times the sum of
        // the absolute samples. The factor 2 leaves margin, and without resampling the bound
        // shrinks to 1e-9.
        EXPECT_NEAR(SumOf(vecResponse), SumOf(vecFile), 2.0 * dDcError * dNorm + 1e-9);
        // Only the upsampled response is extended.
        EXPECT_EQ(Lines.Count(' ', "HF expansion for channel 0"), uRate == 44100 ? 1u : 0u);
    }
}

TEST(ChannelConvolution, SettingsShapeTheFilters)
{
    ImpulseWaveFolder Dir;
    EngineLog Lines;
    const std::vector<double> vecA = DecayingNoise(600, 6);
    const std::vector<double> vecB = DecayingNoise(200, 7);
    const std::string strA = Dir.Wave("a.wav", vecA, 48000);
    const std::string strB = Dir.Wave("b.wav", vecB, 48000);

    // The factors are 10^(dB / 20): -6 gives 0.5012 and 6 gives 1.9953. A cut is built into the
    // filter taps, so dScale equals dFactor. A boost is kept in dConvolutionGain alone, and the
    // taps hold the response at scale 1.
    struct Case
    {
        const char *cpAttributes;
        double dFactor;     // the engine's compensation factor
        double dScale;      // what the filters hold of the response
    } const kCases[] = {
        {"gain_comp=\"-6\" engine=\"2\"", 0.5011872336272722, 0.5011872336272722},
        {"gain_comp=\"6\" engine=\"1\"", 1.9952623149688795, 1.0},
    };
    for (const Case &C : kCases)
    {
        SCOPED_TRACE(C.cpAttributes);
        // Two elements for channel 0, one file on channel 1, one on an
        // ignored channel.
        EngineWith Engine(ConvolutionSettings(C.cpAttributes, Impulse(0, strA) + Impulse(1, strA) + Impulse(0, strB) +
                                                       Impulse(200, "missing.wav")));
        Lines.Clear();
        // A throw here would fail the test, so this also shows that the absent file named for
        // channel 200 does not stop the set-up.
        Engine->InitConvolution();
        EXPECT_TRUE(Engine->bConvolutionEnabled);
        EXPECT_EQ(Engine->dConvolutionGain, C.dFactor);
        EXPECT_EQ(Lines.Count(' ', "Convolution engine: overlap-add"), 1u);
        EXPECT_EQ(Lines.Count(' ', "Longest IR: 600"), 1u);
        EXPECT_EQ(Lines.Count(' ', "Convolution engine ready and enabled"), 1u);
        for (int i = 2; i < ENGINE_CHANNELS; i++)
            EXPECT_EQ(Lines.Count('#', "No impulse response for channel " + std::to_string(i)), 1u) << i;

        // Channel 0: both files padded to the longest and convolved.
        const std::vector<long double> vecWant = DirectConvolution(vecA, vecB);
        const std::vector<double> vecGot0 =
            FilterOutput(*Engine->ConvolutionFilter[0], Delta(1, 0), int32_t(vecWant.size()));
        for (size_t i = 0; i < vecWant.size(); i++)
            ASSERT_NEAR(vecGot0[i], C.dScale * double(vecWant[i]), 1e-9) << i;
        const std::vector<double> vecGot1 = FilterOutput(*Engine->ConvolutionFilter[1], Delta(1, 0), 600);
        for (size_t i = 0; i < 600; i++)
            ASSERT_NEAR(vecGot1[i], C.dScale * vecA[i], 1e-9) << i;
        // Cut after the last sample above 2^-52 of the padded files' product.
        EXPECT_GE(Engine->lImpulseLength[0], int32_t(vecWant.size()));
        // Both files are padded to 600, so their product has 600 + 600 - 1 = 1199 samples, of
        // which the true convolution fills the first 799. The length kept may include some
        // rounding residue but must be shorter than the full product.
        EXPECT_LT(Engine->lImpulseLength[0], 1199);
        EXPECT_EQ(Engine->lLongestFilter, int64_t(Engine->lImpulseLength[0]));
    }

    EngineWith Save(ConvolutionSettings("engine=\"0\"", Impulse(0, strA)));
    Lines.Clear();
    Save->InitConvolution();
    EXPECT_EQ(Save->iConvolutionType, OverlapSave);
    EXPECT_EQ(Lines.Count(' ', "Convolution engine: overlap-save"), 1u);
    EXPECT_TRUE(Save->bChannelConvolution[0]);

    // A longest value of 1000 reads a 600-sample file into 1000 samples.
    EngineWith Padded(ConvolutionSettings("", ""));
    // Starting from -1 shows that the call itself writes the length.
    int32_t lLength = -1;
    ASSERT_TRUE(Padded->LoadImpulseResponse(0, 1000, {clString(strA.c_str())}, lLength));
    EXPECT_EQ(lLength, 1000);
    const std::vector<double> vecPadded = FilterOutput(*Padded->ConvolutionFilter[0], Delta(1, 0), 1000);
    for (int i = 600; i < 1000; i++)
        ASSERT_NEAR(vecPadded[i], 0.0, 1e-12);
}

TEST(ChannelConvolution, OffOrEmptyLeavesNoFilters)
{
    ImpulseWaveFolder Dir;
    EngineLog Lines;
    const std::string strOne = Dir.Wave("one.wav", Delta(100, 0), 48000);
    const std::string strA = Dir.Wave("a.wav", DecayingNoise(100, 8), 48000);
    // Four ways to have no convolution: no element, disabled, no enabled attribute, and enabled
    // settings with a base rate of 0. The last also carries non-default options, which must not
    // take effect either.
    struct Case
    {
        std::string strXml;
        uint32_t uRate;
    } const kCases[] = {
        {"<engine/>", 48000},
        {"<engine><convolution enabled=\"0\">" + Impulse(0, strA) + "</convolution></engine>", 48000},
        {"<engine><convolution>" + Impulse(0, strA) + "</convolution></engine>", 48000},
        {ConvolutionSettings("engine=\"0\" expand_hf=\"1\"", Impulse(0, strA)), 0},
    };
    for (const Case &C : kCases)
    {
        SCOPED_TRACE(C.strXml);
        // A working set-up comes first, so that the second one has filters and flags to clear. On
        // a fresh engine the checks below could pass without any clearing.
        EngineWith Engine(ConvolutionSettings("", Impulse(0, strA)));
        Engine->InitConvolution();
        ASSERT_NE(Engine->ConvolutionFilter[0], nullptr);
        // Set by hand to the non-default type; otherwise the check for OverlapAdd below would hold
        // even if nothing were reset.
        Engine->iConvolutionType = OverlapSave;
        Engine.upElement->ParseString(clString(C.strXml.c_str()));
        Engine->uBaseRate = C.uRate;
        Lines.Clear();
        Engine->InitConvolution();
        EXPECT_EQ(Engine->ConvolutionFilter[0], nullptr);
        EXPECT_FALSE(Engine->bChannelConvolution[0] || Engine->bConvolutionEnabled || Engine->bExpandHF);
        EXPECT_EQ(Engine->iConvolutionType, OverlapAdd);
        EXPECT_EQ(Engine->dConvolutionGain, 1.0);
        EXPECT_TRUE(Engine->ImpulseList[0].empty());
        EXPECT_TRUE(Lines.Lines().empty());
    }

    // A unit impulse measures 0: a warning, no filter, no error.
    EngineWith Unit(ConvolutionSettings("", Impulse(0, strOne)));
    Lines.Clear();
    Unit->InitConvolution();
    EXPECT_EQ(Lines.Count(' ', "Longest IR: 0"), 1u);
    EXPECT_EQ(Lines.Count('?', "Zero length impulse responses"), 1u);
    EXPECT_FALSE(Unit->bConvolutionEnabled);
    EXPECT_EQ(Unit->ConvolutionFilter[0], nullptr);
}

TEST(ChannelConvolution, BadFilesFailTheSetUp)
{
    ImpulseWaveFolder Dir;
    EngineLog Lines;
    const std::string strA = Dir.Wave("a.wav", DecayingNoise(300, 9), 48000);
    const std::string strB = Dir.Wave("b.wav", DecayingNoise(300, 10), 44100);
    const std::string strStereo = Dir.Path("stereo.wav");
    ImpulseWaveFolder::Sox("-n -r 48000 -c 2 " + strStereo + " synth 100s sine 1000");
    const std::string strText = Dir.Path("text.wav");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // an engine opens the file.
    std::ofstream(strText) << "not a wave file\n";
    const std::string strPrefix = "clTarvanelEngine::InitConvolution(): ";
    // Channel 0 is good in every case and channel 1 is at fault. A stereo or unreadable file shows
    // up as a rate mismatch, while a bad attribute passes on the text of the XML or string error
    // behind the prefix.
    struct Case
    {
        std::string strImpulses;
        std::string strError;
    } const kCases[] = {
        {Impulse(0, strA) + Impulse(1, strB), strPrefix + "inconsistent impulse response sampling rates"},
        {Impulse(0, strA) + Impulse(1, strStereo), strPrefix + "inconsistent impulse response sampling rates"},
        {Impulse(0, strA) + Impulse(1, strText), strPrefix + "inconsistent impulse response sampling rates"},
        {Impulse(0, strA) + "<impulse channel=\"1\"/>", strPrefix + "clXmlElement::GetAttribute(\"wav\"): not found"},
        {Impulse(0, strA) + "<impulse channel=\"x\" wav=\"a.wav\"/>", strPrefix + "clString::ToUInt(): not an integer"},
    };
    for (const Case &C : kCases)
    {
        SCOPED_TRACE(C.strImpulses);
        EngineWith Engine(ConvolutionSettings("", C.strImpulses));
        Lines.Clear();
        EXPECT_EQ(ErrorOf(*Engine.upEngine), C.strError);
        EXPECT_FALSE(Engine->bConvolutionEnabled);
    }

    // The stereo file's own lines.
    EngineWith Stereo(ConvolutionSettings("", Impulse(0, strA) + Impulse(1, strStereo)));
    Lines.Clear();
    // The returned text is dropped; the helper is used here to absorb the exception so that the
    // log can be examined.
    ErrorOf(*Stereo.upEngine);
    EXPECT_EQ(Lines.Count('#', "Retrieving impulse length for channel 1 failed: channels > 1"), 1u);
    int32_t lLength = -1;
    // Called directly, a failed load returns false instead of throwing, and it sets the length to
    // 0.
    EXPECT_FALSE(Stereo->LoadImpulseResponse(1, 0, {clString(strStereo.c_str())}, lLength));
    EXPECT_EQ(lLength, 0);
    EXPECT_EQ(Lines.Count('#', "Loading convolution filter impulse response file(s) for channel 1 failed: channels > 1"),
              1u);
}

TEST(ChannelConvolution, ALyingStreamFailsItsChannel)
{
    ImpulseWaveFolder Dir;
    EngineLog Lines;
    const std::string strA = Dir.Wave("a.wav", DecayingNoise(300, 11), 48000);
    const std::string strLiar = LyingWave(Dir);
    // Content-Length states the true size of the body, so the transfer itself is correct and the
    // false count sits in the WAVE header alone. A HEAD request gets the same header without a
    // body.
    HttpTestServer Server([strLiar](HttpConn &Conn, const std::string &strHead, size_t) {
        const std::string strHeadText = "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                                        std::to_string(strLiar.size()) + "\r\n\r\n";
        Conn.Send(MethodOf(strHead) == "HEAD" ? strHeadText : strHeadText + strLiar);
    });
    EngineWith Engine(ConvolutionSettings("", Impulse(0, strA) + Impulse(1, Server.URL("/liar.wav"))));
    // Both log lines below are expected because a failed length measurement does not end the
    // set-up: the load is still tried, and its failure is what produces this error.
    EXPECT_EQ(ErrorOf(*Engine.upEngine), "clTarvanelEngine::InitConvolution(): failed to load impulse response(s)");
    EXPECT_EQ(Lines.Count('#', "Retrieving impulse length for channel 1 failed: impulse response too long"), 1u);
    EXPECT_EQ(Lines.Count('#', "Loading convolution filter impulse response file(s) for channel 1 failed: "
                               "impulse response too long"),
              1u);
    // The channel that loaded keeps its filter; the set-up is not ready.
    EXPECT_TRUE(Engine->bChannelConvolution[0]);
    EXPECT_NE(Engine->ConvolutionFilter[0], nullptr);
    EXPECT_FALSE(Engine->bConvolutionEnabled);
}

TEST(ChannelConvolution, ADelayedImpulseDelaysASineAlsoOverHttp)
{
    ImpulseWaveFolder Dir;
    const int32_t lDelay = 123;
    const std::string strFile = Dir.Wave("delay.wav", Delta(256, lDelay), 48000);
    const std::string strBody = ReadFileText(strFile);
    HttpTestServer Server([strBody](HttpConn &Conn, const std::string &strHead, size_t) {
        const std::string strHeadText = "HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                                        std::to_string(strBody.size()) + "\r\n\r\n";
        Conn.Send(MethodOf(strHead) == "HEAD" ? strHeadText : strHeadText + strBody);
    });
    std::vector<double> vecSine(4000);
    for (size_t i = 0; i < vecSine.size(); i++)
        vecSine[i] = std::sin(0.05 * double(i));
    // The same bytes are read once from disk and once over HTTP, and both must give the same
    // filter.
    for (const std::string &strName : {strFile, Server.URL("/delay.wav")})
    {
        SCOPED_TRACE(strName);
        EngineWith Engine(ConvolutionSettings("", Impulse(0, strName)));
        Engine->InitConvolution();
        ASSERT_TRUE(Engine->bChannelConvolution[0]);
        // The length ends just after the last sample that counts: the impulse is at index 123, so
        // 124 of the 256 samples are kept.
        EXPECT_EQ(Engine->lImpulseLength[0], lDelay + 1);
        // sox stores 1.0 as its largest 32-bit sample.
        const double dTap = 1.0 - std::ldexp(1.0, -31);
        const std::vector<double> vecOut = FilterOutput(*Engine->ConvolutionFilter[0], vecSine, 4000);
        for (int32_t i = 0; i < 4000; i++)
            ASSERT_NEAR(vecOut[i], i < lDelay ? 0.0 : dTap * vecSine[i - lDelay], 1e-12) << i;
    }
}

// Replacing the filters while blocks run: a job thread filters under the block
// lock as the per-channel jobs do; every set-up again waits for it, so no block
// runs on a freed filter (ASan sees any), and the filters still delay.
TEST(ChannelConvolution, SetUpAgainWhileBlocksRun)
{
    ImpulseWaveFolder Dir;
    const int32_t lDelay = 5;
    const std::string strFile = Dir.Wave("delay.wav", Delta(16, lDelay), 48000);
    EngineWith Engine(ConvolutionSettings("", Impulse(0, strFile) + Impulse(1, strFile)));
    Engine->InitConvolution();
    ASSERT_TRUE(Engine->bConvolutionEnabled);

    // Shared by the two threads, hence atomic. From the start of the thread to join() no ASSERT
    // may be added: it would return from the function, and destroying a thread that is still
    // joinable ends the program.
    std::atomic<bool> bStop{false};
    std::atomic<int64_t> llBlocks{0};
    std::thread Job([&] {
        std::vector<double> vecIn(256, 0.25), vecOut(256);
        while (!bStop)
        {
            {
                // The inner scope ends the guard, and with it the lock, before the pause below.
                // Held through the sleep, the lock would keep the set-up waiting.
                clSafeMutex Guard(&Engine->BlockMutex);
                Guard.Lock();
                for (int iChannel = 0; iChannel < 2; iChannel++)
                {
                    // Fetched anew under the lock for each block, since a set-up may have replaced
                    // the filter in between. A pointer kept from an earlier block could point to a
                    // freed filter.
                    clFilter *pFilter = Engine->ConvolutionFilter[iChannel];
                    if (pFilter == nullptr)
                        continue;
                    pFilter->Put(vecIn.data(), int32_t(vecIn.size()));
                    // Takes out whatever is ready until a full 256 samples are no longer
                    // available, so output does not pile up in the filter from block to block.
                    while (pFilter->Get(vecOut.data(), int32_t(vecOut.size())))
                        ;
                }
                llBlocks++;
            }
            // A playback thread waits for its device between blocks; without
            // the pause the relock starves the set-up.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    for (int i = 0; i < 1000; i++)
        Engine->ReInitConvolution();
    // The job refers to the engine and to locals of this function, so it must have ended before
    // the filters are used here without the lock and before those locals go away.
    bStop = true;
    Job.join();
    // Guards against an empty pass in which the set-ups finished before the job had run a block.
    EXPECT_GT(llBlocks.load(), 0);

    // Fresh filters once more, then the delay.
    Engine->ReInitConvolution();

    std::vector<double> vecSine(1000);
    for (size_t i = 0; i < vecSine.size(); i++)
        vecSine[i] = std::sin(0.05 * double(i));
    const double dTap = 1.0 - std::ldexp(1.0, -31);
    // The job's constant input of 0.25 would still be inside the old filters; the set-up just
    // above replaced them, so the first 5 outputs can be expected to be zero.
    const std::vector<double> vecOut = FilterOutput(*Engine->ConvolutionFilter[1], vecSine, 1000);
    for (int32_t i = 0; i < 1000; i++)
        ASSERT_NEAR(vecOut[i], i < lDelay ? 0.0 : dTap * vecSine[i - lDelay], 1e-12) << i;
}
