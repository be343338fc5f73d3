/*
 * Drives clASIOEngine against fake in-process ASIO drivers and checks what it logs, throws, stores
 * and asks of the driver. A test installs a driver under a name, shapes its behaviour through a
 * shared FakeAsioState, runs Initialize on a probe subclass and then reads the engine's members
 * and the driver's counters. Installed drivers, the ASIO_SDMDIV variable and hMainWindow live
 * outside the test objects, so the fixture resets them around each test. Drivers have to be
 * installed before Initialize, because that call looks up, loads and queries the driver. Passing a
 * null element instead of an empty one selects different behaviour in several places, so the two
 * are not interchangeable.
 */
#include "output/asio/clASIOEngine.h"

#include "platform/MainWindow.h"
#include "platform/asio/FakeAsioDriver.h"
#include "system/clEnvironment.h"
#include "tests/output/ProbeEngine.h"

#include <gtest/gtest.h>

#include <bitset>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Using-declarations in a public section give the named base members public access, so tests can
// read and set engine state directly. This works only for members the base lets a derived class
// reach; making one of them private there breaks the build here.
class clProbeASIOEngine : public clASIOEngine
{
public:
    using clASIOEngine::clASIOEngine;
    using clASIOEngine::ApplySampleType;
    using clASIOEngine::bAnyDSD;
    using clASIOEngine::bDriverLoaded;
    using clASIOEngine::bDSDSupported;
    using clASIOEngine::bDualWire;
    using clASIOEngine::bPCMSupported;
    using clASIOEngine::bSDM;
    using clASIOEngine::bUseChannelMap;
    using clASIOEngine::DiscoverRates;
    using clASIOEngine::iASIOChannelOffset;
    using clASIOEngine::iASIOPeriodTime;
    using clASIOEngine::iInputChannels;
    using clASIOEngine::iOutputChannels;
    using clASIOEngine::iSDMDivider;
    using clASIOEngine::mapDevices;
    using clASIOEngine::strLogName;
    using clASIOEngine::ucpBitReverse;
    using clASIOEngine::uChannels;
    using clASIOEngine::uDeviceBits;
    using clASIOEngine::uDeviceChannels;
    using clASIOEngine::uDeviceRate;
    using clASIOEngine::uPackSDM;
    using clASIOEngine::upChannelMap;
    using clASIOEngine::vecChannelNames;
    using clASIOEngine::vecDevices;
    using clASIOEngine::vecFormats;
    using clASIOEngine::vecRates;
};

// An empty key list still yields an element, which Initialize treats differently from a null
// pointer, for example when it picks the period time.
clXmlElement MakeElement(const std::vector<std::pair<const char *, const char *>> &vecKeys)
{
    return MakeKeys("asio", vecKeys);
}

// A null cpSrc or cpDst leaves that attribute out altogether, which is not the same as an empty
// value. The test for missing attributes depends on this.
void AddChannel(clXmlElement &El, const char *cpSrc, const char *cpDst)
{
    auto *pChild = new clXmlElement("channel");
    if (cpSrc != nullptr)
        pChild->SetAttribute("src", cpSrc);
    if (cpDst != nullptr)
        pChild->SetAttribute("dst", cpDst);
    El.AppendElement(pChild);
}

class clASIOEngineTest : public ::testing::Test
{
protected:
    // The same three resets run before and after each test: the first guards against state left by
    // other code in the process, the second keeps this test's drivers and window value from
    // leaking onwards.
    void SetUp() override
    {
        AsioDrivers::UninstallAll();
        clEnvironment::Remove("ASIO_SDMDIV");
        hMainWindow.store(0);
    }
    void TearDown() override
    {
        AsioDrivers::UninstallAll();
        clEnvironment::Remove("ASIO_SDMDIV");
        hMainWindow.store(0);
    }

    // The returned state is shared with the installed driver, so a test can change the driver's
    // behaviour after Initialize and read its counters at any point.
    std::shared_ptr<FakeAsioState> Install(const char *cpName)
    {
        auto spState = std::make_shared<FakeAsioState>();
        FakeAsioDriver::Install(cpName, spState);
        return spState;
    }

    // A driver that takes 44.1k, 88.2k, 176.4k PCM and DSD64/128 natively.
    std::shared_ptr<FakeAsioState> InstallDSD(const char *cpName)
    {
        auto spState = Install(cpName);
        spState->bCanDSD = true;
        spState->setDSDRates = {2822400, 5644800};
        spState->setPCMRates = {44100, 88200, 176400};
        return spState;
    }

    // Collects log lines for the whole test. Where a message could also stem from an earlier step
    // or case, the test calls Logs.Clear() first, or Has() could match the old line.
    LogCapture Logs;
};

