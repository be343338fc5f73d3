#include "output/endpoint/clWinEngine.h"

#include "platform/audio/SimulatedEndpoints.h"
#include "tests/output/AcceptFormats.h"
#include "tests/output/ProbeEngine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace platform::audio;

namespace
{

class clProbeWinEngine : public clWinEngine
{
public:
    using clWinEngine::clWinEngine;
    using clWinEngine::iPeriod;
    using clWinEngine::mapDevices;
    using clWinEngine::strEndpointName;
    using clWinEngine::uDeviceBits;
    using clWinEngine::uEndpointType;
    using clWinEngine::vecDevices;
    using clWinEngine::vecDeviceFormats;
    using clWinEngine::vecDoPRates;
    using clWinEngine::vecFormats;
    using clWinEngine::vecPCMRates;
    using clWinEngine::vecRates;
};

const uint32_t upAllRates[] = {32000,  44100,  48000,  64000,  88200,  96000,   128000,  176400,  192000,
                               256000, 352800, 384000, 512000, 705600, 768000, 1024000, 1411200, 1536000};

clXmlElement MakeWinElement(const std::vector<std::pair<const char *, const char *>> &vecKeys)
{
    clXmlElement El("wasapi");
    for (const auto &Key : vecKeys)
        El.SetAttribute(Key.first, Key.second);
    return El;
}

std::vector<std::string> Texts(const std::vector<clString> &vecList)
{
    std::vector<std::string> vecTexts;
    for (const clString &str : vecList)
        vecTexts.emplace_back(str.c_str());
    return vecTexts;
}

bool AcceptAll(const WaveFormat &)
{
    return true;
}

class clWinEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sim.Add({"{spk}", "Realtek Speakers", Flow::Render, true, AcceptAll});
        Sim.Add({"{mic}", "USB Microphone", Flow::Capture, true, AcceptAll});
        Sim.SetDefault(Flow::Render, "{spk}");
        Sim.SetDefault(Flow::Capture, "{mic}");
        SetEndpointProvider(&Sim);
    }
    void TearDown() override { SetEndpointProvider(nullptr); }

    // The (container, valid) pairs in the order they were probed; each must
    // cover the 18 rates in order.
    std::vector<std::pair<uint32_t, uint32_t>> ProbedPairs()
    {
        std::vector<std::pair<uint32_t, uint32_t>> vecPairs;
        const auto vecProbes = Sim.Probes();
        for (size_t i = 0; i < vecProbes.size(); ++i)
        {
            const WaveFormat &F = vecProbes[i].Format;
            EXPECT_EQ(F.uSamplesPerSec, upAllRates[i % 18]) << "probe " << i;
            if (i % 18 == 0)
                vecPairs.emplace_back(F.uBitsPerSample, F.uValidBits);
        }
        EXPECT_EQ(vecProbes.size() % 18, 0u);
        return vecPairs;
    }

    SimulatedEndpoints Sim;
    LogCapture Capture;
};

TEST_F(clWinEngineTest, EndpointTypeChoosesTheProbeOrder)
{
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    const Pairs Analog = {{32, 22}, {32, 20}, {32, 18}, {24, 22}, {24, 20}, {24, 18}, {32, 32},
                          {32, 24}, {24, 24}, {16, 16}, {32, 16}, {24, 16}, {8, 8}};
    const Pairs Digital = {{32, 24}, {32, 22}, {32, 20}, {32, 18}, {24, 24}, {24, 22}, {24, 20},
                           {24, 18}, {16, 16}, {32, 16}, {24, 16}, {8, 8}};
    const Pairs Default = {{32, 32}, {32, 24}, {32, 22}, {32, 20}, {32, 18}, {24, 24}, {24, 22},
                           {24, 20}, {24, 18}, {16, 16}, {32, 16}, {24, 16}, {8, 8}};
    struct Case
    {
        const char *cpName;
        bool bListed;
        uint32_t uType;
        const char *cpTypeLine;
        const Pairs *pPairs;
    };
    const Case Cases[] = {
        {"Line 1/2 (Digital Interface)", true, clWinEngine::TypeLine, " type: Line", &Analog},
        {"S/PDIF Speakers", true, clWinEngine::TypeSpeakers, " type: Speakers", &Analog},
        {"Headphones (USB)", true, clWinEngine::TypeHeadphones, " type: Headphones", &Analog},
        {"Microphone Line", true, clWinEngine::TypeMicrophone, " type: Microphone", &Analog},
        {"Realtek Digital Output", true, clWinEngine::TypeSPDIF, " type: S/PDIF", &Digital},
        {"Coax SPDIF", true, clWinEngine::TypeSPDIF, " type: S/PDIF", &Digital},
        {"speakers (lower case)", true, clWinEngine::TypeDefault, " type: Default", &Default},
        // Opens by its identifier but was never listed: no name, no type.
        {"Hidden Speakers", false, clWinEngine::TypeDefault, " type: Default", &Default},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpName);
        Sim.Add({"{dev}", c.cpName, Flow::Render, c.bListed, AcceptAll});
        Sim.ClearProbes();
        Capture.Clear();
        clProbeWinEngine Engine;
        Engine.Initialize("{dev}", 2, 0, 0, nullptr);
        EXPECT_EQ(Engine.uEndpointType, c.uType);
        EXPECT_EQ(ProbedPairs(), *c.pPairs);
        EXPECT_TRUE(Capture.Has(' ', std::string("WASAPI output") + c.cpTypeLine));
        EXPECT_TRUE(Capture.Has(' ', "WASAPI output open audio endpoint GUID: {dev}"));
        const std::string strUsing = std::string("WASAPI output currently using: '") + c.cpName + "'";
        EXPECT_EQ(Capture.Has(' ', strUsing), c.bListed);
        EXPECT_EQ(Engine.strEndpointName.c_str(), std::string(c.bListed ? c.cpName : ""));
    }
}

