// The back-end base: construction, settings keys, lifecycle and format setters.
#include "system/clEnvironment.h"
#include "tests/output/ProbeEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Builds a settings element named "wasapi" from key and value pairs and returns it by value. An
// empty list gives an element with no attributes, which the tests use to see the defaults.
clXmlElement MakeElement(const std::vector<std::pair<const char *, const char *>> &vecKeys)
{
    clXmlElement El("wasapi");
    for (const auto &Key : vecKeys)
        El.SetAttribute(Key.first, Key.second);
    return El;
}

// Keeps TARVANEL_TRACE as it was around a test.
class TraceVariable
{
public:
    // Whether the variable was set is stored apart from its value, because an empty value still
    // counts as set and the string alone could not tell the two states apart.
    TraceVariable() : bWasSet(clEnvironment::IsSet("TARVANEL_TRACE")), strWas(clEnvironment::GetValue("TARVANEL_TRACE")) {}
    // Runs at the end of the test scope, also when a fatal assertion returns early, so a changed
    // variable does not leak into tests that run later in the same process. A variable that was
    // not set before is removed, not left empty.
    ~TraceVariable()
    {
        if (bWasSet)
            clEnvironment::SetValue("TARVANEL_TRACE", strWas.c_str(), true);
        else
            clEnvironment::Remove("TARVANEL_TRACE");
    }

private:
    bool bWasSet;
    clString strWas;
};

// A new engine is in PCM mode with zero rate, channels and buffer time, and both queues have no
// storage. With no semaphore to wait on, InitializeWait answers true at once.
TEST(clAudioEngine, ConstructedStateAndBaseAnswers)
{
    clProbeEngine Engine;
    EXPECT_FALSE(Engine.IsSDM());
    EXPECT_EQ(Engine.GetSampleRate(), 0u);
    EXPECT_EQ(Engine.GetChannels(), 0u);
    EXPECT_EQ(Engine.uDirection, 0u);
    EXPECT_EQ(Engine.uPeriodTime, 0u);
    EXPECT_EQ(Engine.dBufferTime, 0.0);
    EXPECT_FALSE(Engine.IsQueueActive());
    EXPECT_EQ(Engine.PCMQueue.GetSize(), 0u);
    EXPECT_EQ(Engine.SDMQueue.GetSize(), 0u);
    EXPECT_FALSE(Engine.QueryReserved());
    EXPECT_TRUE(Engine.SupportsPCM());
    EXPECT_FALSE(Engine.SupportsSDM());
    EXPECT_TRUE(Engine.InitializeWait(0));

    // Both elements start at 7 so that the zeros checked below prove the call wrote each of them.
    float fpRange[2] = {7.0f, 7.0f};
    Engine.GetHardwareVolumeRange(fpRange);
    EXPECT_EQ(fpRange[0], 0.0f);
    EXPECT_EQ(fpRange[1], 0.0f);
    // The base has no volume control to apply and hands the requested value back unchanged.
    EXPECT_EQ(Engine.SetHardwareVolume(-20.0), -20.0);

    // The base cannot switch to 1-bit mode.
    clAudioEngine Plain;
    // SetSDM returns the mode now in force, so false here means the engine stayed in PCM mode. The
    // test uses a plain clAudioEngine because the probe can be told to accept SDM through
    // bAcceptSDM.
    EXPECT_FALSE(Plain.SetSDM(true));
    EXPECT_FALSE(Plain.IsSDM());

    Engine.ListDevices(5, 7);
    EXPECT_TRUE(Engine.vecDevices.empty());
    EXPECT_TRUE(Engine.mapDevices.empty());
}

// Two conditions must hold together: uPackSDM is 1 and the device takes at least 24 bits. DoP puts
// 16 one-bit samples and an 8-bit marker in each 24-bit word, so {1, 16} fails for lack of room,
// and {0, 32} fails because packing is off.
TEST(clAudioEngine, SupportsSDMNeedsDoPPackingAndTwentyFourBits)
{
    struct Case
    {
        uint32_t uPack, uDevBits;
        bool bSupports;
    };
    const Case Cases[] = {{1, 24, true}, {1, 32, true}, {1, 16, false}, {0, 32, false}};
    for (const Case &c : Cases)
    {
        clProbeEngine Engine;
        Engine.uPackSDM = c.uPack;
        Engine.uDeviceBits = c.uDevBits;
        EXPECT_EQ(Engine.SupportsSDM(), c.bSupports) << c.uPack << " " << c.uDevBits;
    }
}

