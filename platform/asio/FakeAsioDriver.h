// FakeAsioDriver: a configurable in-process driver for the ASIO host layer,
// for tests and for running without audio hardware. Everything it answers
// comes from its shared state, which also records what the host asked.
#pragma once

#include "platform/asio/AsioHost.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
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
    // Buffer sizes, latencies and the answers of the streaming calls.
    int32_t iMinSize = 64;
    int32_t iMaxSize = 8192;
    int32_t iPreferredSize = 1024;
    int32_t iGranularity = -1;
    int32_t iInputLatency = 100;
    int32_t iOutputLatency = 200;
    bool bFailBufferSize = false;
    bool bFailCreateBuffers = false;
    bool bFailLatencies = false;
    bool bOutputReady = true;  // answers 0 to ASIOOutputReady
    bool bFailStart = false;
    bool bFailStop = false;
    bool bFailSamplePosition = false;
    // With the real clock, ASIOStart starts a thread that switches the halves
    // every buffer period (buffer size / rate) until ASIOStop.
    bool bRealClock = false;

    // What the host did.
    void *vpSysRef = nullptr;
    int32_t iAsioVersion = 0;
    int32_t iInits = 0;
    int32_t iFutureCalls = 0;
    int32_t iRateQueries = 0;
    std::vector<double> vecSetRates;
    int32_t iLoaded = 0;  // drivers alive on this state
    int32_t iOutputReadyCalls = 0;
    int32_t iStarts = 0;
    int32_t iStops = 0;
    int32_t iDisposes = 0;
    int32_t iBufferSize = 0;  // of the last ASIOCreateBuffers
    std::vector<ASIOBufferInfo> vecBufferInfo;
    bool bBuffers = false;
    std::atomic<bool> bRunning{false};
    int64_t lSamplePosition = 0;

    // The driver's buffers: per record of the last ASIOCreateBuffers two
    // halves of kBytesPerFrame x buffer size bytes, zero-filled, kept until
    // the next ASIOCreateBuffers so that late calls find valid memory.
    static constexpr size_t kBytesPerFrame = 8;
    std::vector<std::vector<unsigned char>> vecHalves;  // record b half h at 2b + h
    unsigned char *Half(size_t sizeRecord, int32_t iHalf) { return vecHalves.at(2 * sizeRecord + size_t(iHalf)).data(); }

    // The stepped clock: the callbacks registered last (kept after dispose
    // and after the driver is gone, so a test can make late calls).
    ASIOCallbacks Callbacks{};
    bool bHaveCallbacks = false;
    // One buffer switch of half iHalf through the plain callback, or with
    // pTime through the time-information one; advances the sample position.
    // Returns the time-information callback's answer (null otherwise).
    ASIOTime *Switch(int32_t iHalf, ASIOTime *pTime = nullptr, bool bTimeInfo = false);
    // Switch while the driver runs, as a driver's own thread does: ASIOStop
    // waits for a switch in progress and none starts after it. False when
    // not running.
    bool SwitchIfRunning(int32_t iHalf);
    std::mutex SwitchMutex;
    void RateChanged(double dNewRate);
    int32_t Message(int32_t iSelector, int32_t iValue);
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
    ASIOError GetBufferSize(int32_t &iMin, int32_t &iMax, int32_t &iPreferred, int32_t &iGranularity) override;
    ASIOError CreateBuffers(ASIOBufferInfo *pInfos, int32_t iChannels, int32_t iBufferSize,
                            const ASIOCallbacks &Callbacks) override;
    ASIOError DisposeBuffers() override;
    ASIOError GetLatencies(int32_t &iInput, int32_t &iOutput) override;
    ASIOError OutputReady() override;
    ASIOError Start() override;
    ASIOError Stop() override;
    ASIOError GetSamplePosition(ASIOSamples &Position, ASIOTimeStamp &Stamp) override;

private:
    const std::set<double> &Rates() const;
    void JoinClock();

    std::shared_ptr<FakeAsioState> spState;
    std::thread Clock;
};
