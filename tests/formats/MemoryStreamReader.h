// A byte stream over a copy of some bytes, local or posing as remote, for
// the format tests and fuzz targets.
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
    }
    void Stop() override {}
    uint64_t Read(void *vpBuffer, uint64_t uCount) override
    {
        const uint64_t n = std::min<uint64_t>(uCount, Data.size() - uiPos);
        if (n != 0)
            std::memcpy(vpBuffer, Data.data() + uiPos, n);
        uiPos += n;
        return n;
    }
    void Seek(uint64_t uOffset) override
    {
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
    uint64_t GetSize() override { return Data.size(); }
    bool IsEOF() override { return uiPos >= Data.size(); }
    bool IsRemote() override { return bIsRemote; }
    bool IsSeekable() override { return !bIsRemote; }

private:
    std::vector<uint8_t> Data;
    uint64_t uiPos = 0;
    bool bIsRemote;
};
