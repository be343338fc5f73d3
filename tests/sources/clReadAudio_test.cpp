// clReadAudio over a scripted input back-end, the simulated endpoints and
// alsa-lib's file plugin.
#include "sources/clReadAudio.h"

#include "platform/audio/SimulatedEndpoints.h"
#include "tests/platform/audio/AlsaTestConfig.h"
#include "tests/system/TempFolder.h"
#include "tests/output/ProbeEngine.h"
#include "output/clAudioEngineFactory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace read_audio_test
{

namespace
{

// What the scripted back-end does and what it was asked.
struct clScript
{
    // Calls in the order they arrive, each as plain text with its arguments. Tests clear the list
    // before a step so that a later Has can only match what that step did.
    std::vector<std::string> vecCalls;
    // Counts down by one per failing Start, so 1 lets the retry succeed and 2 makes the retry fail
    // as well.
    int iStartFailures = 0;        // Starts that throw clXAudioEngine
    bool bStartThrowsOther = false;  // Start throws clXWinEngine
    bool bStopThrows = false;
    bool bInitializeDone = true;   // InitializeWait's answer
    bool bPullSucceeds = true;
    // Runs at Initialize and Start (the script tests log the order there).
    std::function<void(const char *)> fnEvent;
    // The engine currently alive, or null. The engine's constructor sets it and its destructor
    // clears it, so a test can check both that one was built and that it was destroyed.
    class clFakeEngine *pEngine = nullptr;
};

// The factory's creator lambda passes no test state to the engine, so the engine finds its script
// here. It must be set before any clFakeEngine is built, because the constructor dereferences it
// unchecked.
clScript *pScript = nullptr;

// An input back-end that hands out a counting pattern and records its calls.
class clFakeEngine : public clAudioEngine
{
public:
    clFakeEngine() { pScript->pEngine = this; }
    ~clFakeEngine() override
    {
        // Only the engine that is registered may clear the pointer: if a replacement is built
        // before its predecessor dies, the late destructor must not wipe out the new one. The null
        // test covers an engine that outlives TearDown.
        if (pScript != nullptr && pScript->pEngine == this)
            pScript->pEngine = nullptr;
    }

    // Plays the part of a back-end noticing a new input rate: the value waits in the base class's
    // status word until clReadAudio looks at it during its next Read.
    void Post(uint32_t uWord) { uStatusWord = uWord; }
    double BufferTime() const { return dBufferTime; }

    void Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs, uint32_t uDir,
                    const clXmlElement *pSettingsElement) override
    {
        // Gives, for example, "Initialize Mic 2 0 1": device, channels, period in ms, direction.
        // An empty device name leaves two spaces in a row, which expected strings have to repeat.
        pScript->vecCalls.push_back(std::string("Initialize ") + strDeviceName.c_str() + " " +
                                    std::to_string(uChannelCount) + " " + std::to_string(uPeriodMs) + " " +
                                    std::to_string(uDir));
        Event("initialize");
        clAudioEngine::Initialize(strDeviceName, uChannelCount, uPeriodMs, uDir, pSettingsElement);
    }
    // Answers at once whatever timeout is passed, so the timeout case costs no waiting.
    bool InitializeWait(uint32_t) override { return pScript->bInitializeDone; }
    void Reinitialize() override
    {
        pScript->vecCalls.push_back("Reinitialize");
        clAudioEngine::Reinitialize();
    }
    // The assignment is also the return value: the engine reports the mode it was asked for and so
    // accepts both SDM and PCM.
    bool SetSDM(bool bEnable) override { return bSDM = bEnable; }
    void SetSampleRate(uint32_t uStreamRate) override
    {
        pScript->vecCalls.push_back("SetSampleRate " + std::to_string(uStreamRate));
        clAudioEngine::SetSampleRate(uStreamRate);
    }
    void Start() override
    {
        // Recorded before any throw, so failed attempts show up in vecCalls too, while the "start"
        // event further down is raised only for an attempt that goes through.
        pScript->vecCalls.push_back("Start");
        // Tested ahead of the failure counter, so this kind of failure uses up none of
        // iStartFailures. The exception type matters: clReadAudio retries after clXAudioEngine but
        // not after clXWinEngine.
        if (pScript->bStartThrowsOther)
            throw clXWinEngine("clFakeEngine::Start(): no device");
        if (pScript->iStartFailures > 0)
        {
            --pScript->iStartFailures;
            throw clXAudioEngine("clFakeEngine::Start(): device busy");
        }
        Event("start");
        clAudioEngine::Start();
    }
    void Stop() override
    {
        pScript->vecCalls.push_back("Stop");
        // Throws before the base class's Stop runs, so the base engine is left as it was and a
        // following stop attempt comes back here.
        if (pScript->bStopThrows)
            throw clXAudioEngine("clFakeEngine::Stop(): stuck");
        clAudioEngine::Stop();
    }
    bool PullPCM(int32_t *ipDst, uint64_t uFrames) override
    {
        // The pattern begins again at 7 on each call, so an unbroken run over several blocks
        // proves that they came from one pull. It is written even when the pull then reports
        // failure, which lets a test see that Read replaces it with silence.
        for (uint64_t i = 0; i < uFrames * uChannels; ++i)
            ipDst[i] = int32_t(i * 1000 + 7);
        return pScript->bPullSucceeds;
    }
    bool PullSDM(unsigned char *ucpDst, uint64_t uFrames) override
    {
        // In SDM a frame here is one byte per channel, so the byte count is simply frames times
        // channels. The fill differs from the 0xAA that a failed read must leave behind.
        std::memset(ucpDst, 0x69, uFrames * uChannels);
        return pScript->bPullSucceeds;
    }

private:
    void Event(const char *cpWhat)
    {
        if (pScript->fnEvent)
            pScript->fnEvent(cpWhat);
    }
};

class clReadAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because any engine made through the registration below reads pScript in its
        // constructor.
        pScript = &Script;
        clAudioEngineFactory::Register("fake", true, [](const clXmlElement *) { return std::unique_ptr<clAudioEngine>(new clFakeEngine); });
        // Sources built without a type use the wasapi back-end; with this provider in place they
        // reach Sim instead of the machine's own devices.
        platform::audio::SetEndpointProvider(&Sim);
    }
    void TearDown() override
    {
        clAudioEngineFactory::Unregister("fake");
        // Sim is a member and dies with the fixture right after TearDown, so the global provider
        // must let go of it here. Sources local to a test body are already destroyed by now.
        platform::audio::SetEndpointProvider(nullptr);
        pScript = nullptr;
    }

    bool Has(const std::string &strCall) const
    {
        // Compares whole entries, so device, channels, period and direction must all agree for an
        // Initialize to count.
        for (const std::string &s : Script.vecCalls)
            if (s == strCall)
                return true;
        return false;
    }
    // Valid only while a source with the "fake" back-end is alive; otherwise pEngine is null.
    clFakeEngine &Engine() { return *Script.pEngine; }

    clScript Script;
    platform::audio::SimulatedEndpoints Sim;
    LogCapture Capture;
};

