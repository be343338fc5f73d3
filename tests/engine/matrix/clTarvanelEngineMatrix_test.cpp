// The matrix set-up from settings documents: pipeline records, gains,
// post-processing, profiles, failures and the pipelines' convolution plug-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/Crossfeed.h"
#include "engine/matrix/clMatrixPluginConvolution.h"
#include "engine/matrix/clMatrixPluginIIR.h"
#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/ImpulseWaveFiles.h"

namespace
{

// Checks how InitMatrix turns an engine settings document into routing, gains, plug-in lists,
// crossfeed and loudness. A case assembles its XML from the small string builders,
// MatrixEngineWith parses it and builds an engine on it, and Init runs the set-up and hands back
// the error text. The assertions then read the engine's own fields, which the using-declarations
// make public, and the lines an EngineLog collected, so that log has to exist before Init runs.
// Several cases call Init again on the same engine after changing its settings, profile name or
// base rate, which shows that a new set-up starts from the identity instead of adding to the old
// one.
class MatrixEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::bLoudness;
    using clTarvanelEngine::bMatrix;
    using clTarvanelEngine::ChannelMap;
    using clTarvanelEngine::Crossfeed;
    using clTarvanelEngine::dLoudnessRangeHigh;
    using clTarvanelEngine::dLoudnessRangeLow;
    using clTarvanelEngine::InitMatrix;
    using clTarvanelEngine::lLongestFilter;
    using clTarvanelEngine::LoudnessHigh;
    using clTarvanelEngine::LoudnessLow;
    using clTarvanelEngine::ProcessList;
    using clTarvanelEngine::strMatrixProfile;
    using clTarvanelEngine::uBaseRate;
};

// An engine at uRate on the settings document strXml (an "engine" element).
struct MatrixEngineWith
{
    // The element is created in the initialiser list because the engine made in the body takes a
    // raw pointer to it. The rate is what the loudness and crossfeed set-up derive their values
    // from, so it has to be in place before Init.
    explicit MatrixEngineWith(const std::string &strXml, uint32_t uRate = 48000) : upElement(new clXmlElement("engine"))
    {
        upElement->ParseString(clString(strXml.c_str()));
        upEngine = std::make_unique<MatrixEngine>(upElement.get());
        upEngine->uBaseRate = uRate;
    }
    // Engine->X reaches the engine under test, while Engine.Init() and Engine.upElement belong to
    // this wrapper.
    MatrixEngine *operator->() { return upEngine.get(); }
    // InitMatrix's error text, "" on success.
    std::string Init(const clXmlElement *pProfile = nullptr)
    {
        try
        {
            // A null pProfile makes InitMatrix choose the matrix itself, from strMatrixProfile or
            // the settings' own matrix element. A non-null one is used directly.
            upEngine->InitMatrix(pProfile);
        }
        catch (const clXTarvanelEngine &X)
        {
            // The text is copied into the returned string before X is destroyed. An exception of
            // another type is not caught here and fails the running test.
            return X.what();
        }
        return "";
    }

    // Declared before upEngine so that it is destroyed after it: the engine reads its settings
    // through the raw pointer on every InitMatrix, which is also why tests can edit this element
    // between two runs.
    std::unique_ptr<clXmlElement> upElement;
    std::unique_ptr<MatrixEngine> upEngine;
};

std::string MatrixDocument(const std::string &strContent, const char *cpEnabled = "1")
{
    return std::string("<engine><matrix enabled=\"") + cpEnabled + "\">" + strContent + "</matrix></engine>";
}

std::string Pipeline(const std::string &strAttributes)
{
    return "<pipeline " + strAttributes + "/>";
}

// A fatal assertion in here ends only this helper, not the calling test, which goes on with its
// next statement.
void ExpectIdentity(MatrixEngine &Engine)
{
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        // uSource is unsigned and iTarget signed, hence the cast on one of them only.
        ASSERT_EQ(Engine.ChannelMap[i].uSource, uint32_t(i));
        ASSERT_EQ(Engine.ChannelMap[i].iTarget, i);
        ASSERT_EQ(Engine.ChannelMap[i].dGain, 1.0);
        ASSERT_TRUE(Engine.ProcessList[i].empty());
    }
}

}  // namespace