// Both calls end in the same message because Initialize goes through DeviceLookup, and it fails
// there before any driver is loaded.
TEST_F(clASIOEngineTest, NoDriverInstalledRefusesLookupAndInitialize)
{
    clProbeASIOEngine Engine;
    ExpectThrowText<clXASIOEngine>([&] { Engine.DeviceLookup(0); }, "clASIOEngine::DeviceLookup(): lDrvs < 0");
    const clXmlElement El = MakeElement({});
    ExpectThrowText<clXASIOEngine>([&] { Engine.Initialize("", 2, 20, 0, &El); },
                                   "clASIOEngine::DeviceLookup(): lDrvs < 0");
    EXPECT_FALSE(Engine.bDriverLoaded);
}

// The names are installed in non-alphabetical order on purpose: vecDevices has to keep the order
// of installation, while mapDevices is searched by name. The number in the log is a zero-based
// index, so the second driver is shown as (1).
TEST_F(clASIOEngineTest, LookupListsInstalledDriversInOrder)
{
    Install("Beta USB");
    Install("Alpha PCI");
    clProbeASIOEngine Engine;
    Engine.DeviceLookup(1);
    EXPECT_EQ(ListTexts(Engine.vecDevices), (std::vector<std::string>{"Beta USB", "Alpha PCI"}));
    ASSERT_EQ(Engine.mapDevices.size(), 2u);
    EXPECT_STREQ(Engine.mapDevices.at("Alpha PCI").c_str(), "Alpha PCI");
    EXPECT_STREQ(Engine.strLogName.c_str(), "ASIO output");
    EXPECT_TRUE(Logs.Has(' ', "ASIO output drivers: 2"));
    EXPECT_TRUE(Logs.Has(' ', "ASIO output\t'Alpha PCI' (1)"));
}

// A non-empty device key wins over the name passed to Initialize, and if both are empty or absent
// the first installed driver is taken. So "Second" with device "First" loads First, while "Second"
// with an empty device key still loads Second.
TEST_F(clASIOEngineTest, DriverChoiceByNameAndDeviceKey)
{
    struct Case
    {
        const char *cpName;
        const char *cpDevice;  // null: no key
        bool bFirstLoaded;
    };
    const Case Cases[] = {
        {"", nullptr, true},
        {"Second", nullptr, false},
        {"Second", "First", true},
        {"First", "Second", false},
        {"Second", "", false},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::string(C.cpName) + " / " + (C.cpDevice ? C.cpDevice : "(none)"));
        // Each case starts with fresh drivers and fresh states, so the load counts below belong to
        // this case alone.
        AsioDrivers::UninstallAll();
        auto spFirst = Install("First");
        auto spSecond = Install("Second");
        clXmlElement El = MakeElement({});
        if (C.cpDevice != nullptr)
            El.SetAttribute("device", C.cpDevice);
        Logs.Clear();
        {
            // The engine lives in its own scope so that its destructor has run before the load
            // counts are summed.
            clProbeASIOEngine Engine;
            Engine.Initialize(C.cpName, 2, 20, 0, &El);
            EXPECT_TRUE(Engine.bDriverLoaded);
            EXPECT_EQ(spFirst->iLoaded, C.bFirstLoaded ? 1 : 0);
            EXPECT_EQ(spSecond->iLoaded, C.bFirstLoaded ? 0 : 1);
            EXPECT_TRUE(Logs.Has(' ', std::string("Loaded ASIO driver: ") + (C.bFirstLoaded ? "First" : "Second")));
        }
        // Destruction closes the driver.
        EXPECT_EQ(spFirst->iLoaded + spSecond->iLoaded, 0);
    }
}

// A driver that can't be loaded is logged and not thrown, even with an element present, so callers
// can't take a normal return from Initialize as proof of a driver. Afterwards DiscoverFormats
// quietly yields nothing, whereas SetSampleRate throws.
TEST_F(clASIOEngineTest, UnknownDriverIsLoggedAndLeavesNoDriver)
{
    Install("Present");
    const clXmlElement El = MakeElement({{"device", "Missing"}});
    clProbeASIOEngine Engine;
    Engine.Initialize("", 2, 20, 0, &El);
    EXPECT_FALSE(Engine.bDriverLoaded);
    EXPECT_TRUE(Logs.Has('#', "ASIO output win\\ASIO\\ASIOEngine: AsioDrivers::loadDriver()"));
    EXPECT_TRUE(Engine.vecRates.empty());
    Engine.DiscoverFormats();
    EXPECT_TRUE(Engine.vecFormats.empty());
    ExpectThrowText<clXASIOEngine>([&] { Engine.SetSampleRate(44100); },
                                   "clASIOEngine::SetSampleRate(): ASIOSetSampleRate()");
}