TEST(clReadAudioAddress, FieldsSplitAtRunsOfSlashes)
{
    struct Case
    {
        const char *cpAddress;
        bool bParsed;
        const char *cpDevice, *cpRate, *cpChannels, *cpFormat, *cpBuffer;
    };
    // A run of slashes is one separator, so "audio:x//2" puts 2 in the rate and leaves channels at
    // their preset. Slashes right after the prefix are skipped, fields beyond the fifth are
    // dropped, and "default" keeps the preset device. Both the prefix and "default" are
    // case-sensitive. Nothing is checked for being a number: "48k" passes through as text and
    // fails later, in Open.
    const Case Cases[] = {
        {"audio:default/96000/2", true, "Dev", "96000", "2", "auto", "0"},
        {"audio:Mic//48000", true, "Mic", "48000", "2", "auto", "0"},
        {"audio:x//2", true, "x", "2", "2", "auto", "0"},
        {"audio:/Mic/44100/", true, "Mic", "44100", "2", "auto", "0"},
        {"audio:a/1/3/sdm/20/extra/more", true, "a", "1", "3", "sdm", "20"},
        {"audio:", true, "Dev", "44100", "2", "auto", "0"},
        {"audio:default", true, "Dev", "44100", "2", "auto", "0"},
        {"audio:Default", true, "Default", "44100", "2", "auto", "0"},
        {"audio:x/48k", true, "x", "48k", "2", "auto", "0"},
        {"Audio:x/48000", false, "Dev", "44100", "2", "auto", "0"},
        {"x/48000", false, "Dev", "44100", "2", "auto", "0"},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpAddress);
        // Built afresh for each case, so a field the address does not mention shows its preset and
        // not a leftover from the case before.
        clReadAudio::clCaptureFields F{"Dev", "44100", "2", "auto", "0"};
        EXPECT_EQ(clReadAudio::ParseAddress(c.cpAddress, F), c.bParsed);
        EXPECT_STREQ(F.strDevice.c_str(), c.cpDevice);
        EXPECT_STREQ(F.strSampleRate.c_str(), c.cpRate);
        EXPECT_STREQ(F.strChannels.c_str(), c.cpChannels);
        EXPECT_STREQ(F.strFormat.c_str(), c.cpFormat);
        EXPECT_STREQ(F.strBuffer.c_str(), c.cpBuffer);
    }
}

