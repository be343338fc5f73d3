// clAudioEngine: base of every audio device back-end. It keeps the stream
// format (what the engine sees) and the device format (what the back-end
// opens; in dual wire twice the channels at half the rate), the PCM and SDM
// queues that are the only sample hand-over between the engine's threads and
// the device side, the lists a back-end discovers, the keys of its settings
// element, and the reset-request flag and status word the device side reports
// through. Every operation has a base behaviour, so the class is complete by
// itself; the concrete back-ends replace the device-specific ones.
//
// The selected queue is the SDM queue while the SDM flag is set, else the PCM
// queue. Counts are frames; a queue moves frames x stream channels elements.
// PCM silence is 0, SDM silence the byte 0xAA. A DoP word carries a marker in
// bits 31-24 and two SDM bytes of one channel in bits 23-16 and 15-8.
//
// The configuration operations run on one engine thread at a time while the
// device side is stopped; the device-side operations (Read*, Write*) run on
// one device thread or driver callback at a time and never wait.
//
// The base throws clXAudioEngine "clAudioEngine::Method(): detail"; queue
// misuse passes through as clXQueue.
#pragma once

#include "core/clAlignedAlloc.h"
#include "core/clException.h"
#include "core/clMutex.h"
#include "core/clString.h"
#include "core/clSyncQueue.h"
#include "system/clSemaphore.h"
#include "system/clXmlElement.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A back-end queue: a pull that waits for data gives up while a status word
// is pending, so a capture follows a rate change without waiting it out;
// neither side waits once the device side has ended on a failure.
template <class T>
class clEngineQueue : public clSyncQueue<T>
{
public:
    clEngineQueue(const std::atomic<uint32_t> &uStatus, const std::atomic<bool> &bEnded)
        : uPendingStatus(uStatus), bDeviceEnded(bEnded)
    {
    }

protected:
    bool KeepWaiting() override { return uPendingStatus.load() == 0 && !bDeviceEnded.load(); }
    bool KeepWaitingForRoom() override { return !bDeviceEnded.load(); }

private:
    const std::atomic<uint32_t> &uPendingStatus;
    const std::atomic<bool> &bDeviceEnded;
};

class clAudioEngine
{
public:
    // One format of the format list and the argument of SetFormat.
    struct clFormat
    {
        uint32_t bSDM;       // 1-bit data when non-zero
        uint32_t uRate;      // stream rate, Hz (the 1-bit rate for SDM)
        uint32_t uBits;
        uint32_t uChannels;  // stream channels
    };

    // No settings element.
    clAudioEngine();
    // pSettingsElement (may be null) is the back-end's element of the settings
    // document; it is not owned and must outlive the back-end.
    explicit clAudioEngine(const clXmlElement *pSettingsElement);
    clAudioEngine(const clAudioEngine &) = delete;
    clAudioEngine &operator=(const clAudioEngine &) = delete;

