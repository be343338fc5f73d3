/*
 * Tests the ALSA endpoints from listing and opening devices to streaming through them. One fixture
 * uses a private ALSA configuration with null, file and linear plug-ins, so the bytes a client
 * plays or captures can be compared with a file. The other routes ALSA's default to a private
 * PulseAudio server and measures what its monitor recorded. A stream follows a fixed path: open
 * the endpoint, activate a client, initialise it once, set the event, get the service, start, then
 * wait for each period and exchange a buffer. Clients are released before their endpoint, and
 * files are read after both are gone.
 */
#include "platform/audio/AlsaEndpoints.h"
#include "platform/Thread.h"

#include "tests/platform/audio/AlsaTestConfig.h"
#include "tests/platform/audio/PulseTestServer.h"
#include "tests/platform/audio/RecordedTone.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstring>

using namespace platform::audio;

namespace
{

// Without a usable alsa-lib the tests are skipped. Config is declared before Alsa, so the
// configuration is in place when Alsa is built and is still there when Alsa is destroyed.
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

// The result points into the list passed in, so it holds only while that list is unchanged. Null
// means the id is not listed.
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
        // A missing entry has already been reported above, so the name is compared only where
        // there is an entry to read.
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

    // Bits of the container, then valid bits. Pairs such as 32/18 and 24/20 have no sample format
    // of just that width in common use, yet they must be accepted. The formats are only queried
    // here; no stream is set up.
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
    // Only the tag differs from what MakePCMFormat builds, so a refusal can come only from the
    // tag.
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
    // Errors come back as positive numbers, unlike alsa-lib's own negative codes, and the endpoint
    // pointer stays null.
    EXPECT_GT(iError, 0);
    EXPECT_EQ(upEndpoint, nullptr);
    EXPECT_GT(Alsa.Open(Flow::Render, "nosuchpcm", upEndpoint), 0);
}

// Sets a client up exclusive with the default period: 100 ms, as on every
// PCM that is not a hardware device (a file or null plug-in here).
std::unique_ptr<AudioClient> Streaming(std::unique_ptr<Endpoint> &upEndpoint, const WaveFormat &Format,
                                       uint32_t &uFrames)
{
    std::unique_ptr<AudioClient> upClient;
    EXPECT_EQ(upEndpoint->Activate(upClient), 0);
    int64_t iDefault = 0, iMinimum = 0;
    EXPECT_EQ(upClient->GetDevicePeriod(iDefault, iMinimum), 0);
    // Periods count in units of 100 ns: 1000000 is 100 ms, and the minimum must be at least 1 ms.
    EXPECT_EQ(iDefault, 1000000);
    EXPECT_GE(iMinimum, 10000);
    EXPECT_EQ(upClient->Initialize(true, iDefault, Format), 0);
    // The refused second call must leave the first setup intact, since the event and buffer size
    // calls that follow still have to succeed.
    EXPECT_EQ(upClient->Initialize(true, iDefault, Format), EINVAL);  // once only
    EXPECT_EQ(upClient->SetEventHandle(), 0);
    EXPECT_EQ(upClient->GetBufferSize(uFrames), 0);
    return upClient;
}

