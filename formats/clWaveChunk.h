// The chunk tree of a WAVE (RIFF, RF64, BW64) or AIFF file: walked from a
// byte stream when a file is read, built for a new file, and written back as
// headers when writing ends (with the switch to RF64 above 0x7FFFFFFF bytes).
// Every failure throws clXWave (code 0); stream, file and tag errors pass
// through.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/clString.h"
#include "formats/clID3tag.h"
#include "net/stream/clStreamReader.h"
#include "system/clFileIO.h"

enum WaveKind : int32_t
{
    WaveKindNone = 0,
    WaveKindWave = 1,
    WaveKindAiff = 2
};

// A chunk the system does not interpret (payload skipped), the base of the
// others; also the kept "ds64" placeholder (empty Id).
class clWaveChunk
{
public:
    clWaveChunk() = default;
    clWaveChunk(const uint8_t *ucpHeader, const clString &strId, uint64_t uiSize);
    clWaveChunk(const clWaveChunk &) = delete;
    clWaveChunk &operator=(const clWaveChunk &) = delete;
    virtual ~clWaveChunk() = default;
    // Writes the chunk's header (and the payload it keeps) to the output;
    // nothing here.
    virtual void WriteHeader(clFileIO &File);

    // The first sub-chunk of that id, or none.
    clWaveChunk *GetSubChunkById(const char *cpId) const;

    clString Id;
    int64_t HeaderPos = 0;
    uint64_t sizeChunk = 0;
    std::array<uint8_t, 8> Header{};
    std::vector<std::unique_ptr<clWaveChunk>> SubChunks;

protected:
    // Records the header position at the first write, seeks back to it later.
    void PositionOutput(clFileIO &File);
};

class clWaveFormatChunk : public clWaveChunk
{
public:
    // Reads a "fmt " or "COMM" payload; the reader ends at the next header.
    // Refuses (clXWave) no channels or more than 128, a rate of 0 or above
    // 100 MHz, samples under 8 bits and valid bits beyond the container.
    clWaveFormatChunk(const uint8_t *ucpHeader, clStreamReader &Reader, bool bAiff);
    // The chunk of a new file: integer PCM, container 16, 24 or 32 bits.
    clWaveFormatChunk(uint32_t uRate, uint32_t uBits, uint32_t uChannels, bool bAiff);
    void WriteHeader(clFileIO &File) override;

    uint32_t GetChannels() const;
    uint32_t GetSampleRate() const;
    // The valid bits (the container width when an extensible chunk says 0).
    uint32_t GetBits() const;
    uint32_t GetBytesPerSample() const;
    // The sample type; throws "clWaveFormatChunk::IsFloat(): unsupported
    // format" (plus ": " and the tag without the extension) for other types.
    bool IsFloat() const;

    // The 80-bit extended rate of "COMM" to and from Hz; 0 or above 12.8 MHz
    // throws "clWaveFormatChunk::Int2Ext(): range error" (Ext2Int likewise;
    // a value below 1 reads as 0).
    static void Int2Ext(uint8_t *ucpExt, uint32_t uRate);
    static uint32_t Ext2Int(const uint8_t *ucpExt);

    std::unique_ptr<std::array<uint8_t, 18>> CommData;
    std::unique_ptr<std::array<uint8_t, 40>> FmtData;

private:
    uint16_t Fmt16(int iOffset) const;
    uint32_t Fmt32(int iOffset) const;
    bool Extensible() const;
};

class clWaveDataChunk : public clWaveChunk
{
public:
    // Reads the header part of "data" or "SSND"; uiDs64Size is the "ds64"
    // data size, 0 without one. Bounded sample data is cut to what a local
    // stream holds; a size of 0 or from 0xFFFFFFF0 on (a streamed file's)
    // before bytes of a local stream reads as the rest of the stream.
    clWaveDataChunk(const uint8_t *ucpHeader, clStreamReader &Reader, bool bAiff, uint64_t uiDs64Size);
    // The empty chunk of a new file.
    explicit clWaveDataChunk(bool bAiff);
    void WriteHeader(clFileIO &File) override;

    // Moves DataPos and the reader uiOffset bytes into the sample data;
    // nothing when unbounded, "clWaveDataChunk::Seek(): sizeNewPos >=
    // sizeChunk" past it.
    void Seek(uint64_t uiOffset);
    // The sample bytes: sizeChunk, less the 8-byte field of "SSND".
    uint64_t GetDataSize() const;

    std::unique_ptr<std::array<uint8_t, 8>> SsndHeader;
    uint64_t DataStart = 0;
    uint64_t DataPos = 0;
    uint64_t DataEnd = 0;
    clStreamReader *Reader = nullptr;
};

class clWaveTagChunk : public clWaveChunk
{
public:
    // A tag read with its chunk: TagData is the payload and pad byte, Tag parsed.
    clWaveTagChunk(const uint8_t *ucpHeader, const clString &strId, uint64_t uiSize, std::vector<uint8_t> &&vecData);
    // The tag chunk of a new file: "ID3 " (AIFF) or "id3 " with a copy of the bytes.
    clWaveTagChunk(const uint8_t *ucpTag, uint64_t uiSize, bool bAiff);
    void WriteHeader(clFileIO &File) override;

    std::vector<uint8_t> TagData;
    clID3tag Tag;
};

class clWaveMainChunk : public clWaveChunk
{
public:
    // Longest tag chunk read; a longer one is passed over like an unknown chunk.
    static constexpr uint64_t kMaxTagSize = 64u << 20;

    // Walks the file from the reader's position; leaves the reader at the
    // first sample byte. A chunk that runs past the end of a local file ends
    // the walk there.
    explicit clWaveMainChunk(clStreamReader &Reader);
    // The tree of a new file; an unknown kind throws
    // "clWaveMainChunk::clWaveMainChunk(): unknown type".
    clWaveMainChunk(WaveKind eKind, uint32_t uRate, uint32_t uBits, uint32_t uChannels, const uint8_t *ucpTag,
                    uint64_t uiTagSize);
    // Rewrites every header from offset 0: RIFF with "JUNK" up to 0x7FFFFFFF
    // bytes, RF64 with "ds64" above, or FORM.
    void WriteHeader(clFileIO &File) override;

    WaveKind GetKind() const;

    uint64_t riffSize = 0;
    uint64_t dataSize = 0;
    uint64_t sampleCount = 0;
    uint32_t tableLength = 0;
    std::unique_ptr<std::array<char, 4>> AiffType;
    std::unique_ptr<std::array<char, 4>> WaveType;

private:
    void ReadTag(clStreamReader &Reader, const uint8_t *ucpHeader, const clString &strId, uint64_t uiSize);
};