TEST_F(clWinEngineTest, DefaultEndpointListsFirstAndOpensTheDefault)
{
    Sim.Add({"{b}", "Line Out", Flow::Render, true, AcceptAll});
    Sim.Add({"{a}", "Digital Out", Flow::Render, true, AcceptAll});
    const clXmlElement El = MakeWinElement({{"endpoint", ""}, {"device", "{a}"}});
    clProbeWinEngine Engine(&El);
    Engine.Initialize("{b}", 2, 0, 0, nullptr);

    // The empty endpoint key wins over device and the argument.
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output open default audio endpoint"));
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output currently using: 'Default endpoint'"));
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output type: Default"));
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output period time not set, using default"));
    EXPECT_EQ(Engine.uEndpointType, clWinEngine::TypeDefault);
    EXPECT_EQ(Sim.Probes().front().strId, "{spk}");
    EXPECT_EQ(ProbedPairs().front(), std::make_pair(32u, 32u));
    const std::vector<std::string> vecNames = {"Default endpoint", "Realtek Speakers", "Line Out", "Digital Out"};
    EXPECT_EQ(Texts(Engine.vecDevices), vecNames);
    ASSERT_EQ(Engine.mapDevices.size(), 4u);
    EXPECT_STREQ(Engine.mapDevices.begin()->first.c_str(), "");
    EXPECT_STREQ(Engine.mapDevices.begin()->second.c_str(), "Default endpoint");
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output\t'Line Out' (1)"));
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output format discovery complete"));
    // Everything accepted: all 18 rates, 13 pairs of each.
    EXPECT_EQ(Engine.vecRates, std::vector<uint32_t>(std::begin(upAllRates), std::end(upAllRates)));
    EXPECT_EQ(Engine.vecFormats.size(), 13u * 18u);
    EXPECT_EQ(Engine.uDeviceBits, 32u);
}

TEST_F(clWinEngineTest, SettingsChooseTheEndpointAndPeriod)
{
    Sim.Add({"{a}", "Digital Out", Flow::Render, true, AcceptAll});
    const clXmlElement El = MakeWinElement({{"device", "{a}"}, {"period_time", "5"}});
    clProbeWinEngine Engine(&El);
    Engine.Initialize("", 2, 20, 0, nullptr);
    EXPECT_EQ(Engine.uEndpointType, clWinEngine::TypeSPDIF);
    EXPECT_EQ(Engine.iPeriod, 50000);
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output period time set"));

    // buffer_time serves the base, so only the period reads period_time.
    const clXmlElement Bad = MakeWinElement({{"buffer_time", "10"}, {"period_time", "five"}});
    ExpectThrowText<clXString>([&] { Engine.Initialize("", 2, 0, 0, &Bad); }, "clString::ToInt(): not an integer");
}