TEST_F(AlsaEndpointsTest, RenderPeriodsReachTheFilePlugin)
{
    const std::string strOut = Config.Temp().Path("played.raw");
    // The file plug-in writes the raw bytes of each played frame to strOut and passes them on to a
    // null device, so no sound hardware is needed.
    Config.Append("pcm.tvout { type file slave { pcm { type null } } file \"" + strOut + "\" format raw }");
    std::unique_ptr<Endpoint> upEndpoint;
    ASSERT_EQ(Alsa.Open(Flow::Render, "tvout", upEndpoint), 0);
    uint32_t uFrames = 0;
    auto upClient = Streaming(upEndpoint, MakePCMFormat(48000, 16, 16, 2), uFrames);
    // 100 ms at 48000 frames per second.
    ASSERT_EQ(uFrames, 4800u);
    // A render client has no capture service, and asking for one must not spoil the request for
    // the right one below.
    EXPECT_EQ(upClient->GetService(Flow::Capture), EINVAL);
    ASSERT_EQ(upClient->GetService(Flow::Render), 0);

    // A silent pre-roll holding garbage, then three counted periods.
    std::vector<unsigned char> vecExpect(uFrames * 4, 0);
    unsigned char *ucpData = nullptr;
    ASSERT_EQ(upClient->GetBuffer(uFrames, ucpData), 0);
    // The silent flag must make the client ignore these bytes. The expected data therefore begins
    // with 19200 zeros, 4800 frames of 4 bytes.
    std::memset(ucpData, 0x5A, uFrames * 4);
    ASSERT_EQ(upClient->ReleaseBuffer(uFrames, uBufferFlagSilent), 0);
    ASSERT_EQ(upClient->Start(), 0);
    // Adding p to the pattern makes each period different, so a lost, repeated or swapped period
    // shows up in the comparison.
    for (uint32_t p = 0; p < 3; ++p)
    {
        ASSERT_EQ(upClient->WaitEvent(1000), 0);
        ASSERT_EQ(upClient->GetBuffer(uFrames, ucpData), 0);
        for (uint32_t i = 0; i < uFrames * 4; ++i)
            ucpData[i] = static_cast<unsigned char>(i * 7 + p);
        vecExpect.insert(vecExpect.end(), ucpData, ucpData + uFrames * 4);
        ASSERT_EQ(upClient->ReleaseBuffer(uFrames, 0), 0);
    }
    // One frame more than the period is refused.
    EXPECT_EQ(upClient->GetBuffer(uFrames + 1, ucpData), EINVAL);
    EXPECT_EQ(upClient->Stop(), 0);
    EXPECT_EQ(upClient->Reset(), 0);
    // Client and endpoint go before the file is read, so that the PCM is closed and nothing is
    // still waiting to be written.
    upClient.reset();
    upEndpoint.reset();
    // The whole file is compared, so extra frames at the end would fail the test as well as
    // missing ones.
    EXPECT_EQ(Config.Temp().ReadFile("played.raw"), std::string(vecExpect.begin(), vecExpect.end()));
}

TEST_F(AlsaEndpointsTest, CapturePeriodsComeFromTheInputFile)
{
    std::string strInput;
    // Six periods of 4800 mono frames at 4 bytes, more than the four that are read back. The
    // product alone would repeat every 256 bytes; the shifted term changes the pattern every 512,
    // so a displaced block is noticed.
    for (uint32_t i = 0; i < 4800 * 6 * 4; ++i)
        strInput.push_back(char(i * 13 + (i >> 9)));
    Config.Temp().WriteFile("input.raw", strInput);
    // The plug-in needs an output file even for capture, so that side goes to /dev/null while
    // infile supplies the samples.
    Config.Append("pcm.tvin { type file slave { pcm { type null } } file \"/dev/null\" infile \"" +
                  Config.Temp().Path("input.raw") + "\" format raw }");
    std::unique_ptr<Endpoint> upEndpoint;
    ASSERT_EQ(Alsa.Open(Flow::Capture, "tvin", upEndpoint), 0);
    uint32_t uFrames = 0;
    auto upClient = Streaming(upEndpoint, MakePCMFormat(48000, 32, 24, 1), uFrames);
    ASSERT_EQ(uFrames, 4800u);
    ASSERT_EQ(upClient->GetService(Flow::Capture), 0);
    ASSERT_EQ(upClient->Start(), 0);
    std::string strGot;
    // The limit on tries ends the test if wake-ups keep coming without enough data.
    for (int iTries = 0; iTries < 100 && strGot.size() < 4800 * 4 * 4; ++iTries)
    {
        ASSERT_EQ(upClient->WaitEvent(1000), 0);
        unsigned char *ucpData = nullptr;
        uint32_t uGot = 0, uFlags = 0;
        const int iResult = upClient->GetCaptureBuffer(ucpData, uGot, uFlags);
        // A wake-up may find no full buffer yet. There is nothing to release in that case, so the
        // loop just waits again.
        if (iResult == EAGAIN)
            continue;
        ASSERT_EQ(iResult, 0);
        ASSERT_LE(uGot, uFrames);
        strGot.append(reinterpret_cast<const char *>(ucpData), uGot * 4);
        EXPECT_EQ(upClient->ReleaseCaptureBuffer(uGot), 0);
    }
    EXPECT_EQ(upClient->Stop(), 0);
    ASSERT_GE(strGot.size(), 4800u * 4 * 4);
    // The last buffer may run past the four periods wanted, so both sides are cut to 76800 bytes.
    EXPECT_EQ(strGot.substr(0, 4800 * 4 * 4), strInput.substr(0, 4800 * 4 * 4));
}