// Integer keys are parsed before the driver is touched, so a malformed value escapes as a
// clXString and the load count stays 0. An empty value counts as malformed, not as an absent key.
TEST_F(clASIOEngineTest, BadKeysThrowOutOfInitializeWithoutLoading)
{
    struct Case
    {
        const char *cpKey;
        const char *cpValue;
        const char *cpMessage;
    };
    // The base parses channel_offset before this back-end does.
    const Case Cases[] = {
        {"pdm_div", "", "clString::ToInt(): not an integer"},
        {"use_map", "", "clString::ToInt(): not an integer"},
        {"use_map", "yes", "clString::ToInt(): not an integer"},
        {"channel_offset", "", "clString::ToUInt(): not an integer"},
    };
    auto spState = Install("Dev");
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::string(C.cpKey) + "='" + C.cpValue + "'");
        const clXmlElement El = MakeElement({{C.cpKey, C.cpValue}});
        clProbeASIOEngine Engine;
        ExpectThrowText<clXString>([&] { Engine.Initialize("", 2, 20, 0, &El); }, C.cpMessage);
        EXPECT_FALSE(Engine.bDriverLoaded);
        EXPECT_EQ(spState->iLoaded, 0);
    }
}

// The map starts as the identity and each child writes dst at index src. Here src 2 puts 5 at
// index 2 and src 7 puts 0 at index 7, while src 8 and src -1 lie outside the eight entries and
// are ignored. That gives {0, 1, 5, 3, 4, 5, 6, 0}.
TEST_F(clASIOEngineTest, ChannelChildrenAndOffset)
{
    Install("Dev");
    clXmlElement El = MakeElement({{"use_map", "1"}, {"channel_offset", "-2"}});
    AddChannel(El, "8", "1");
    AddChannel(El, "-1", "3");
    AddChannel(El, "2", "5");
    AddChannel(El, "7", "0");
    clProbeASIOEngine Engine;
    Engine.Initialize("", 2, 20, 0, &El);
    EXPECT_TRUE(Engine.bUseChannelMap);
    EXPECT_EQ(Engine.upChannelMap, (std::array<uint32_t, 8>{0, 1, 5, 3, 4, 5, 6, 0}));
    EXPECT_EQ(Engine.iASIOChannelOffset, -2);

    // use_map 0 does not switch the map off; map and offset start afresh.
    clXmlElement Other = MakeElement({{"use_map", "0"}});
    Engine.Initialize("", 2, 20, 0, &Other);
    EXPECT_TRUE(Engine.bUseChannelMap);
    EXPECT_EQ(Engine.upChannelMap, (std::array<uint32_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Engine.iASIOChannelOffset, 0);
}

// Both attributes are mandatory on a channel child. The loop leaves out dst first and then src,
// and in both cases the XML error comes before the driver is loaded.
TEST_F(clASIOEngineTest, ChannelChildWithoutAttributeThrowsXmlError)
{
    auto spState = Install("Dev");
    for (const bool bMissingDst : {true, false})
    {
        clXmlElement El = MakeElement({});
        AddChannel(El, bMissingDst ? "1" : nullptr, bMissingDst ? nullptr : "1");
        clProbeASIOEngine Engine;
        EXPECT_THROW(Engine.Initialize("", 2, 20, 0, &El), clXXml);
        EXPECT_EQ(spState->iLoaded, 0);
    }
}

// When an element is given, the period comes from its period_time key alone: without the key it
// becomes 0, not the 40 passed to Initialize. The second call reuses the same engine to show that
// the earlier 15 does not linger.
TEST_F(clASIOEngineTest, PeriodTimeKey)
{
    Install("Dev");
    clProbeASIOEngine Engine;
    const clXmlElement WithKey = MakeElement({{"period_time", "15"}});
    Engine.Initialize("", 2, 40, 0, &WithKey);
    EXPECT_EQ(Engine.iASIOPeriodTime, 15);
    EXPECT_TRUE(Logs.Has(' ', "ASIO output period time set"));
    const clXmlElement WithoutKey = MakeElement({});
    Engine.Initialize("", 2, 40, 0, &WithoutKey);
    EXPECT_EQ(Engine.iASIOPeriodTime, 0);
    EXPECT_TRUE(Logs.Has(' ', "ASIO output period time not set, using default"));
}

// Only 1 and 8 are valid dividers; other numbers fall back to 8 and log an error naming their
// source. The environment value is read leniently, so "1x" counts as 1 and both "" and "abc" end
// up as 8, whereas an empty pdm_div key throws.
TEST_F(clASIOEngineTest, SDMDividerFromKeyOrEnvironment)
{
    struct Case
    {
        bool bElement;
        const char *cpValue;
        int32_t iDivider;
        bool bInvalid;
    };
    const Case Cases[] = {
        {true, "1", 1, false},   {true, "8", 8, false},  {true, "4", 8, true},
        {false, "1", 1, false},  {false, "8", 8, false}, {false, "1x", 1, false},
        {false, "2", 8, true},   {false, "", 8, true},   {false, "abc", 8, true},
    };
    Install("Dev");
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(std::string(C.bElement ? "pdm_div=" : "ASIO_SDMDIV=") + C.cpValue);
        Logs.Clear();
        clProbeASIOEngine Engine;
        if (C.bElement)
        {
            const clXmlElement El = MakeElement({{"pdm_div", C.cpValue}});
            Engine.Initialize("", 2, 30, 0, &El);
        }
        else
        {
            // The variable has to be set before Initialize, which reads it when there is no
            // element.
            clEnvironment::SetValue("ASIO_SDMDIV", C.cpValue, true);
            Engine.Initialize("", 2, 30, 0, nullptr);
            // Removed at once so that the next case doesn't inherit it; TearDown covers the path
            // where Initialize throws.
            clEnvironment::Remove("ASIO_SDMDIV");
            // Without an element the period passed in stands.
            EXPECT_EQ(Engine.iASIOPeriodTime, 30);
        }
        EXPECT_EQ(Engine.iSDMDivider, C.iDivider);
        const std::string strInvalid = std::string("ASIO output clASIOEngine::InitAudioBase(): invalid value for ") +
                                       (C.bElement ? "pdm_div" : "ASIO_SDMDIV");
        // Comparing with bInvalid also checks that valid values, "1x" included, log no error.
        EXPECT_EQ(Logs.Has('#', strInvalid), C.bInvalid);
    }
}