// Taking a report also clears it: the first call gets the value and the second gets false or 0.
// One device event is therefore handled once, even if the caller polls repeatedly.
TEST(clAudioEngine, DeviceReportsAreTakenOnce)
{
    clProbeEngine Engine;
    Engine.bResetRequest.store(true);
    Engine.uStatusWord.store(176400);
    EXPECT_TRUE(Engine.TakeResetRequest());
    EXPECT_FALSE(Engine.TakeResetRequest());
    EXPECT_EQ(Engine.TakeStatusWord(), 176400u);
    EXPECT_EQ(Engine.TakeStatusWord(), 0u);

    // Reports left over from before Start are dropped, so a stale reset request cannot disturb the
    // new run.
    Engine.bResetRequest.store(true);
    Engine.uStatusWord.store(5);
    Engine.Start();
    EXPECT_FALSE(Engine.TakeResetRequest());
    EXPECT_EQ(Engine.TakeStatusWord(), 0u);
}

TEST(clAudioEngine, InitializeWithoutKeysTakesTheArguments)
{
    LogCapture Capture;
    struct Case
    {
        uint32_t uDir;
        const char *cpName;
    };
    // Direction 0 is output and both nonzero values tried here, 1 and 2, are named "Input". The
    // stored uDirection keeps the number as given, so 2 stays 2.
    for (const Case &c : {Case{0, "Output"}, Case{1, "Input"}, Case{2, "Input"}})
    {
        clProbeEngine Engine;
        // The reports and the bit depth are given leftover values first; the checks below then
        // show that Initialize clears them and that they were not simply zero from construction.
        Engine.bResetRequest.store(true);
        Engine.uStatusWord.store(9);
        Engine.uBits = 16;
        Engine.Initialize("dev", 6, 40, c.uDir, nullptr);
        EXPECT_STREQ(Engine.strLogName.c_str(), c.cpName);
        EXPECT_STREQ(Engine.strDevice.c_str(), "dev");
        EXPECT_EQ(Engine.uDirection, c.uDir);
        EXPECT_EQ(Engine.uPeriodTime, 40u);
        EXPECT_EQ(Engine.GetChannels(), 6u);
        EXPECT_EQ(Engine.uDeviceChannels, 6u);
        EXPECT_EQ(Engine.uBits, 0u);
        EXPECT_FALSE(Engine.bDualWire || Engine.bAnyDSD || Engine.uPackSDM != 0);
        EXPECT_FALSE(Engine.TakeResetRequest());
        EXPECT_EQ(Engine.TakeStatusWord(), 0u);
        // The channel table has a fixed 256 entries whatever the channel count, here 6, and starts
        // with every entry 0.
        EXPECT_EQ(Engine.vecChannelTable, std::vector<int32_t>(256, 0));
        EXPECT_FALSE(Engine.upSettingsCopy);
    }
    // The log line gives the caller's channel count and then the device's count in brackets. They
    // are equal here because dual wire is off.
    EXPECT_TRUE(Capture.Has(' ', "Output set channels: 6 (6)"));
    EXPECT_TRUE(Capture.Has(' ', "Input set channels: 6 (6)"));
}

