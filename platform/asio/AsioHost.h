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