// The divider decides the unit the engine names for the DSD buffer size: 1 means bytes and 8 means
// bits. The message belongs to the switch to DSD, so the log is cleared after Initialize and
// before SetSDM.
TEST_F(clASIOEngineTest, DividerNamesTheBufferUnitWhenSwitchingToDSD)
{
    for (const char *cpDivider : {"1", "8"})
    {
        AsioDrivers::UninstallAll();
        InstallDSD("Dev");
        const clXmlElement El = MakeElement({{"pdm_div", cpDivider}});
        clProbeASIOEngine Engine;
        Engine.Initialize("", 2, 20, 0, &El);
        Logs.Clear();
        EXPECT_TRUE(Engine.SetSDM(true));
        EXPECT_TRUE(Logs.Has(' ', "ASIO output format set to DSD"));
        EXPECT_TRUE(Logs.Has(' ', std::string("ASIO output DSD buffer size is in ") +
                                      (cpDivider[0] == '1' ? "bytes" : "bits")));
    }
}

// A failing ASIOInit throws when an element was given, but with a null element Initialize returns
// normally with a loaded driver and no rates or channel names. Either way the driver remains
// loaded, and Uninitialize has to release it.
TEST_F(clASIOEngineTest, FailingInitWithAndWithoutElement)
{
    auto spState = Install("Dev");
    spState->strInitError = "hardware not found";
    const clXmlElement El = MakeElement({});
    {
        clProbeASIOEngine Engine;
        ExpectThrowText<clXASIOEngine>([&] { Engine.Initialize("", 2, 20, 0, &El); },
                                       "clASIOEngine::InitAudioBase(): ASIOInit(): (-1000) hardware not found");
        // The driver stays loaded until the back-end is uninitialised.
        EXPECT_TRUE(Engine.bDriverLoaded);
        Engine.Uninitialize();
        EXPECT_EQ(spState->iLoaded, 0);
    }
    {
        clProbeASIOEngine Engine;
        Engine.Initialize("", 2, 20, 0, nullptr);
        EXPECT_TRUE(Engine.bDriverLoaded);
        EXPECT_EQ(spState->iLoaded, 1);
        EXPECT_TRUE(Engine.vecRates.empty());
        EXPECT_TRUE(Engine.vecChannelNames.empty());
        Engine.Uninitialize();
        EXPECT_FALSE(Engine.bDriverLoaded);
        EXPECT_EQ(spState->iLoaded, 0);
    }
}

// hMainWindow stores the handle as an integer, and the engine hands it to the driver as a pointer.
// The address of a local variable serves as a recognisable value, and TearDown clears it so that
// no dangling address stays in the global.
TEST_F(clASIOEngineTest, InitPassesVersionAndMainWindow)
{
    auto spState = Install("Dev");
    int iWindow = 0;
    hMainWindow.store(reinterpret_cast<std::uintptr_t>(&iWindow));
    clProbeASIOEngine Engine;
    Engine.Initialize("", 2, 20, 0, nullptr);
    EXPECT_EQ(spState->iAsioVersion, 2);
    EXPECT_EQ(spState->vpSysRef, &iWindow);
}