// Each case passes its keys through the constructor and calls Initialize with 2 channels and a
// period of 0, so any other result comes from a key.
TEST(clAudioEngine, SettingsKeys)
{
    struct Case
    {
        std::vector<std::pair<const char *, const char *>> vecKeys;
        uint32_t uChannels, uPeriod, uPack, uBits, uOffset;
        bool bDual, bAnyDSD;
    };
    // Numbers follow C prefixes: "0x10" is 16 and "010" is octal 8. Dual wire and any_dsd turn on
    // for a nonzero value, but a pack_sdm of "2" ends up as 0, unlike "1". When both times are
    // given, buffer_time wins: 30 is kept and 20 is ignored.
    const Case Cases[] = {
        {{}, 2, 0, 0, 0, 0, false, false},
        {{{"pack_sdm", "2"}, {"dualwire", "2"}, {"any_dsd", "0x1"}}, 2, 0, 0, 0, 0, true, true},
        {{{"pack_sdm", "1"}, {"dualwire", "0"}, {"any_dsd", "0"}}, 2, 0, 1, 0, 0, false, false},
        {{{"buffer_time", "30"}, {"period_time", "20"}}, 2, 30, 0, 0, 0, false, false},
        {{{"period_time", "010"}}, 2, 8, 0, 0, 0, false, false},
        {{{"channels", "8"}, {"dac_bits", "24"}, {"channel_offset", "0x10"}}, 8, 0, 0, 24, 16, false, false},
    };
    for (const Case &c : Cases)
    {
        const clXmlElement El = MakeElement(c.vecKeys);
        clProbeEngine Engine(&El);
        Engine.Initialize("", 2, 0, 0, nullptr);
        SCOPED_TRACE(c.vecKeys.empty() ? "none" : c.vecKeys[0].first);
        EXPECT_EQ(Engine.GetChannels(), c.uChannels);
        // Dual wire spreads each channel over two device channels, so 2 channels need 4 on the
        // device.
        EXPECT_EQ(Engine.uDeviceChannels, c.bDual ? 2 * c.uChannels : c.uChannels);
        EXPECT_EQ(Engine.uPeriodTime, c.uPeriod);
        EXPECT_EQ(Engine.uPackSDM, c.uPack);
        EXPECT_EQ(Engine.uBits, c.uBits);
        EXPECT_EQ(Engine.uChannelOffset, c.uOffset);
        EXPECT_EQ(Engine.bDualWire, c.bDual);
        EXPECT_EQ(Engine.bAnyDSD, c.bAnyDSD);
    }
}

// The lines come in the engine's own order, not that of the attributes: channels is the last key
// here but the first line. Its "2 (4)" already shows the doubled device count, so dualwire has to
// be read before SetChannels runs.
TEST(clAudioEngine, KeyLogLines)
{
    const clXmlElement El =
        MakeElement({{"dualwire", "1"}, {"dac_bits", "24"}, {"pack_sdm", "1"}, {"any_dsd", "1"}, {"channels", "2"}});
    clProbeEngine Engine(&El);
    LogCapture Capture;
    Engine.Initialize("", 2, 0, 0, nullptr);
    EXPECT_EQ(Capture.Texts(' '), (std::vector<std::string>{"Output set channels: 2 (4)", "Output dual wire mode enabled",
                                                            "Output DAC bits: 24", "Output SDM packing: 1",
                                                            "Output supports DSD with any base rate"}));
}

TEST(clAudioEngine, KeyThatIsNotANumberStopsInitialize)
{
    // The value "24 bits" begins with a number but has text after it, and the whole value is
    // refused.
    const clXmlElement El = MakeElement({{"channels", "4"}, {"dualwire", "1"}, {"dac_bits", "24 bits"}, {"pack_sdm", "1"}});
    clProbeEngine Engine(&El);
    LogCapture Capture;
    // The conversion error leaves the base Initialize unwrapped, as clXString with its own text.
    ExpectThrowText<clXString>([&] { Engine.Initialize("d", 2, 5, 1, nullptr); }, "clString::ToUInt(): not an integer");
    // Initialize does not roll back. The dualwire key was already taken and the direction already
    // gave the log name, while uPackSDM is still 0 although pack_sdm is "1". The engine is left
    // half set up after such a failure.
    EXPECT_TRUE(Engine.bDualWire);
    EXPECT_EQ(Engine.uPackSDM, 0u);
    EXPECT_STREQ(Engine.strLogName.c_str(), "Input");
    // SetChannels did not run: the counts are still those Initialize cleared.
    EXPECT_EQ(Engine.GetChannels(), 0u);
    EXPECT_EQ(Engine.uDeviceChannels, 0u);
    // No line was logged, not even for the accepted dualwire key, so the key lines are written
    // after the keys have been read without error.
    EXPECT_TRUE(Capture.Lines().empty());
}