TEST(TarvanelEngineMatrix, PipelinesRouteSplitAndSum)
{
    // Source 0 is split over pipelines 0 and 1, and pipelines 2 and 3 sum into channel 5. The rest
    // are edge cases: channel 128 is one past the last index, one record names no channel,
    // pipeline 4 has a source and a mixdown out of range, and channel 6 is given twice.
    MatrixEngineWith Engine(MatrixDocument(
        Pipeline("channel=\"0\" source=\"0\" mixdown=\"0\"") + Pipeline("channel=\"1\" source=\"0\" mixdown=\"1\"") +
        Pipeline("channel=\"2\" source=\"0\" mixdown=\"5\" gain=\"L0.5\"") +
        Pipeline("channel=\"3\" source=\"1\" mixdown=\"5\" gain=\"L0.5\"") +
        Pipeline("channel=\"128\" source=\"1\" mixdown=\"1\"") + Pipeline("source=\"1\"") +
        Pipeline("channel=\"4\" source=\"200\" mixdown=\"300\" gain=\"-6\"") +
        Pipeline("channel=\"6\" process=\"iir:type=peak;f=1000;q=1;gain=3\"") + Pipeline("channel=\"6\" mixdown=\"2\"")));
    EngineLog Lines;
    ASSERT_EQ(Engine.Init(), "");
    struct Expected
    {
        int32_t iPipeline;
        uint32_t uSource;
        int32_t iTarget;
        double dGain;
    };
    // Out-of-range 200 and 300 fall back to the pipeline's own index, so pipeline 4 reads 4 -> 4,
    // and its -6 is in dB: 10^(-6/20) = 0.501187. The record without a channel changes none of
    // these; had it meant channel 0, the source there would be 1. Pipeline 5 stays the identity
    // although others mix into its channel.
    for (const Expected &E : {Expected{0, 0, 0, 1.0}, Expected{1, 0, 1, 1.0}, Expected{2, 0, 5, 0.5},
                              Expected{3, 1, 5, 0.5}, Expected{4, 4, 4, 0.50118723362727224}, Expected{5, 5, 5, 1.0},
                              Expected{6, 6, 2, 1.0}, Expected{127, 127, 127, 1.0}})
    {
        const MatrixMapEntry &Entry = Engine->ChannelMap[E.iPipeline];
        EXPECT_EQ(Entry.uSource, E.uSource) << E.iPipeline;
        EXPECT_EQ(Entry.iTarget, E.iTarget) << E.iPipeline;
        EXPECT_NEAR(Entry.dGain, E.dGain, 1e-15) << E.iPipeline;
        // The set-up alone marks no pipeline active, not even those with a gain or a plug-in.
        EXPECT_EQ(Entry.bActive, 0) << E.iPipeline;
    }
    // The second record for channel 6 set the mixdown to 2 and kept the first one's plug-in, so
    // records for one channel add up.
    EXPECT_EQ(Engine->ProcessList[6].size(), 1u);
    // The line reads source -> target, then the gain in dB and as a factor. L marks a linear gain,
    // so L0.5 gives 20 * log10(0.5) = -6.0206 dB.
    EXPECT_EQ(Lines.Count(' ', "Matrix pipeline 2: 0 -> 5 -6.0206/0.5"), 1u);
    EXPECT_EQ(Lines.Count(' ', "Matrix pipeline 4: 4 -> 4 -6/0.501187"), 1u);
    EXPECT_EQ(Lines.Count(' ', "Matrix processing enabled"), 1u);
    for (const auto &Line : Lines.Lines())
        EXPECT_EQ(Line.second.find("Matrix pipeline 128"), std::string::npos);
    EXPECT_TRUE(Engine->bMatrix);

    // Disabled later: the pipelines are the identity again, the flag stays.
    Engine.upElement->GetElement("matrix").SetAttribute("enabled", "0");
    // Without this the first run's "enabled" line would still be counted below.
    Lines.Clear();
    ASSERT_EQ(Engine.Init(), "");
    ExpectIdentity(*Engine.upEngine);
    EXPECT_TRUE(Engine->bMatrix);
    EXPECT_EQ(Lines.Count(' ', "Matrix processing enabled"), 0u);
}

