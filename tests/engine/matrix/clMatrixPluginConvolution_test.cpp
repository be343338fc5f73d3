// The convolution plug-in with responses written by sox: settings, error
// texts, the filter's output against the response itself, and Reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/matrix/clMatrixPluginConvolution.h"
#include "system/clXmlElement.h"
#include "tests/engine/matrix/MatrixTestSupport.h"
#include "tests/engine/ImpulseWaveFiles.h"

namespace
{

// Wraps the attribute text in a single matrix element, so the plug-in gets its settings through
// the real XML parser. An empty string gives an element without attributes, which is how the tests
// reach the default settings.
clXmlElement ConvolutionSettingsOf(const std::string &strAttributes)
{
    clXmlElement Element;
    Element.ParseString(clString(("<matrix " + strAttributes + "/>").c_str()));
    return Element;
}

// Builds a plug-in only to see whether its constructor throws: the result is the text of a
// clXMatrixPlugin, or "" when construction succeeds. An exception of another type is not caught
// here and fails the calling test.
std::string ConvolutionError(uint32_t uRate, const std::string &strAttributes, const std::vector<clString> &vecFiles)
{
    try
    {
        clMatrixPluginConvolution Plugin(uRate, clString(), ConvolutionSettingsOf(strAttributes), vecFiles);
    }
    catch (const clXMatrixPlugin &X)
    {
        return X.what();
    }
    return "";
}

// The plug-in's output for a unit impulse, fed in blocks of uBlock.
std::vector<double> BlockResponse(clMatrixPlugin &Plugin, uint32_t uBlock, uint32_t uBlocks)
{
    // The buffer is both input and output, since Process works in place. Beyond the leading 1.0 it
    // holds zeros, so the later blocks push the filter's tail out. The size_t cast keeps the
    // product from being formed in 32 bits.
    std::vector<double> vecOut(size_t(uBlock) * uBlocks, 0.0);
    vecOut[0] = 1.0;
    for (uint32_t b = 0; b < uBlocks; b++)
        Plugin.Process(vecOut.data() + size_t(b) * uBlock, uBlock);
    return vecOut;
}

// The first sample above the transforms' rounding.
size_t FirstAudible(const std::vector<double> &vecX)
{
    // With no sample above 1e-9 this returns vecX.size(), which the caller's length check then
    // rejects. Samples of the response itself that lie below the threshold would be passed over
    // too, making the start look late.
    return size_t(std::find_if(vecX.begin(), vecX.end(), [](double d) { return std::fabs(d) > 1e-9; }) -
                  vecX.begin());
}

}  // namespace

TEST(MatrixPluginConvolution, SettingsChooseTheEngineAndRateZeroBuildsNothing)
{
    ImpulseWaveFolder Dir;
    const std::vector<clString> vecFiles = {
        clString(Dir.Wave("h.wav", DecayingNoise(300, 3), 44100).c_str())};
    struct EngineCase
    {
        const char *cpAttributes;
        const char *cpWord;
    };
    // The value 0 selects overlap-save and 1 overlap-add; leaving the attribute out gives the same
    // engine as 1.
    for (const EngineCase &Case : {EngineCase{"engine=\"0\"", "overlap-save"}, EngineCase{"engine=\"1\"", "overlap-add"},
                                   EngineCase{"", "overlap-add"}})
    {
        // A log for each case, declared before the plug-in so that the constructor's lines are
        // caught and the last one belongs to this case.
        MatrixLog Lines;
        clMatrixPluginConvolution Plugin(44100, clString(), ConvolutionSettingsOf(Case.cpAttributes), vecFiles);
        EXPECT_TRUE(Plugin.IsInitialized());
        EXPECT_EQ(Plugin.GetFilterLength(), 300);
        EXPECT_EQ(Plugin.GetOffloadCount(), 0);
        const std::vector<std::string> vecLines = Lines.Lines();
        // The blank at the start of the expected text is the level character that MatrixLog puts
        // before each line.
        EXPECT_EQ(vecLines.back(), std::string(" Convolution plugin initialized for 44100 using engine ") + Case.cpWord)
            << Case.cpAttributes;
    }

    // The logs in the loop are gone by now. Two must not overlap: the hook is shared, and the
    // first one destroyed would clear it for the other.
    MatrixLog Lines;
    // At rate 0 the engine setting is not even converted. The value "x" would be refused as a
    // non-integer at a working rate, yet here the constructor returns and only the opening line is
    // logged.
    clMatrixPluginConvolution Unset(0, clString(), ConvolutionSettingsOf("engine=\"x\""), vecFiles);
    EXPECT_FALSE(Unset.IsInitialized());
    EXPECT_EQ(Unset.GetFilterLength(), 0);
    EXPECT_EQ(Lines.Lines(), std::vector<std::string>{" \tInitializing plugin \"convolution\" for sampling rate 0"});
    // An uninitialized plug-in leaves the samples exactly as they were, and Reset may be called on
    // it.
    std::vector<double> vecBlock = {0.5, -0.25, 1.0};
    Unset.Process(vecBlock.data(), 3);
    Unset.Reset();
    EXPECT_EQ(vecBlock, (std::vector<double>{0.5, -0.25, 1.0}));
}