// Settings can come from two places: an element given to Initialize, which the engine copies, and
// the one given to the constructor. The copy wins while it exists, so 5 channels are used here and
// not 3.
TEST(clAudioEngine, SettingsCopyIsOwnedAndPreferred)
{
    const clXmlElement Constructed = MakeElement({{"channels", "3"}});
    clProbeEngine Engine(&Constructed);
    {
        clXmlElement Given = MakeElement({{"channels", "5"}});
        Engine.Initialize("", 2, 0, 0, &Given);
    }
    // The given element is gone; the copy stays and keeps its keys.
    ASSERT_TRUE(Engine.upSettingsCopy);
    EXPECT_EQ(Engine.GetChannels(), 5u);
    // Passing the engine its own copy must leave that object in place. Releasing it before reading
    // from the argument would leave the pointer dangling, so the test checks that the address and
    // the keys both survive.
    const clXmlElement *pCopy = Engine.upSettingsCopy.get();
    Engine.Initialize("", 2, 0, 0, pCopy);
    EXPECT_EQ(Engine.upSettingsCopy.get(), pCopy);
    EXPECT_EQ(Engine.GetChannels(), 5u);

    // None given: the copy goes and the constructor's element applies again,
    // also through Reinitialize.
    Engine.Initialize("", 2, 0, 0, nullptr);
    // A null element therefore means "go back to the constructor's settings", not "keep the last
    // ones".
    EXPECT_FALSE(Engine.upSettingsCopy);
    EXPECT_EQ(Engine.GetChannels(), 3u);
    Engine.Reinitialize();
    EXPECT_EQ(Engine.GetChannels(), 3u);
}

// Tracing depends on whether the variable exists and not on its value: both "" and "0" turn it on.
// To switch it off the variable has to be removed.
TEST(clAudioEngine, TraceSwitchFollowsTheVariable)
{
    TraceVariable Keep;
    clEnvironment::SetValue("TARVANEL_TRACE", "", true);
    // The constructor reads the variable once. Removing it afterwards does not change this engine
    // until its next Initialize.
    clProbeEngine Traced;
    EXPECT_TRUE(Traced.bTrace);
    clEnvironment::Remove("TARVANEL_TRACE");
    clProbeEngine Quiet;
    EXPECT_FALSE(Quiet.bTrace);
    // Initialize reads the variable again, and the switch can go either way: off for this engine,
    // and on for the other one below.
    Traced.Initialize("", 2, 0, 0, nullptr);
    EXPECT_FALSE(Traced.bTrace);
    clEnvironment::SetValue("TARVANEL_TRACE", "0", true);
    Quiet.Initialize("", 2, 0, 0, nullptr);
    EXPECT_TRUE(Quiet.bTrace);
}

// Channel names, rates and formats are emptied, since they describe the device just closed. The
// device list and its names, the device bit depth and the channel count stay as they were.
TEST(clAudioEngine, UninitializeEmptiesOnlyTheDiscoveredLists)
{
    clProbeEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    Engine.vecChannelNames = {"L", "R"};
    Engine.vecRates = {44100};
    Engine.vecFormats = {{0, 44100, 24, 2}};
    Engine.vecDevices = {"id"};
    Engine.mapDevices["id"] = "Device";
    Engine.uDeviceBits = 24;
    Engine.Uninitialize();
    EXPECT_TRUE(Engine.vecChannelNames.empty());
    EXPECT_TRUE(Engine.vecRates.empty());
    EXPECT_TRUE(Engine.vecFormats.empty());
    EXPECT_EQ(Engine.vecDevices.size(), 1u);
    EXPECT_EQ(Engine.mapDevices.size(), 1u);
    EXPECT_EQ(Engine.uDeviceBits, 24u);
    EXPECT_EQ(Engine.GetChannels(), 2u);
}

TEST(clAudioEngine, InitializeWaitOnASemaphore)
{
    clProbeEngine Engine;
    // Once a semaphore exists, InitializeWait reports whether a post arrived in time. Each
    // successful wait uses up one post: the single Post serves the second call, and the third one
    // times out.
    Engine.upInitSemaphore = std::make_unique<clSemaphore>();
    EXPECT_FALSE(Engine.InitializeWait(0));
    Engine.upInitSemaphore->Post();
    EXPECT_TRUE(Engine.InitializeWait(1000));
    EXPECT_FALSE(Engine.InitializeWait(10));
}

