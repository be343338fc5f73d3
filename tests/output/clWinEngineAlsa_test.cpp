// clWinEngine on alsa-lib, with the test's own configuration of null PCMs.
#include "output/endpoint/clWinEngine.h"

#include "tests/platform/audio/AlsaTestConfig.h"
#include "tests/platform/audio/PulseTestServer.h"
#include "tests/output/ProbeEngine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

class clAlsaWinEngine : public clWinEngine
{
public:
    using clWinEngine::clWinEngine;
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

// The frames of one period, from the start-up log.
uint32_t LoggedBufferFrames(LogCapture &Capture)
{
    for (const std::string &strLine : Capture.Texts(' '))
        if (strLine.rfind("WASAPI output buffer size ", 0) == 0)
            return uint32_t(std::stoul(strLine.substr(26)));
    return 0;
}

TEST_F(clWinEngineAlsaTest, PlaysPrefilledPeriodsIntoTheFilePlugin)
{
    const std::string strOut = Config.Temp().Path("out.raw");
    Config.Append("pcm.tvout { type file slave { pcm { type null } } file \"" + strOut + "\" format raw }");
    struct Case
    {
        const char *cpBits;
        bool bDoP;
        uint32_t uRate;
        uint32_t uBytes;
    };
    const Case Cases[] = {{"16", false, 44100, 2}, {"24", false, 44100, 3}, {"32", false, 48000, 4},
                          {"0", true, 2822400, 4}};
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(std::string(c.cpBits) + (c.bDoP ? " DoP" : ""));
        std::filesystem::remove(strOut);
        Capture.Clear();
        clXmlElement El("wasapi");
        El.SetAttribute("dac_bits", c.cpBits);
        El.SetAttribute("pack_sdm", "1");
        clAlsaWinEngine Engine(&El);
        Engine.Initialize("tvout", 2, 0, 0, nullptr);
        ASSERT_EQ(Engine.SetSDM(c.bDoP), c.bDoP);
        Engine.SetChannels(2);
        Engine.SetSampleRate(c.uRate);
        Engine.SetBufferTime(0.5);
        // The default period of a PCM that is not a hardware device, 100 ms:
        // 4410 or 4800 frames, 17640 DoP words of two bytes.
        const uint32_t uPeriod = c.bDoP ? 17640 : c.uRate / 10;
        std::vector<unsigned char> vecExpect(size_t(uPeriod) * 2 * c.uBytes, 0);
        bool bPrefill = true;
        if (!c.bDoP)
        {
            std::vector<int32_t> vecSamples(size_t(uPeriod) * 2 * 3);
            for (size_t i = 0; i < vecSamples.size(); ++i)
                vecSamples[i] = int32_t(uint32_t(i) * 0x9E3779B1u);
            ASSERT_TRUE(Engine.PushPCM(vecSamples.data(), vecSamples.size() / 2, bPrefill));
            for (const int32_t iSample : vecSamples)
                for (uint32_t b = 4 - c.uBytes; b < 4; ++b)
                    vecExpect.push_back(static_cast<unsigned char>(uint32_t(iSample) >> (8 * b)));
        }
        else
        {
            // Byte-frames of two channels; each DoP word takes two of them.
            std::vector<unsigned char> vecBytes(size_t(uPeriod) * 2 * 2 * 3);
            for (size_t i = 0; i < vecBytes.size(); ++i)
                vecBytes[i] = static_cast<unsigned char>(i * 29 + 3);
            ASSERT_TRUE(Engine.PushSDM(vecBytes.data(), vecBytes.size() / 2, bPrefill));
            for (size_t f = 0; f < size_t(uPeriod) * 3; ++f)
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    const uint32_t uWord = uint32_t(f % 2 == 0 ? 0x05 : 0xFA) << 24 |
                                           uint32_t(vecBytes[(2 * f) * 2 + ch]) << 16 |
                                           uint32_t(vecBytes[(2 * f + 1) * 2 + ch]) << 8;
                    for (uint32_t b = 0; b < 4; ++b)
                        vecExpect.push_back(static_cast<unsigned char>(uWord >> (8 * b)));
                }
        }
        Engine.Start();
        Engine.Stop();
        EXPECT_EQ(LoggedBufferFrames(Capture), uPeriod);
        EXPECT_TRUE(Capture.Has('-', "WASAPI output engine stopped"));
        EXPECT_TRUE(Capture.Texts('#').empty() ||
                    Capture.Texts('#')[0].find("AvSetMmThreadCharacteristics") != std::string::npos);
        const std::string strFile = Config.Temp().ReadFile("out.raw");
        ASSERT_GE(strFile.size(), vecExpect.size());
        EXPECT_TRUE(std::equal(vecExpect.begin(), vecExpect.end(), strFile.begin(),
                               [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
    }
}

TEST_F(clWinEngineAlsaTest, CaptureRunsUntilStop)
{
    std::string strInput(48000 * 4, '\0');
    for (size_t i = 0; i < strInput.size(); ++i)
        strInput[i] = char(i * 5);
    Config.Temp().WriteFile("in.raw", strInput);
    Config.Append("pcm.tvin { type file slave { pcm { type null } } file \"/dev/null\" infile \"" +
                  Config.Temp().Path("in.raw") + "\" format raw }");
    clAlsaWinEngine Engine;
    Engine.Initialize("tvin", 2, 0, 1, nullptr);
    Engine.SetChannels(2);
    Engine.SetSampleRate(48000);
    Engine.SetBufferTime(0.5);
    Engine.Start();
    // Every pair of the Default order is taken: 32-bit samples, read as they are.
    std::vector<int32_t> vecBlock(480 * 2);
    ASSERT_TRUE(Engine.PullPCM(vecBlock.data(), 480));
    EXPECT_EQ(std::memcmp(vecBlock.data(), strInput.data(), vecBlock.size() * 4), 0);
    Engine.Stop();
    EXPECT_TRUE(Capture.Has('-', "WASAPI input engine stopped"));
}

// The back-end on ALSA's default routed to a private sound server.
class clWinEnginePulseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::audio::SetEndpointProvider(nullptr);
        if (!Server.Failure().empty())
            GTEST_SKIP() << "no private PulseAudio: " << Server.Failure();
        Server.RouteAlsa();
    }

