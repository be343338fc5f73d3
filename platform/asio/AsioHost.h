// AsioHost: our host layer for ASIO-shaped drivers. The driver list holds
// the drivers registered in this process (there is no driver registry on
// this platform: a driver is an object registered by name), and one driver
// at a time is loaded per process; the ASIO* calls speak to that driver.
// Without a loaded driver every call answers AsioNotPresent.
//
// Results are 0 for success; ASIOFuture answers AsioFutureSuccess.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

using ASIOError = int32_t;
using ASIOBool = int32_t;
using ASIOSampleRate = double;
using ASIOSampleType = int32_t;

enum : ASIOError
{
    AsioOk = 0,
    AsioNotPresent = -1000,
    AsioNoClock = -995,
    AsioFutureSuccess = 0x3f4847a0
};

// ASIOFuture selectors of the I/O format (PCM or DSD) of the driver.
enum : int32_t
{
    AsioCanDoIoFormat = 0x23112004,
    AsioGetIoFormat = 0x23111983,
    AsioSetIoFormat = 0x23111961
};

// I/O format types.
enum : int32_t
{
    AsioFormatPCM = 0,
    AsioFormatDSD = 1
};

struct ASIODriverInfo
{
    int32_t iAsioVersion;    // set by the host
    int32_t iDriverVersion;  // set by the driver
    char cName[32];
    char cErrorMessage[124];
    void *vpSysRef;  // the host's window handle
};

struct ASIOChannelInfo
{
    int32_t iChannel;  // set by the host
    ASIOBool bIsInput; // set by the host
    ASIOBool bIsActive;
    int32_t iChannelGroup;
    ASIOSampleType iType;
    char cName[32];
};

// The I/O format record of ASIOFuture, 512 bytes.
struct ASIOIoFormat
{
    int32_t iFormatType;
    char cFuture[512 - sizeof(int32_t)];
};

static_assert(sizeof(ASIOIoFormat) == 512);

// A 64-bit count in two 32-bit halves, high half first.
struct ASIOSamples
{
    uint32_t uHi;
    uint32_t uLo;
};
using ASIOTimeStamp = ASIOSamples;

// One buffer record: the host sets the input flag and the channel number,
// ASIOCreateBuffers fills in the two buffer halves.
struct ASIOBufferInfo
{
    ASIOBool bIsInput;
    int32_t iChannelNum;
    void *vpBuffers[2];
};

// Time-information flags.
enum : uint32_t
{
    AsioSystemTimeValid = 0x1,
    AsioSamplePositionValid = 0x2,
    AsioSampleRateChanged = 0x10,
    AsioClockSourceChanged = 0x20
};

struct ASIOTimeInfo
{
    double dSpeed;
    ASIOTimeStamp SystemTime;  // nanoseconds
    ASIOSamples SamplePosition;
    ASIOSampleRate dSampleRate;
    uint32_t uFlags;
    char cReserved[12];
};

struct ASIOTimeCode
{
    double dSpeed;
    ASIOSamples TimeCodeSamples;
    uint32_t uFlags;
    char cFuture[64];
};

struct ASIOTime
{
    int32_t iReserved[4];
    ASIOTimeInfo TimeInfo;
    ASIOTimeCode TimeCode;
};

// The host's callbacks, in this order: buffer switch (half index, direct
// process flag), rate change, message (selector, value, message, option),
// buffer switch with time information.
struct ASIOCallbacks
{
    void (*fnBufferSwitch)(int32_t iIndex, ASIOBool bDirectProcess);
    void (*fnSampleRateDidChange)(ASIOSampleRate dRate);
    int32_t (*fnAsioMessage)(int32_t iSelector, int32_t iValue, void *vpMessage, double *dpOpt);
    ASIOTime *(*fnBufferSwitchTimeInfo)(ASIOTime *pParams, int32_t iIndex, ASIOBool bDirectProcess);
};

// ASIOFuture selector that switches time-code reading off.
enum : int32_t
{
    AsioDisableTimeCodeRead = 2
};