// Initialize probes both formats but adopts the one the driver is currently in: a driver that can
// do both yet starts in DSD leaves bSDM set. Without the format selector the engine assumes PCM
// and reports no DSD support, even though the fake could do DSD.
TEST_F(clASIOEngineTest, FormatProbes)
{
    struct Case
    {
        const char *cpWhat;
        bool bSelector, bCanPCM, bCanDSD;
        int32_t iFormat;
        bool bPCM, bDSD, bSDMAfter;
    };
    const Case Cases[] = {
        {"PCM only", true, true, false, AsioFormatPCM, true, false, false},
        {"PCM and DSD", true, true, true, AsioFormatPCM, true, true, false},
        {"DSD only", true, false, true, AsioFormatDSD, false, true, true},
        {"DSD by default", true, true, true, AsioFormatDSD, true, true, true},
        {"no selector", false, true, true, AsioFormatPCM, true, false, false},
    };
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.cpWhat);
        AsioDrivers::UninstallAll();
        auto spState = InstallDSD("Dev");
        spState->bIoFormatSelector = C.bSelector;
        spState->bCanPCM = C.bCanPCM;
        spState->bCanDSD = C.bCanDSD;
        spState->iFormat = C.iFormat;
        clProbeASIOEngine Engine;
        Engine.Initialize("", 2, 20, 0, nullptr);
        EXPECT_EQ(Engine.SupportsPCM(), C.bPCM);
        EXPECT_EQ(Engine.SupportsSDM(), C.bDSD);
        EXPECT_EQ(Engine.bSDM, C.bSDMAfter);
        if (C.bSDMAfter)
        {
            // The rate list covers the current format only, so DSD rates appear here without a
            // call to SetSDM.
            EXPECT_EQ(Engine.vecRates, (std::vector<uint32_t>{2822400, 5644800}));
            EXPECT_EQ(Engine.uDeviceBits, 1u);  // MSB1
        }
        else
            EXPECT_EQ(Engine.vecRates, (std::vector<uint32_t>{44100, 88200, 176400}));
    }
}

// DoP carries 16 DSD bits per PCM sample, so a 1-bit rate is 16 times its carrier: 176400 gives
// 2822400 and 352800 gives 5644800. The carrier 128000 gives 2048000, which is listed only when
// any_dsd is 1. The carrier 88200 would give 1411200 and is listed in neither case.
TEST_F(clASIOEngineTest, DoPRateCandidates)
{
    for (const bool bAnyDSD : {false, true})
    {
        AsioDrivers::UninstallAll();
        auto spState = Install("Dev");
        // This type gives a depth of 24 bits, the least that DoP accepts.
        spState->iPCMType = 17;
        spState->setPCMRates = {88200, 128000, 176400, 352800};
        const clXmlElement El = MakeElement({{"pack_sdm", "1"}, {"any_dsd", bAnyDSD ? "1" : "0"}});
        clProbeASIOEngine Engine;
        Engine.Initialize("", 2, 20, 0, &El);
        // Taken after Initialize, whose own format probing may already have raised the counter.
        const int32_t iFutureBefore = spState->iFutureCalls;
        Logs.Clear();
        EXPECT_TRUE(Engine.SetSDM(true));
        // Under DoP the driver is not switched.
        EXPECT_EQ(spState->iFutureCalls, iFutureBefore);
        EXPECT_EQ(spState->iFormat, AsioFormatPCM);
        const std::vector<uint32_t> vecExpected =
            bAnyDSD ? std::vector<uint32_t>{2048000, 2822400, 5644800} : std::vector<uint32_t>{2822400, 5644800};
        EXPECT_EQ(Engine.vecRates, vecExpected);
        // The log names the driver's rates, also the one not listed.
        EXPECT_TRUE(Logs.Has(' ', "ASIO output\t88200"));
        EXPECT_TRUE(Logs.Has(' ', "ASIO output\t128000"));
        // A 1-bit rate reaches the driver as its DoP carrier rate.
        Engine.SetSampleRate(5644800);
        // A fatal check, because back() on an empty vector is undefined.
        ASSERT_FALSE(spState->vecSetRates.empty());
        EXPECT_EQ(spState->vecSetRates.back(), 352800.0);
        EXPECT_EQ(spState->dRate, 352800.0);
    }
}