TEST_F(clWinEngineTest, DoPRatesFollowTheFamilyAndAnyDSD)
{
    const std::set<uint32_t> set48k = {48000, 96000, 192000, 384000, 768000, 1536000};
    const std::set<uint32_t> set44k = {44100, 88200, 176400, 352800, 705600, 1411200};
    struct Case
    {
        std::set<uint32_t> setRates;
        const char *cpAnyDSD;
        std::vector<uint32_t> vecDoP;
    };
    const Case Cases[] = {
        {set48k, "0", {}},
        {set48k, "1", {3072000, 6144000, 12288000, 24576000}},
        {set44k, "0", {2822400, 5644800, 11289600, 22579200}},
        {{128000, 96000}, "1", {2048000}},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpAnyDSD);
        Sim.Add({"{spk}", "Realtek Speakers", Flow::Render, true, Accepting({{24, 24}}, c.setRates)});
        const clXmlElement El = MakeWinElement({{"any_dsd", c.cpAnyDSD}, {"pack_sdm", "1"}});
        clProbeWinEngine Engine(&El);
        Engine.Initialize("", 2, 0, 0, nullptr);
        EXPECT_EQ(Engine.vecDoPRates, c.vecDoP);
        EXPECT_EQ(Engine.vecRates.size(), c.setRates.size());
        // DoP rates never join the format list.
        for (const clAudioEngine::clFormat &F : Engine.vecFormats)
            EXPECT_EQ(c.setRates.count(F.uRate), 1u);

        EXPECT_TRUE(Engine.SetSDM(true));
        EXPECT_EQ(Engine.vecRates, c.vecDoP);
        EXPECT_FALSE(Engine.SetSDM(false));
        EXPECT_EQ(Engine.vecRates.size(), c.setRates.size());
    }
}

TEST_F(clWinEngineTest, DualWireProbesTwiceTheChannelsAtHalfTheRate)
{
    Sim.Add({"{spk}", "Realtek Speakers", Flow::Render, true, Accepting({{24, 24}}, {88200}, 4)});
    const clXmlElement El = MakeWinElement({{"dualwire", "1"}, {"pack_sdm", "1"}});
    clProbeWinEngine Engine(&El);
    Engine.Initialize("", 2, 0, 0, nullptr);

    EXPECT_EQ(Engine.vecPCMRates, std::vector<uint32_t>{176400});
    EXPECT_EQ(Engine.vecDoPRates, std::vector<uint32_t>{2822400});
    ASSERT_EQ(Engine.vecDeviceFormats.size(), 1u);
    EXPECT_EQ(Engine.vecDeviceFormats[0].uSamplesPerSec, 88200u);
    EXPECT_EQ(Engine.vecDeviceFormats[0].uChannels, 4u);
    ASSERT_EQ(Engine.vecFormats.size(), 1u);
    EXPECT_EQ(Engine.vecFormats[0].uRate, 176400u);
    EXPECT_EQ(Engine.vecFormats[0].uChannels, 2u);
    EXPECT_TRUE(Capture.Has(' ', "\t176400/24 (24)"));
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output discover rates for 4 channels"));

    // The listed stream rate is the one the engine can set.
    EXPECT_TRUE(Engine.IsRateAvailable(176400));
    EXPECT_FALSE(Engine.IsRateAvailable(352800));
    EXPECT_NO_THROW(Engine.SetSampleRate(176400));
    EXPECT_EQ(Engine.GetSampleRate(), 176400u);
    EXPECT_EQ(Engine.uDeviceBits, 24u);
    ASSERT_TRUE(Engine.SetSDM(true));
    EXPECT_TRUE(Engine.IsRateAvailable(2822400));
    EXPECT_NO_THROW(Engine.SetSampleRate(2822400));
}

TEST_F(clWinEngineTest, SetSDMNeedsDoPPackingAndWideSamples)
{
    struct Case
    {
        std::set<std::pair<uint32_t, uint32_t>> setPairs;
        const char *cpPack;
        bool bAccepted;
    };
    const Case Cases[] = {
        {{{16, 16}}, "1", false},
        {{{24, 24}}, "0", false},
        {{{24, 24}}, "2", false},
        {{{24, 24}}, "1", true},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.cpPack);
        Sim.Add({"{spk}", "Realtek Speakers", Flow::Render, true, Accepting(c.setPairs, {176400})});
        const clXmlElement El = MakeWinElement({{"pack_sdm", c.cpPack}});
        clProbeWinEngine Engine(&El);
        Engine.Initialize("", 2, 0, 0, nullptr);
        EXPECT_EQ(Engine.SetSDM(true), c.bAccepted);
        EXPECT_EQ(Engine.IsSDM(), c.bAccepted);
        EXPECT_EQ(Engine.vecRates, std::vector<uint32_t>{c.bAccepted ? 2822400u : 176400u});
    }
}

