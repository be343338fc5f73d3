// FakeAsioDriver: a configurable in-process driver for the ASIO host layer,
// for tests and for running without audio hardware. Everything it answers
// comes from its shared state, which also records what the host asked.
#pragma once

#include "platform/asio/AsioHost.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

struct FakeAsioState
{
    // What the driver is.
    int32_t iInputs = 2;
    int32_t iOutputs = 2;
    // Channel names, by channel; missing ones read "In n" / "Out n" (from 1).
    std::vector<std::string> vecInputNames;
    std::vector<std::string> vecOutputNames;
    // PCM sample type per channel (missing entries take iPCMType) and the
    // type every channel reports in DSD mode.
    std::vector<ASIOSampleType> vecPCMTypes;
    ASIOSampleType iPCMType = 18;
    ASIOSampleType iDSDType = 33;
    std::set<double> setPCMRates{44100, 48000, 88200, 96000, 176400, 192000};
    std::set<double> setDSDRates;
    // The I/O format selectors: without them every one of them fails.
    bool bIoFormatSelector = true;
    bool bCanPCM = true;
    bool bCanDSD = false;
    int32_t iFormat = AsioFormatPCM;
    double dRate = 44100;
    // A non-empty text makes Init fail with it.
    std::string strInitError;
    bool bFailGetChannels = false;
    bool bFailChannelInfo = false;
    bool bFailSetRate = false;
    bool bFailGetRate = false;

    // What the host did.
    void *vpSysRef = nullptr;
    int32_t iAsioVersion = 0;
    int32_t iInits = 0;
    int32_t iFutureCalls = 0;
    int32_t iRateQueries = 0;
    std::vector<double> vecSetRates;
    int32_t iLoaded = 0;  // drivers alive on this state
};

class FakeAsioDriver : public AsioDriver
{
public:
    explicit FakeAsioDriver(std::shared_ptr<FakeAsioState> spState);
    ~FakeAsioDriver() override;
    FakeAsioDriver(const FakeAsioDriver &) = delete;
    FakeAsioDriver &operator=(const FakeAsioDriver &) = delete;

    // Installs a fake driver named strName on spState in the driver list.
    static void Install(const std::string &strName, const std::shared_ptr<FakeAsioState> &spState);

    ASIOError Init(ASIODriverInfo &Info) override;
    ASIOError GetChannels(int32_t &iInputs, int32_t &iOutputs) override;
    ASIOError GetChannelInfo(ASIOChannelInfo &Info) override;
    ASIOError CanSampleRate(ASIOSampleRate dRate) override;
    ASIOError GetSampleRate(ASIOSampleRate &dRate) override;
    ASIOError SetSampleRate(ASIOSampleRate dRate) override;
    ASIOError Future(int32_t iSelector, void *vpParam) override;

private:
    const std::set<double> &Rates() const;

    std::shared_ptr<FakeAsioState> spState;
};
