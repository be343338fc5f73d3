// clWinEngine on alsa-lib, with the test's own configuration of null PCMs.
#include "win/clWinEngine.h"

#include "tests/platform/audio/AlsaTestConfig.h"
#include "tests/win/ProbeEngine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace
{

class clAlsaWinEngine : public clWinEngine
{
public:
    using clWinEngine::mapDevices;
    using clWinEngine::uDeviceBits;
    using clWinEngine::uEndpointType;
    using clWinEngine::vecFormats;
    using clWinEngine::vecRates;
};

class clWinEngineAlsaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::audio::SetEndpointProvider(nullptr);
        if (!AlsaTestConfig::Usable())
            GTEST_SKIP() << "alsa-lib does not open the test configuration's null PCM";
    }

    AlsaTestConfig Config;
    LogCapture Capture;
};

TEST_F(clWinEngineAlsaTest, HintedPCMsListWithTheirNamesAndTypes)
{
    clAlsaWinEngine Engine;
    Engine.DeviceLookup(0);
    ASSERT_EQ(Engine.mapDevices.count("testspk"), 1u);
    ASSERT_EQ(Engine.mapDevices.count("testdig"), 1u);
    EXPECT_STREQ(Engine.mapDevices["testspk"].c_str(), "Test Speakers");
    EXPECT_STREQ(Engine.mapDevices["testdig"].c_str(), "Test Digital Out");
    EXPECT_EQ(Engine.mapDevices.count("testmic"), 0u);
    EXPECT_EQ(Engine.mapDevices.count("unhinted"), 0u);

    const std::pair<const char *, uint32_t> Cases[] = {{"testspk", clWinEngine::TypeSpeakers},
                                                       {"testdig", clWinEngine::TypeSPDIF}};
    for (const auto &c : Cases)
    {
        Engine.Initialize(c.first, 2, 0, 0, nullptr);
        EXPECT_EQ(Engine.uEndpointType, c.second) << c.first;
        EXPECT_EQ(Engine.vecRates.size(), 18u) << c.first;
    }
}

TEST_F(clWinEngineAlsaTest, DefaultEndpointOpensTheConfiguredDefault)
{
    clAlsaWinEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output open default audio endpoint"));
    EXPECT_EQ(Engine.uEndpointType, clWinEngine::TypeDefault);
    // The null PCM takes every pair, so the first of the Default order wins.
    EXPECT_EQ(Engine.uDeviceBits, 32u);
    ASSERT_FALSE(Engine.vecFormats.empty());
    EXPECT_EQ(Engine.vecFormats.front().uBits, 32u);
    EXPECT_EQ(Engine.vecFormats.front().uRate, 32000u);
    EXPECT_EQ(Engine.vecRates.size(), 18u);
}

TEST_F(clWinEngineAlsaTest, OnlySafeUnlistedNamesReachAlsa)
{
    const std::string strMarker = Config.Temp().Path("x");
    // The command drains its pipe before it leaves a mark, so alsa-lib's
    // writes never meet a closed pipe (SIGPIPE).
    const std::string strCommand = "file:'|cat >/dev/null; touch " + strMarker + "',raw";
    const std::string strGetDevice = "clWinEngine::InitAudioBase(): IMMDeviceEnumerator::GetDevice()";

    clAlsaWinEngine Engine;
    ExpectThrowText<clXWinEngine>([&] { Engine.Initialize(strCommand.c_str(), 2, 0, 0, nullptr); },
                                  (strGetDevice + ": " + std::strerror(EINVAL)).c_str());
    EXPECT_FALSE(std::filesystem::exists(strMarker));

    // The refusal matters: alsa-lib given the same name runs the command once
    // samples flow.
    snd_pcm_t *pPCM = nullptr;
    ASSERT_EQ(snd_pcm_open(&pPCM, strCommand.c_str(), SND_PCM_STREAM_PLAYBACK, 0), 0);
    ASSERT_EQ(snd_pcm_set_params(pPCM, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 48000, 0, 100000), 0);
    const int16_t sSilence[64] = {};
    EXPECT_EQ(snd_pcm_writei(pPCM, sSilence, 32), 32);
    snd_pcm_close(pPCM);
    EXPECT_TRUE(std::filesystem::exists(strMarker));

    // Passes the check, and alsa-lib finds no such card.
    try
    {
        Engine.Initialize("hw:CARD=X,DEV=0", 2, 0, 0, nullptr);
        ADD_FAILURE() << "hw:CARD=X,DEV=0 opened";
    }
    catch (const clXWinEngine &e)
    {
        ASSERT_GT(e.GetErrorCode(), 0);
        EXPECT_NE(e.GetErrorCode(), EINVAL);
        EXPECT_EQ(std::string(e.what()), strGetDevice + ": " + snd_strerror(-e.GetErrorCode()));
    }

    // A plain configured name that no hint lists opens.
    EXPECT_NO_THROW(Engine.Initialize("unhinted", 2, 0, 0, nullptr));
    EXPECT_EQ(Engine.vecRates.size(), 18u);
}

}  // namespace