TEST(TarvanelEngineMatrix, NoMatrixOrDisabledLeavesTheIdentity)
{
    // The third document has no enabled attribute at all, which counts as disabled just like "0".
    for (const std::string &strXml : {std::string("<engine/>"), MatrixDocument(Pipeline("channel=\"0\" source=\"1\""), "0"),
                                      std::string("<engine><matrix>") + Pipeline("channel=\"0\" source=\"1\"") +
                                          "</matrix></engine>"})
    {
        MatrixEngineWith Engine(strXml);
        EngineLog Lines;
        ASSERT_EQ(Engine.Init(), "") << strXml;
        ExpectIdentity(*Engine.upEngine);
        EXPECT_FALSE(Engine->bMatrix);
        EXPECT_EQ(Engine->Crossfeed, nullptr);
        EXPECT_FALSE(Engine->bLoudness);
        EXPECT_EQ(Lines.Count(' ', "Matrix processing enabled"), 0u);
    }
}

// Bad numbers leave with the parser's text; what was set before stays and no
// matrix flag is set.
TEST(TarvanelEngineMatrix, FailuresKeepEarlierPipelines)
{
    // InitMatrix puts its own name in front of the parser's text and rethrows it as the engine's
    // exception type, the only one Init catches.
    const std::string strPrefix = "clTarvanelEngine::InitMatrix(): ";
    struct FailureCase
    {
        std::string strBad;
        std::string strError;
    };
    // Only a capital L marks a linear gain, so "l0.5" goes to the number parser whole and is
    // refused. A bare "L" leaves no number to parse. The last case fails in the post-processing,
    // after all pipelines were read.
    const FailureCase Cases[] = {
        {Pipeline("channel=\"1\" gain=\"l0.5\""), strPrefix + "clString::ToDouble(): not a double"},
        {Pipeline("channel=\"1\" gain=\"L\""), strPrefix + "clString::ToDouble(): not a double"},
        {Pipeline("channel=\"x\""), strPrefix + "clString::ToUInt(): not an integer"},
        {Pipeline("channel=\"1\" source=\"one\""), strPrefix + "clString::ToUInt(): not an integer"},
        {"<post_process><plugin type=\"bauer\" enabled=\"1\" preset=\"custom\" level=\"loud\"/></post_process>",
         strPrefix + "clString::ToDouble(): not a double"},
    };
    for (const FailureCase &Case : Cases)
    {
        MatrixEngineWith Engine(MatrixDocument(Pipeline("channel=\"0\" source=\"3\"") + Case.strBad));
        EXPECT_EQ(Engine.Init(), Case.strError) << Case.strBad;
        EXPECT_FALSE(Engine->bMatrix) << Case.strBad;
    }
    // Same document as the first case above, whose error text is already checked, so the result of
    // Init is ignored here.
    MatrixEngineWith Engine(MatrixDocument(Pipeline("channel=\"0\" source=\"3\"") + Pipeline("channel=\"1\" gain=\"l0.5\"")));
    Engine.Init();
    // Record 0 was applied before record 1 failed, and nothing is rolled back.
    EXPECT_EQ(Engine->ChannelMap[0].uSource, 3u);
}

