// Speaker delays and level trims from the "speakers" element, on a null
// back-end of a few channels at the rate each case gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "system/clXmlElement.h"
#include "tests/engine/EngineTestSupport.h"

namespace
{
class clSpeakerEngine : public clTestEngine
{
public:
    using clTestEngine::clTestEngine;
    using clTarvanelEngine::bSpeakers;
    using clTarvanelEngine::bSpeakersConfig;
    using clTarvanelEngine::DelayLine;
    using clTarvanelEngine::DelayLineSDM;
    using clTarvanelEngine::InitSpeakers;
};

// An engine with cpXml as its settings and a back-end of uChannels at uRate
// (1-bit when bSdm).
struct SpeakerRig
{
    std::unique_ptr<clXmlElement> upElement = std::make_unique<clXmlElement>("engine");
    std::unique_ptr<clSpeakerEngine> upEngine;

    SpeakerRig(const char *cpXml, uint32_t uChannels, uint32_t uRate, bool bSdm)
    {
        upElement->ParseString(clString(cpXml));
        upEngine = std::make_unique<clSpeakerEngine>(upElement.get());
        auto *pOutput = new clNullEngine;
        pOutput->Initialize("", uChannels, 0, 0, nullptr);
        pOutput->SetSDM(bSdm);
        pOutput->SetSampleRate(uRate);
        upEngine->AEngineNormal = pOutput;
        upEngine->AEngine = pOutput;
    }
    std::vector<int32_t> Delays(uint32_t uCount) const
    {
        std::vector<int32_t> vecDelays;
        for (uint32_t i = 0; i < uCount; i++)
            vecDelays.push_back(upEngine->ChannelGain[i].iDelay);
        return vecDelays;
    }
    // How late an impulse leaves each channel's PCM line, in samples; -1
    // when it does not within uLongest.
    std::vector<int32_t> ImpulseDelays(uint32_t uCount, uint32_t uLongest) const
    {
        std::vector<int32_t> vecDelays;
        for (uint32_t i = 0; i < uCount; i++)
        {
            std::vector<double> vecPulse(uLongest + 1, 0.0);
            vecPulse[0] = 1.0;
            upEngine->DelayLine[i].Process(vecPulse.data(), int32_t(vecPulse.size()));
            int32_t iAt = -1, iNonZero = 0;
            for (size_t n = 0; n < vecPulse.size(); n++)
                if (vecPulse[n] != 0.0)
                {
                    iNonZero++;
                    iAt = vecPulse[n] == 1.0 ? int32_t(n) : -1;
                }
            vecDelays.push_back(iNonZero == 1 ? iAt : -1);
        }
        return vecDelays;
    }
    std::vector<int32_t> LineSizes(uint32_t uCount, bool bSdm) const
    {
        std::vector<int32_t> vecSizes;
        for (uint32_t i = 0; i < uCount; i++)
            vecSizes.push_back(bSdm ? upEngine->DelayLineSDM[i].GetSize() : upEngine->DelayLine[i].GetSize());
        return vecSizes;
    }
};

std::string SpeakersXml(const std::string &strSpeakers, const char *cpEnabled = "1")
{
    return std::string("<engine><speakers") + (cpEnabled != nullptr ? std::string(" enabled=\"") + cpEnabled + "\"" : "") +
           ">" + strSpeakers + "</speakers></engine>";
}

std::string Speaker(int iChannel, const char *cpLevel, const char *cpDistance)
{
    return "<speaker channel=\"" + std::to_string(iChannel) + "\" level=\"" + cpLevel + "\" distance=\"" +
           cpDistance + "\"/>";
}

std::string SpeakerError(clSpeakerEngine &Engine, bool bSdm)
{
    try
    {
        Engine.InitSpeakers(bSdm);
    }
    catch (const clXTarvanelEngine &X)
    {
        return X.what();
    }
    return "";
}
}  // namespace

