// clASIOEngine: the back-end of one ASIO driver, through the host layer of
// platform/asio (one driver loaded per process). It lists the installed
// drivers, loads and initialises the configured one with the keys of its
// settings element, probes its PCM and DSD support, and gives the base the
// rate list (PCM rates; 1-bit rates under DoP or native DSD), the channel
// names, the device bit depth from the first channel's sample type and the
// format list. Start creates the driver buffers and registers the four
// callbacks, which move one buffer half per switch between the base's queues
// and the driver, converting each route's channel; Stop undoes it. Its
// clThread part is never started.
//
// Failing driver calls throw clXASIOEngine "clASIOEngine::Method(): Call()";
// a driver that cannot be loaded is only logged.
#pragma once

#include "core/clAlignedAlloc.h"
#include "platform/asio/AsioHost.h"
#include "system/clThread.h"
#include "output/clAudioEngine.h"

#include <array>
#include <atomic>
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

    // The base Start, then the start sequence; logs the rate. Throws what
    // StartAudioClient throws (whatever it created stays until Stop). A
    // running driver is refused first, changing nothing: clXASIOEngine
    // "clASIOEngine::Start(): already running!". Start and the stop hold
    // the back-end's lock, so calls from several threads run one after the
    // other; a Start that a stop overtook (called before the stop, served
    // after it) starts nothing.
    void Start() override;
    // StopClient, its result dropped (the base's form).
    void Stop() override;
    // Deactivates the queue and waits up to 2.5 s for the driver to see it,
    // stops the driver, disposes its buffers and frees the staging buffers.
    // Safe in any state. Returns the last transfer result before clearing it.
    bool StopClient();

    // The smallest power of two not below uCount (1 to 2^30); throws
    // std::range_error "_ToPowerOfTwo(): overflow" above 2^30.
    static uint32_t _ToPowerOfTwo(uint32_t uCount);

    // The driver's callbacks: they find the running back-end through the
    // process-wide engine pointer and never throw.
    static void ASIOEngine_buffer_switch(int32_t iIndex, ASIOBool bDirectProcess);
    static ASIOTime *ASIOEngine_buffer_switch_timeinfo(ASIOTime *pParams, int32_t iIndex, ASIOBool bDirectProcess);
    static void ASIOEngine_samplerate_change(ASIOSampleRate dRate);
    static int32_t ASIOEngine_message(int32_t iSelector, int32_t iValue, void *vpMessage, double *dpOpt);

    // Engine samples to (or from) uCount samples of driver type iType.
    // Throws clXASIOEngine "clASIOEngine::ConvertSamples(): unknown or
    // invalid ASIO data format".
    static void ConvertSamples(void *pDst, const int32_t *ipSrc, size_t sizeCount, ASIOSampleType iType);
    static void ConvertSamples(int32_t *ipDst, const void *pSrc, size_t sizeCount, ASIOSampleType iType);
    // uCount SDM bytes to (or from) driver type iType (type 40: 8 driver
    // bytes per SDM byte). Throws "clASIOEngine::ConvertBits(): unknown ASIO
    // data format".
    void ConvertBits(void *pDst, const unsigned char *ucpSrc, size_t sizeCount, ASIOSampleType iType) const;
    void ConvertBits(unsigned char *ucpDst, const void *pSrc, size_t sizeCount, ASIOSampleType iType) const;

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
    // Channel info, buffer size, routes, driver buffers, staging buffers,
    // then ASIOStart. Throws clXASIOEngine "clASIOEngine::StartAudioClient(): ...".
    void StartAudioClient();
    // The buffer size of the driver's sizes under the ASIO period time.
    int32_t ChooseBufferSize(int32_t iMin, int32_t iMax, int32_t iPreferred, int32_t iGranularity);
    // The rate the driver runs at: a sixteenth of the device rate under DoP.
    uint32_t DriverRate() const;
    // Moves half iIndex between the queue and the driver buffers.
    void Transfer(int32_t iIndex);
    // Steps 4 to 8 of a buffer switch (rate poll, transfer, output ready,
    // host time record).
    void SwitchBody(int32_t iIndex);
    void Settle(uint32_t uMs) const;

    struct Route
    {
        uint32_t uEngineChannel;
        uint32_t uASIOChannel;
    };

    // Waits of the start and stop sequences (tests shorten them).
    uint32_t uSettleMs = 250;
    uint32_t uStopPollMs = 100;
    std::vector<ASIOChannelInfo> vecChannelInfo;
    std::vector<ASIOBufferInfo> vecBufferInfo;
    std::vector<Route> vecRoutes;
    ASIOCallbacks Callbacks{};
    clAlignedAlloc BlockBuffer;
    clAlignedAlloc ChannelBuffer;
    int32_t iBufferSize = 0;
    int32_t iASIOChannels = 0;
    uint32_t uSDMBytes = 0;  // SDM bytes per channel and half in native DSD
    std::atomic<bool> bBuffersCreated{false};
    bool bOutputReady = false;
    bool bNativeDSD = false;
    std::atomic<bool> bRunning{false};
    std::atomic<bool> bLastTransfer{false};
    uint64_t uSamplePosition = 0;
    ASIOTime DriverTime{};
    ASIOTime HostTime{};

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
    // Clears the process-wide engine pointer when it points to this one.
    void ForgetCallbacks();
    // The I/O format question iSelector about iType; true on success.
    static bool IoFormat(int32_t iSelector, int32_t &iType);
    // Appends the formats of the rate table the driver takes in its current
    // I/O format, logging each.
    void ListFormats(const uint32_t *upTable, size_t sizeTable, bool bFormatSDM, uint32_t uFormatBits);
};