TEST(TarvanelEngineMatrix, ProfilesAndPassedElements)
{
    const std::string strXml = "<engine><matrix enabled=\"0\"/><matrix_profile name=\"desk\">" +
                               Pipeline("channel=\"0\" source=\"2\"") + "</matrix_profile></engine>";
    MatrixEngineWith Engine(strXml);
    // The named profile is taken although the settings' matrix is disabled and the profile carries
    // no enabled attribute.
    Engine->strMatrixProfile = "desk";
    ASSERT_EQ(Engine.Init(), "");
    EXPECT_EQ(Engine->ChannelMap[0].uSource, 2u);
    EXPECT_TRUE(Engine->bMatrix);

    // Names are compared with case. The routing is reset before the lookup fails, so source 2 from
    // the run above is gone as well.
    Engine->strMatrixProfile = "Desk";
    EXPECT_EQ(Engine.Init(), "clTarvanelEngine::InitMatrix(): specified profile not found!");
    ExpectIdentity(*Engine.upEngine);

    // A passed element is used whatever `enabled` says.
    clXmlElement Passed;
    Passed.ParseString(clString(("<matrix enabled=\"0\">" + Pipeline("channel=\"1\" source=\"0\"") + "</matrix>").c_str()));
    // strMatrixProfile still holds the unknown "Desk", so success also shows that a passed element
    // bypasses the lookup by name.
    ASSERT_EQ(Engine.Init(&Passed), "");
    EXPECT_EQ(Engine->ChannelMap[1].uSource, 0u);
}

TEST(TarvanelEngineMatrix, BauerPresetsReachTheCrossfeed)
{
    struct PresetCase
    {
        std::string strAttributes;
        // The level in tenths sits in the upper 16 bits and the frequency in the lower 16:
        // 0x3C02BC is 60 and 700, so 6.0 at 700 Hz.
        uint32_t uLevel;  // 0: no crossfeed
        std::string strLine;
    };
    // An unknown preset gets the default's values but is logged under the name given. A custom
    // level is rounded, not cut off: 9.45 gives 94.5 tenths and is stored as 95. Custom without
    // numbers means 3.0 at 600 Hz.
    const PresetCase Cases[] = {
        {"enabled=\"1\" preset=\"cmoy\"", 0x3C02BC, "cmoy"},
        {"enabled=\"1\" preset=\"jmeier\"", 0x5F028A, "jmeier"},
        {"enabled=\"1\"", 0x2D02BC, "default"},
        {"enabled=\"1\" preset=\"other\"", 0x2D02BC, "other"},
        {"enabled=\"1\" preset=\"custom\" frequency=\"500\" level=\"4.5\"", 45u * 65536u + 500u, "custom"},
        {"enabled=\"1\" preset=\"custom\" frequency=\"650\" level=\"9.45\"", 95u * 65536u + 650u, "custom"},
        {"enabled=\"1\" preset=\"custom\"", 30u * 65536u + 600u, "custom"},
        {"enabled=\"0\" preset=\"cmoy\"", 0, ""},
    };
    for (const PresetCase &Case : Cases)
    {
        MatrixEngineWith Engine(
            MatrixDocument("<post_process><plugin type=\"bauer\" " + Case.strAttributes + "/></post_process>"), 44100);
        EngineLog Lines;
        ASSERT_EQ(Engine.Init(), "") << Case.strAttributes;
        if (Case.uLevel == 0)
        {
            EXPECT_EQ(Engine->Crossfeed, nullptr);
            continue;
        }
        ASSERT_NE(Engine->Crossfeed, nullptr) << Case.strAttributes;
        EXPECT_EQ(Engine->Crossfeed->level, Case.uLevel) << Case.strAttributes;
        EXPECT_EQ(Engine->Crossfeed->rate, 44100u);
        EXPECT_EQ(Lines.Count(' ', "Bauer cross-feed post-process active: " + Case.strLine), 1u);
    }

    // At base rate 0 no crossfeed is set up; the line still comes.
    MatrixEngineWith Engine(MatrixDocument("<post_process><plugin type=\"bauer\" enabled=\"1\"/></post_process>"), 0);
    EngineLog Lines;
    ASSERT_EQ(Engine.Init(), "");
    EXPECT_EQ(Engine->Crossfeed, nullptr);
    EXPECT_EQ(Lines.Count(' ', "Bauer cross-feed post-process active: default"), 1u);
}