// What a driver implements. Results as the ASIO* calls below.
class AsioDriver
{
public:
    virtual ~AsioDriver() = default;
    // On failure writes its text, NUL-terminated, into Info.cErrorMessage.
    virtual ASIOError Init(ASIODriverInfo &Info) = 0;
    virtual ASIOError GetChannels(int32_t &iInputs, int32_t &iOutputs) = 0;
    virtual ASIOError GetChannelInfo(ASIOChannelInfo &Info) = 0;
    virtual ASIOError CanSampleRate(ASIOSampleRate dRate) = 0;
    virtual ASIOError GetSampleRate(ASIOSampleRate &dRate) = 0;
    virtual ASIOError SetSampleRate(ASIOSampleRate dRate) = 0;
    virtual ASIOError Future(int32_t iSelector, void *vpParam) = 0;
    virtual ASIOError GetBufferSize(int32_t &iMin, int32_t &iMax, int32_t &iPreferred, int32_t &iGranularity) = 0;
    // Fills in both halves of every record; the callbacks may run from then on.
    virtual ASIOError CreateBuffers(ASIOBufferInfo *pInfos, int32_t iChannels, int32_t iBufferSize,
                                    const ASIOCallbacks &Callbacks) = 0;
    virtual ASIOError DisposeBuffers() = 0;
    virtual ASIOError GetLatencies(int32_t &iInput, int32_t &iOutput) = 0;
    virtual ASIOError OutputReady() = 0;
    virtual ASIOError Start() = 0;
    // No callback runs once it has returned.
    virtual ASIOError Stop() = 0;
    virtual ASIOError GetSamplePosition(ASIOSamples &Position, ASIOTimeStamp &Stamp) = 0;
};

// The driver list of the process.
class AsioDrivers
{
public:
    using Factory = std::function<std::unique_ptr<AsioDriver>()>;

    // Installs a driver under strName (a name already installed is replaced).
    static void Install(const std::string &strName, Factory fnFactory);
    // Removes every installed driver, unloading the loaded one.
    static void UninstallAll();

    // The number of installed drivers.
    int32_t asioGetNumDev() const;
    // Copies up to iMaxDrivers names (each cut to 127 bytes and NUL-terminated)
    // into the 128-byte buffers of cpNames, in installation order; returns
    // how many it filled.
    int32_t getDriverNames(char **cpNames, int32_t iMaxDrivers) const;
    // Unloads the loaded driver, then creates the one named; false when none
    // of that name is installed (nothing is loaded then).
    bool loadDriver(const char *cpName);
    // Unloads the loaded driver (ASIOExit does so too).
    void removeCurrentDriver();
};

// The loaded driver's calls. ASIOInit sets Info.iDriverVersion and cName.
ASIOError ASIOInit(ASIODriverInfo *pInfo);
// Closes the loaded driver; AsioNotPresent when none was loaded.
ASIOError ASIOExit();
ASIOError ASIOGetChannels(int32_t *ipInputs, int32_t *ipOutputs);
ASIOError ASIOGetChannelInfo(ASIOChannelInfo *pInfo);
ASIOError ASIOCanSampleRate(ASIOSampleRate dRate);
ASIOError ASIOGetSampleRate(ASIOSampleRate *dpRate);
ASIOError ASIOSetSampleRate(ASIOSampleRate dRate);
ASIOError ASIOFuture(int32_t iSelector, void *vpParam);
ASIOError ASIOGetBufferSize(int32_t *ipMin, int32_t *ipMax, int32_t *ipPreferred, int32_t *ipGranularity);
ASIOError ASIOCreateBuffers(ASIOBufferInfo *pInfos, int32_t iChannels, int32_t iBufferSize,
                            const ASIOCallbacks *pCallbacks);
ASIOError ASIODisposeBuffers();
ASIOError ASIOGetLatencies(int32_t *ipInput, int32_t *ipOutput);
ASIOError ASIOOutputReady();
ASIOError ASIOStart();
ASIOError ASIOStop();
ASIOError ASIOGetSamplePosition(ASIOSamples *pPosition, ASIOTimeStamp *pStamp);

// Windows multimedia timer services: the resolution calls answer 0 and do
// nothing (the system timer is fine-grained here); timeGetTime is the
// monotonic clock in milliseconds.
uint32_t timeBeginPeriod(uint32_t uPeriod);
uint32_t timeEndPeriod(uint32_t uPeriod);
uint32_t timeGetTime();