    // Empties the selected queue (storage and active flag stay).
    virtual void ResetQueue();
    // Start; a clXAudioEngine from it is logged and answered with
    // Reinitialize and one more Start, whose exception reaches the caller.
    // Other exceptions (clWinException families) pass at once.
    virtual void StartOnDemand();
    // The device's actual rate: device rate = iRate, stream rate twice that
    // in dual wire. Logs.
    virtual void SetCurrentRate(int32_t iRate);
    // The device's channel count: stream channels half of it in dual wire.
    // Zeroes the per-channel table and logs.
    virtual void SetCurrentChannels(uint32_t uDevChannels);
    // false.
    virtual bool QueryReserved();
    // Stops and uninitialises with the base operations; never throws.
    virtual ~clAudioEngine();
    // DeviceLookup for output, passing uReserved on; uIgnored is not read.
    virtual void ListDevices(uint32_t uIgnored = 0, uint32_t uReserved = 0);
    // Fills the device list and map of a direction (0 output, 1 input); the
    // base has no devices and does nothing.
    virtual void DeviceLookup(uint32_t uDir, uint32_t uReserved = 0);
    // Resets the format state, stores the arguments, keeps its own deep copy
    // of pSettingsElement (null: deletes the copy), reads the keys (channels,
    // buffer_time or else period_time, dualwire, dac_bits, pack_sdm, any_dsd,
    // channel_offset) from the copy or else the constructor's element, calls
    // SetChannels and logs the keys in force. A key that is not a number
    // throws clXString "clString::ToUInt(): not an integer"; the keys before
    // it stay applied and SetChannels does not run.
    virtual void Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs,
                            uint32_t uDir, const clXmlElement *pSettingsElement);
    // Uninitialize (a failure is logged and passed over), Initialize with the
    // stored arguments and settings copy, then SetSDM, SetSampleRate and
    // SetBufferTime with the mode, rate and buffer time in force before. A
    // failure there throws clXAudioEngine "clAudioEngine::Reinitialize(): ...".
    virtual void Reinitialize();
    // Empties the channel names, the rate list and the format list.
    virtual void Uninitialize();
    // true at once without an initialisation semaphore; else waits on it up to
    // uMilliseconds (false on time-out). A failing wait throws clXAudioEngine
    // "clAudioEngine::InitializeWait(): ...".
    virtual bool InitializeWait(uint32_t uMilliseconds);
    // Fills the format list; nothing in the base.
    virtual void DiscoverFormats();
    // The reset-request flag, replaced by false in one atomic exchange; also
    // true once for a request that already failed a push or pull.
    virtual bool TakeResetRequest();
    // The status word, replaced by 0 in one atomic exchange.
    virtual uint32_t TakeStatusWord();
    // true.
    virtual bool SupportsPCM();
    // DoP packing selected and a device of at least 24 bits.
    virtual bool SupportsSDM();
    // The base cannot change the mode: returns the SDM flag in force.
    virtual bool SetSDM(bool bEnable);
    virtual bool IsSDM();
    // The rate's listed form (ListedRate) is in the rate list; false for an
    // empty list.
    virtual bool IsRateAvailable(uint32_t uStreamRate);
    // The rates the device accepts in the current mode, ascending.
    const std::vector<uint32_t> &GetRateList() const { return vecRates; }
    // What the last device lookup found: the device list in the back-end's
    // order (names or identifiers, as the back-end keeps them) and the map
    // of device identifier to display name.
    const std::vector<clString> &GetDeviceList() const { return vecDevices; }
    const std::map<clString, clString> &GetDeviceMap() const { return mapDevices; }
    // Sets stream and device rate after checking the listed form of the rate
    // against a non-empty rate list (an empty list takes any rate as
    // virtual); 0 skips the check. A missing rate throws clXAudioEngine
    // "clAudioEngine::SetSampleRate(): requested rate not available" and
    // changes nothing. Logs.
    virtual void SetSampleRate(uint32_t uStreamRate);
    virtual uint32_t GetSampleRate();
    // Stream channels; device channels twice that in dual wire. Zeroes the
    // per-channel table and logs; the queues are sized by SetBufferTime.
    virtual void SetChannels(uint32_t uStreamChannels);
    virtual uint32_t GetChannels();
    // 0 means no limit; above 32 throws clXAudioEngine
    // "clAudioEngine::SetBits(): uNewBits > 32" and keeps the old value.
    virtual void SetBits(uint32_t uNewBits);
    // 1 in SDM mode; else the device bit depth when no limit is set, else the
    // smaller of the two.
    virtual uint32_t GetBits();
    // Frees both queues and gives the selected one room for dSeconds of the
    // stream (frames rounded once, then times the channels), locked in
    // memory and empty.
    virtual void SetBufferTime(double dSeconds);
    // Activates or deactivates the selected queue; returns the previous state.
    // Deactivation releases every waiting push and pull with false.
    virtual bool SetQueueActive(bool bActivate);
    // SetSDM, SetChannels, SetSampleRate, SetBits, SetBufferTime in this
    // order, then Start for input; a refused rate leaves the SDM flag and the
    // channels changed and the rest as it was.
    virtual void SetFormat(const clFormat &Format, double dSeconds);
    // Clears the reset request, the status word and a device failure,
    // activates the selected queue.
    virtual void Start();
    // Deactivates the selected queue, clears a device failure.
    virtual void Stop();
    virtual bool IsQueueActive();
    // Why the device side ended before Stop asked it to (DeviceFailed's
    // text), until the next Start or Stop; empty while it runs.
    std::string GetDeviceFailure() const;
    // Writes the low, then the high end of the hardware volume range (dB).
    virtual void GetHardwareVolumeRange(float *fpRange);
    // Returns dVolume: the base applies nothing.
    virtual double SetHardwareVolume(double dVolume);
    // Output: the selected queue becomes full of silence; input: empty; any
    // other direction: nothing.
    virtual void FillSilence();
    // Producer pushes. 0 frames: true. A pending reset request fails the push
    // once. With bPrefill set the queue is activated and the block queued
    // without waiting; the first block that does not fit clears bPrefill,
    // starts the device (StartOnDemand) and waits. Waits last up to 10000 ms
    // each; a time-out or an inactive queue gives false.
    virtual bool PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill);
    virtual bool PushSDM(const unsigned char *ucpData, uint64_t uFrames, bool &bPrefill);
    // Capture pulls: 0 frames true; a pending reset request false; else waits
    // up to 10000 ms for the block (an inactive queue still hands out a whole
    // block it holds); a status word reported meanwhile ends the wait (false).
    virtual bool PullPCM(int32_t *ipDst, uint64_t uFrames);
    virtual bool PullSDM(unsigned char *ucpDst, uint64_t uFrames);
    // ReadSDM of 2 x uFrames byte-frames packed into DoP words with the
    // markers 0x05, 0xFA running on across calls; ReadSDM's result.
    virtual bool ReadDoP(int32_t *ipDst, uint64_t uFrames);
    // The same with the dual-wire markers 0x06, 0x06, 0xF9, 0xF9 per stream frame.
    virtual bool ReadDoPDualWire(int32_t *ipDst, uint64_t uFrames);
    // Captured words: tests the markers (re-synchronising on the first word),
    // records the result as the DoP-detected flag and, when it differs from
    // the SDM flag, reports the implied rate (x16 or /16) in the status word
    // and wakes a waiting pull.
    // PCM mode writes the words as they are (WritePCM's result); SDM mode
    // writes unpacked DoP (WriteSDM's result) and drops anything else (false).
    // 0 frames: false.
    virtual bool WriteDoP(const int32_t *ipSrc, uint64_t uFrames);
    // The same for dual-wire words; fewer than 2 frames: false.
    virtual bool WriteDoPDualWire(const int32_t *ipSrc, uint64_t uFrames);
    // Device-side reads never wait: a short active queue is refilled whole
    // with silence and silence handed out (true); a short inactive queue
    // gives silence and false, untouched.
    virtual bool ReadSDM(unsigned char *ucpDst, uint64_t uFrames);
    virtual bool ReadPCM(int32_t *ipDst, uint64_t uFrames);
    // Device-side writes never wait: the block goes in whenever there is room
    // (true); no room on an active queue empties it and drops the block
    // (true); no room on an inactive queue gives false.
    virtual bool WriteSDM(const unsigned char *ucpSrc, uint64_t uFrames);
    virtual bool WritePCM(const int32_t *ipSrc, uint64_t uFrames);

