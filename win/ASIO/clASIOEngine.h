// clASIOEngine: the back-end of one ASIO driver, through the host layer of
// platform/asio (one driver loaded per process). It lists the installed
// drivers, loads and initialises the configured one with the keys of its
// settings element, probes its PCM and DSD support, and gives the base the
// rate list (PCM rates; 1-bit rates under DoP or native DSD), the channel
// names, the device bit depth from the first channel's sample type and the
// format list. Its clThread part is never started.
//
// Failing driver calls throw clXASIOEngine "clASIOEngine::Method(): Call()";
// a driver that cannot be loaded is only logged.
#pragma once

#include "platform/asio/AsioHost.h"
#include "system/clThread.h"
#include "win/clAudioEngine.h"

#include <array>
#include <cstdint>
#include <vector>

class clASIOEngine : public clAudioEngine, public clThread
{
public:
    clASIOEngine();
    // pSettingsElement (may be null) as the base; no key is read here.
    explicit clASIOEngine(const clXmlElement *pSettingsElement);
    // Stop, closes the driver and uninitialises; never throws.
    ~clASIOEngine() override;

    // Re-reads the installed drivers into the device list and map (name to
    // name); both arguments are ignored. Throws "clASIOEngine::DeviceLookup():
    // lDrvs < 0" when none is installed.
    void DeviceLookup(uint32_t uDir, uint32_t uReserved = 0) override;
    // Uninitialize, the base Initialize, refuses dual wire (logged; channels
    // become uChannelCount), lists the drivers and runs InitAudioBase.
    // Throws what the key parses, the attribute access, DeviceLookup or a
    // failing ASIOInit (with a settings element) throw.
    void Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs, uint32_t uDir,
                    const clXmlElement *pSettingsElement) override;
    // Stop, ASIOExit when a driver is loaded, drops the driver names, then
    // the base Uninitialize.
    void Uninitialize() override;
    // The PCM and DSD formats the driver takes, at the device bit depth and
    // the stream channels; PCM rates alone when it has no format selector.
    // Nothing without a driver. The SDM flag stays.
    void DiscoverFormats() override;
    bool SupportsPCM() override;
    // DoP packing on a device of at least 24 bits; else native DSD support.
    bool SupportsSDM() override;
    // Switches the driver between PCM and native DSD (under DoP only the flag
    // changes; refused below 24 bits), then rebuilds the rates and channels.
    // Returns the SDM flag; the current value returns at once.
    bool SetSDM(bool bEnable) override;
    // uStreamRate through the base check, then the driver (a sixteenth of it
    // under DoP). 0 takes the driver's current rate instead. Throws
    // "clASIOEngine::SetSampleRate(): ASIOSetSampleRate()" (not for 0) or
    // "...: ASIOGetSampleRate()".
    void SetSampleRate(uint32_t uStreamRate) override;

    // One log line '#': log name, " ", cpWhere, ": ", cpWhat. Never throws.
    virtual void LogError(const char *cpWhere, const char *cpWhat);

protected:
    // Closes a loaded driver, reads the keys (or ASIO_SDMDIV without an
    // element), loads and initialises the driver named (the first one for an
    // empty name; a device key wins), probes it and discovers the rates.
    void InitAudioBase(const clString &strName, uint32_t uDir);
    // Rebuilds the rate list from the table in use; returns its length
    // (0 and no change without a driver).
    uint32_t DiscoverRates();
    // Rebuilds the channel names of the direction; returns their number.
    uint32_t DiscoverChannels();
    // Device bit depth and log line from a sample type.
    void ApplySampleType(ASIOSampleType iType);
    uint32_t Execute(void *vpParam) override;

    bool bDriverLoaded = false;
    bool bUseChannelMap = false;
    bool bPCMSupported = true;
    bool bDSDSupported = false;
    int32_t iSDMDivider = 8;
    int32_t iASIOPeriodTime = 0;
    int32_t iInputChannels = 0;
    int32_t iOutputChannels = 0;
    uint32_t uDriverCount = 0;
    // The installed drivers' names; empty when not listed.
    std::vector<std::array<char, 128>> vecDriverNames;
    std::array<uint32_t, 8> upChannelMap{0, 1, 2, 3, 4, 5, 6, 7};
    // Entry i is i with its bits in reverse order.
    std::array<unsigned char, 256> ucpBitReverse{};
    ASIODriverInfo DriverInfo{};
    int32_t iASIOChannelOffset = 0;

private:
    void BuildBitReverse();
    // The I/O format question iSelector about iType; true on success.
    static bool IoFormat(int32_t iSelector, int32_t &iType);
    // Appends the formats of the rate table the driver takes in its current
    // I/O format, logging each.
    void ListFormats(const uint32_t *upTable, size_t sizeTable, bool bFormatSDM, uint32_t uFormatBits);
};