    PulseTestServer Server;
    LogCapture Capture;
};

TEST_F(clWinEnginePulseTest, LostServerEndsThePushesWithTheDevicesReason)
{
    clAlsaWinEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    ASSERT_FALSE(Engine.vecFormats.empty());
    Engine.SetChannels(2);
    Engine.SetSampleRate(48000);
    Engine.SetBufferTime(0.2);
    std::vector<int32_t> vecBlock(480 * 2);
    for (size_t i = 0; i < vecBlock.size(); ++i)
        vecBlock[i] = int32_t(1e9 * std::sin(2.0 * M_PI * double(i / 2) / 48.0));
    bool bPrefill = true;
    // One second played, then the server dies under the device thread.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(Engine.PushPCM(vecBlock.data(), 480, bPrefill)) << "block " << i;
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output engine starting at: 48000"));
    Server.Kill();
    const auto tpKilled = std::chrono::steady_clock::now();
    int iPushes = 0;
    while (Engine.PushPCM(vecBlock.data(), 480, bPrefill))
        ASSERT_LT(++iPushes, 100000);
    const double dSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - tpKilled).count();
    // Before a push's own ten-second wait for room, which starts after the
    // kill, is out: a slowed run stays well inside it.
    EXPECT_LT(dSeconds, 9.5);
    const std::string strFailure = Engine.GetDeviceFailure();
    EXPECT_EQ(strFailure.rfind("clWinEngine::Execute(): ", 0), 0u) << strFailure;
    Engine.Stop();
    EXPECT_TRUE(Capture.Has('-', "WASAPI output engine stopped"));
    RecordProperty("device_end", strFailure + " after " + std::to_string(dSeconds) + " s");
}

}  // namespace