TEST_F(AlsaEndpointsTest, SharedModeTakesFloatAndAnyRate)
{
    std::unique_ptr<Endpoint> upEndpoint;
    ASSERT_EQ(Alsa.Open(Flow::Render, "testspk", upEndpoint), 0);
    std::unique_ptr<AudioClient> upClient;
    ASSERT_EQ(upEndpoint->Activate(upClient), 0);
    EXPECT_EQ(upClient->IsFormatSupported(MakePCMFormat(44100, 16, 16, 2)), 0);
    WaveFormat Mix{};
    ASSERT_EQ(upClient->GetMixFormat(Mix), 0);
    EXPECT_EQ(Mix.uSamplesPerSec, 44100u);
    EXPECT_EQ(Mix.SubFormat, SubTypeFloat);
    // This refusal does not use up the one permitted setup: the shared one on the next line must
    // still succeed.
    EXPECT_EQ(upClient->Initialize(true, 100000, Mix), EINVAL);  // float is never exclusive
    ASSERT_EQ(upClient->Initialize(false, 100000, Mix), 0);
    uint32_t uFrames = 0;
    ASSERT_EQ(upClient->GetBufferSize(uFrames), 0);
    // 100000 units of 100 ns are 10 ms, which is 441 frames at 44100.
    EXPECT_EQ(uFrames, 441u);
    ASSERT_EQ(upClient->SetEventHandle(), 0);
    ASSERT_EQ(upClient->Start(), 0);
    unsigned char *ucpData = nullptr;
    ASSERT_EQ(upClient->WaitEvent(1000), 0);
    ASSERT_EQ(upClient->GetBuffer(uFrames, ucpData), 0);
    EXPECT_EQ(upClient->ReleaseBuffer(uFrames, uBufferFlagSilent), 0);
    EXPECT_EQ(upClient->Stop(), 0);
}

TEST_F(AlsaEndpointsTest, SharedModeConvertsForTheDevice)
{
    // A device that takes only linear integer samples, stored as 16-bit.
    const std::string strOut = Config.Temp().Path("shared.raw");
    // The linear plug-in does not take float samples, so the shared client's data has to be
    // converted to integers before it gets there.
    Config.Append("pcm.tvfixed { type linear slave { pcm { type file slave.pcm { type null } file \"" + strOut +
                  "\" format raw } format S16_LE } }");
    std::unique_ptr<Endpoint> upEndpoint;
    ASSERT_EQ(Alsa.Open(Flow::Render, "tvfixed", upEndpoint), 0);
    std::unique_ptr<AudioClient> upClient;
    ASSERT_EQ(upEndpoint->Activate(upClient), 0);
    const WaveFormat Mix = MakeFloatFormat(44100, 2);
    ASSERT_EQ(upClient->Initialize(false, 100000, Mix), 0);
    ASSERT_EQ(upClient->SetEventHandle(), 0);
    uint32_t uFrames = 0;
    ASSERT_EQ(upClient->GetBufferSize(uFrames), 0);
    ASSERT_EQ(upClient->Start(), 0);
    // Floats of 0.5 reach the file as 16-bit samples.
    for (int p = 0; p < 3; ++p)
    {
        ASSERT_EQ(upClient->WaitEvent(1000), 0);
        unsigned char *ucpData = nullptr;
        ASSERT_EQ(upClient->GetBuffer(uFrames, ucpData), 0);
        const float fHalf = 0.5f;
        // Two channels make uFrames * 2 samples. Copying the bytes avoids treating the byte buffer
        // as an array of float.
        for (uint32_t i = 0; i < uFrames * 2; ++i)
            std::memcpy(ucpData + 4 * i, &fHalf, 4);
        ASSERT_EQ(upClient->ReleaseBuffer(uFrames, 0), 0);
    }
    upClient.reset();
    upEndpoint.reset();
    const std::string strFile = Config.Temp().ReadFile("shared.raw");
    // Makes sure the sample looked at below exists. Byte 200 is an even offset, so it starts a
    // 16-bit sample; 0.5 of 32768 is 16384, or 0x4000. The expected string needs its explicit
    // length because its first byte is zero.
    ASSERT_GE(strFile.size(), 400u);
    // 0.5 in 16 bits, little-endian.
    EXPECT_EQ(strFile.substr(200, 2), std::string("\x00\x40", 2));
}


