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
// Failures of the endpoint layer throw clXWinEngine
// "clWinEngine::Method(): Interface::Call()" with the error's code and text.
#pragma once

#include "platform/audio/Endpoint.h"
#include "win/clAudioEngine.h"

#include <cstdint>
#include <memory>
#include <vector>

class clWinEngine : public clAudioEngine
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

    // One log line '#': log name, " ", cpWhere, ": ", cpWhat. Never throws.
    virtual void LogError(const char *cpWhere, const char *cpWhat);
    // Tests every rate with the container and valid bits on the activated
    // client, appending what it takes to the lists; returns the rate count.
    virtual uint32_t DiscoverFormat(uint32_t uContainerBits, uint32_t uValidBits);

protected:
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
    // Stream rates (1-bit rates for DoP) in the order first found.
    std::vector<uint32_t> vecPCMRates;
    std::vector<uint32_t> vecDoPRates;
};