TEST_F(clReadAudioTest, EngineTypesOutsideTheInputBackEndsAreRefused)
{
    // The match is exact and case-sensitive: the lower-case "wasapi" is accepted elsewhere, while
    // "WASAPI" and the empty string are refused.
    for (const char *cpType : {"auto", "null", "WASAPI", ""})
    {
        try
        {
            clReadAudio Source(cpType);
            ADD_FAILURE() << cpType << " was taken";
        }
        catch (const clXReadAudio &e)
        {
            EXPECT_STREQ(e.what(), "clReadAudio::clReadAudio(): unsupported engine type") << cpType;
        }
    }
    // Even before Open the source presents itself as exactly one track, numbered 1.
    clReadAudio Source;
    EXPECT_TRUE(Source.SetTrack(1));
    EXPECT_FALSE(Source.SetTrack(2));
    EXPECT_FALSE(Source.IsEmpty());
    EXPECT_EQ(Source.GetFirstTrack(), 1u);
    EXPECT_EQ(Source.GetLastTrack(), 1u);
}

TEST_F(clReadAudioTest, OpenInitialisesForInputWithAtLeastTwoChannels)
{
    clReadAudio Source("fake");
    EXPECT_STREQ(Source.GetTrackName(1), "");
    ASSERT_TRUE(Source.Open("audio:Mic/44100/1", false));
    // The address asks for one channel, but the back-end is opened with two and GetChannels
    // reports two; the log line still shows the requested 1.
    EXPECT_TRUE(Has("Initialize Mic 2 0 1"));
    EXPECT_TRUE(Capture.Has(' ', "Audio transport: rate=44100 channels=1 format=auto buffer=0"));
    EXPECT_TRUE(Capture.Has(' ', "Audio transport: rate=44100 channels=1 format=auto buffer=0 (normal)"));
    // The track number is ignored: 7 gives the same address text as 1.
    EXPECT_STREQ(Source.GetTrackName(7), "audio:Mic/44100/1");
    EXPECT_EQ(Source.GetSampleRate(), 44100u);
    EXPECT_EQ(Source.GetChannels(), 2u);
    EXPECT_FALSE(Source.IsSDM());
    // 1.0 is the normal buffer; the short_buffer key halves it to 0.5, as the SetDefaults test
    // shows.
    EXPECT_EQ(Engine().BufferTime(), 1.0);

    // "default" keeps the device; the display name follows each address.
    ASSERT_TRUE(Source.Open("audio:default/96000/2", false));
    EXPECT_TRUE(Has("Initialize Mic 2 0 1"));
    EXPECT_EQ(Source.GetSampleRate(), 96000u);
    EXPECT_STREQ(Source.GetTrackName(1), "audio:default/96000/2");

    // Upper case is no address: the stored values stay.
    Script.vecCalls.clear();
    // Open still succeeds with text that is not an address: it opens with the stored device, rate
    // and channels, and only the display name takes the new text.
    ASSERT_TRUE(Source.Open("Audio:x/48000", false));
    EXPECT_TRUE(Has("Initialize Mic 2 0 1"));
    EXPECT_EQ(Source.GetSampleRate(), 96000u);
    EXPECT_STREQ(Source.GetTrackName(1), "Audio:x/48000");
}

