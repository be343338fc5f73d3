// A 16-bit source at 44.1 kHz in 1/75 s blocks for the block-loop
// benchmarks, which fill the engine's reads themselves.
#pragma once

#include <cstdint>

#include "sources/clAudioTransport.h"

class clBenchSource : public clAudioTransport
{
public:
    static constexpr uint32_t uRate = 44100;

    explicit clBenchSource(uint32_t uChannels) : uChannels(uChannels) {}
    bool Open(const char *, bool) override { return true; }
    void Close() override {}
    uint64_t GetBlockSize() override { return uRate / 75 * uChannels * 2; }
    uint64_t GetSampleSize() override { return 2; }
    uint32_t GetSampleBits() override { return 16; }
    uint32_t GetSampleRate() override { return uRate; }
    uint32_t GetNativeRate() override { return uRate; }
    uint32_t GetChannels() override { return uChannels; }
    uint64_t Read(void *, uint64_t) override { return 0; }

private:
    uint32_t uChannels;
};
