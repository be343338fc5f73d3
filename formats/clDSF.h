// clDSF: DSF files, read and written. The file is a "DSD " chunk (sizes and
// the tag's offset), a "fmt " chunk, a "data" chunk of block groups (one block
// of every channel in turn, the last group's blocks filled up with 0x00) and
// an optional ID3v2 tag at the end; numbers are little-endian. Reading turns
// the blocks into byte-interleaved bytes, most significant bit first; writing
// collects bytes until whole block groups exist and patches the headers at
// Close. Failures throw clXDSF.
#pragma once

#include <cstdint>

#include "core/clAlignedAlloc.h"
#include "dsp/resample/rebuffer/clReBuffer.h"
#include "formats/clContentDSD.h"

class clDSF : public clContentDSD
{
public:
    static constexpr uint32_t kHeaderSize = 92;
    static constexpr uint32_t kBlockSize = 4096;

    clDSF() = default;
    // Closes, dropping any failure.
    ~clDSF() override;

    // Reads and checks the three chunk headers and, on a seekable stream,
    // the tag (one that cannot be parsed is logged and dropped). Refuses more
    // than 128 channels, a rate of 0 or above 100 MHz, and a block size other
    // than 4096. Failures:
    // "clDSF::Open(): clDSF::ReadHeaders(): ...", with the inner error code's
    // text when it is not 0.
    void Open(clStreamReader *pStream) override;
    // While writing: the last block group, the tag and the final headers
    // ("clDSF::Close(): ..."). Then stops and deletes the stream and clears
    // the format state and the tag.
    void Close() override;
    // Creates or truncates the file, builds the tag from the record and
    // writes placeholder headers ("clDSF::Create(): ...").
    void Create(const char *cpFileName, uint32_t uSampleRate, uint32_t uChannels, const clTrackInfo &Track) override;
    // uSize must be a multiple of block size x channels; past the valid
    // data the buffer is filled with 0xAA and the valid count returned.
    uint64_t Read(void *vpBuffer, uint64_t uSize) override;
    uint64_t Read_5_1(void *vpBuffer, uint64_t uSize) override;
    // Accepts every byte; bytes short of a whole block group wait for the
    // next call or Close.
    uint64_t Write(const void *vpData, uint64_t uSize) override;
    uint64_t Write_5_1(const void *vpData, uint64_t uSize) override;
    uint32_t GetBlockSize() override { return Get32(72); }
    uint32_t GetSampleRate() override { return Get32(56); }
    uint32_t GetChannels() override { return Get32(52); }
    uint64_t GetSampleCount() override { return Get64(64) * Get32(52); }
    uint64_t GetFrameCount() override { return Get64(64); }
    // Rounded down to a block-group boundary; past the data chunk throws
    // "clDSF::SeekSample(): newpos > length" ("clDSF::SeekFrame(): ...").
    void SeekSample(uint64_t uSample) override;
    void SeekFrame(uint64_t uFrame) override;
    uint64_t GetPosition() override { return Position; }
    uint64_t GetDataSize() override { return uint64_t(Get32(52)) * (Get64(64) / 8); }

    // Channel type 1 to 7 (mono, stereo, 3 channels, quad, 4 channels, 5
    // channels, 5.1); set after Create and before the first Write.
    virtual void SetChannelType(int32_t iType);
    // Store the earliest sample in bit 7 (8 bits per sample) instead of
    // bit 0; set after Create and before the first Write.
    virtual void SetMSBFirst(bool bMSB);

    // The channel count a channel type names, 0 for an unknown type.
    static uint32_t TypeChannels(uint32_t uType);

private:
    uint32_t Get32(unsigned uOffset) const;
    uint64_t Get64(unsigned uOffset) const;
    void Put32(unsigned uOffset, uint32_t uValue);
    void Put64(unsigned uOffset, uint64_t uValue);
    // Block size x channels.
    uint64_t GroupSize() const { return uint64_t(Get32(72)) * Get32(52); }
    uint64_t ChunkData() const { return Get64(84) - 12; }
    // The 5.1 positions of the file's channels; throws cpMethod + cpWhat when
    // the type is unknown or names another channel count.
    const uint32_t *ChannelMap(const char *cpMethod, const char *cpWhat) const;
    void Seek(uint64_t uByte, const char *cpMethod);

    void ReadHeaders();
    void ReadTag(uint64_t uStart, uint64_t uEnd);
    void WriteHeaders();
    void FlushBlock();
    void RearrangeDataIn(uint8_t *ucpDst, const uint8_t *ucpSrc, uint64_t uSize);
    // Blocks of uPerChannel bytes of each channel from interleaved bytes.
    void RearrangeDataOut(uint8_t *ucpDst, const uint8_t *ucpSrc, uint64_t uGroups, uint64_t uPerChannel);
    void WriteGroups(uint64_t uBytes, uint64_t uGroupBytes, uint64_t uPerChannel);
    static void Grow(clAlignedAlloc &Block, uint64_t uSize);
    static void Fit(clAlignedAlloc &Block, uint64_t uSize);

    bool MSBFirst = false;
    uint64_t DataStart = 0;
    uint64_t Position = 0;
    uint8_t Header[kHeaderSize] = {};
    clAlignedAlloc ReadBuffer;
    clAlignedAlloc MapBuffer;
    clAlignedAlloc BlockBuffer;
    clReBufferT<unsigned char> Fifo;
};