protected:
    // The queue's element count for uFrames frames, saturated (a count too
    // large for any queue is refused by the queue).
    size_t QueueCount(uint64_t uFrames, uint64_t uPerFrame) const;
    // A line at cLevel: the log name followed by cpText.
    void LogLine(char cLevel, const char *cpText) const;
    // The device side ends on a failure: strReason is kept for
    // GetDeviceFailure, and waiting pushes and pulls return false at once,
    // as every later one does (a run's prefilling pushes aside) until the
    // next Start or Stop.
    void DeviceFailed(const std::string &strReason);
    // The form in which the rate list holds a stream rate: the device rate
    // (halved in dual wire), unless a back-end lists stream rates.
    virtual uint32_t ListedRate(uint32_t uStreamRate) const;

    bool bTrace = false;
    bool bSDM = false;
    bool bAnyDSD = false;
    bool bDualWire = false;
    bool bDoPDetected = false;
    uint32_t uDirection = 0;
    uint32_t uPeriodTime = 0;
    uint32_t uDeviceChannels = 0;
    uint32_t uChannels = 0;
    uint32_t uChannelOffset = 0;
    uint32_t uDeviceRate = 0;
    uint32_t uRate = 0;
    uint32_t uDeviceBits = 0;
    uint32_t uBits = 0;
    uint32_t uDoPPhase = 0;
    uint32_t uPackSDM = 0;
    double dBufferTime = 0.0;
    float fpHwVolumeRange[2] = {0.0f, 0.0f};
    std::atomic<bool> bResetRequest{false};
    // A reset request a push or pull took, still to be reported.
    std::atomic<bool> bResetTaken{false};
    std::atomic<uint32_t> uStatusWord{0};
    std::vector<int32_t> vecChannelTable;
    clString strLogName;
    clString strDevice;
    // DoP scratch: the SDM byte-frames of one device block.
    clAlignedAlloc ByteScratch;
    // Free for the concrete back-ends; the base never takes it.
    clMutex EngineMutex;
    // The Stops of a back-end whose Start and Stop hold EngineMutex: a Start
    // that a Stop overtook (called before it, served after it) starts nothing.
    std::atomic<uint64_t> uStops{0};
    const clXmlElement *pSettings = nullptr;
    std::unique_ptr<clXmlElement> upSettingsCopy;
    std::unique_ptr<clSemaphore> upInitSemaphore;
    std::vector<clString> vecDevices;
    // Device identifier to display name.
    std::map<clString, clString> mapDevices;
    std::vector<clString> vecChannelNames;
    std::vector<uint32_t> vecRates;
    std::vector<clFormat> vecFormats;
    std::atomic<bool> bDeviceEnded{false};
    clEngineQueue<int32_t> PCMQueue{uStatusWord, bDeviceEnded};
    clEngineQueue<unsigned char> SDMQueue{uStatusWord, bDeviceEnded};