TEST_F(clReadAudioTest, FormatAndBlockGeometryFollowRateAndMode)
{
    struct Case
    {
        const char *cpAddress;
        bool bSDM;
        uint32_t uRate;
        uint64_t uFrames;
    };
    // A block lasts 1/75 s. In PCM that is rate / 75 frames, rounded down: 48000 gives 640 and
    // 32000 gives 426 (from 426.67). In SDM it is bytes per channel, rate / 8 / 75: 2822400 gives
    // 4704. With "auto", 2822400 and 5644800 are taken as SDM but 1411200 as PCM; "sdm" and "pcm"
    // override that choice.
    const Case Cases[] = {
        {"audio:x/44100/2/auto", false, 44100, 588},     {"audio:x/48000/2", false, 48000, 640},
        {"audio:x/96000/2", false, 96000, 1280},         {"audio:x/192000/2", false, 192000, 2560},
        {"audio:x/32000/2", false, 32000, 426},          {"audio:x/2822400/2/auto", true, 2822400, 4704},
        {"audio:x/5644800/2/auto", true, 5644800, 9408}, {"audio:x/1411200/2/auto", false, 1411200, 18816},
        {"audio:x/1411200/2/sdm", true, 1411200, 2352},  {"audio:x/2822400/2/pcm", false, 2822400, 37632},
    };
    // One source is reopened for the whole table, so a switch from PCM to SDM and back must leave
    // nothing behind from the previous mode.
    clReadAudio Source("fake");
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpAddress);
        ASSERT_TRUE(Source.Open(c.cpAddress, false));
        EXPECT_EQ(Source.IsSDM(), c.bSDM);
        EXPECT_EQ(Source.GetSampleRate(), c.uRate);
        EXPECT_EQ(Source.GetNativeRate(), c.uRate);
        EXPECT_EQ(Source.GetBlockFrames(), c.uFrames);
        EXPECT_EQ(Source.GetBlockSamples(), 2 * c.uFrames);
        EXPECT_EQ(Source.GetSampleSize(), c.bSDM ? 1u : 4u);
        EXPECT_EQ(Source.GetSampleBits(), c.bSDM ? 1u : 32u);
        // Two channels of 4-byte words in PCM, of single bytes in SDM: 44100 gives 2 * 588 * 4 =
        // 4704 bytes, 2822400 as SDM gives 2 * 4704 = 9408.
        EXPECT_EQ(Source.GetBlockSize(), 2 * c.uFrames * (c.bSDM ? 1 : 4));
    }
}

TEST_F(clReadAudioTest, OpenFailuresAreLoggedAndGiveFalse)
{
    clReadAudio Source("fake");
    // The expected text is taken from clString itself, so this test does not depend on how that
    // class words its error.
    std::string strToUInt;
    try
    {
        clString("48k").ToUInt();
    }
    catch (const clXString &e)
    {
        strToUInt = e.what();
    }
    ASSERT_FALSE(strToUInt.empty());
    EXPECT_FALSE(Source.Open("audio:x/48k", false));
    EXPECT_TRUE(Capture.Has('#', "clReadAudio::Open(): " + strToUInt));

    Script.vecCalls.clear();
    EXPECT_FALSE(Source.Open("audio:x/48000/two", false));
    EXPECT_TRUE(Capture.Has('#', "clReadAudio::Open(): " + strToUInt));
    // The number fields are converted before the back-end is touched, so a bad channel count must
    // not lead to an Initialize.
    EXPECT_FALSE(Has("Initialize x 2 0 1"));

    Script.bInitializeDone = false;
    EXPECT_FALSE(Source.Open("audio:x/48000/2", false));
    EXPECT_TRUE(Capture.Has('#', "clReadAudio::Open(): initialization timeout"));
}

TEST_F(clReadAudioTest, SetDefaultsResetsThenAppliesKeysLaterOnesWinning)
{
    clReadAudio Source;
    const clXmlElement Bad = MakeKeys("input", {{"type", "auto"}, {"name", "Desk"}});
    try
    {
        Source.SetDefaults(&Bad);
        ADD_FAILURE() << "type auto was taken";
    }
    catch (const clXReadAudio &e)
    {
        // Names the old and the new type, which also shows that a source built without arguments
        // starts as wasapi.
        EXPECT_STREQ(e.what(), "clReadAudio::SetDefaults(): unsupported engine type: wasapi -> auto");
    }
    EXPECT_STREQ(Source.GetTrackName(1), "");  // reset, and no key applied
    Source.SetDefaults(nullptr);

    const clXmlElement El = MakeKeys("input", {{"type", "fake"},
                                   {"name", "Desk"},
                                   {"samplerate", "0"},
                                   {"channels", "4"},
                                   {"period_time", "10"},
                                   {"buffer_time", "20"},
                                   {"short_buffer", "1"}});
    Source.SetDefaults(&El);
    // SetDefaults creates the new back-end itself; it does not wait for Open.
    ASSERT_NE(Script.pEngine, nullptr);
    EXPECT_STREQ(Source.GetTrackName(1), "Desk");
    ASSERT_TRUE(Source.Open(nullptr, false));
    // period_time and buffer_time set the same value, and the later key wins: 20, not 10.
    EXPECT_TRUE(Has("Initialize  4 20 1"));
    EXPECT_TRUE(Has("SetSampleRate 0"));
    EXPECT_EQ(Source.GetSampleRate(), 0u);
    // With a rate of 0, dividing frames by rate would be 0 / 0 and give NaN, so the position has
    // to be a plain 0.
    EXPECT_EQ(Source.GetPosition(), 0.0);
    EXPECT_EQ(Engine().BufferTime(), 0.5);
    EXPECT_TRUE(Capture.Has(' ', "Audio transport: rate=0 channels=4 format=auto buffer=20 (short)"));
    EXPECT_STREQ(Source.GetTrackName(1), "Desk");

    // A second element resets what the first set; the back-end type stays.
    const clXmlElement Plain = MakeKeys("input", {{"samplerate", "48000"}});
    Source.SetDefaults(&Plain);
    Script.vecCalls.clear();
    // An empty address behaves like a null one: the values from SetDefaults apply. The recorded
    // Initialize proves the fake back-end is still in use although this element has no type key.
    ASSERT_TRUE(Source.Open("", false));
    EXPECT_TRUE(Has("Initialize  2 0 1"));
    EXPECT_EQ(Engine().BufferTime(), 1.0);
    EXPECT_STREQ(Source.GetTrackName(1), "");
}