TEST_F(clWinEngineTest, SampleRateTakesTheBitsOfItsFirstFormat)
{
    Sim.Add({"{s}", "Studio Speakers", Flow::Render, true, [](const WaveFormat &F) {
                 return F.uSamplesPerSec == 44100 ? F.uValidBits == 22 || F.uValidBits == 32
                                                  : F.uSamplesPerSec == 48000 && F.uValidBits == 24;
             }});
    for (const auto &Limit : {std::make_pair("0", 22u), std::make_pair("20", 20u), std::make_pair("24", 22u)})
    {
        const clXmlElement El = MakeWinElement({{"dac_bits", Limit.first}});
        clProbeWinEngine Engine(&El);
        Engine.Initialize("{s}", 2, 0, 0, nullptr);
        Engine.SetSampleRate(48000);
        EXPECT_EQ(Engine.uDeviceBits, 24u);
        Engine.SetSampleRate(44100);
        EXPECT_EQ(Engine.uDeviceBits, 22u);
        EXPECT_EQ(Engine.GetBits(), Limit.second) << "dac_bits " << Limit.first;
    }
}

TEST_F(clWinEngineTest, LaterPairsAddTheirRatesLast)
{
    Sim.Add({"{spk}", "Realtek Speakers", Flow::Render, true, [](const WaveFormat &F) {
                 if (F.uBitsPerSample == 32 && F.uValidBits == 32)
                     return F.uSamplesPerSec == 44100 || F.uSamplesPerSec == 48000;
                 return F.uBitsPerSample == 16 && F.uSamplesPerSec <= 48000;
             }});
    clProbeWinEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    EXPECT_EQ(Engine.vecRates, (std::vector<uint32_t>{44100, 48000, 32000}));
    ASSERT_EQ(Engine.vecFormats.size(), 5u);
    EXPECT_EQ(Engine.vecFormats[2].uRate, 32000u);
    EXPECT_EQ(Engine.vecFormats[2].uBits, 16u);
    EXPECT_EQ(Engine.uDeviceBits, 32u);
}

TEST_F(clWinEngineTest, ProbeRecordsDescribeTheFrame)
{
    struct Case
    {
        uint32_t uChannels;
        uint32_t uMask;
    };
    const Case Cases[] = {{1, 0x4}, {2, 0x3}, {3, 0}, {4, 0x33}, {6, 0x3F}, {8, 0xFF}, {5, 0}};
    for (const Case &c : Cases)
    {
        Sim.ClearProbes();
        clProbeWinEngine Engine;
        Engine.Initialize("", c.uChannels, 0, 0, nullptr);
        for (const SimulatedEndpoints::Probe &P : Sim.Probes())
        {
            const WaveFormat &F = P.Format;
            const uint32_t uBytes = F.uBitsPerSample / 8;
            ASSERT_EQ(F.uChannels, c.uChannels);
            ASSERT_EQ(F.uChannelMask, c.uMask) << c.uChannels << " channels";
            ASSERT_EQ(F.uFormatTag, 0xFFFE);
            ASSERT_EQ(F.uExtraSize, 22);
            ASSERT_EQ(F.uBlockAlign, uBytes * c.uChannels);
            ASSERT_EQ(F.uAvgBytesPerSec, F.uSamplesPerSec * uBytes * c.uChannels);
            ASSERT_TRUE(F.SubFormat == SubTypePCM);
        }
    }
    // 24-bit containers are packed: 3 channels at 44100 take 396900 bytes a second.
    bool bSeen = false;
    for (const SimulatedEndpoints::Probe &P : Sim.Probes())
        if (P.Format.uBitsPerSample == 24 && P.Format.uSamplesPerSec == 44100)
        {
            EXPECT_EQ(P.Format.uAvgBytesPerSec, 5u * 3u * 44100u);
            EXPECT_EQ(P.Format.uBlockAlign, 15u);
            bSeen = true;
        }
    EXPECT_TRUE(bSeen);
}

TEST_F(clWinEngineTest, NoRatesIsLoggedAndInitializationCompletes)
{
    Sim.Add({"{spk}", "Realtek Speakers", Flow::Render, true, nullptr});
    clProbeWinEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    EXPECT_TRUE(Capture.Has('#', "WASAPI output clWinEngine::Initialize: No rates available!"));
    EXPECT_TRUE(Engine.vecRates.empty());
    EXPECT_TRUE(Engine.vecDeviceFormats.empty());
    EXPECT_EQ(Engine.uDeviceBits, 0u);
    Engine.SetSampleRate(44100);
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output rate set unknown or empty, setting virtual rate"));
}

