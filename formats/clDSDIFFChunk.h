// The chunks of a DSDIFF file: every chunk is a 4-byte id, a big-endian 64-bit
// data size, the data and a pad byte after odd sizes. clDSDIFFFormChunk walks
// the "FRM8" form ("FVER", "PROP", "DSD ", "ID3 ", others skipped);
// clDSDIFFPropChunk holds the sound properties ("FS  ", "CHNL", "CMPR",
// "ABSS", "LSCO") in file byte order and the channel maps. Failures throw
// clXDSDIFF (code 0).
#pragma once

#include <cstdint>
#include <vector>

#include "formats/clContentDSD.h"

class clDSDIFFChunk
{
public:
    virtual ~clDSDIFFChunk() = default;

    // The data size from the raw header.
    uint64_t GetSize() const;
    // Fills id and raw header.
    void SetHeader(const char *cpId, uint64_t uSize);
    // Takes id and raw header of a header read from the file.
    void SetRawHeader(const uint8_t *ucpHeader);
    bool IsId(const char *cpId) const;
    void Reset();

    // Writing: the header's file offset, 0 until first written. Reading the
    // sound data: the offset of its first byte.
    uint64_t ChunkPos = 0;
    char ChunkId[5] = {};
    uint8_t RawHeader[12] = {};
};

class clDSDIFFVersChunk : public clDSDIFFChunk
{
public:
    uint8_t Version[4] = {};
};

class clDSDIFFPropChunk : public clDSDIFFChunk
{
public:
    static constexpr uint16_t kNoSpeakerConfig = 65535;

    // Reads PROP's data (its header has been read); returns the bytes
    // consumed, pad bytes included. Errors: "clDSDIFFPropChunk::Read(): ...".
    uint64_t Read(clStreamReader *pStream);
    // Fills the chunk for writing rate and channels; with bLayout and up to
    // 6 channels the standard speaker ids, else "C000", "C001", ...
    void Setup(uint32_t uSampleRate, uint32_t uChannels, bool bLayout);
    // Writes PROP with its sub-chunks at the file's position.
    void Write(clFileIO &File) const;
    void Reset();

    uint32_t GetSampleRate() const;
    uint32_t GetChannels() const;
    // The 4-character id of a channel; uChIdx must be below GetChannels().
    const char *GetChannelId(uint32_t uChIdx) const;
    // A channel's position in the channel order for uChannels channels.
    uint32_t GetChannelSlot(uint32_t uChIdx, uint32_t uChannels) const;
    // A channel's position in the 5.1 frame; unnamed channels keep their index.
    uint32_t GetChannelSlot51(uint32_t uChIdx) const;
    // 0 "DSD ", 1 "DST "; anything else throws.
    int32_t GetCompression() const;
    // Whether the channels carry speaker positions.
    bool GetSpeakerConfig() const;
    // PROP's data size for n channels as Setup writes it.
    uint64_t SetupSize() const;

    // Values in file byte order.
    char PropType[4] = {};
    uint8_t SampleRate[4] = {};
    uint8_t ChannelCount[2] = {};
    std::vector<char> ChannelIds;
    char CompressionType[4] = {};
    uint8_t CompressionNameLen = 0;
    std::vector<char> CompressionName;
    uint8_t StartTime[8] = {};
    uint8_t SpeakerConfig[2] = {};
    std::vector<uint32_t> ChannelSlots;
    std::vector<uint32_t> ChannelSlots51;

private:
    // Frees the arrays and zeroes the values; the header stays.
    void ResetValues();
    void MakeSlots();
};

class clDSDIFFDataChunk : public clDSDIFFChunk
{
public:
    // Reads up to uSize sound bytes (fewer only at the end of the stream) and
    // counts them in BytesDone; throws "clDSDIFFDataChunk::Raw(): no data"
    // without a stream.
    uint64_t Raw(void *vpBuffer, uint64_t uSize);
    // Moves to the byte offset inside the sound data; past its end throws
    // "clDSDIFFDataChunk::Seek(): newpos > length". Nothing without a stream.
    void Seek(uint64_t uOffset);
    void Reset();

    clStreamReader *Stream = nullptr;  // borrowed from the container
    uint64_t BytesDone = 0;
};

class clDSDIFFFormChunk : public clDSDIFFChunk
{
public:
    // Reads and checks the form and walks its chunks, then (local streams)
    // looks for a tag after the form. On a local stream, chunks that run
    // past its end end the walk and the sound data is what the file holds;
    // a tag chunk cut short is refused before its memory is taken. Refuses no
    // channels or more than 128 and a rate of 0 or above 100 MHz.
    // Errors: "clDSDIFFFormChunk::Read(): ...".
    void Read(clStreamReader *pStream);
    void Reset();

    char FormType[4] = {};
    clDSDIFFVersChunk VersChunk;
    clDSDIFFPropChunk PropChunk;
    clDSDIFFDataChunk DataChunk;
    clID3tag Tag;

private:
    void Walk(clStreamReader *pStream);
    // Reads a tag of at most uAvail bytes at the stream's position into Tag
    // when it begins "ID3", reading no more than its own size; returns the
    // bytes consumed. bChunk: fewer bytes than that throw "read size
    // mismatch, chunk 'ID3 '".
    uint64_t ReadTag(clStreamReader *pStream, uint64_t uAvail, bool bChunk);
};