TEST_F(clReadAudioTest, ReadPullsWholeBlocksAndCountsThePosition)
{
    clReadAudio Source("fake");
    ASSERT_TRUE(Source.Open("audio:x/48000/2", false));
    std::vector<int32_t> vecBuffer(640 * 2 * 3);
    EXPECT_EQ(Source.Read(vecBuffer.data(), 3), 640u * 2 * 3);
    // The values run on across all three blocks, so Read fetched them with a single PullPCM call.
    for (size_t i = 0; i < vecBuffer.size(); ++i)
        ASSERT_EQ(vecBuffer[i], int32_t(i * 1000 + 7)) << i;
    // Together with the three blocks above this makes 75 blocks of 640 frames, 48000 in all, which
    // is exactly one second.
    for (int i = 0; i < 72; ++i)
        ASSERT_EQ(Source.Read(vecBuffer.data(), 1), 1280u);
    EXPECT_DOUBLE_EQ(Source.GetPosition(), 1.0);
    Source.Stop();
    EXPECT_EQ(Source.GetPosition(), 0.0);

    // SDM: bytes per channel, the position in 1-bit samples.
    ASSERT_TRUE(Source.Open("audio:x/2822400/2", false));
    std::vector<unsigned char> vecBytes(4704 * 2);
    EXPECT_EQ(Source.Read(vecBytes.data(), 1), 4704u * 2);
    // 4704 bytes per channel hold 37632 one-bit samples; divided by 2822400 that is 1/75 s, the
    // same length as a PCM block.
    EXPECT_DOUBLE_EQ(Source.GetPosition(), 4704.0 * 8 / 2822400);
}

TEST_F(clReadAudioTest, FailedPullsLeaveSilence)
{
    Script.bPullSucceeds = false;
    clReadAudio Source("fake");
    ASSERT_TRUE(Source.Open("audio:x/44100/2", false));
    // Prefilled with a value that is not silence, so the zeros expected afterwards must have been
    // written by Read.
    std::vector<int32_t> vecPCM(588 * 2 * 2, 0x55555555);
    EXPECT_EQ(Source.Read(vecPCM.data(), 2), 0u);
    EXPECT_EQ(vecPCM, std::vector<int32_t>(588 * 2 * 2, 0));
    EXPECT_EQ(Source.GetPosition(), 0.0);

    ASSERT_TRUE(Source.Open("audio:x/5644800/2", false));
    // One byte longer than the two blocks asked for. The last byte must keep its 0x55, which
    // proves that the silence fill stops at the end of the request.
    std::vector<unsigned char> vecSDM(9408 * 2 * 2 + 1, 0x55);
    EXPECT_EQ(Source.Read(vecSDM.data(), 2), 0u);
    EXPECT_EQ(std::vector<unsigned char>(vecSDM.begin(), vecSDM.end() - 1),
              std::vector<unsigned char>(9408 * 2 * 2, 0xAA));
    EXPECT_EQ(vecSDM.back(), 0x55);
}