// ALSA's default routed to a sound server, as on a desktop.
class AlsaPulseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A server that could not be started skips the test and gives its reason.
        if (!Server.Failure().empty())
            GTEST_SKIP() << "no private PulseAudio: " << Server.Failure();
        Server.RouteAlsa();
    }
    // RecordedClient puts the test's thread in the real-time class. Leaving it here keeps later
    // tests on this thread from inheriting that, even after a failed assertion.
    void TearDown() override { platform::ThreadLeaveProAudio(); }

    // The monitor recorded into strRecording, then a render client of
    // ALSA's default set up exclusive with the period (100-ns units; 0: the
    // device's default) and its event handle, started after one silent
    // period. The thread streams in the real-time class where it may, as
    // the program's device thread does, and so does the sound server
    // client's thread that opening the device starts.
    std::unique_ptr<AudioClient> RecordedClient(const std::string &strRecording, int64_t iPeriod,
                                                const WaveFormat &Format, uint32_t &uFrames)
    {
        std::unique_ptr<AudioClient> upClient;
        // Recording begins before the stream exists, so the start of the played sound cannot be
        // missed.
        EXPECT_TRUE(Server.StartRecording(strRecording));
        platform::ThreadJoinProAudio();
        EXPECT_EQ(Alsa.OpenDefault(Flow::Render, upEndpoint), 0);
        int64_t iDefault = 0, iMinimum = 0;
        // The conditions run in order and stop at the first failure, so a missing endpoint is
        // never used. The caller gets null and must check for it.
        if (upEndpoint == nullptr || upEndpoint->Activate(upClient) != 0 ||
            upClient->GetDevicePeriod(iDefault, iMinimum) != 0 ||
            upClient->Initialize(true, iPeriod != 0 ? iPeriod : iDefault, Format) != 0)
            return nullptr;
        unsigned char *ucpData = nullptr;
        EXPECT_EQ(upClient->SetEventHandle(), 0);
        EXPECT_EQ(upClient->GetBufferSize(uFrames), 0);
        EXPECT_EQ(upClient->GetService(Flow::Render), 0);
        // One silent period is queued before the start, so the stream has something to play while
        // the test prepares its first real one.
        EXPECT_EQ(upClient->GetBuffer(uFrames, ucpData), 0);
        EXPECT_EQ(upClient->ReleaseBuffer(uFrames, uBufferFlagSilent), 0);
        EXPECT_EQ(upClient->Start(), 0);
        return upClient;
    }

    // Members are destroyed in reverse order, so the endpoint goes first and the server last. The
    // client belongs to the test body and is gone before any of them.
    PulseTestServer Server;
    AlsaEndpoints Alsa;
    std::unique_ptr<Endpoint> upEndpoint;
};