TEST_F(clWinEngineTest, PartWayFailureHoldsTheEnumeratorUntilUninitialize)
{
    Sim.Add({"{spk}", "Realtek Speakers", Flow::Render, true, AcceptAll, 0, EIO});
    clProbeWinEngine Engine;
    const std::string strActivate =
        std::string("clWinEngine::Initialize(): IMMDevice::Activate(IAudioClient): ") + std::strerror(EIO);
    ExpectThrowText<clXWinEngine>([&] { Engine.Initialize("", 2, 0, 0, nullptr); }, strActivate.c_str());
    ExpectThrowText<clXWinEngine>([&] { Engine.DeviceLookup(0); }, "clWinEngine::InitAudioBase(): multi-entry");

    Sim.Add({"{spk}", "Realtek Speakers", Flow::Render, true, AcceptAll});
    Capture.Clear();
    Engine.Initialize("", 2, 0, 0, nullptr);
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output engine uninitialized"));
    EXPECT_EQ(Engine.vecRates.size(), 18u);
    EXPECT_NO_THROW(Engine.DeviceLookup(0));
}

TEST_F(clWinEngineTest, FailuresCarryTheErrorText)
{
    struct Case
    {
        const char *cpDevice;
        int iEnumerate;
        bool bDefault;
        std::string strText;
    };
    const Case Cases[] = {
        {"", EACCES, true,
         std::string("clWinEngine::InitAudioBase(): IMMDeviceEnumerator::EnumAudioEndpoints(): ") +
             std::strerror(EACCES)},
        {"{gone}", 0, true,
         std::string("clWinEngine::InitAudioBase(): IMMDeviceEnumerator::GetDevice(): ") + std::strerror(ENOENT)},
        {"", 0, false,
         std::string("clWinEngine::InitAudioBase(): IMMDeviceEnumerator::GetDefaultAudioEndpoint(): ") +
             std::strerror(ENOENT)},
        // Never handed on: the sound system could run the command.
        {"file:'|touch x',raw", 0, true,
         std::string("clWinEngine::InitAudioBase(): IMMDeviceEnumerator::GetDevice(): ") + std::strerror(EINVAL)},
    };
    for (const Case &c : Cases)
    {
        SCOPED_TRACE(c.strText);
        Sim.SetEnumerateError(c.iEnumerate);
        Sim.SetDefault(Flow::Render, c.bDefault ? "{spk}" : "");
        clProbeWinEngine Engine;
        ExpectThrowText<clXWinEngine>([&] { Engine.Initialize(c.cpDevice, 2, 0, 0, nullptr); }, c.strText.c_str());
    }
}

TEST_F(clWinEngineTest, SecondInitializeRebuildsTheListsWithoutEnumerating)
{
    clProbeWinEngine Engine;
    Engine.Initialize("", 2, 0, 0, nullptr);
    const auto vecRates = Engine.vecRates;
    const auto sizeFormats = Engine.vecFormats.size();
    const auto sizeDeviceFormats = Engine.vecDeviceFormats.size();
    ASSERT_EQ(Sim.Enumerations(), 1u);

    Sim.Add({"{new}", "New Headphones", Flow::Render, true, AcceptAll});
    Engine.Initialize("", 2, 0, 0, nullptr);
    EXPECT_EQ(Sim.Enumerations(), 1u);
    EXPECT_EQ(Engine.vecRates, vecRates);
    EXPECT_EQ(Engine.vecFormats.size(), sizeFormats);
    EXPECT_EQ(Engine.vecDeviceFormats.size(), sizeDeviceFormats);
    EXPECT_EQ(Engine.vecDevices.size(), 2u);

    // A lookup always enumerates afresh.
    Engine.DeviceLookup(0);
    EXPECT_EQ(Sim.Enumerations(), 2u);
    EXPECT_EQ(Engine.vecDevices.size(), 3u);
}

TEST_F(clWinEngineTest, LookupListsTheAskedDirection)
{
    clProbeWinEngine Engine;
    Engine.DeviceLookup(1);
    EXPECT_EQ(Texts(Engine.vecDevices), (std::vector<std::string>{"Default endpoint", "USB Microphone"}));
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output\t'USB Microphone' (0)"));
    EXPECT_TRUE(Capture.Has(' ', "WASAPI output engine uninitialized"));
    EXPECT_TRUE(Sim.Probes().empty());

    clProbeWinEngine Input;
    Input.Initialize("", 2, 0, 1, nullptr);
    EXPECT_TRUE(Capture.Has(' ', "WASAPI input type: Default"));
    Input.Initialize("{mic}", 2, 0, 1, nullptr);
    EXPECT_TRUE(Capture.Has(' ', "WASAPI input type: Microphone"));
}

}  // namespace