TEST_F(clReadAudioTest, StatusWordRestartsTheCaptureAtTheNewRate)
{
    struct Case
    {
        const char *cpName;
        const char *cpAddress;
        uint32_t uWord;
        bool bBySetTrack;
        bool bSDM;
    };
    const Case Cases[] = {
        {"next", "audio:x/44100/2", 88200, false, false},
        {"repeat", "audio:x/44100/2", 88200, true, false},
        {"DoP appears", "audio:x/176400/2/auto", 2822400, false, true},
        {"DoP appears on repeat", "audio:x/176400/2/auto", 2822400, true, true},
        {"PCM kept", "audio:x/176400/2/pcm", 2822400, false, false},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        clReadAudio Source("fake");
        ASSERT_TRUE(Source.Open(c.cpAddress, false));
        // Sized for the largest block in the table: PCM at 2822400 has 37632 frames, or 75264
        // samples for two channels.
        std::vector<int32_t> vecBuffer(100000, 0x12345678);
        ASSERT_GT(Source.Read(vecBuffer.data(), 1), 0u);
        const std::vector<int32_t> vecBefore = vecBuffer;
        Engine().Post(c.uWord);
        Capture.Clear();
        EXPECT_EQ(Source.Read(vecBuffer.data(), 1), 0u);
        // Unlike a failed pull, a rate change leaves the caller's buffer alone: nothing is pulled
        // and no silence is written.
        EXPECT_EQ(vecBuffer, vecBefore);
        EXPECT_TRUE(Capture.Has(' ', "Audio transport rate change to " + std::to_string(c.uWord) + " pending"));
        // Reads without a new word keep the pending rate.
        ASSERT_GT(Source.Read(vecBuffer.data(), 1), 0u);
        Script.vecCalls.clear();
        if (c.bBySetTrack)
            EXPECT_TRUE(Source.SetTrack(1));
        else
            EXPECT_TRUE(Source.Next());
        EXPECT_TRUE(Has("Stop"));
        // Next or SetTrack(1) is what applies the pending rate; until then reading goes on in the
        // old format. In the "PCM kept" case the word 2822400 becomes the rate, but the forced pcm
        // format keeps the mode from turning to SDM.
        EXPECT_EQ(Source.GetSampleRate(), c.uWord);
        EXPECT_EQ(Source.IsSDM(), c.bSDM);
        EXPECT_EQ(Source.GetPosition(), 0.0);
        // The next read starts the back-end again.
        ASSERT_GT(Source.Read(vecBuffer.data(), 1), 0u);
        EXPECT_TRUE(Has("Start"));
        // The configured rate is unchanged: a plain stop returns to it, and
        // a repeat without a pending rate changes nothing.
        Script.vecCalls.clear();
        EXPECT_TRUE(Source.SetTrack(1));
        EXPECT_TRUE(Script.vecCalls.empty());
        Source.Stop();
        EXPECT_NE(Source.GetSampleRate(), c.uWord);
    }
}

TEST_F(clReadAudioTest, StartFailuresRetryOnceForBackEndExceptions)
{
    clReadAudio Source("fake");
    ASSERT_TRUE(Source.Open("audio:x/44100/2", false));
    std::vector<int32_t> vecBuffer(588 * 2);

    // The first Start throws, Read reinitialises the engine and starts it again, and the same call
    // still returns its full block of 1176 samples.
    Script.iStartFailures = 1;
    EXPECT_EQ(Source.Read(vecBuffer.data(), 1), 1176u);
    EXPECT_TRUE(Capture.Has('#', "clReadAudio::Read(): clFakeEngine::Start(): device busy"));
    EXPECT_TRUE(Capture.Has('?', "clReadAudio::Read(): starting failed, attempt to reinitialize..."));
    EXPECT_TRUE(Has("Reinitialize"));
    EXPECT_EQ(Source.GetSampleRate(), 44100u);

    // Read starts the engine only when it is not running, so each failure case has to stop it
    // first.
    Source.Stop();
    Script.iStartFailures = 2;
    try
    {
        Source.Read(vecBuffer.data(), 1);
        ADD_FAILURE() << "a second start failure passed";
    }
    catch (const clXReadAudio &e)
    {
        EXPECT_STREQ(e.what(), "clReadAudio::Read(): clFakeEngine::Start(): device busy");
    }
    // Not started: the next read tries again.
    EXPECT_EQ(Source.Read(vecBuffer.data(), 1), 1176u);

    Source.Stop();
    // Needed for the last check: the retries above have already left "Reinitialize" entries in the
    // list.
    Script.vecCalls.clear();
    Script.bStartThrowsOther = true;
    try
    {
        Source.Read(vecBuffer.data(), 1);
        ADD_FAILURE() << "a device failure passed";
    }
    catch (const clXReadAudio &e)
    {
        EXPECT_STREQ(e.what(), "clReadAudio::Read(): clFakeEngine::Start(): no device");
    }
    EXPECT_FALSE(Has("Reinitialize"));
}