// Reinitialize gives back the mode, rate and buffer time, but not SetBits.
TEST(clAudioEngine, ReinitializeRestoresFormatAndResetsBits)
{
    struct Case
    {
        const char *cpDacBits;
        uint32_t uBitsAfter;
    };
    // SetBits(16) is called in both cases but 16 survives in neither. The depth comes from
    // dac_bits again, giving 24, or falls to 0 when the key is absent.
    for (const Case &c : {Case{"24", 24}, Case{nullptr, 0}})
    {
        clXmlElement El("null");
        if (c.cpDacBits != nullptr)
            El.SetAttribute("dac_bits", c.cpDacBits);
        clProbeEngine Engine(&El);
        // Has to be set before SetFormat, because the base refuses to switch to SDM mode.
        Engine.bAcceptSDM = true;
        Engine.Initialize("dev", 2, 10, 0, nullptr);
        // The fields are the SDM flag, rate, bits and channels, followed by the buffer time in
        // seconds.
        Engine.SetFormat({1, 2822400, 1, 2}, 0.5);
        Engine.SetBits(16);
        Engine.Start();
        bool bPrefill = false;
        // Four bytes for each of two channels make the 8 bytes of the block. They stay in the
        // queue, so the count of 0 checked later shows that Reinitialize drops queued data.
        const std::vector<unsigned char> vecBlock(8, 0x69);
        ASSERT_TRUE(Engine.PushSDM(vecBlock.data(), 4, bPrefill));

        LogCapture Capture;
        Engine.Reinitialize();
        EXPECT_EQ(Engine.uBits, c.uBitsAfter);
        EXPECT_TRUE(Engine.IsSDM());
        EXPECT_EQ(Engine.GetSampleRate(), 2822400u);
        EXPECT_EQ(Engine.dBufferTime, 0.5);
        EXPECT_STREQ(Engine.strDevice.c_str(), "dev");
        EXPECT_EQ(Engine.uPeriodTime, 10u);
        // The queue is sized anew from the restored values: 2822400 * 0.5 = 1411200 bits per
        // channel, or 176400 bytes, times 2 channels is 352800.
        EXPECT_EQ(Engine.SDMQueue.GetSize(), 352800u);
        EXPECT_EQ(Engine.SDMQueue.GetCount(), 0u);
        EXPECT_EQ(Engine.PCMQueue.GetSize(), 0u);
        const auto vecInfo = Capture.Texts(' ');
        // A fatal check, because the two lines below index the vector. Further log lines may
        // follow these two.
        ASSERT_GE(vecInfo.size(), 2u);
        EXPECT_EQ(vecInfo[0], "Output attempting to uninitialize...");
        EXPECT_EQ(vecInfo[1], "Output attempting to initialize...");
    }
}

// A back-end whose Uninitialize or SetBufferTime can fail on demand.
class clFailingEngine : public clProbeEngine
{
public:
    bool bFailUninit = false;
    bool bFailBuffer = false;
    int iInitCalls = 0;

    void Uninitialize() override
    {
        // The parent cleans up first and the throw comes after it, like a device that disappears
        // at the end of closing.
        clProbeEngine::Uninitialize();
        if (bFailUninit)
            throw clXNullEngine("clFailingEngine::Uninitialize(): device gone");
    }
    void Initialize(const clString &strName, uint32_t uCh, uint32_t uMs, uint32_t uDir,
                    const clXmlElement *pEl) override
    {
        // Counted before the parent's call, so an attempt that throws is counted as well.
        iInitCalls++;
        clProbeEngine::Initialize(strName, uCh, uMs, uDir, pEl);
    }
    void SetBufferTime(double dSeconds) override
    {
        // Throws before the parent is called, so neither the buffer time nor the queues change.
        if (bFailBuffer)
            throw clXQueue("clQueue<>::SetSize(): refused");
        clProbeEngine::SetBufferTime(dSeconds);
    }
};