TEST(TarvanelEngineMatrix, LoudnessIsValidatedAndStored)
{
    const auto Loudness = [](const std::string &strAttributes) {
        return MatrixDocument("<post_process><plugin type=\"loudness\" enabled=\"1\" " + strAttributes +
                              "/></post_process>");
    };
    {
        // Only the types are given, so the remaining values checked below are the defaults.
        MatrixEngineWith Engine(Loudness("low_type=\"peak\" high_type=\"peakq\""));
        EngineLog Lines;
        ASSERT_EQ(Engine.Init(), "");
        EXPECT_TRUE(Engine->bLoudness);
        EXPECT_EQ(Engine->LoudnessLow.iType, 1);
        // Frequencies are stored as fractions of half the base rate: 80 Hz at 48000 is 80 / 24000,
        // about 0.0033.
        EXPECT_DOUBLE_EQ(Engine->LoudnessLow.dFrequency, 80.0 / 24000.0);
        EXPECT_EQ(Engine->LoudnessLow.dWidth, 0.5);
        EXPECT_EQ(Engine->LoudnessLow.dLevel, 20.0);
        EXPECT_EQ(Engine->LoudnessHigh.iType, 2);
        EXPECT_DOUBLE_EQ(Engine->LoudnessHigh.dFrequency, 5000.0 / 24000.0);
        EXPECT_EQ(Engine->LoudnessHigh.dWidth, 1.0);
        EXPECT_EQ(Engine->LoudnessHigh.dLevel, 10.0);
        EXPECT_EQ(Engine->dLoudnessRangeLow, -60.0);
        EXPECT_EQ(Engine->dLoudnessRangeHigh, -20.0);
        const auto vecLines = Lines.Lines();
        ASSERT_GE(vecLines.size(), 2u);
        EXPECT_EQ(Lines.Count(' ', "Loudness plugin initialized"), 1u);
        EXPECT_EQ(Lines.Count(' ', "Loudness post-process active"), 1u);

        // The next set-up starts with loudness off.
        Engine.upElement->GetElement("matrix").SetAttribute("enabled", "0");
        ASSERT_EQ(Engine.Init(), "");
        EXPECT_FALSE(Engine->bLoudness);
    }
    struct RefusalCase
    {
        std::string strAttributes;
        uint32_t uRate;
        std::string strLine;
    };
    // Both limits are strict. Equal range ends are refused, and so is a frequency of exactly half
    // the rate, 24000 at 48000. At rate 0 half the rate is 0, so the default frequencies are
    // already too high.
    const RefusalCase Cases[] = {
        {"range_low=\"-20\" range_high=\"-60\"", 48000, "Loudness level range is invalid, loudness disabled"},
        {"range_low=\"-20\" range_high=\"-20\"", 48000, "Loudness level range is invalid, loudness disabled"},
        {"high_frequency=\"24000\"", 48000, "Loudness frequency higher than Nyquist, loudness disabled"},
        {"", 0, "Loudness frequency higher than Nyquist, loudness disabled"},
    };
    for (const RefusalCase &Case : Cases)
    {
        MatrixEngineWith Engine(Loudness(Case.strAttributes), Case.uRate);
        EngineLog Lines;
        ASSERT_EQ(Engine.Init(), "") << Case.strAttributes;
        EXPECT_FALSE(Engine->bLoudness);
        const auto vecLines = Lines.Lines();
        // Finds the refusal by position, since the line right after it matters too.
        size_t i = 0;
        while (i < vecLines.size() && vecLines[i] != std::make_pair('#', Case.strLine))
            i++;
        // Fails both when the refusal is absent (i equals the size) and when it is the last line,
        // which keeps the index i + 1 below in range.
        ASSERT_LT(i + 1, vecLines.size()) << Case.strAttributes;
        // A refusal is no error for InitMatrix: it returns normally and still logs the
        // post-process as active, so bLoudness is what tells whether loudness runs.
        EXPECT_EQ(vecLines[i + 1], std::make_pair(' ', std::string("Loudness post-process active")));
        EXPECT_EQ(Engine->Crossfeed, nullptr);
    }
}