TEST_F(clReadAudioTest, NestedOperationsWrapTheBackEndTextTwice)
{
    {
        clReadAudio Source("fake");
        ASSERT_TRUE(Source.Open("audio:x/44100/2", false));
        // Set only once the source is open, because Open closes first and reports a failing Stop
        // as its own failure, as the reopen further down shows.
        Script.bStopThrows = true;
        const std::pair<std::function<void()>, const char *> Cases[] = {
            {[&] { Source.Close(); }, "clReadAudio::Close(): clReadAudio::CloseNL(): clFakeEngine::Stop(): stuck"},
            {[&] { Source.Next(); }, "clReadAudio::Next(): clReadAudio::Stop(): clFakeEngine::Stop(): stuck"},
        };
        // A failed stop leaves the engine attached, so the second case gets to the throwing Stop
        // again after the first has failed.
        for (const auto &c : Cases)
        {
            try
            {
                c.first();
                ADD_FAILURE() << c.second;
            }
            catch (const clXReadAudio &e)
            {
                EXPECT_STREQ(e.what(), c.second);
            }
        }
        EXPECT_FALSE(Source.Open("audio:x/44100/2", false));
        EXPECT_TRUE(Capture.Has('#', "clReadAudio::Open(): clReadAudio::CloseNL(): clFakeEngine::Stop(): stuck"));
    }
    // The inner scope ends before this check so that the destructor has run. It must log the
    // failure and not pass it on, since an exception leaving a destructor ends the program. The
    // engine is destroyed all the same.
    EXPECT_TRUE(Capture.Has('#', "clReadAudio::~clReadAudio(): clFakeEngine::Stop(): stuck"));
    EXPECT_EQ(Script.pEngine, nullptr);
}

TEST_F(clReadAudioTest, ScriptsRunThroughTheShellAroundInitialiseAndEachStart)
{
    TempFolder Temp;
    const std::string strLog = Temp.Path("order.txt");
    Script.fnEvent = [&](const char *cpWhat) {
        // Scripts and engine events append to one file, which makes its line order the order of
        // execution. The temporary stream closes at the end of the statement, so each line is on
        // disk before the next shell command writes.
        std::ofstream(strLog, std::ios::app) << cpWhat << "\n";
    };
    const std::string strPre = "echo pre >> '" + strLog + "'";
    const std::string strPost = "echo post >> '" + strLog + "'";
    // The doubled backslashes leave \n for the shell's printf to expand into two lines, so wc
    // counts 2; tr removes any padding wc adds. The closing exit 3 supplies the status expected in
    // the log.
    const std::string strPipe = "printf 'a b\\nc\\n' | wc -l | tr -d ' ' > '" + Temp.Path("lines.txt") + "'; exit 3";
    const clXmlElement El = MakeKeys("input", {{"type", "fake"},
                                   {"script", "echo wrong >> /dev/null"},
                                   {"pre_script", strPre.c_str()},
                                   {"post_script", strPost.c_str()}});
    clReadAudio Source;
    Source.SetDefaults(&El);
    ASSERT_TRUE(Source.Open("audio:x/44100/2", false));
    std::vector<int32_t> vecBuffer(588 * 2);
    ASSERT_EQ(Source.Read(vecBuffer.data(), 1), 1176u);
    ASSERT_EQ(Source.Read(vecBuffer.data(), 1), 1176u);
    // Next stops the capture even with no rate pending, so the following Read starts it again and
    // the post script runs a second time. The second Read above found it running and added nothing
    // to the file.
    ASSERT_TRUE(Source.Next());
    ASSERT_EQ(Source.Read(vecBuffer.data(), 1), 1176u);
    EXPECT_EQ(Temp.ReadFile("order.txt"), "pre\ninitialize\nstart\npost\nstart\npost\n");
    EXPECT_TRUE(Capture.Has(' ', "\trun pre input switch script: " + strPre + " (0)"));
    EXPECT_TRUE(Capture.Has(' ', "\trun post input switch script: " + strPost + " (0)"));

    // A pipe and a redirection run as the shell runs them; the result is
    // logged and the capture goes on.
    const clXmlElement Shell = MakeKeys("input", {{"type", "fake"}, {"pre_script", strPipe.c_str()}, {"post_script", "kill -9 $$"}});
    Source.SetDefaults(&Shell);
    ASSERT_TRUE(Source.Open("audio:x/44100/2", false));
    EXPECT_EQ(Temp.ReadFile("lines.txt"), "2\n");
    EXPECT_TRUE(Capture.Has(' ', "\trun pre input switch script: " + strPipe + " (3)"));
    ASSERT_EQ(Source.Read(vecBuffer.data(), 1), 1176u);
    // The shell kills itself with signal 9 and is reported as 128 + 9 = 137; the Read before this
    // check succeeded regardless.
    EXPECT_TRUE(Capture.Has(' ', "\trun post input switch script: kill -9 $$ (137)"));
}