// DoP is allowed from a device depth of 24 bits upwards. iType is a type code and not a depth:
// type 24 is a 16-bit format and is refused, while type 17 is a 24-bit one and is accepted.
TEST_F(clASIOEngineTest, DoPNeedsTwentyFourBits)
{
    struct Case
    {
        ASIOSampleType iType;
        uint32_t uBits;
        bool bAllowed;
    };
    const Case Cases[] = {{16, 16, false}, {24, 16, false}, {26, 20, false},
                          {17, 24, true},  {18, 32, true},  {19, 24, true}, {20, 32, true}};
    for (const Case &C : Cases)
    {
        SCOPED_TRACE(C.iType);
        AsioDrivers::UninstallAll();
        auto spState = Install("Dev");
        spState->iPCMType = C.iType;
        const clXmlElement El = MakeElement({{"pack_sdm", "1"}});
        clProbeASIOEngine Engine;
        Engine.Initialize("", 2, 20, 0, &El);
        EXPECT_EQ(Engine.uDeviceBits, C.uBits);
        EXPECT_EQ(Engine.SupportsSDM(), C.bAllowed);
        // Kept to show that a refused switch leaves the PCM rates as they were.
        const std::vector<uint32_t> vecPCM = Engine.vecRates;
        EXPECT_EQ(Engine.SetSDM(true), C.bAllowed);
        EXPECT_EQ(Engine.bSDM, C.bAllowed);
        if (!C.bAllowed)
        {
            EXPECT_EQ(Engine.vecRates, vecPCM);
        }
    }
}

// Asking for the mode already in force returns early, without a format call or a rate query to the
// driver. The counters are read after Initialize so that its own queries don't count.
TEST_F(clASIOEngineTest, SetSDMWithCurrentValueAsksNothing)
{
    auto spState = InstallDSD("Dev");
    clProbeASIOEngine Engine;
    Engine.Initialize("", 2, 20, 0, nullptr);
    const int32_t iFuture = spState->iFutureCalls;
    const int32_t iQueries = spState->iRateQueries;
    EXPECT_FALSE(Engine.SetSDM(false));
    EXPECT_EQ(spState->iFutureCalls, iFuture);
    EXPECT_EQ(spState->iRateQueries, iQueries);
}

// Each successful switch reads rates and sample type again, so vecRates and uDeviceBits change
// together with the mode: 32 bits in PCM, 1 bit in DSD, then 32 again.
TEST_F(clASIOEngineTest, NativeDSDSwitching)
{
    auto spState = InstallDSD("Dev");
    clProbeASIOEngine Engine;
    Engine.Initialize("", 2, 20, 0, nullptr);
    EXPECT_EQ(Engine.uDeviceBits, 32u);

    EXPECT_TRUE(Engine.SetSDM(true));
    EXPECT_EQ(spState->iFormat, AsioFormatDSD);
    EXPECT_EQ(Engine.vecRates, (std::vector<uint32_t>{2822400, 5644800}));
    EXPECT_EQ(Engine.uDeviceBits, 1u);
    EXPECT_TRUE(Logs.Has(' ', "ASIO output DSD format MSB1"));

    // The result of SetSDM is the mode in force afterwards, not a success flag. A successful
    // return to PCM gives false, and so does a refused switch to DSD below.
    EXPECT_FALSE(Engine.SetSDM(false));
    EXPECT_TRUE(Logs.Has(' ', "ASIO output format set to PCM"));
    EXPECT_EQ(Engine.vecRates, (std::vector<uint32_t>{44100, 88200, 176400}));
    EXPECT_EQ(Engine.uDeviceBits, 32u);

    // A driver that refuses the switch stays in PCM.
    spState->bCanDSD = false;
    // Clears the message of the first, successful switch. Support found during Initialize does not
    // settle the matter, as the driver can still refuse when the switch is made.
    Logs.Clear();
    EXPECT_FALSE(Engine.SetSDM(true));
    EXPECT_TRUE(Logs.Has(' ', "ASIO output failed to change format to DSD"));
    EXPECT_EQ(spState->iFormat, AsioFormatPCM);
}

// A non-zero rate has to be in the discovered list, and the base class rejects others such as
// 64000 with its own exception type. A listed rate that the driver then refuses raises the ASIO
// exception instead.
TEST_F(clASIOEngineTest, SetSampleRate)
{
    auto spState = Install("Dev");
    spState->dRate = 48000;
    clProbeASIOEngine Engine;
    Engine.Initialize("", 2, 20, 0, nullptr);

    Engine.SetSampleRate(96000);
    EXPECT_EQ(spState->dRate, 96000.0);
    EXPECT_EQ(Engine.uDeviceRate, 96000u);
    ExpectThrowText<clXAudioEngine>([&] { Engine.SetSampleRate(64000); },
                                    "clAudioEngine::SetSampleRate(): requested rate not available");

    // 0: the driver's rate stands even when setting fails.
    spState->bFailSetRate = true;
    spState->dRate = 88200;
    // Rate 0 means keeping whatever the driver runs at, so uDeviceRate is read back as 88200
    // although the driver refuses to set rates.
    Engine.SetSampleRate(0);
    EXPECT_EQ(Engine.uDeviceRate, 88200u);
    ExpectThrowText<clXASIOEngine>([&] { Engine.SetSampleRate(44100); },
                                   "clASIOEngine::SetSampleRate(): ASIOSetSampleRate()");
    // With rate 0 the engine depends on reading the driver's rate, so here a failed read is an
    // error.
    spState->bFailGetRate = true;
    ExpectThrowText<clXASIOEngine>([&] { Engine.SetSampleRate(0); },
                                   "clASIOEngine::SetSampleRate(): ASIOGetSampleRate()");
}