// The farthest speaker plays at once; nearer ones wait for the difference.
TEST(EngineSpeakers, DistancesBecomeAlignedDelays)
{
    const struct
    {
        const char *cpDistances[3];
        std::vector<int32_t> vecDelays;
    } Cases[] = {
        {{"300", "250", "300"}, {0, 64, 0}},  // raw 385, 321, 385 samples
        {{"250", "250", "300"}, {64, 64, 0}},  // equal delays both kept
        {{"100", "100", "100"}, {0, 0, 0}},
        {{"0", "34395.6", "0"}, {44100, 0, 44100}},  // one second of sound
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpDistances[1]);
        std::string strSpeakers;
        for (int i = 0; i < 3; i++)
            strSpeakers += Speaker(i, "0", Case.cpDistances[i]);
        SpeakerRig Rig(SpeakersXml(strSpeakers).c_str(), 4, 44100, false);
        Rig.upEngine->DelayLine[3].SetSize(9, 0.0);
        EngineLog Lines;
        Rig.upEngine->InitSpeakers(false);
        EXPECT_EQ(Rig.Delays(4), (std::vector<int32_t>{Case.vecDelays[0], Case.vecDelays[1], Case.vecDelays[2], 0}));
        // Every output channel's line delays an impulse by exactly its delay,
        // the one without a speaker emptied.
        EXPECT_EQ(Rig.ImpulseDelays(4, 44200),
                  (std::vector<int32_t>{Case.vecDelays[0], Case.vecDelays[1], Case.vecDelays[2], 0}));
        EXPECT_EQ(Rig.upEngine->DelayLine[3].GetSize(), 0);
        const auto vecLines = Lines.Lines();
        ASSERT_EQ(vecLines.size(), 5u);
        EXPECT_EQ(vecLines[1], (std::pair<char, std::string>{
                                   ' ', "Channel 1 delay " + std::to_string(Case.vecDelays[1]) + " samples, gain 1"}));
        EXPECT_EQ(vecLines[3].second, "Channel 3 delay 0 samples, gain 1");
        EXPECT_EQ(vecLines[4], (std::pair<char, std::string>{' ', "Multichannel speaker processing enabled"}));
        EXPECT_TRUE(Rig.upEngine->bSpeakers);
        EXPECT_TRUE(Rig.upEngine->bSpeakersConfig);
    }
}

TEST(EngineSpeakers, LevelsBecomeLinearGains)
{
    SpeakerRig Rig(SpeakersXml(Speaker(0, "-6", "100") + Speaker(1, "0", "100") + Speaker(2, "6.5", "100") +
                               Speaker(5, "-20", "100"))
                       .c_str(),
                   2, 48000, false);
    Rig.upEngine->InitSpeakers(false);
    EXPECT_NEAR(Rig.upEngine->ChannelGain[0].dGain, 0.5011872, 1e-7);
    EXPECT_EQ(Rig.upEngine->ChannelGain[1].dGain, 1.0);
    EXPECT_NEAR(Rig.upEngine->ChannelGain[2].dGain, 2.1134890, 1e-6);
    // A speaker beyond the output channels keeps its gain, its line is not sized.
    EXPECT_NEAR(Rig.upEngine->ChannelGain[5].dGain, 0.1, 1e-7);
    EXPECT_EQ(Rig.upEngine->ChannelGain[6].dGain, 1.0);
}

// 1-bit output: the delay in samples at the 1-bit rate, the line in bytes
// filled with the 1-bit silence.
// The longest delay taken: 2^24 samples.
TEST(EngineSpeakers, LongestDelay)
{
    // 131 km of sound take about 380 s: 16777210 samples at 44100 Hz, and
    // 16777222 for 10 cm more (in single precision).
    for (const auto &[cpDistance, bTaken] : std::vector<std::pair<const char *, bool>>{{"13085310", true},
                                                                                       {"13085320", false}})
    {
        SpeakerRig Rig(SpeakersXml(Speaker(0, "0", cpDistance) + Speaker(1, "0", "0")).c_str(), 2, 44100, false);
        EXPECT_EQ(SpeakerError(*Rig.upEngine, false).empty(), bTaken) << cpDistance;
    }
}

TEST(EngineSpeakers, OneBitLinesInBytes)
{
    SpeakerRig Rig(SpeakersXml(Speaker(0, "0", "100") + Speaker(1, "0", "101")).c_str(), 2, 2822400, true);
    Rig.upEngine->DelayLine[0].SetSize(7, 0.0);
    Rig.upEngine->InitSpeakers(true);
    EXPECT_EQ(Rig.Delays(2), (std::vector<int32_t>{82, 0}));  // raw 8206 and 8288
    EXPECT_EQ(Rig.LineSizes(2, true), (std::vector<int32_t>{11, 0}));
    EXPECT_EQ(Rig.upEngine->DelayLine[0].GetSize(), 7);  // the PCM line is left alone
    // 82 samples are 10 bytes of silence before the first byte in.
    std::vector<unsigned char> vecBytes(12, 0x11);
    Rig.upEngine->DelayLineSDM[0].Process(vecBytes.data(), 12);
    EXPECT_EQ(vecBytes, (std::vector<unsigned char>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                                                    0x11, 0x11}));
}

