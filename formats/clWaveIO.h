// clWaveIO: reads and writes WAVE (RIFF, RF64, BW64) and AIFF files. Open
// walks a byte stream it then owns; Create writes a new file's headers and
// Write appends samples; Close finishes a written file (RF64 above
// 0x7FFFFFFF bytes) and releases everything. Reads deliver right-justified
// 32-bit integers, stored floats, or samples normalised to doubles or floats.
// Failures throw clXWave; Open, Create and Close prefix their own name.
#pragma once

#include <cstdint>
#include <memory>

#include "core/clAlignedAlloc.h"
#include "dsp/primitives/clDSPOp.h"
#include "formats/clWaveChunk.h"
#include "net/stream/clStreamReader.h"
#include "track/clTrackInfo.h"
#include "system/clFileIO.h"

class clWaveIO
{
public:
    clWaveIO();
    clWaveIO(const clWaveIO &) = delete;
    clWaveIO &operator=(const clWaveIO &) = delete;
    // Close, its errors swallowed.
    virtual ~clWaveIO();

    // Closes, takes pReader (whatever the outcome) and reads its chunk tree;
    // the reader then stands at the first sample byte.
    virtual void Open(clStreamReader *pReader);
    // Closes, then creates the file (AIFF when bAiff, else WAVE) with its
    // headers; the record's raw metadata, or a tag made from it, becomes the
    // tag chunk.
    virtual void Create(const char *cpPath, uint32_t uRate, uint32_t uBits, uint32_t uChannels, bool bAiff,
                        const clTrackInfo &Track);
    // Finishes a written file, releases the tree and the reader. A failed
    // header rewrite keeps everything for a retry.
    virtual void Close();
    // Up to uiCount interleaved samples: right-justified integers (integer
    // files), or normalised (integer files) or stored (float files) values.
    // Returns the whole samples delivered, 0 at the end.
    virtual uint64_t Read(int32_t *ipDst, uint64_t uiCount);
    virtual uint64_t Read(double *dpDst, uint64_t uiCount);
    virtual uint64_t Read(float *fpDst, uint64_t uiCount);
    // Appends full-scale 32-bit samples, keeping the container's upper bits.
    virtual uint64_t Write(const int32_t *ipSrc, uint64_t uiCount);

    // The tree's chunks; the first three throw when missing, the tag chunk
    // is none without one.
    clWaveMainChunk &GetMainChunk() const;
    clWaveFormatChunk &GetFormatChunk() const;
    clWaveDataChunk &GetDataChunk() const;
    clWaveTagChunk *GetTagChunk() const;

    uint64_t GetSampleCount() const;
    uint64_t GetFrameCount() const;
    // Moves the read position to frame uiFrame; nothing for unbounded data.
    void Seek(uint64_t uiFrame);

protected:
    // The raw reads of 4-byte integers, 8-byte and 4-byte floats; each
    // refuses a file whose float flag contradicts it.
    uint64_t Read32(int32_t *ipDst, uint64_t uiCount);
    uint64_t Read64(double *dpDst, uint64_t uiCount);
    uint64_t Read32f(float *fpDst, uint64_t uiCount);
    // Reads up to uiCount values of uWidth bytes into vpDst, bounded by the
    // data chunk, byte order corrected; returns the whole values.
    uint64_t ReadRaw(void *vpDst, uint64_t uiCount, uint32_t uWidth);
    // Reads uiCount integer samples as right-justified 32-bit values.
    uint64_t ReadIntegers(int32_t *ipDst, uint64_t uiCount);
    // The double and float reads.
    template <class T>
    uint64_t ReadReal(T *tpDst, uint64_t uiCount);
    void RequireOpen() const;

    clFileIO File;
    clDSPAlloc ConvBuffer;
    clDSPAlloc ConvBuffer2;
    std::unique_ptr<clDSPOp> DSP;
    std::unique_ptr<clStreamReader> Reader;
    std::unique_ptr<clWaveMainChunk> MainChunk;
    clWaveFormatChunk *FormatChunk = nullptr;
    clWaveDataChunk *DataChunk = nullptr;
    clWaveTagChunk *TagChunk = nullptr;
    clTrackInfo TrackInfo;
};