TEST_F(AlsaPulseTest, EveryFormatDiscoveryAcceptsOpensInBothDirections)
{
    // The sound server's PCM asks for three periods or more: a format that
    // discovery accepts must open, with the default period of a sound
    // server's PCM (100 ms) and a buffer of two periods or more.
    const uint32_t Pairs[][2] = {{32, 32}, {32, 24}, {24, 24}, {16, 16}, {8, 8}};
    for (const Flow eFlow : {Flow::Render, Flow::Capture})
    {
        size_t sizeAccepted = 0;
        for (const auto &Pair : Pairs)
            for (const uint32_t uRate : {44100u, 48000u, 96000u, 192000u})
            {
                const WaveFormat Format = MakePCMFormat(uRate, Pair[0], Pair[1], 2);
                SCOPED_TRACE(std::string(eFlow == Flow::Render ? "render " : "capture ") + std::to_string(Pair[0]) +
                             "/" + std::to_string(Pair[1]) + " at " + std::to_string(uRate));
                // Hides the fixture's member of the same name. A fresh endpoint and client in each
                // round mean that the previous stream is closed before the next format is tried.
                std::unique_ptr<Endpoint> upEndpoint;
                ASSERT_EQ(Alsa.OpenDefault(eFlow, upEndpoint), 0);
                std::unique_ptr<AudioClient> upClient;
                ASSERT_EQ(upEndpoint->Activate(upClient), 0);
                // A refused format is no failure here; the promise tested is that an accepted one
                // also opens.
                if (upClient->IsFormatSupported(Format) != 0)
                    continue;
                ++sizeAccepted;
                int64_t iDefault = 0, iMinimum = 0;
                ASSERT_EQ(upClient->GetDevicePeriod(iDefault, iMinimum), 0);
                EXPECT_EQ(iDefault, 1000000);
                ASSERT_EQ(upClient->Initialize(true, iDefault, Format), 0);
                uint32_t uFrames = 0, uBuffer = 0;
                ASSERT_EQ(upClient->GetBufferSize(uFrames), 0);
                // The period may differ from 100 ms by 1 ms: at 44100 that is 4410 frames, give or
                // take 44.
                EXPECT_NEAR(double(uFrames), uRate / 10.0, uRate / 1000.0);
                // This is the whole buffer of the device, while GetBufferSize gave the frames of
                // one period.
                ASSERT_EQ(upClient->GetDeviceBufferSize(uBuffer), 0);
                EXPECT_GE(uBuffer, 2 * uFrames);
                EXPECT_EQ(upClient->SetEventHandle(), 0);
            }
        // At least 8 of the 20 combinations must be accepted in each direction, or the loop could
        // pass without opening anything.
        EXPECT_GE(sizeAccepted, 8u);
    }
}

TEST_F(AlsaPulseTest, ToneReachesTheSinkContinuousAtPitchAndLevel)
{
    const std::string strRecording = Server.Temp().Path("monitor.raw");
    uint32_t uFrames = 0;
    // The default period, as the program plays, beside a second client
    // recording at 10 ms.
    auto upClient = RecordedClient(strRecording, 0, MakePCMFormat(48000, 32, 32, 2), uFrames);
    ASSERT_NE(upClient, nullptr);

    // Three seconds of 1 kHz at half of full scale, then silence to flush.
    const uint64_t uToneFrames = 3 * 48000;
    uint64_t uFrame = 0;
    unsigned char *ucpData = nullptr;
    // Runs for 192000 frames, which are 40 periods of 4800: three seconds of tone and one of
    // silence.
    while (uFrame < uToneFrames + 48000)
    {
        ASSERT_EQ(upClient->WaitEvent(10000), 0);
        ASSERT_EQ(upClient->GetBuffer(uFrames, ucpData), 0);
        auto *ipFrames = reinterpret_cast<int32_t *>(ucpData);
        // uFrame counts on across periods, so the sine keeps its phase at each boundary and a
        // break in the recording is not the test's own doing.
        for (uint32_t i = 0; i < uFrames; ++i, ++uFrame)
        {
            const double dValue =
                uFrame < uToneFrames ? 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(uFrame) / 48000.0) : 0.0;
            // Half of full scale stays well inside 32 bits. Both channels carry the same value, as
            // only the left one is measured.
            ipFrames[2 * i] = ipFrames[2 * i + 1] = int32_t(std::lround(dValue * 2147483647.0));
        }
        ASSERT_EQ(upClient->ReleaseBuffer(uFrames, 0), 0);
    }
    uint64_t uUnderruns = 0;
    // The count is read while the client still exists and before the stop, so it covers the stream
    // as it ran.
    EXPECT_EQ(upClient->GetUnderruns(uUnderruns), 0);
    EXPECT_EQ(upClient->Stop(), 0);
    upClient.reset();
    upEndpoint.reset();
    Server.StopRecording();
    // This process fell behind its own stream: a gap, not a wrong tone.
    ASSERT_EQ(uUnderruns, 0u) << "the test's stream underran";
    const std::vector<std::string> vecServerSaw = Server.Underruns();
    ASSERT_TRUE(vecServerSaw.empty()) << "the sound server ran out of the test's stream: " << vecServerSaw[0];

    const RecordedTone Tone = MeasureTone(PulseTestServer::LeftChannel(strRecording), 48000.0, 1000.0, 0.0);
    EXPECT_NEAR(Tone.dSeconds, 3.0, 0.001);
    EXPECT_NEAR(Tone.dFrequency, 1000.0, 0.01);
    // Half of full scale is 20 * log10(0.5), or -6.02 dB.
    EXPECT_NEAR(Tone.dLevelDb, -6.02, 0.01);
    EXPECT_LT(Tone.dWorstWindowDb, 0.01) << "at " << Tone.dWorstWindowAt << " s";
    EXPECT_LT(Tone.dResidualDb, -100.0);
    RecordProperty("tone", Describe(Tone));
}