// The two failures are treated differently. An error while closing is logged and the engine is
// still initialized again; an error while setting up again reaches the caller.
TEST(clAudioEngine, ReinitializeFailures)
{
    clFailingEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    Engine.bFailUninit = true;
    LogCapture Capture;
    Engine.Reinitialize();
    // One call was made directly by the test and the second by Reinitialize, which went on after
    // the failed Uninitialize.
    EXPECT_EQ(Engine.iInitCalls, 2);
    EXPECT_TRUE(Capture.Has('#', "clAudioEngine::Reinitialize(): clFailingEngine::Uninitialize(): device gone"));
    EXPECT_TRUE(Capture.Has(' ', "Output attempting to initialize..."));

    Engine.bFailUninit = false;
    Engine.bFailBuffer = true;
    // The queue's error arrives as clXAudioEngine with the method's name put before the original
    // text, so a caller needs to catch just the engine's type. It also shows that the buffer time
    // is set again even when it is 0.
    ExpectThrowText<clXAudioEngine>([&] { Engine.Reinitialize(); },
                                    "clAudioEngine::Reinitialize(): clQueue<>::SetSize(): refused");
}

TEST(clAudioEngine, DualWireRatesAndChannels)
{
    clProbeEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    // Set after Initialize, which would otherwise derive the flag from the settings keys.
    Engine.bDualWire = true;
    Engine.vecRates = {44100, 88200};
    LogCapture Capture;

    // In dual wire each line runs at half the rate: 176400 becomes 88200 on the device, and this
    // halved rate is the one looked up in vecRates.
    Engine.SetSampleRate(176400);
    EXPECT_EQ(Engine.GetSampleRate(), 176400u);
    EXPECT_EQ(Engine.uDeviceRate, 88200u);
    // SetCurrentRate works from the device side, so the value is doubled and not halved: 88200
    // gives 176400 again.
    Engine.SetCurrentRate(88200);
    EXPECT_EQ(Engine.GetSampleRate(), 176400u);
    EXPECT_EQ(Engine.uDeviceRate, 88200u);
    // The halved rate decides: 176400 gives 88200 and 88200 gives 44100, both listed, while 96000
    // gives 48000, which is not.
    EXPECT_TRUE(Engine.IsRateAvailable(176400));
    EXPECT_TRUE(Engine.IsRateAvailable(88200));
    EXPECT_FALSE(Engine.IsRateAvailable(96000));

    Engine.SetChannels(2);
    EXPECT_EQ(Engine.uDeviceChannels, 4u);
    EXPECT_EQ(Engine.GetChannels(), 2u);
    // A table of the wrong size and content, so the check below shows that it is rebuilt to 256
    // zeros.
    Engine.vecChannelTable.assign(3, 7);
    // Reports the device's own count. It replaces uDeviceChannels alone; the caller's count stays
    // 2, and 5 is neither halved nor refused for being odd.
    Engine.SetCurrentChannels(5);
    EXPECT_EQ(Engine.uDeviceChannels, 5u);
    EXPECT_EQ(Engine.GetChannels(), 2u);
    EXPECT_EQ(Engine.vecChannelTable, std::vector<int32_t>(256, 0));

    EXPECT_EQ(Capture.Texts(' '), (std::vector<std::string>{"Output set sampling rate: 176400 (88200)",
                                                            "Output sampling rate: 176400 (88200)",
                                                            "Output set channels: 2 (4)", "Output channels: 2 (5)"}));
}

TEST(clAudioEngine, SampleRateAgainstTheRateList)
{
    clProbeEngine Engine;
    // An empty list answers false here, yet SetSampleRate accepts a rate in the same state. A
    // false answer therefore does not always mean that setting the rate will fail.
    EXPECT_FALSE(Engine.IsRateAvailable(44100));
    {
        LogCapture Capture;
        Engine.SetSampleRate(12345);
        EXPECT_EQ(Engine.GetSampleRate(), 12345u);
        EXPECT_TRUE(Capture.Has(' ', " rate set unknown or empty, setting virtual rate"));
    }
    Engine.vecRates = {44100, 48000};
    Engine.SetSampleRate(48000);
    LogCapture Capture;
    // The check comes before any change or log line, so a refused rate leaves both the caller's
    // and the device's rate at 48000.
    ExpectThrowText<clXAudioEngine>([&] { Engine.SetSampleRate(96000); },
                                    "clAudioEngine::SetSampleRate(): requested rate not available");
    EXPECT_EQ(Engine.GetSampleRate(), 48000u);
    EXPECT_EQ(Engine.uDeviceRate, 48000u);
    EXPECT_TRUE(Capture.Lines().empty());
    // 0 is never checked.
    Engine.SetSampleRate(0);
    EXPECT_EQ(Engine.GetSampleRate(), 0u);
}

