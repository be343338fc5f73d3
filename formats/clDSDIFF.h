// clDSDIFF: DSDIFF files (uncompressed DSD), read and written. The sound data
// is byte-interleaved in file channel order, most significant bit first;
// reading maps the file's channels to the system's channel order by their
// ids (or to the 5.1 frame), writing stores them in file order with an "ID3 "
// chunk after the sound data. A DST-compressed file opens but has no readable
// sound data. Failures throw clXDSDIFF.
#pragma once

#include <cstdint>

#include "core/clAlignedAlloc.h"
#include "formats/clContentDSD.h"
#include "formats/clDSDIFFChunk.h"

class clDSDIFF : public clContentDSD
{
public:
    clDSDIFF() = default;
    // Closes, dropping any failure.
    ~clDSDIFF() override;

    // Walks the form (clDSDIFFFormChunk::Read); failures read
    // "clDSDIFF::Open(): clDSDIFFFormChunk::Read(): ...", with the inner
    // code's text when it is not 0.
    void Open(clStreamReader *pStream) override;
    // While writing: the tag chunk and the final sizes ("clDSDIFF::Close():
    // ..."). Then stops and deletes the stream and resets every chunk.
    void Close() override;
    // Creates or truncates the file and writes the headers with a sound data
    // size of 0 ("clDSDIFF::Create(): ...").
    void Create(const char *cpFileName, uint32_t uSampleRate, uint32_t uChannels, const clTrackInfo &Track) override;
    // uSize must be a multiple of the channel count; the rest of the buffer
    // past the bytes returned holds 0xAA.
    uint64_t Read(void *vpBuffer, uint64_t uSize) override;
    // uSize must be a multiple of 6; refused when a channel has no place in
    // the 5.1 frame.
    uint64_t Read_5_1(void *vpBuffer, uint64_t uSize) override;
    uint64_t Write(const void *vpData, uint64_t uSize) override;
    uint64_t Write_5_1(const void *vpData, uint64_t uSize) override;
    // The bytes per channel of 1/75 s, rounded up to an even count.
    uint32_t GetBlockSize() override;
    uint32_t GetSampleRate() override { return FormChunk.PropChunk.GetSampleRate(); }
    uint32_t GetChannels() override { return FormChunk.PropChunk.GetChannels(); }
    uint64_t GetSampleCount() override { return GetDataSize() * 8; }
    uint64_t GetFrameCount() override;
    // The index must be a multiple of the channel count.
    void SeekSample(uint64_t uSample) override;
    // Rounded down to a multiple of 8 frames.
    void SeekFrame(uint64_t uFrame) override;
    uint64_t GetPosition() override { return FormChunk.DataChunk.BytesDone; }
    uint64_t GetDataSize() override { return FormChunk.DataChunk.GetSize(); }
    int32_t GetCompression() override { return FormChunk.PropChunk.GetCompression(); }
    bool HasSpeakerLayout() override { return FormChunk.PropChunk.GetSpeakerConfig(); }
    // The tag read from the file.
    clID3tag *GetTag() override { return &FormChunk.Tag; }
    void SetTag(const clID3tag &Src) override;

private:
    void WriteHeaderBlock();
    // Throws cpMethod "channel outside the 5.1 frame" when a channel's 5.1
    // position lies outside the 6-channel frame.
    void Check51(const char *cpMethod) const;
    void FitScratch(uint64_t uSize, bool bExact);

    clAlignedAlloc Scratch;
    clDSDIFFFormChunk FormChunk;
    uint64_t TagSize = 0;
    const uint8_t *TagBytes = nullptr;  // in TrackInfo or Tag until Close
};
