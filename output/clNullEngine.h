// clNullEngine: the output back-end without a device. Every push is dropped
// at once (a set prefill flag still starts the back-end), a pull hands out
// silence, one device ("default", "Default") is listed and a fixed table of
// 18 PCM and 17 SDM rates is announced. It has no thread and never waits;
// everything it does not replace is the base behaviour.
//
// Initialize, Uninitialize, DiscoverFormats and SetSDM throw clXNullEngine
// "clNullEngine::Method(): " followed by the text of any clException raised
// inside them (error code 0); standard exceptions pass through.
#pragma once

#include "output/clAudioEngine.h"

class clNullEngine : public clAudioEngine
{
public:
    // pSettingsElement (may be null) as the base; the SDM flag is off, the
    // rate list empty and the device bit depth 0.
    explicit clNullEngine(const clXmlElement *pSettingsElement = nullptr);
    ~clNullEngine() override;

    // The list and map hold the one device "default" ("Default").
    void ListDevices(uint32_t uIgnored = 0, uint32_t uReserved = 0) override;
    // Uninitialize, the base Initialize, the PCM table as rate list and a
    // device bit depth of 32.
    void Initialize(const clString &strDeviceName, uint32_t uChannelCount, uint32_t uPeriodMs, uint32_t uDir,
                    const clXmlElement *pSettingsElement) override;
    // Empties the rate list, device bit depth 0, then the base Uninitialize.
    void Uninitialize() override;
    // One record per rate of both tables, the PCM records first: bits the bit
    // depth when set, else the device bit depth (1 for SDM); channels the
    // stream channels, or 2 when there are none.
    void DiscoverFormats() override;
    // true.
    bool SupportsSDM() override;
    // Stores the flag and makes the rate list the SDM or the PCM table;
    // returns the flag.
    bool SetSDM(bool bEnable) override;
    // A set bPrefill is cleared and StartOnDemand runs; the block is dropped.
    // Always true.
    bool PushPCM(const int32_t *ipSamples, uint64_t uFrames, bool &bPrefill) override;
    bool PushSDM(const unsigned char *ucpData, uint64_t uFrames, bool &bPrefill) override;
    // uFrames x stream channels of silence (0, or the byte 0xAA); true.
    bool PullPCM(int32_t *ipDst, uint64_t uFrames) override;
    bool PullSDM(unsigned char *ucpDst, uint64_t uFrames) override;

private:
    bool Push(bool &bPrefill);
    void UseRateTable(const uint32_t *upTable);
};
