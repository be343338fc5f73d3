// clReadAudio: the transport of a live input device (type code 5). It owns an
// input back-end of its own, made by type name ("wasapi", and whatever input
// back-ends are registered with clAudioEngineFactory), initialises it for
// input on Open, starts it on the first Read and pulls blocks of 1/75 s out
// of its PCM or SDM queue straight into the caller's buffer. It presents one
// endless track, numbered 1.
//
// Addresses read "audio:device/rate/channels/format/buffer"; the settings of
// an input element (SetDefaults) give the values the address does not set. A
// non-zero status word of the back-end is a rate change: Read returns 0, and
// the next Stop (Next, or SetTrack(1)) restarts the capture at that rate.
// Optional shell commands run before the back-end is initialised (Open) and
// after each start (Read).
//
// Open, Close, Stop, Next, Read, SetDefaults and the destructor hold the
// transport mutex; the format queries do not. Failures throw clXReadAudio
// "clReadAudio::Method(): " followed by the text caught; Open logs instead and
// returns false.
#pragma once

#include "core/clException.h"
#include "core/clString.h"
#include "sources/clAudioTransport.h"
#include "system/clXmlElement.h"
#include "output/clAudioEngine.h"

#include <atomic>
#include <cstdint>
#include <memory>

class clReadAudio : public clAudioTransport
{
public:
    // The texts an address sets.
    struct clCaptureFields
    {
        clString strDevice;
        clString strSampleRate;
        clString strChannels;
        clString strFormat;
        clString strBuffer;
    };

    // A WASAPI input back-end; rate "44100", channels "2", format "auto",
    // buffer "0".
    clReadAudio();
    // The input back-end of type cpEngineType (exact name); an unknown or
    // output-only type throws "clReadAudio::clReadAudio(): unsupported engine
    // type".
    explicit clReadAudio(const char *cpEngineType);
    // Stops, uninitialises and deletes the back-end; never throws (a failure
    // is logged).
    ~clReadAudio() override;

    // Closes, takes the address (an "audio:" address sets the fields it
    // holds, see ParseAddress; any non-empty address becomes the display
    // name), runs the pre-switch script, initialises the back-end for input
    // with at least 2 channels, waits up to 10 s for it and applies the
    // capture format. Never throws: a failure is logged and gives false.
    bool Open(const char *cpAddress, bool bDirect) override;
    // Stops the back-end and applies the capture format again (a pending rate
    // in place of the configured one).
    void Stop() override;
    // Stops and uninitialises the back-end.
    void Close() override;

    // Block geometry from the back-end's rate and channels: rate / 75 frames
    // for PCM, (rate / 8) / 75 bytes per channel for SDM.
    uint64_t GetBlockSize() override;
    uint64_t GetBlockSamples() override;
    uint64_t GetBlockFrames() override;
    // 4 (32-bit samples), or 1 in SDM.
    uint64_t GetSampleSize() override;
    // 32, or 1 in SDM.
    uint32_t GetSampleBits() override;
    bool IsSDM() override;
    uint32_t GetSampleRate() override;
    uint32_t GetNativeRate() override;
    uint32_t GetChannels() override;
    // Starts the back-end when needed (a clXAudioEngine failure is answered
    // with one Reinitialize and Start), then pulls uBlocks blocks. A pending
    // rate change or a failed pull gives 0 (the buffer silent after a failed
    // pull, which also takes a rate change reported meanwhile); else the
    // samples written.
    uint64_t Read(void *vpBuffer, uint64_t uBlocks) override;
    // True for track 1, false otherwise; track 1 applies a pending rate as
    // Stop does and else changes nothing.
    bool SetTrack(uint32_t uTrack) override;
    // The display name, else the address, else the device name, else "".
    const char *GetTrackName(uint32_t uTrack) override;
    // Frames (1-bit samples per channel for SDM) pulled since the format was
    // applied, in seconds; 0 at rate 0.
    double GetPosition() override;
    // Stop, then true.
    bool Next() override;
    // false: the capture is one endless track.
    bool IsEmpty() override;

    // Resets the settings, replaces the back-end when the element's type
    // differs (throws "unsupported engine type: old -> new" for an unknown
    // one, keeping the old back-end), copies the element's keys and keeps a
    // reference to the element (not owned) for later Opens. Null: nothing.
    void SetDefaults(const clXmlElement *pElement);

    // Parses cpAddress when it begins with "audio:": fields split at runs of
    // "/" are device (unless "default"), rate, channels, format and buffer;
    // missing fields keep their values, extra ones are ignored. Other text:
    // false, Fields unchanged.
    static bool ParseAddress(const char *cpAddress, clCaptureFields &Fields);

protected:
    // Sets SDM mode, rate and queue length from the format and the pending
    // (else the configured) rate and clears the position; caller holds the lock.
    void ApplyFormat();
    // Stops and uninitialises the back-end without taking the lock.
    void CloseNL();
    // Takes the back-end's status word; a rate in it becomes the pending
    // rate and is logged. True when there was one.
    bool TakeRateChange();
    // Runs strScript through the shell and logs its result after cpWhat.
    static void RunScript(const clString &strScript, const char *cpWhat);

    std::atomic<bool> bStarted{false};
    bool bShortBuffer = false;
    std::atomic<uint32_t> uPendingRate{0};
    clString strEngineType;
    clString strAddress;
    clString strDisplayName;
    clCaptureFields Fields;
    clString strPreScript;
    clString strPostScript;
    const clXmlElement *pElement = nullptr;
    std::unique_ptr<clAudioEngine> upEngine;
};
