// clWinEngine: the back-end of the system's audio endpoints in exclusive
// mode. It enumerates the endpoints of a direction into the device list and
// map (identifier to name, with "Default endpoint" under the empty
// identifier), opens the configured endpoint or the default one, and
// discovers the exclusive formats it takes over 18 rates and the sample
// widths that suit its type (from its name: Speakers, Headphones, Line,
// Microphone, S/PDIF, else Default), giving the PCM rate list, the DoP rate
// list and the format list. No endpoint object is held between operations.
//
// An identifier the enumeration did not list reaches the sound system only
// when platform::audio::IsSafeEndpointId accepts it.
//
// Streaming runs on a device thread from Start to Stop: it joins the
// real-time class, opens the endpoint afresh, sets up an exclusive
// event-driven client (input falls back to the shared mix format),
// pre-rolls one silent period on output and moves one period per event
// between the queue and the device buffer. The period and
// buffer the device granted and every underrun it counts are logged.
//
// Failures of the endpoint layer throw clXWinEngine
// "clWinEngine::Method(): Interface::Call()" with the error's code and text.
#pragma once

#include "core/clAlignedAlloc.h"
#include "platform/audio/Endpoint.h"
#include "system/clSemaphore.h"
#include "system/clThread.h"
#include "output/clAudioEngine.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class clWinEngine : public clAudioEngine, protected clThread
{
public:
    // Endpoint types, from the endpoint's name.
    enum : uint32_t
    {
        TypeDefault = 0,
        TypeSpeakers = 1,
        TypeHeadphones = 2,
        TypeLine = 3,
        TypeMicrophone = 4,
        TypeSPDIF = 5
    };

    clWinEngine();
    // pSettingsElement (may be null) as the base.
    explicit clWinEngine(const clXmlElement *pSettingsElement);
    // Releases what is held and uninitialises; never throws.
    ~clWinEngine() override;

    // Enumerates the endpoints of uDir (0 output, 1 input) afresh into the
    // device list and map; the log name follows the engine's own direction.
    void DeviceLookup(uint32_t uDir, uint32_t uReserved = 0) override;
    // Uninitialize, the base Initialize, then opens the endpoint strDeviceName
    // (an identifier, empty for the default one; the settings' endpoint or
    // device key replaces it) and discovers its formats. An endpoint without
    // any rate is logged ("No rates available!") and leaves the lists empty.
    void Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs, uint32_t uDir,
                    const clXmlElement *pSettingsElement) override;
    // Releases what is held, then the base Uninitialize; the device map stays.
    void Uninitialize() override;
    // Refused (false, nothing changed) unless SupportsSDM; else a change of
    // mode makes the rate list the DoP or the PCM rates. Returns the flag.
    bool SetSDM(bool bEnable) override;
    // The base SetSampleRate; then the first discovered format at the device
    // rate gives the device bit depth.
    void SetSampleRate(uint32_t uStreamRate) override;

    // The base Start, then the device thread; returns once the thread has
    // started the client. A set-up failure is logged by the thread, which is
    // joined; the base Stop runs and the failure is thrown again here. A
    // thread still running throws clXThread "clThread::Create(): already
    // running!". Start and Stop hold the back-end's lock, so calls from
    // several threads run one after the other; a Start that a Stop overtook
    // (called before the Stop, served after it) starts nothing.
    void Start() override;
    // While the queue is active: the base Stop (the thread plays out the
    // whole periods queued), then joins the thread. Else nothing. No thread
    // of the back-end runs when it returns.
    void Stop() override;

    // One log line '#': log name, " ", cpWhere, ": ", cpWhat. Never throws.
    virtual void LogError(const char *cpWhere, const char *cpWhat);
    // Tests every rate with the container and valid bits on the activated
    // client, appending what it takes to the lists; returns the rate count.
    virtual uint32_t DiscoverFormat(uint32_t uContainerBits, uint32_t uValidBits);

protected:
    // The device thread; never lets an exception out.
    uint32_t Execute(void *vpParam) override;
    // Sets up the client on the opened endpoint: period, format (with
    // failover), event, buffers, service. Throws clXWinEngine.
    void StartAudioClient();
    // One output period: uFrames stream frames of the exchange buffer into
    // the device buffer in the current format.
    void ConvertToDevice(unsigned char *ucpDevice, const int32_t *ipExchange, uint32_t uFrames);
    // One input period of uFrames device frames (twice as many stream frames
    // in dual wire) into the exchange buffer; returns the stream frames.
    uint32_t ConvertFromDevice(int32_t *ipExchange, const unsigned char *ucpDevice, uint32_t uFrames);
    // Logs each underrun (overrun on input) the client counted since the
    // last call, with its running count and the stream time uFramesMoved
    // device frames give: the first of a run at '?' (the status line),
    // the others at ' '.
    void SayUnderruns(uint64_t uFramesMoved);
    // Drops the client and the mix format.
    void ReleaseAudioClient();
    // The first device format after iAfter with uRate and, unless 0, uBits
    // container bits; -1 when none.
    int32_t FindFormat(int32_t iAfter, uint32_t uRate, uint32_t uBits) const;
    bool HasBits(uint32_t uBits) const;

    // Takes the provider, enumerates when the device map is empty and, unless
    // bListOnly, reads endpoint, device and period_time from the settings,
    // opens the endpoint and sets its name and type. Throws clXWinEngine
    // "clWinEngine::InitAudioBase(): multi-entry" while a provider is held.
    void InitAudioBase(uint32_t uDir, bool bListOnly);
    // Drops the client and the endpoint, then the provider (logging
    // " engine uninitialized"); buffer frames 0.
    void ReleaseAudioBase();
    // The rate list of the stream rates given: device rates, as the base
    // checks them, so halved in dual wire.
    void UseRates(const std::vector<uint32_t> &vecStreamRates);

    int32_t iFormatIndex = -1;
    uint32_t uEndpointType = TypeDefault;
    uint32_t uBufferFrames = 0;
    // Requested device period in 100 ns; 0 or less: the device default.
    int64_t iPeriod = 0;
    // Exclusive formats the endpoint took, in discovery order.
    std::vector<platform::audio::WaveFormat> vecDeviceFormats;
    platform::audio::EndpointProvider *pEnumerator = nullptr;
    std::unique_ptr<platform::audio::Endpoint> upDevice;
    std::unique_ptr<platform::audio::AudioClient> upAudioClient;
    clString strEndpointRequested;
    clString strEndpointName;
    uint32_t uStreamFrames = 0;
    // Underruns of the running client logged so far.
    uint64_t uUnderrunsSaid = 0;
    bool bMixFormat = false;
    platform::audio::WaveFormat MixFormat{};
    platform::audio::WaveFormat CurrentFormat{};
    clAlignedAlloc ExchangeBuffer;
    clAlignedAlloc ChannelBuffer;
    clAlignedAlloc DeviceChannelBuffer;
    // The thread's answer to Start: posted once the client runs or set-up failed.
    clSemaphore StartSignal;
    std::exception_ptr epStartError;
    // Stream rates (1-bit rates for DoP) in the order first found.
    std::vector<uint32_t> vecPCMRates;
    std::vector<uint32_t> vecDoPRates;
};
