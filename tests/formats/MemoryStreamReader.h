// A byte stream over a copy of some bytes, local or posing as remote, for
// the format tests and fuzz targets. The public options below make it a
// local stream that cannot seek, one that does not know its size, or one
// that delivers at most uChunk bytes per Read, as a slow network stream does.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "net/stream/clStreamReader.h"

class MemoryStreamReader : public clStreamReader
{
public:
    MemoryStreamReader(const void *vpData, size_t sizeData, bool bRemote = false) :
        clStreamReader("memory:"), Data(static_cast<const uint8_t *>(vpData), static_cast<const uint8_t *>(vpData) + sizeData),
        bIsRemote(bRemote)
    {
        bSeekable = !bRemote;
    }
    void Stop() override { bStopped = true; }
    uint64_t Read(void *vpBuffer, uint64_t uCount) override
    {
        uint64_t n = std::min<uint64_t>(uCount, Data.size() - uiPos);
        if (uChunk != 0)
            n = std::min(n, uChunk);
        if (n != 0)
            std::memcpy(vpBuffer, Data.data() + uiPos, n);
        uiPos += n;
        return n;
    }
    void Seek(uint64_t uOffset) override
    {
        if (!bSeekable && !bIsRemote)
            clStreamReader::Seek(uOffset);
        if (uOffset > Data.size())
            throw clXStreamReader("MemoryStreamReader::Seek(): past the end");
        uiPos = uOffset;
    }
    void Skip(uint64_t uCount) override
    {
        if (uCount > Data.size() - uiPos)
            throw clXStreamReader("MemoryStreamReader::Skip(): past the end");
        uiPos += uCount;
    }
    uint64_t Tell() override { return uiPos; }
    uint64_t GetSize() override { return bKnowsSize ? Data.size() : 0; }
    bool IsEOF() override { return uiPos >= Data.size(); }
    bool IsRemote() override { return bIsRemote; }
    bool IsSeekable() override { return bSeekable; }

    bool bSeekable;  // by default: when local
    bool bKnowsSize = true;
    uint64_t uChunk = 0;
    bool bStopped = false;

private:
    std::vector<uint8_t> Data;
    uint64_t uiPos = 0;
    bool bIsRemote;
};