TEST(MatrixPluginConvolution, FailuresCarryThePrefixAndTheSpec)
{
    ImpulseWaveFolder Dir;
    const clString strMono(Dir.Wave("h.wav", DecayingNoise(300, 4), 48000).c_str());
    const clString strStereo(Dir.Wave("s.wav", DecayingNoise(600, 5), 48000, 2).c_str());
    const std::string strPrefix = "clMatrixPluginConvolution::clMatrixPluginConvolution(\"\"): ";
    struct FailureCase
    {
        std::string strAttributes;
        std::vector<clString> vecFiles;
        std::string strError;
    };
    // The first two cases fail while a setting is converted to an integer, the third because its
    // second file has two channels. The empty quotes in the prefix are the empty spec handed to
    // the constructor.
    const FailureCase Cases[] = {
        {"engine=\"overlap-save\"", {strMono}, strPrefix + "clString::ToInt(): not an integer"},
        {"expand_hf=\"on\"", {strMono}, strPrefix + "clString::ToInt(): not an integer"},
        {"", {strMono, strStereo}, strPrefix + "channels > 1"},
    };
    for (const FailureCase &Case : Cases)
        EXPECT_EQ(ConvolutionError(48000, Case.strAttributes, Case.vecFiles), Case.strError) << Case.strAttributes;
    // For a missing file only the prefix and the presence of some further text are checked, not
    // the wording. Comparing rfind at position 0 with 0 is a starts-with test.
    const std::string strMissing = ConvolutionError(48000, "", {clString(Dir.Path("missing.wav").c_str())});
    EXPECT_EQ(strMissing.rfind(strPrefix, 0), 0u) << strMissing;
    EXPECT_GT(strMissing.size(), strPrefix.size());
}

// The filter's impulse response is the file's, after a latency that starts
// with whole zero blocks; Reset brings back the same start.
TEST(MatrixPluginConvolution, BlocksCarryTheResponseAfterZerosAndResetRestarts)
{
    ImpulseWaveFolder Dir;
    // At 64 samples a block, 700 samples reach into an eleventh block (10 * 64 = 640), so the
    // response has to continue across block borders without a seam.
    const std::vector<double> vecH = DecayingNoise(700, 6);
    const std::vector<clString> vecFiles = {clString(Dir.Wave("h.wav", vecH, 48000).c_str())};
    for (const char *cpEngine : {"engine=\"0\"", "engine=\"1\""})
    {
        SCOPED_TRACE(cpEngine);
        clMatrixPluginConvolution Plugin(48000, clString(), ConvolutionSettingsOf(cpEngine), vecFiles);
        ASSERT_TRUE(Plugin.IsInitialized());
        const uint32_t uBlock = 64;
        // The second round runs the same plug-in after Reset and has to pass the same checks as a
        // new one.
        for (int iRound = 0; iRound < 2; iRound++)
        {
            const std::vector<double> vecOut = BlockResponse(Plugin, uBlock, 200);
            const size_t sizeStart = FirstAudible(vecOut);
            // The first block has to be exactly zero, not merely small, so rounding noise from a
            // transform would fail here.
            for (uint32_t i = 0; i < uBlock; i++)
                ASSERT_EQ(vecOut[i], 0.0) << i;
            ASSERT_GE(sizeStart, uBlock);
            // Keeps the comparison below inside the buffer. It also catches a silent output:
            // FirstAudible then returns 12800, and 12800 + 700 exceeds the 12800 samples there
            // are.
            ASSERT_LE(sizeStart + vecH.size(), vecOut.size());
            double dWorst = 0.0;
            for (size_t i = 0; i < vecH.size(); i++)
                dWorst = std::max(dWorst, std::fabs(vecOut[sizeStart + i] - vecH[i]));
            // sox carries samples as 32-bit integers: the file holds h to 2^-31.
            EXPECT_LT(dWorst, 1e-9);
            // After the last tap nothing may follow, such as a part of the response wrapped round
            // by a transform. The file's sample resolution plays no part here, so the limit is
            // tighter than the one above.
            for (size_t i = sizeStart + vecH.size(); i < vecOut.size(); i++)
                ASSERT_NEAR(vecOut[i], 0.0, 1e-12) << i;
            Plugin.Reset();
        }
    }
}

// Only the 44100 Hz file needs conversion to 48000, with ratio 48000 / 44100 = 1.08844 as logged.
// Its 200 samples then span about 218, and run in series with the other 100 they give roughly 218
// + 100 - 1 = 317 taps, hence the bound of 300 at the end.
TEST(MatrixPluginConvolution, ResponsesAtOtherRatesAreResampledAndCombined)
{
    ImpulseWaveFolder Dir;
    const std::string strA = Dir.Wave("a.wav", DecayingNoise(200, 7), 44100);
    const std::string strB = Dir.Wave("b.wav", DecayingNoise(100, 8), 48000);
    MatrixLog Lines;
    clMatrixPluginConvolution Plugin(48000, clString(), ConvolutionSettingsOf("expand_hf=\"1\""),
                                     {clString(strA.c_str()), clString(strB.c_str())});
    ASSERT_TRUE(Plugin.IsInitialized());
    const std::vector<std::string> vecLines = Lines.Lines();
    // Matches only the start of a line, because several of the lines go on with figures that the
    // test does not fix.
    const auto Has = [&](const std::string &strHead) {
        return std::any_of(vecLines.begin(), vecLines.end(),
                           [&](const std::string &strLine) { return strLine.rfind(strHead, 0) == 0; });
    };
    EXPECT_TRUE(Has(" Impulse response read from file " + strA + " (200) = "));
    EXPECT_TRUE(Has(" Impulse response \"" + strA + "\" resampled with ratio: 1.08844"));
    EXPECT_TRUE(Has(" HF expansion for \"" + strA + "\""));
    EXPECT_FALSE(Has(" Impulse response \"" + strB + "\" resampled"));
    EXPECT_TRUE(Has(" Convolution filter of length " + std::to_string(Plugin.GetFilterLength()) + " initialized  = "));
    // The combined response is longer than either part.
    EXPECT_GT(Plugin.GetFilterLength(), 300);
}