TEST_F(AlsaPulseTest, StreamRunsOnAfterAnUnderrun)
{
    const std::string strRecording = Server.Temp().Path("monitor.raw");
    uint32_t uFrames = 0;
    auto upClient = RecordedClient(strRecording, 0, MakePCMFormat(48000, 16, 16, 2), uFrames);
    ASSERT_NE(upClient, nullptr);
    // Half a second of a constant level, a pause of a second (the buffer
    // holds 300 ms), then half a second more: the second half is played too.
    uint64_t uWritten = 0;
    for (int iPart = 0; iPart < 2; ++iPart)
    {
        // At 4800 frames a period, 24000 frames take five rounds, so both parts together write
        // 48000 frames.
        for (uint64_t uPart = 0; uPart < 24000;)
        {
            // In the second part this wait comes after the underrun. It must still return, or the
            // stream has stalled.
            ASSERT_EQ(upClient->WaitEvent(10000), 0) << "part " << iPart;
            unsigned char *ucpData = nullptr;
            ASSERT_EQ(upClient->GetBuffer(uFrames, ucpData), 0);
            auto *spFrames = reinterpret_cast<int16_t *>(ucpData);
            // 8192 of 32768 is 0.25, the level that is counted in the recording below.
            std::fill(spFrames, spFrames + 2 * uFrames, int16_t(8192));
            ASSERT_EQ(upClient->ReleaseBuffer(uFrames, 0), 0);
            uPart += uFrames;
            uWritten += uFrames;
        }
        // Only the first part is followed by the pause, which outlasts the queued audio and so
        // forces the underrun.
        if (iPart == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    // Silence to carry the last periods out.
    for (int p = 0; p < 20; ++p)
    {
        // Twenty periods of 100 ms give two seconds of silence, more than the buffer holds, so the
        // level written before it is pushed through to the sink.
        ASSERT_EQ(upClient->WaitEvent(10000), 0);
        unsigned char *ucpData = nullptr;
        ASSERT_EQ(upClient->GetBuffer(uFrames, ucpData), 0);
        ASSERT_EQ(upClient->ReleaseBuffer(uFrames, uBufferFlagSilent), 0);
    }
    // The pause is counted.
    uint64_t uUnderruns = 0;
    EXPECT_EQ(upClient->GetUnderruns(uUnderruns), 0);
    EXPECT_GE(uUnderruns, 1u);
    EXPECT_EQ(upClient->Stop(), 0);
    upClient.reset();
    upEndpoint.reset();
    Server.StopRecording();
    const std::vector<float> vecLeft = PulseTestServer::LeftChannel(strRecording);
    // Counts the recorded frames near 0.25. Silence lies far outside the tolerance, so the pause
    // and the padding add nothing.
    const size_t sizeAudible =
        size_t(std::count_if(vecLeft.begin(), vecLeft.end(), [](float f) { return std::fabs(f - 0.25f) < 1e-3f; }));
    // Every frame written reached the sink, 60 ms of the first part's
    // queue lost at most.
    EXPECT_GE(sizeAudible, uWritten - 2880);
    // No more frames than were written may appear, so audio repeated after the underrun would fail
    // here. With 48000 written, the count must lie between 45120 and 48000.
    EXPECT_LE(sizeAudible, uWritten);
}

}  // namespace