private:
    mutable clMutex FailureMutex;
    std::string strDeviceFailure;
    // No failure: transfers wait again.
    void ClearDeviceFailure();
    // Takes a pending reset request for a push or pull to fail on, keeping it
    // for TakeResetRequest.
    bool TakeResetForTransfer();
    template <class T>
    bool Push(clSyncQueue<T> &Queue, const T *pSrc, uint64_t uFrames, bool &bPrefill);
    template <class T>
    bool Pull(clSyncQueue<T> &Queue, T *pDst, uint64_t uFrames);
    template <class T>
    bool Read(clSyncQueue<T> &Queue, T *pDst, uint64_t uFrames, T Silence, const char *cpUnderrun);
    template <class T>
    bool Write(clSyncQueue<T> &Queue, const T *pSrc, uint64_t uFrames, const char *cpOverrun);
    // ReadSDM of 2 x uFrames byte-frames packed with the markers from
    // uFirstMarker on, the phase running modulo uPhases.
    bool ReadDoPWords(int32_t *ipDst, uint64_t uFrames, uint32_t uFirstMarker, uint32_t uPhases);
    // The marker test, DoP-detected flag, status word and routing of both
    // write forms; uFirstMarker and uPhases as ReadDoPWords.
    bool WriteDoPWords(const int32_t *ipSrc, uint64_t uFrames, uint32_t uFirstMarker, uint32_t uPhases);
    // The byte scratch with room for sizeBytes, resized (and locked) only
    // when the size changes.
    unsigned char *Scratch(size_t sizeBytes);
};
