// clWriteMP3: encodes interleaved full-scale 32-bit PCM into an MP3 file with
// LAME, tagged through LAME's ID3v2 calls (UTF-8 texts as UTF-16), with the
// LAME tag frame written over the placeholder at the start when it closes.
// Made once and re-used: a kept encoder is re-armed by the next Create with
// the settings of the run's first file. Every failure throws clXWriteMP3.
#pragma once

#include <cstdint>

#include "core/clAlloc.h"
#include "core/clException.h"
#include "track/clTrackInfo.h"
#include "system/clFileIO.h"

struct lame_global_struct;

class clWriteMP3
{
public:
    clWriteMP3() = default;
    clWriteMP3(const clWriteMP3 &) = delete;
    clWriteMP3 &operator=(const clWriteMP3 &) = delete;
    // Releases the encoder without flushing and closes the file.
    virtual ~clWriteMP3();

    // Creates cpPath (truncated when it exists) for uRate (32000, 44100 or
    // 48000) and uChannels (1 or 2), after finishing the previous file. The
    // first Create with no kept encoder sets it up: bVbr with iQuality below
    // 10 is VBR quality iQuality, bVbr with 10 to 320 ABR at iQuality kbps,
    // !bVbr up to 320 CBR at iQuality kbps (128 below 32), above 320 a LAME
    // preset code. Tags come from Track. Returns LAME's non-negative result.
    virtual int Create(const char *cpPath, uint32_t uRate, uint32_t uChannels, bool bVbr, int32_t iQuality,
                       const clTrackInfo &Track);
    // Flushes and writes the LAME tag frame when anything was encoded, closes
    // the file and, unless bKeep, releases the encoder. Throws, after all of
    // that, when the flush or a file operation failed.
    virtual void Close(bool bKeep);
    // Encodes the whole frames of sizeCount interleaved samples; returns the
    // MP3 bytes written for them (may be 0). Throws without an encoder:
    // before the first Create and after Close(false).
    virtual int Write(const int32_t *ipSamples, uint64_t sizeCount);

private:
    void CreateEncoder(uint32_t uRate, uint32_t uChannels, bool bVbr, int32_t iQuality);
    void SetTags();
    // Flush and LAME tag frame; throws on failure.
    void Finish();

    lame_global_struct *Encoder = nullptr;
    clTrackInfo TrackInfo;
    clFileIO File;
    clAlloc EncodeBuffer;
};