TEST(clAudioEngine, BitDepth)
{
    clProbeEngine Engine;
    Engine.SetBits(32);
    EXPECT_EQ(Engine.uBits, 32u);
    // 32 is the highest depth accepted. The refused 33 leaves the earlier value in place.
    ExpectThrowText<clXAudioEngine>([&] { Engine.SetBits(33); }, "clAudioEngine::SetBits(): uNewBits > 32");
    EXPECT_EQ(Engine.uBits, 32u);

    struct Case
    {
        bool bSDM;
        uint32_t uBits, uDevBits, uGet;
    };
    // SDM mode reports 1 bit whatever was set. In PCM mode the smaller of the two depths counts,
    // so 32 on a 24-bit device gives 24, and a uBits of 0 means no request and gives the device's
    // 16.
    const Case Cases[] = {{true, 24, 32, 1}, {false, 24, 32, 24}, {false, 32, 24, 24}, {false, 0, 16, 16}};
    for (const Case &c : Cases)
    {
        Engine.bSDM = c.bSDM;
        Engine.SetBits(c.uBits);
        Engine.uDeviceBits = c.uDevBits;
        EXPECT_EQ(Engine.GetBits(), c.uGet) << c.bSDM << " " << c.uBits << " " << c.uDevBits;
    }
}

TEST(clAudioEngine, QueueSizesFollowTheBufferTime)
{
    struct Case
    {
        bool bSDM;
        uint32_t uRate, uChannels;
        double dSeconds;
        size_t sizePCM, sizeSDM;
    };
    // PCM sizes count samples: 44100 * 0.5 = 22050 frames, times 2 channels is 44100. SDM sizes
    // count bytes, with 8 bits in each. For 0.0001 s, 4.41 frames become 4 and then 12 samples;
    // multiplying first would give 13.23 and a size of 13.
    const Case Cases[] = {
        {false, 44100, 2, 0.5, 44100, 0},
        {true, 2822400, 2, 0.5, 0, 352800},
        // Frames are rounded once, before the channels multiply them.
        {false, 44100, 3, 0.0001, 12, 0},
        {false, 44100, 2, 0.0, 0, 0},
        {true, 2822400, 2, 0.0, 0, 0},
        {false, 44100, 2, -1.0, 0, 0},
    };
    for (const Case &c : Cases)
    {
        clProbeEngine Engine;
        Engine.bSDM = c.bSDM;
        Engine.uRate = c.uRate;
        Engine.uChannels = c.uChannels;
        // Both queues start with storage, so a size of 0 afterwards shows that the queue of the
        // unused mode is released as well.
        Engine.PCMQueue.SetSize(size_t(16));
        Engine.SDMQueue.SetSize(size_t(16));
        Engine.SetBufferTime(c.dSeconds);
        // The time is stored as given, even -1.0, although a negative time leaves both queues
        // without storage.
        EXPECT_EQ(Engine.dBufferTime, c.dSeconds);
        EXPECT_EQ(Engine.PCMQueue.GetSize(), c.sizePCM) << c.uRate << " " << c.dSeconds;
        EXPECT_EQ(Engine.SDMQueue.GetSize(), c.sizeSDM) << c.uRate << " " << c.dSeconds;
    }

    // No storage: a block is refused by the queue itself.
    clProbeEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    Engine.SetSampleRate(44100);
    Engine.SetBufferTime(0.0);
    Engine.Start();
    const int32_t ipBlock[4] = {};
    bool bPrefill = true;
    // Two frames of 2 channels are 4 samples, more than a queue of size 0 can ever hold. That is
    // an exception and not a false return, with the prefill flag set or clear.
    ExpectThrowText<clXQueue>([&] { Engine.PushPCM(ipBlock, 2, bPrefill); }, "clQueue<>::TryPush(): sizeCount > sizeQueue");
    bPrefill = false;
    ExpectThrowText<clXQueue>([&] { Engine.PushPCM(ipBlock, 2, bPrefill); }, "clQueue<>::TryPush(): sizeCount > sizeQueue");
}