// Nothing read: after the reset of the gains and delays the call stops,
// logging nothing and leaving the lines and the on switch.
TEST(EngineSpeakers, NothingToReadStopsAfterTheReset)
{
    const char *Cases[] = {"<engine/>", "<engine><speakers enabled=\"0\"/></engine>",
                           ("<engine><speakers enabled=\"0\"><speaker channel=\"200\" level=\"-3\" distance=\"50\"/>"
                            "<speaker channel=\"128\"/><other channel=\"0\"/></speakers></engine>")};
    for (const char *cpXml : Cases)
    {
        SCOPED_TRACE(cpXml);
        SpeakerRig Rig(cpXml, 2, 44100, false);
        Rig.upEngine->bSpeakers = true;
        Rig.upEngine->bSpeakersConfig = true;
        Rig.upEngine->ChannelGain[1] = {0.25, 17};
        Rig.upEngine->DelayLine[1].SetSize(17, 0.0);
        EngineLog Lines;
        Rig.upEngine->InitSpeakers(false);
        EXPECT_TRUE(Lines.Lines().empty());
        EXPECT_EQ(Rig.upEngine->ChannelGain[1].dGain, 1.0);
        EXPECT_EQ(Rig.upEngine->ChannelGain[1].iDelay, 0);
        EXPECT_EQ(Rig.upEngine->DelayLine[1].GetSize(), 17);
        EXPECT_TRUE(Rig.upEngine->bSpeakers);
        EXPECT_FALSE(Rig.upEngine->bSpeakersConfig);
    }
}

TEST(EngineSpeakers, EnabledAttributeSetsBothSwitches)
{
    const struct
    {
        const char *cpEnabled;  // null: absent
        bool bOnBefore, bOn, bConfigured;
        const char *cpLine;
    } Cases[] = {
        {"1", false, true, true, "Multichannel speaker processing enabled"},
        {"0", true, false, false, "Multichannel speaker processing disabled"},
        {"7", false, true, true, "Multichannel speaker processing enabled"},
        {nullptr, true, true, false, "Multichannel speaker processing enabled"},
        {nullptr, false, false, false, "Multichannel speaker processing disabled"},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpLine);
        SpeakerRig Rig(SpeakersXml(Speaker(0, "0", "100"), Case.cpEnabled).c_str(), 1, 44100, false);
        Rig.upEngine->bSpeakers = Case.bOnBefore;
        Rig.upEngine->bSpeakersConfig = true;
        EngineLog Lines;
        Rig.upEngine->InitSpeakers(false);
        EXPECT_EQ(Rig.upEngine->bSpeakers, Case.bOn);
        EXPECT_EQ(Rig.upEngine->bSpeakersConfig, Case.bConfigured);
        ASSERT_FALSE(Lines.Lines().empty());
        EXPECT_EQ(Lines.Lines().back().second, Case.cpLine);
    }
}

// A missing or malformed attribute fails behind the prefix; what was read
// before stays, the lines keep their sizes.
TEST(EngineSpeakers, BadSpeakerFails)
{
    const struct
    {
        std::string strBad;
        const char *cpText;
    } Cases[] = {
        {"<speaker channel=\"1\" level=\"-6\"/>",
         "clTarvanelEngine::InitSpeakers(): clXmlElement::GetAttribute(\"distance\"): not found"},
        {"<speaker level=\"-6\" distance=\"100\"/>",
         "clTarvanelEngine::InitSpeakers(): clXmlElement::GetAttribute(\"channel\"): not found"},
        {Speaker(1, "loud", "100"), "clTarvanelEngine::InitSpeakers(): clString::ToDouble(): not a double"},
        {"<speaker channel=\"one\" level=\"0\" distance=\"100\"/>",
         "clTarvanelEngine::InitSpeakers(): clString::ToUInt(): not an integer"},
        // A delay beyond 2^24 samples (here about 3.3e9) is refused before
        // anything is sized.
        {Speaker(1, "0", "2.6e9"), "clTarvanelEngine::InitSpeakers(): distance out of range"},
        {Speaker(1, "0", "-2.6e9"), "clTarvanelEngine::InitSpeakers(): distance out of range"},
        {Speaker(1, "0", "1e39"), "clTarvanelEngine::InitSpeakers(): distance out of range"},
    };
    for (const auto &Case : Cases)
    {
        SCOPED_TRACE(Case.cpText);
        SpeakerRig Rig(SpeakersXml(Speaker(0, "-6", "100") + Case.strBad + Speaker(2, "-6", "300")).c_str(), 3, 44100,
                       false);
        Rig.upEngine->DelayLine[0].SetSize(5, 0.0);
        Rig.upEngine->ChannelGain[2] = {0.25, 3};
        EXPECT_EQ(SpeakerError(*Rig.upEngine, false), Case.cpText);
        EXPECT_NEAR(Rig.upEngine->ChannelGain[0].dGain, 0.5011872, 1e-7);
        EXPECT_EQ(Rig.upEngine->ChannelGain[2].dGain, 1.0);
        EXPECT_EQ(Rig.Delays(3), (std::vector<int32_t>{0, 0, 0}));
        EXPECT_EQ(Rig.LineSizes(3, false), (std::vector<int32_t>{5, 0, 0}));
    }
}
