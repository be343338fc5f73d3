// clWriteWV: encodes interleaved full-scale 32-bit PCM, or byte-interleaved
// 1-bit data as native DSD, into a WavPack file through libwavpack, writing
// the blocks through its own file; Close rewrites the first block with the
// final sample count and appends the track's APEv2 tag. Made once and re-used
// for every file: Create closes any open file first. Every failure throws
// clXWriteWV.
#pragma once

#include <cstdint>
#include <string>

#include "core/clAlignedAlloc.h"
#include "core/clAlloc.h"
#include "core/clException.h"
#include "track/clTrackInfo.h"
#include "system/clFileIO.h"

// The library's own types; wavpack.h stays out of this header (its macros
// clash with other codec headers).
typedef struct WavpackContext WavpackContext;


class clWriteWV
{
public:
    clWriteWV();
    clWriteWV(const clWriteWV &) = delete;
    clWriteWV &operator=(const clWriteWV &) = delete;
    // As Close; a failure is only logged.
    virtual ~clWriteWV();

    // Closes any open file, then creates cpFileName (UTF-8, truncated when it
    // exists) for uRate Hz, uBits and uChannels (2 to 6 or 8); an argument of
    // 0 keeps the track record's value. Bits 1 selects 1-bit output, uRate
    // then being the 1-bit sample rate. Returns WavpackPackInit's value. The
    // file stays open after a failure, until the next Close.
    virtual int Create(const char *cpFileName, uint32_t uRate, uint32_t uBits, uint32_t uChannels,
                       const clTrackInfo &Track);
    // Flushes, rewrites the first block, appends the tag and closes the
    // file; resets the writer either way. Throws, after closing, when any of
    // these failed. Does nothing without an open file.
    virtual void Close();
    // 1-bit: packs the whole frames of sizeCount interleaved bytes (8 samples
    // each, the earliest in the most significant bit); returns sizeCount.
    virtual uint64_t Write(const uint8_t *ucpBytes, uint64_t sizeCount);
    // PCM: packs the whole frames of sizeCount interleaved samples reduced
    // to the stream width; returns sizeCount.
    virtual uint64_t Write(const int32_t *ipSamples, uint64_t sizeCount);

    // Body of the block-output callback: 1 when the block was written.
    int BlockOutput(const void *vpBlock, int32_t iBytes);

private:
    // Appends one APEv2 text item (the value without a terminating zero);
    // nothing when either is null.
    void AppendTag(const char *cpKey, const char *cpValue);
    // Rewrites the first block and writes the tag; returns the failure text,
    // empty when none.
    std::string Finish();
    void Pack(int32_t *ipBuffer, uint64_t sizeCount);

    struct ConfigRecord;  // the library's configuration record

    uint32_t OutputBits = 16;
    WavpackContext *Context = nullptr;
    ConfigRecord *Config = nullptr;
    clTrackInfo TrackInfo;
    clFileIO File;
    clAlloc FirstBlock;
    clAlignedAlloc SampleBuffer;
    bool bBlockFailed = false;  // a block could not be written since Create
};