// DiscoverFormats lists the PCM formats first and then the DSD ones, each with the depth and
// channel count of its mode. Since DSD rates and depth show up only in DSD mode, the driver has to
// be back in PCM at the end, with bSDM unchanged.
TEST_F(clASIOEngineTest, DiscoverFormats)
{
    auto spState = InstallDSD("Dev");
    clProbeASIOEngine Engine;
    Engine.Initialize("", 2, 20, 0, nullptr);
    Engine.DiscoverFormats();
    using F = clAudioEngine::clFormat;
    const std::vector<F> vecExpected = {{0, 44100, 32, 2},  {0, 88200, 32, 2}, {0, 176400, 32, 2},
                                        {1, 2822400, 1, 2}, {1, 5644800, 1, 2}};
    // Fatal on a mismatch, because the loop indexes vecFormats up to the expected size.
    ASSERT_EQ(Engine.vecFormats.size(), vecExpected.size());
    for (size_t u = 0; u < vecExpected.size(); u++)
    {
        EXPECT_EQ(Engine.vecFormats[u].bSDM, vecExpected[u].bSDM);
        EXPECT_EQ(Engine.vecFormats[u].uRate, vecExpected[u].uRate);
        EXPECT_EQ(Engine.vecFormats[u].uBits, vecExpected[u].uBits);
        EXPECT_EQ(Engine.vecFormats[u].uChannels, vecExpected[u].uChannels);
    }
    EXPECT_TRUE(Logs.Has(' ', "ASIO output\t2822400/1/2"));
    EXPECT_EQ(spState->iFormat, AsioFormatPCM);
    EXPECT_FALSE(Engine.bSDM);

    spState->bIoFormatSelector = false;
    Logs.Clear();
    // A second call rebuilds the list instead of adding to it: 3 entries remain, not 5 + 3 = 8.
    // Without the selector DSD can't be entered, so only PCM formats are found.
    Engine.DiscoverFormats();
    EXPECT_TRUE(Logs.Has(' ', "ASIO output format selector not supported, assuming PCM"));
    ASSERT_EQ(Engine.vecFormats.size(), 3u);
    for (const F &Format : Engine.vecFormats)
        EXPECT_EQ(Format.bSDM, 0u);
}

// Dual wire is turned off with a logged error and not an exception. Both channel counts then stay
// at the 2 passed to Initialize, and the channels key of 6 has no effect.
TEST_F(clASIOEngineTest, DualWireRefused)
{
    Install("Dev");
    const clXmlElement El = MakeElement({{"dualwire", "1"}, {"channels", "6"}});
    clProbeASIOEngine Engine;
    Engine.Initialize("", 2, 20, 0, &El);
    EXPECT_TRUE(Logs.Has('#', "ASIO output dual wire not supported for ASIO"));
    EXPECT_FALSE(Engine.bDualWire);
    EXPECT_EQ(Engine.uChannels, 2u);
    EXPECT_EQ(Engine.uDeviceChannels, 2u);
}

// The fourth argument of Initialize picks the direction, 0 for output and 1 for input, and only
// that side's names are collected although both counts are stored. The log index is zero-based, so
// "Out 3" appears as channel 2.
TEST_F(clASIOEngineTest, ChannelsOfTheDirection)
{
    auto spState = Install("Dev");
    spState->iInputs = 1;
    spState->iOutputs = 3;
    spState->vecOutputNames = {"Main L", "Main R"};
    spState->vecInputNames = {"Mic"};
    // The first channel differs from the others so that the depth shows which one was used: type
    // 16 gives 16 bits, type 18 would give 32.
    spState->vecPCMTypes = {16, 18, 18};
    {
        clProbeASIOEngine Engine;
        Engine.Initialize("", 2, 20, 0, nullptr);
        EXPECT_EQ(ListTexts(Engine.vecChannelNames), (std::vector<std::string>{"Main L", "Main R", "Out 3"}));
        EXPECT_EQ(Engine.iInputChannels, 1);
        EXPECT_EQ(Engine.iOutputChannels, 3);
        // The first channel's type decides.
        EXPECT_EQ(Engine.uDeviceBits, 16u);
        EXPECT_TRUE(Logs.Has(' ', "ASIO output channels: 1 in / 3 out"));
        EXPECT_TRUE(Logs.Has(' ', "ASIO output\t2: Out 3"));
    }
    {
        clProbeASIOEngine Engine;
        Engine.Initialize("", 1, 20, 1, nullptr);
        EXPECT_EQ(ListTexts(Engine.vecChannelNames), (std::vector<std::string>{"Mic"}));
        EXPECT_STREQ(Engine.strLogName.c_str(), "ASIO input");
    }
    struct Case
    {
        bool bFailCount;
        const char *cpMessage;
    };
    for (const Case &C : {Case{true, "clASIOEngine::DiscoverChannels(): ASIOGetChannels()"},
                          Case{false, "clASIOEngine::DiscoverChannels(): ASIOGetChannelInfo()"}})
    {
        // Exactly one of the two queries fails per case. Unlike a failing ASIOInit, these errors
        // are thrown even when the element is null.
        spState->bFailGetChannels = C.bFailCount;
        spState->bFailChannelInfo = !C.bFailCount;
        clProbeASIOEngine Engine;
        ExpectThrowText<clXASIOEngine>([&] { Engine.Initialize("", 2, 20, 0, nullptr); }, C.cpMessage);
    }
}

