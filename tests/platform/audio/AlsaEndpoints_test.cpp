#include "platform/audio/AlsaEndpoints.h"

#include "tests/platform/audio/AlsaTestConfig.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace platform::audio;

namespace
{

class AlsaEndpointsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!AlsaTestConfig::Usable())
            GTEST_SKIP() << "alsa-lib does not open the test configuration's null PCM";
    }

    AlsaTestConfig Config;
    AlsaEndpoints Alsa;
};

const EndpointInfo *FindId(const std::vector<EndpointInfo> &vecList, const std::string &strId)
{
    for (const EndpointInfo &Info : vecList)
        if (Info.strId == strId)
            return &Info;
    return nullptr;
}

TEST_F(AlsaEndpointsTest, HintsListByDirectionWithTheirDescriptions)
{
    std::vector<EndpointInfo> vecRender, vecCapture;
    ASSERT_EQ(Alsa.Enumerate(Flow::Render, vecRender), 0);
    ASSERT_EQ(Alsa.Enumerate(Flow::Capture, vecCapture), 0);

    struct Case
    {
        const char *cpId;
        const char *cpName;
        bool bRender;
        bool bCapture;
    };
    const Case Cases[] = {
        {"testspk", "Test Speakers", true, true},  // no direction: both
        {"testdig", "Test Digital Out", true, false},
        {"testmic", "Test Line In", false, true},
        {"unhinted", nullptr, false, false},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpId);
        const EndpointInfo *pRender = FindId(vecRender, c.cpId);
        const EndpointInfo *pCapture = FindId(vecCapture, c.cpId);
        EXPECT_EQ(pRender != nullptr, c.bRender);
        EXPECT_EQ(pCapture != nullptr, c.bCapture);
        if (pRender != nullptr)
        {
            EXPECT_EQ(pRender->strName, c.cpName);
        }
        if (pCapture != nullptr)
        {
            EXPECT_EQ(pCapture->strName, c.cpName);
        }
    }
}

TEST_F(AlsaEndpointsTest, NullDeviceTakesEveryWidthAtExactRates)
{
    std::unique_ptr<Endpoint> upEndpoint;
    ASSERT_EQ(Alsa.Open(Flow::Render, "testspk", upEndpoint), 0);
    std::unique_ptr<AudioClient> upClient;
    ASSERT_EQ(upEndpoint->Activate(upClient), 0);

    const uint32_t Pairs[][2] = {{32, 32}, {32, 24}, {32, 18}, {24, 24}, {24, 20}, {16, 16}, {8, 8}};
    for (const auto &Pair : Pairs)
        for (const uint32_t uRate : {32000u, 44100u, 384000u, 1536000u})
        {
            SCOPED_TRACE(std::to_string(Pair[0]) + "/" + std::to_string(Pair[1]) + " at " + std::to_string(uRate));
            EXPECT_EQ(upClient->IsFormatSupported(MakePCMFormat(uRate, Pair[0], Pair[1], 2)), 0);
        }
}

TEST_F(AlsaEndpointsTest, FormatsTheDeviceCannotTakeAreRefused)
{
    std::unique_ptr<Endpoint> upEndpoint;
    ASSERT_EQ(Alsa.OpenDefault(Flow::Render, upEndpoint), 0);
    std::unique_ptr<AudioClient> upClient;
    ASSERT_EQ(upEndpoint->Activate(upClient), 0);

    WaveFormat Float = MakePCMFormat(48000, 32, 32, 2);
    Float.SubFormat = SubTypeFloat;
    WaveFormat Plain = MakePCMFormat(48000, 16, 16, 2);
    Plain.uFormatTag = 1;
    const WaveFormat Cases[] = {
        MakePCMFormat(48000, 16, 24, 2),  // more valid bits than the container
        MakePCMFormat(48000, 20, 20, 2),  // no such container
        MakePCMFormat(48000, 16, 16, 0),
        Float,
        Plain,
    };
    for (const WaveFormat &Format : Cases)
        EXPECT_EQ(upClient->IsFormatSupported(Format), EINVAL)
            << Format.uBitsPerSample << "/" << Format.uValidBits << " tag " << Format.uFormatTag;
}

TEST_F(AlsaEndpointsTest, UnknownNamesFailWithAlsaErrors)
{
    std::unique_ptr<Endpoint> upEndpoint;
    const int iError = Alsa.Open(Flow::Render, "hw:CARD=X,DEV=0", upEndpoint);
    EXPECT_GT(iError, 0);
    EXPECT_EQ(upEndpoint, nullptr);
    EXPECT_GT(Alsa.Open(Flow::Render, "nosuchpcm", upEndpoint), 0);
}

}  // namespace
