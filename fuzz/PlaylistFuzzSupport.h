// The playlist of the list-text fuzz targets: AddFile and AddURI count the
// locations handed to them and add nothing, so no file or address is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/clAlloc.h"
#include "playlist/clPlaylist.h"

class clFuzzPlaylist : public clPlaylist
{
public:
    bool AddFile(const char *) override { return ++uCalls % 2 == 0; }
    bool AddURI(const char *, bool, bool, const clXmlElement *, bool, bool) override { return ++uCalls % 2 == 0; }

    uint64_t uCalls = 0;
};

// A block holding the fuzzer's bytes.
inline void FuzzBlock(clAlloc &Block, const uint8_t *pData, size_t sizeData)
{
    Block.SetSize(static_cast<int32_t>(sizeData));
    if (sizeData != 0)
        std::memcpy(Block.GetPtr(), pData, sizeData);
}