TEST(clAudioEngine, SetFormatAppliesInOrder)
{
    clProbeEngine Engine;
    Engine.bAcceptSDM = true;
    Engine.Initialize("", 2, 0, 0, nullptr);
    Engine.SetFormat({1, 2822400, 1, 2}, 0.5);
    EXPECT_TRUE(Engine.IsSDM());
    EXPECT_EQ(Engine.PCMQueue.GetSize(), 0u);
    EXPECT_EQ(Engine.SDMQueue.GetSize(), 352800u);
    EXPECT_EQ(Engine.uBits, 1u);
    // An output engine is not started by SetFormat; it waits for Start or a prefill.
    EXPECT_FALSE(Engine.IsQueueActive());

    // A refused rate: the SDM flag and the channels have changed, nothing else.
    Engine.vecRates = {44100};
    // The mode and the channels are applied before the rate, and the bits and buffer time after
    // it. The exception does not undo the first two, so a caller that catches it holds a mix of
    // both formats and has to set a complete one again.
    ExpectThrowText<clXAudioEngine>([&] { Engine.SetFormat({0, 96000, 24, 6}, 1.0); },
                                    "clAudioEngine::SetSampleRate(): requested rate not available");
    EXPECT_FALSE(Engine.IsSDM());
    EXPECT_EQ(Engine.GetChannels(), 6u);
    EXPECT_EQ(Engine.GetSampleRate(), 2822400u);
    EXPECT_EQ(Engine.uBits, 1u);
    EXPECT_EQ(Engine.dBufferTime, 0.5);
    EXPECT_EQ(Engine.SDMQueue.GetSize(), 352800u);

    // Input starts as soon as its format is set.
    clProbeEngine Input;
    Input.Initialize("", 2, 0, 1, nullptr);
    Input.bResetRequest.store(true);
    Input.SetFormat({0, 48000, 24, 2}, 0.1);
    // Direction 1 makes this an input. SetFormat starts it, which also clears the pending reset
    // request, and the queue holds 48000 * 0.1 * 2 = 9600 samples.
    EXPECT_TRUE(Input.IsQueueActive());
    EXPECT_FALSE(Input.TakeResetRequest());
    EXPECT_EQ(Input.PCMQueue.GetSize(), 9600u);
}

// Stop and ResetQueue may be called on an engine that was never initialized; there they change
// nothing.
TEST(clAudioEngine, StopAndResetQueue)
{
    clProbeEngine Engine;
    Engine.ResetQueue();
    EXPECT_EQ(Engine.PCMQueue.GetCount(), 0u);
    Engine.Stop();
    EXPECT_FALSE(Engine.IsQueueActive());
    Engine.Initialize("", 1, 0, 0, nullptr);
    Engine.SetSampleRate(1000);
    // 1000 * 0.004 gives 4 frames of one channel, so the block of 2 samples below fits.
    Engine.SetBufferTime(0.004);
    Engine.Start();
    EXPECT_TRUE(Engine.IsQueueActive());
    bool bPrefill = false;
    const int32_t ipBlock[2] = {1, 2};
    ASSERT_TRUE(Engine.PushPCM(ipBlock, 2, bPrefill));
    // A second Stop has no further effect. Stopping keeps the queued samples; it is ResetQueue
    // that drops them, and it keeps the storage of 4.
    Engine.Stop();
    Engine.Stop();
    EXPECT_FALSE(Engine.IsQueueActive());
    EXPECT_EQ(Engine.PCMQueue.GetCount(), 2u);
    Engine.ResetQueue();
    EXPECT_EQ(Engine.PCMQueue.GetCount(), 0u);
    EXPECT_EQ(Engine.PCMQueue.GetSize(), 4u);
}

}  // namespace
