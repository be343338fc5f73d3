/*
 * Drives the ASIO host calls against a fake driver whose shared state object the test keeps, to
 * set its abilities and read its counters. The calls are free functions that work on whichever
 * driver is loaded, so the order matters: install, load, initialise, create buffers, start, and
 * back again. The tests check the answers in that order and out of it. No audio thread is
 * involved; the test steps the buffer switches itself through the state object. A last test covers
 * the multimedia timer calls.
 */
#include "platform/asio/AsioHost.h"

#include "platform/asio/FakeAsioDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#include <string>

namespace
{

// Installed drivers outlive the test body that installed them, so the list is emptied before each
// test and again after it.
class AsioHostTest : public ::testing::Test
{
protected:
    void SetUp() override { AsioDrivers::UninstallAll(); }
    void TearDown() override { AsioDrivers::UninstallAll(); }
};

TEST_F(AsioHostTest, CallsWithoutAnInitialisedDriverAnswerNotPresent)
{
    auto spState = std::make_shared<FakeAsioState>();
    FakeAsioDriver::Install("Dev", spState);
    AsioDrivers Drivers;
    ASIOSampleRate dRate = 0;
    int32_t iIn = 0, iOut = 0;
    ASIOIoFormat Format{};
    ASIOChannelInfo Info{};
    // Nothing loaded, then loaded but not initialised: no call reaches a driver.
    for (int iStage = 0; iStage < 2; iStage++)
    {
        // Stage 0 runs with nothing loaded. The load at the end of the pass makes stage 1 run with
        // a driver that ASIOInit has not yet seen.
        SCOPED_TRACE(iStage);
        EXPECT_EQ(ASIOGetChannels(&iIn, &iOut), AsioNotPresent);
        EXPECT_EQ(ASIOGetChannelInfo(&Info), AsioNotPresent);
        EXPECT_EQ(ASIOCanSampleRate(44100), AsioNotPresent);
        EXPECT_EQ(ASIOGetSampleRate(&dRate), AsioNotPresent);
        EXPECT_EQ(ASIOSetSampleRate(44100), AsioNotPresent);
        EXPECT_EQ(ASIOFuture(AsioGetIoFormat, &Format), AsioNotPresent);
        int32_t iMin = 0, iMax = 0, iPreferred = 0, iGranularity = 0;
        EXPECT_EQ(ASIOGetBufferSize(&iMin, &iMax, &iPreferred, &iGranularity), AsioNotPresent);
        ASIOBufferInfo BufferInfo{};
        const ASIOCallbacks Callbacks{};
        EXPECT_EQ(ASIOCreateBuffers(&BufferInfo, 1, 64, &Callbacks), AsioNotPresent);
        EXPECT_EQ(ASIOGetLatencies(&iMin, &iMax), AsioNotPresent);
        EXPECT_EQ(ASIOOutputReady(), AsioNotPresent);
        EXPECT_EQ(ASIOStart(), AsioNotPresent);
        EXPECT_EQ(ASIOStop(), AsioNotPresent);
        EXPECT_EQ(ASIODisposeBuffers(), AsioNotPresent);
        ASIOSamples Position{};
        ASIOTimeStamp Stamp{};
        EXPECT_EQ(ASIOGetSamplePosition(&Position, &Stamp), AsioNotPresent);
        ASSERT_TRUE(Drivers.loadDriver("Dev"));
    }
    // The counters in the fake's state show that none of the counted calls got through in stage 1.
    EXPECT_EQ(spState->iRateQueries + spState->iFutureCalls + spState->iStarts + spState->iStops, 0);
    // The exit succeeds with a driver that is loaded but was never initialised. It leaves none
    // loaded, so a second exit and a later ASIOInit both answer not present.
    EXPECT_EQ(ASIOExit(), AsioOk);
    EXPECT_EQ(ASIOExit(), AsioNotPresent);
    ASIODriverInfo DriverInfo{};
    EXPECT_EQ(ASIOInit(&DriverInfo), AsioNotPresent);
    EXPECT_STREQ(DriverInfo.cErrorMessage, "No ASIO Driver loaded");
}

TEST_F(AsioHostTest, DriverListNamesAndLoading)
{
    auto spA = std::make_shared<FakeAsioState>();
    auto spB = std::make_shared<FakeAsioState>();
    const std::string strLong(200, 'x');
    FakeAsioDriver::Install("A", spA);
    FakeAsioDriver::Install(strLong, spB);
    AsioDrivers Drivers;
    EXPECT_EQ(Drivers.asioGetNumDev(), 2);

    std::array<std::array<char, 128>, 2> Names{};
    char *cpNames[2] = {Names[0].data(), Names[1].data()};
    // With room for one name only the first slot is written, and the second keeps its zero fill.
    EXPECT_EQ(Drivers.getDriverNames(cpNames, 1), 1);
    EXPECT_STREQ(Names[0].data(), "A");
    EXPECT_EQ(Names[1][0], '\0');
    EXPECT_EQ(Drivers.getDriverNames(cpNames, 2), 2);
    // The name of 200 characters is cut to 127, which leaves the last of the 128 bytes for the
    // terminator.
    EXPECT_EQ(std::string(Names[1].data()), strLong.substr(0, 127));

    // Loading one unloads the other; an unknown name leaves none.
    ASSERT_TRUE(Drivers.loadDriver("A"));
    EXPECT_EQ(spA->iLoaded, 1);
    ASSERT_TRUE(Drivers.loadDriver(strLong.c_str()));
    EXPECT_EQ(spA->iLoaded, 0);
    EXPECT_EQ(spB->iLoaded, 1);
    // The driver loaded before is released even though the new name is not found, so a failed load
    // does not fall back to it.
    EXPECT_FALSE(Drivers.loadDriver("C"));
    EXPECT_EQ(spB->iLoaded, 0);
    EXPECT_FALSE(Drivers.loadDriver(nullptr));
}

TEST_F(AsioHostTest, FakeDriverAnswersFromItsState)
{
    auto spState = std::make_shared<FakeAsioState>();
    spState->bCanDSD = true;
    spState->setDSDRates = {2822400};
    FakeAsioDriver::Install("Dev", spState);
    AsioDrivers Drivers;
    ASSERT_TRUE(Drivers.loadDriver("Dev"));
    ASIODriverInfo DriverInfo{};
    DriverInfo.iAsioVersion = 2;
    ASSERT_EQ(ASIOInit(&DriverInfo), AsioOk);
    EXPECT_STREQ(DriverInfo.cName, "Fake ASIO");

    ASIOIoFormat Format{};
    Format.iFormatType = AsioFormatDSD;
    // Asking whether DSD is possible does not switch to it, so the DSD rate is still refused on
    // the next line. Only after the set request is it accepted, and 44100 is refused in turn.
    EXPECT_EQ(ASIOFuture(AsioCanDoIoFormat, &Format), AsioFutureSuccess);
    EXPECT_EQ(ASIOCanSampleRate(2822400), AsioNoClock);
    EXPECT_EQ(ASIOFuture(AsioSetIoFormat, &Format), AsioFutureSuccess);
    EXPECT_EQ(ASIOCanSampleRate(2822400), AsioOk);
    EXPECT_EQ(ASIOCanSampleRate(44100), AsioNoClock);
    // Preset to the other value, so that the DSD read back must come from the driver.
    Format.iFormatType = AsioFormatPCM;
    ASSERT_EQ(ASIOFuture(AsioGetIoFormat, &Format), AsioFutureSuccess);
    EXPECT_EQ(Format.iFormatType, AsioFormatDSD);
    EXPECT_EQ(ASIOFuture(0x12345678, &Format), AsioNotPresent);

    ASIOChannelInfo Info{};
    // Channels count from 0 while the fake's names count from 1, so channel 1 is "Out 2". Channel
    // 2 is already past the end.
    Info.iChannel = 1;
    ASSERT_EQ(ASIOGetChannelInfo(&Info), AsioOk);
    EXPECT_STREQ(Info.cName, "Out 2");
    EXPECT_EQ(Info.iType, 33);
    Info.iChannel = 2;
    EXPECT_EQ(ASIOGetChannelInfo(&Info), AsioNotPresent);

    // A rate the driver cannot run at is refused and the rate stays.
    EXPECT_EQ(ASIOSetSampleRate(2822400), AsioOk);
    // This rate is not in setDSDRates. The rate read back afterwards must still be the one set
    // before it.
    EXPECT_EQ(ASIOSetSampleRate(5644800), AsioNoClock);
    ASIOSampleRate dRate = 0;
    ASSERT_EQ(ASIOGetSampleRate(&dRate), AsioOk);
    EXPECT_EQ(dRate, 2822400.0);
    EXPECT_EQ(ASIOExit(), AsioOk);
}

TEST_F(AsioHostTest, FakeDriverBuffersAndSteppedSwitches)
{
    auto spState = std::make_shared<FakeAsioState>();
    spState->iOutputs = 4;
    FakeAsioDriver::Install("Dev", spState);
    AsioDrivers Drivers;
    ASSERT_TRUE(Drivers.loadDriver("Dev"));
    ASIODriverInfo DriverInfo{};
    ASSERT_EQ(ASIOInit(&DriverInfo), AsioOk);

    // The callbacks are plain function pointers, so their lambdas cannot capture locals and count
    // in statics instead. Statics keep their values when the test is repeated in one process,
    // hence the reset.
    static int iSwitches;
    static int32_t iLastHalf;
    iSwitches = 0;
    iLastHalf = -1;
    ASIOCallbacks Callbacks{};
    // A plain switch adds 1 and one with time information adds 100, so the sum tells which
    // callback ran: 101 means one of each.
    Callbacks.fnBufferSwitch = [](int32_t iIndex, ASIOBool)
    {
        iSwitches++;
        iLastHalf = iIndex;
    };
    Callbacks.fnSampleRateDidChange = [](ASIOSampleRate) {};
    Callbacks.fnAsioMessage = [](int32_t iSelector, int32_t, void *, double *) { return iSelector * 10; };
    Callbacks.fnBufferSwitchTimeInfo = [](ASIOTime *pTime, int32_t iIndex, ASIOBool)
    {
        iSwitches += 100;
        iLastHalf = iIndex;
        return pTime;
    };

    ASIOBufferInfo Infos[2] = {{0, 1, {nullptr, nullptr}}, {0, 4, {nullptr, nullptr}}};
    EXPECT_EQ(ASIOCreateBuffers(Infos, 2, 32, &Callbacks), AsioNotPresent);  // channel 4 of 4
    // With four outputs the highest channel number is 3. The refused attempt above leaves no
    // buffers behind, so creating them now succeeds.
    Infos[1].iChannelNum = 3;
    ASSERT_EQ(ASIOCreateBuffers(Infos, 2, 32, &Callbacks), AsioOk);
    EXPECT_EQ(ASIOCreateBuffers(Infos, 2, 32, &Callbacks), AsioNotPresent);  // already created
    for (const ASIOBufferInfo &Info : Infos)
        for (void *vpHalf : Info.vpBuffers)
            EXPECT_NE(vpHalf, nullptr);
    // The two halves must be separate memory, as one is filled while the other plays.
    EXPECT_NE(Infos[0].vpBuffers[0], Infos[0].vpBuffers[1]);

    // Buffers alone are not enough; before ASIOStart the fake makes no switch.
    EXPECT_FALSE(spState->SwitchIfRunning(0));
    ASSERT_EQ(ASIOStart(), AsioOk);
    EXPECT_TRUE(spState->SwitchIfRunning(1));
    EXPECT_EQ(iSwitches, 1);
    EXPECT_EQ(iLastHalf, 1);
    ASIOTime Time{};
    // Passing a time structure selects the callback with time information, and its returned
    // pointer comes back unchanged.
    EXPECT_EQ(spState->Switch(0, &Time), &Time);
    EXPECT_EQ(iSwitches, 101);
    ASIOSamples Position{};
    ASIOTimeStamp Stamp{};
    ASSERT_EQ(ASIOGetSamplePosition(&Position, &Stamp), AsioOk);
    // Two switches of 32 frames have been made since the start.
    EXPECT_EQ(Position.uLo, 64u);
    // The message callback returns ten times its selector, so 30 shows that both the selector and
    // the answer passed through.
    EXPECT_EQ(spState->Message(3, 0), 30);
    int32_t iIn = 0, iOut = 0;
    ASSERT_EQ(ASIOGetLatencies(&iIn, &iOut), AsioOk);
    EXPECT_EQ(iOut, spState->iOutputLatency);
    EXPECT_EQ(ASIOOutputReady(), AsioOk);
    ASSERT_EQ(ASIOStop(), AsioOk);
    EXPECT_FALSE(spState->SwitchIfRunning(0));
    EXPECT_EQ(ASIODisposeBuffers(), AsioOk);
    EXPECT_EQ(ASIODisposeBuffers(), AsioNotPresent);
    EXPECT_EQ(ASIOStart(), AsioNotPresent);  // no buffers
}

TEST(MultimediaTimer, ResolutionCallsSucceedAndTimeIsMonotonicMilliseconds)
{
    EXPECT_EQ(timeBeginPeriod(1), 0u);
    EXPECT_EQ(timeEndPeriod(1), 0u);
    const uint32_t uStart = timeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The unsigned difference stays right even if the millisecond counter wraps between the two
    // readings.
    const uint32_t uElapsed = timeGetTime() - uStart;
    // Leaves one millisecond of slack below the 20 slept.
    EXPECT_GE(uElapsed, 19u);
}

}  // namespace
