#include "platform/asio/AsioHost.h"

#include "platform/asio/FakeAsioDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace
{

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
        SCOPED_TRACE(iStage);
        EXPECT_EQ(ASIOGetChannels(&iIn, &iOut), AsioNotPresent);
        EXPECT_EQ(ASIOGetChannelInfo(&Info), AsioNotPresent);
        EXPECT_EQ(ASIOCanSampleRate(44100), AsioNotPresent);
        EXPECT_EQ(ASIOGetSampleRate(&dRate), AsioNotPresent);
        EXPECT_EQ(ASIOSetSampleRate(44100), AsioNotPresent);
        EXPECT_EQ(ASIOFuture(AsioGetIoFormat, &Format), AsioNotPresent);
        ASSERT_TRUE(Drivers.loadDriver("Dev"));
    }
    EXPECT_EQ(spState->iRateQueries + spState->iFutureCalls, 0);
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
    EXPECT_EQ(Drivers.getDriverNames(cpNames, 1), 1);
    EXPECT_STREQ(Names[0].data(), "A");
    EXPECT_EQ(Names[1][0], '\0');
    EXPECT_EQ(Drivers.getDriverNames(cpNames, 2), 2);
    EXPECT_EQ(std::string(Names[1].data()), strLong.substr(0, 127));

    // Loading one unloads the other; an unknown name leaves none.
    ASSERT_TRUE(Drivers.loadDriver("A"));
    EXPECT_EQ(spA->iLoaded, 1);
    ASSERT_TRUE(Drivers.loadDriver(strLong.c_str()));
    EXPECT_EQ(spA->iLoaded, 0);
    EXPECT_EQ(spB->iLoaded, 1);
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
    EXPECT_EQ(ASIOFuture(AsioCanDoIoFormat, &Format), AsioFutureSuccess);
    EXPECT_EQ(ASIOCanSampleRate(2822400), AsioNoClock);
    EXPECT_EQ(ASIOFuture(AsioSetIoFormat, &Format), AsioFutureSuccess);
    EXPECT_EQ(ASIOCanSampleRate(2822400), AsioOk);
    EXPECT_EQ(ASIOCanSampleRate(44100), AsioNoClock);
    Format.iFormatType = AsioFormatPCM;
    ASSERT_EQ(ASIOFuture(AsioGetIoFormat, &Format), AsioFutureSuccess);
    EXPECT_EQ(Format.iFormatType, AsioFormatDSD);
    EXPECT_EQ(ASIOFuture(0x12345678, &Format), AsioNotPresent);

    ASIOChannelInfo Info{};
    Info.iChannel = 1;
    ASSERT_EQ(ASIOGetChannelInfo(&Info), AsioOk);
    EXPECT_STREQ(Info.cName, "Out 2");
    EXPECT_EQ(Info.iType, 33);
    Info.iChannel = 2;
    EXPECT_EQ(ASIOGetChannelInfo(&Info), AsioNotPresent);

    // A rate the driver cannot run at is refused and the rate stays.
    EXPECT_EQ(ASIOSetSampleRate(2822400), AsioOk);
    EXPECT_EQ(ASIOSetSampleRate(5644800), AsioNoClock);
    ASIOSampleRate dRate = 0;
    ASSERT_EQ(ASIOGetSampleRate(&dRate), AsioOk);
    EXPECT_EQ(dRate, 2822400.0);
    EXPECT_EQ(ASIOExit(), AsioOk);
}

}  // namespace