// 16-bit little-endian stereo frames: left counts up, right down.
std::vector<unsigned char> CountingInput(uint32_t uFrames)
{
    // The caller uses 1764 frames, so the left value peaks at 1763 * 37 = 65231 and never wraps:
    // each frame is distinct, and a lost or repeated one is noticed.
    std::vector<unsigned char> vecInput;
    for (uint32_t f = 0; f < uFrames; ++f)
        for (const uint16_t s : {uint16_t(f * 37), uint16_t(0xFFFF - f * 11)})
        {
            // Low byte first, then the high byte.
            vecInput.push_back(uint8_t(s));
            vecInput.push_back(uint8_t(s >> 8));
        }
    return vecInput;
}

TEST_F(clReadAudioTest, CapturesFromASimulatedEndpoint)
{
    using platform::audio::SimulatedEndpoints;
    SimulatedEndpoints::Device Mic{"{mic}", "USB Microphone", platform::audio::Flow::Capture, true,
                                   [](const platform::audio::WaveFormat &F) {
                                       // Only 16-bit samples at 44100 are accepted, so the source
                                       // has to settle on that format and widen the samples to 32
                                       // bits itself.
                                       return F.uBitsPerSample == 16 && F.uValidBits == 16 &&
                                              F.uSamplesPerSec == 44100;
                                   }};
    Sim.Add(Mic);
    // 1764 frames are 40 ms of input, more than the 1176 that the two blocks need.
    Sim.SetInput("{mic}", CountingInput(441 * 4));
    Sim.SetClock(SimulatedEndpoints::Clock::Real);
    clReadAudio Source;
    ASSERT_TRUE(Source.Open("audio:{mic}/44100/2", false));
    std::vector<int32_t> vecGot(588 * 2 * 2);
    ASSERT_EQ(Source.Read(vecGot.data(), 2), 588u * 2 * 2);
    for (uint32_t f = 0; f < 588 * 2; ++f)
    {
        // A 16-bit sample lands in the upper half of the 32-bit word: frame 1 has 37 on the left
        // and reads back as 37 * 65536 = 2424832. The shift is done unsigned because values from
        // 0x8000 up would otherwise shift into the sign bit of an int.
        ASSERT_EQ(vecGot[2 * f], int32_t(uint32_t(uint16_t(f * 37)) << 16)) << f;
        ASSERT_EQ(vecGot[2 * f + 1], int32_t(uint32_t(uint16_t(0xFFFF - f * 11)) << 16)) << f;
    }
    Source.Close();
    EXPECT_TRUE(Capture.Has('-', "WASAPI input engine stopped"));
    EXPECT_TRUE(Capture.Texts('#').empty());
}

TEST(clReadAudioAlsa, ReadsWholeBlocksFromTheFilePlugin)
{
    // Removes any simulated provider so that the device name in the address is opened through
    // alsa-lib.
    platform::audio::SetEndpointProvider(nullptr);
    AlsaTestConfig Config;
    if (!AlsaTestConfig::Usable())
        GTEST_SKIP() << "alsa-lib does not open the test configuration's null PCM";
    // Four blocks of 640 stereo frames at 4 bytes a sample, 20480 bytes; the test reads only half,
    // so the input cannot run dry.
    std::string strInput(640 * 2 * 4 * 4, '\0');
    for (size_t i = 0; i < strInput.size(); ++i)
        strInput[i] = char(i * 5 + 1);
    Config.Temp().WriteFile("in.raw", strInput);
    // The plugin takes captured data from infile in place of what its null slave delivers, and
    // sends playback to /dev/null. The definition has to be in the configuration before Open looks
    // up "tvin".
    Config.Append("pcm.tvin { type file slave { pcm { type null } } file \"/dev/null\" infile \"" +
                  Config.Temp().Path("in.raw") + "\" format raw }");
    LogCapture Capture;
    clReadAudio Source;
    ASSERT_TRUE(Source.Open("audio:tvin/48000/2", false));
    std::vector<int32_t> vecBlock(640 * 2 * 2);
    ASSERT_EQ(Source.Read(vecBlock.data(), 2), 640u * 2 * 2);
    // A byte-for-byte match shows that 32-bit samples pass through without conversion and that the
    // second block follows the first with no gap.
    EXPECT_EQ(std::memcmp(vecBlock.data(), strInput.data(), vecBlock.size() * 4), 0);
    Source.Close();
    EXPECT_TRUE(Capture.Texts('#').empty());
}

}  // namespace

}  // namespace read_audio_test