// ApplySampleType is called on an engine that was never initialised, so the results depend only on
// the type code and on the bSDM and uPackSDM values set here.
TEST_F(clASIOEngineTest, SampleTypeDepthsAndDSDNames)
{
    struct Case
    {
        ASIOSampleType iType;
        uint32_t uBits;
    };
    const Case PCMCases[] = {{0, 16},  {1, 24},  {2, 32},  {3, 24},  {4, 32},  {8, 16},  {9, 18},
                             {10, 20}, {11, 24}, {16, 16}, {17, 24}, {18, 32}, {19, 24}, {20, 32},
                             {24, 16}, {25, 18}, {26, 20}, {27, 24}};
    clProbeASIOEngine Engine;
    for (const Case &C : PCMCases)
    {
        SCOPED_TRACE(C.iType);
        // Reset for each case, since a type that is not recognised would leave the previous depth
        // in place and could pass by accident.
        Engine.uDeviceBits = 0;
        Engine.ApplySampleType(C.iType);
        EXPECT_EQ(Engine.uDeviceBits, C.uBits);
    }
    // Types outside the table leave the depth; DSD types in PCM mode too.
    Engine.uDeviceBits = 18;
    Logs.Clear();
    // The depth of 18 has to survive all four codes, including the DSD types 32 and 40, because
    // bSDM is still false. The log line for type 40 therefore shows the retained 18 bits.
    for (const ASIOSampleType iType : {5, 32, 40, 99})
        Engine.ApplySampleType(iType);
    EXPECT_EQ(Engine.uDeviceBits, 18u);
    EXPECT_TRUE(Logs.Has(' ', " SampleFormat 40, 18-bit"));

    struct DSDCase
    {
        ASIOSampleType iType;
        const char *cpName;
        uint32_t uBits;
    };
    const DSDCase DSDCases[] = {{32, "LSB1", 1}, {33, "MSB1", 1}, {40, "NER8", 8}, {18, "unknown", 77}};
    Engine.bSDM = true;
    for (const DSDCase &C : DSDCases)
    {
        SCOPED_TRACE(C.cpName);
        // 77 is no depth from the tables, so finding it afterwards proves that the unknown type
        // left the field alone. In DSD mode that applies even to type 18, which is a valid 32-bit
        // PCM type.
        Engine.uDeviceBits = 77;
        Logs.Clear();
        Engine.ApplySampleType(C.iType);
        EXPECT_EQ(Engine.uDeviceBits, C.uBits);
        EXPECT_TRUE(Logs.Has(' ', std::string(" DSD format ") + C.cpName));
    }
    // Under DoP the PCM table holds also in SDM mode.
    Engine.uPackSDM = 1;
    // bSDM is still true and the depth is still 77 from the last case, so 24 can only come from
    // the PCM table.
    Engine.ApplySampleType(17);
    EXPECT_EQ(Engine.uDeviceBits, 24u);
}

// Each entry has to hold its index with the eight bits mirrored: 0x5F is 01011111, which reversed
// is 11111010, or 0xFA. The loop works out the expected value by reversing the binary text, so it
// doesn't repeat bit arithmetic that could share a mistake with the table.
TEST_F(clASIOEngineTest, BitReversalTable)
{
    const clProbeASIOEngine Engine;
    EXPECT_EQ(Engine.ucpBitReverse[0x01], 0x80);
    EXPECT_EQ(Engine.ucpBitReverse[0x5F], 0xFA);
    for (uint32_t u = 0; u < 256; u++)
    {
        std::string strBits = std::bitset<8>(u).to_string();
        const std::string strReversed(strBits.rbegin(), strBits.rend());
        EXPECT_EQ(Engine.ucpBitReverse[u], std::bitset<8>(strReversed).to_ulong()) << u;
    }
}

}  // namespace
