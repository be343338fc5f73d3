// clContentDSD: the abstract DSD (1-bit) container behind clDSF and clDSDIFF:
// opening on a byte stream, creating a file, reading and writing
// byte-interleaved 1-bit data (one byte of 8 samples per channel in turn, the
// earliest sample in the most significant bit), also as fixed 5.1 frames
// (front left, front right, centre, LFE, back left, back right), seeking and
// the format queries. Sizes and positions count bytes over all channels, frame
// counts 1-bit samples per channel. One thread at a time.
#pragma once

#include <cstdint>

#include "core/clException.h"
#include "formats/clID3tag.h"
#include "net/stream/clStreamReader.h"
#include "track/clTrackInfo.h"
#include "system/clFileIO.h"

class clContentDSD
{
public:
    // DSD silence: fills absent 5.1 positions and bytes past the data.
    static constexpr uint8_t kSilence = 0xAA;

    clContentDSD();
    clContentDSD(const clContentDSD &) = delete;
    clContentDSD &operator=(const clContentDSD &) = delete;
    // Subclasses close first and drop any failure.
    virtual ~clContentDSD();

    // Closes, takes ownership of the stream (also when this fails), reads and
    // checks the headers and the tag; afterwards the stream stands at the
    // first sample byte. Throws the subclass's exception.
    virtual void Open(clStreamReader *pStream) = 0;
    // Finishes a file being written, closes it, stops and deletes the
    // stream, resets the format state; harmless when nothing is open.
    virtual void Close() = 0;
    // Here: keeps a copy of the record. Subclasses close, call this, create
    // or truncate the file and write the initial headers.
    virtual void Create(const char *cpFileName, uint32_t uSampleRate, uint32_t uChannels, const clTrackInfo &Track);
    // Byte-interleaved bytes of all the file's channels from the current
    // position; fewer (or 0) at the end of the data.
    virtual uint64_t Read(void *vpBuffer, uint64_t uSize) = 0;
    // As Read, widened to 6-channel 5.1 frames; absent positions hold 0xAA.
    virtual uint64_t Read_5_1(void *vpBuffer, uint64_t uSize) = 0;
    // Appends byte-interleaved bytes of the created channel count. Here: 0.
    virtual uint64_t Write(const void *vpData, uint64_t uSize);
    // Writes the positions of 5.1 frames the file's layout holds. Here: 0.
    virtual uint64_t Write_5_1(const void *vpData, uint64_t uSize);
    // Bytes per channel of one read block.
    virtual uint32_t GetBlockSize() = 0;
    virtual uint32_t GetSampleRate() = 0;
    virtual uint32_t GetChannels() = 0;
    // 1-bit samples of all channels together.
    virtual uint64_t GetSampleCount() = 0;
    // 1-bit samples per channel.
    virtual uint64_t GetFrameCount() = 0;
    // Moves to a sample index over all channels (or per channel), rounded
    // down to a readable position; beyond the data throws.
    virtual void SeekSample(uint64_t uSample) = 0;
    virtual void SeekFrame(uint64_t uFrame) = 0;
    // Byte position inside the sample data over all channels.
    virtual uint64_t GetPosition() = 0;
    // Valid sample bytes over all channels.
    virtual uint64_t GetDataSize() = 0;
    // 0 plain DSD, 1 DST. Here: 0.
    virtual int32_t GetCompression();
    // Whether the channels carry standard speaker positions. Here: true.
    virtual bool HasSpeakerLayout();
    // The container's tag; never null.
    virtual clID3tag *GetTag();
    // Replaces the container's tag with a copy of Src (its own frames).
    virtual void SetTag(const clID3tag &Src);

    // Replaces every byte b by BitReverse[b].
    void ReverseBits(uint8_t *ucpBuffer, uint64_t uSize) const;
    // Source byte j*S+i goes to destination byte j*D+upMap[i] for every
    // frame j and source channel i < S; other destination bytes stay.
    static void SpreadChannels(uint8_t *ucpDst, const uint8_t *ucpSrc, uint64_t uFrames, const uint32_t *upMap,
                               uint32_t uDstChannels, uint32_t uSrcChannels);
    // Destination byte j*D+i comes from source byte j*S+upMap[i] for every
    // frame j and destination channel i < D.
    static void GatherChannels(uint8_t *ucpDst, const uint8_t *ucpSrc, uint64_t uFrames, const uint32_t *upMap,
                               uint32_t uDstChannels, uint32_t uSrcChannels);

    // Reads until uSize bytes arrived or the stream ends, so that a short
    // read from a slow stream does not break the channel alignment.
    static uint64_t ReadFull(clStreamReader *pStream, void *vpBuffer, uint64_t uSize);

    // Entry i is i with its 8 bits in reverse order.
    uint8_t BitReverse[256];

protected:
    // Copies tag Src into Dst: the frames are rebuilt from Src's bytes.
    static void CopyTag(clID3tag &Dst, const clID3tag &Src);
    // Stops and deletes the stream, if one is held.
    void DropStream();

    clStreamReader *Stream = nullptr;  // owned from Open until Close
    clFileIO File;                     // the file being written
    clTrackInfo TrackInfo;             // copy of the record given to Create
    clID3tag Tag;
};