TEST(TarvanelEngineMatrix, PipelineImpulsesBecomeConvolutionPluginsLast)
{
    ImpulseWaveFolder Dir;
    const std::string strA = Dir.Wave("a.wav", DecayingNoise(300, 21), 48000);
    const std::string strB = Dir.Wave("b.wav", DecayingNoise(500, 22), 48000);
    // Pipeline 0 names its impulse before the IIR section, to show that the convolution is placed
    // at the end of the list whatever the written order.
    MatrixEngineWith Engine(MatrixDocument(
        Pipeline("channel=\"0\" process=\"" + strA + ",iir:type=peak;f=1000;q=1;gain=3\"") +
        Pipeline("channel=\"1\" process=\"" + strB + "\"")));
    ASSERT_EQ(Engine.Init(), "");
    ASSERT_EQ(Engine->ProcessList[0].size(), 2u);
    // The cast gives null for another plug-in type, so this checks the kind of plug-in at that
    // position and not just the count.
    EXPECT_NE(dynamic_cast<clMatrixPluginIIR *>(Engine->ProcessList[0][0].get()), nullptr);
    const auto *pFirst = dynamic_cast<clMatrixPluginConvolution *>(Engine->ProcessList[0][1].get());
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetFilterLength(), 300);
    ASSERT_EQ(Engine->ProcessList[1].size(), 1u);
    const auto *pSecond = dynamic_cast<clMatrixPluginConvolution *>(Engine->ProcessList[1][0].get());
    ASSERT_NE(pSecond, nullptr);
    EXPECT_TRUE(pSecond->IsInitialized());
    // The longest filter over all pipelines, here 500 from pipeline 1 against 300 from pipeline 0.
    EXPECT_EQ(Engine->lLongestFilter, 500);

    // At base rate 0 the plug-ins are made unconfigured.
    Engine->uBaseRate = 0;
    ASSERT_EQ(Engine.Init(), "");
    // One entry, not two: the second run replaced the list instead of appending to it.
    ASSERT_EQ(Engine->ProcessList[1].size(), 1u);
    EXPECT_FALSE(Engine->ProcessList[1][0]->IsInitialized());
}

TEST(TarvanelEngineMatrix, AnUnreadableImpulseFailsAfterItsPipelineLine)
{
    ImpulseWaveFolder Dir;
    const std::string strA = Dir.Wave("a.wav", DecayingNoise(300, 23), 48000);
    const std::string strMissing = Dir.Path("missing.wav");
    // The good impulse belongs to a different pipeline than the missing one, so the checks can
    // tell whether one failure also stops the other's plug-in.
    MatrixEngineWith Engine(MatrixDocument(Pipeline("channel=\"0\" process=\"" + strA + "\"") +
                                           Pipeline("channel=\"3\" process=\"" + strMissing + "\"")));
    EngineLog Lines;
    // The exception carries only this general text; which pipeline failed, and why, is found in
    // the log alone.
    EXPECT_EQ(Engine.Init(), "clTarvanelEngine::InitMatrix(): loading of the convolution filters failed");
    EXPECT_FALSE(Engine->bMatrix);
    size_t sizeFailures = 0;
    // The 3 is the number of the failing pipeline. Only this beginning is compared, as the reason
    // that follows is not fixed here.
    const std::string strHead = "clTarvanelEngine::InitMatrix(3): clMatrixPluginConvolution::clMatrixPluginConvolution(\"\"): ";
    // rfind from position 0 can match only at the start, so this counts the '#' lines that begin
    // with strHead.
    for (const auto &[cLevel, strText] : Lines.Lines())
        sizeFailures += cLevel == '#' && strText.rfind(strHead, 0) == 0;
    EXPECT_EQ(sizeFailures, 1u);
    // The other pipeline's plug-in was built.
    EXPECT_EQ(Engine->ProcessList[0].size(), 1u);
}
