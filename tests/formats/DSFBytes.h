// Builder of DSF bytes for the container tests.
#pragma once

#include <string>

#include "tests/formats/DSDTestUtil.h"

namespace dsdtest
{

// A DSF file put together field by field; Build() fills the sizes it can.
struct DSFImage
{
    uint64_t uHeaderSize = 28;
    std::string strId = "DSD ";
    uint64_t uTotal = 0;  // 0: the built size
    uint64_t uMeta = 0;
    uint64_t uFmtSize = 52;
    std::string strFmt = "fmt ";
    uint32_t uFormat = 0;
    uint32_t uType = 2;
    uint32_t uChannels = 2;
    uint32_t uRate = 2822400;
    uint32_t uBits = 1;
    uint64_t uSamples = 0;
    uint32_t uBlock = 4096;
    std::string strData = "data";
    uint64_t uChunk = 0;  // 0: 12 + the data
    Bytes Data;
    Bytes Tail;

    Bytes Build() const
    {
        const uint64_t uChunkSize = uChunk ? uChunk : 12 + Data.size();
        const uint64_t uSize = 92 + Data.size() + Tail.size();
        return Cat({Str(strId), LEBytes(uHeaderSize, 8), LEBytes(uTotal ? uTotal : uSize, 8), LEBytes(uMeta, 8),
                    Str(strFmt), LEBytes(uFmtSize, 8), LEBytes(1, 4), LEBytes(uFormat, 4), LEBytes(uType, 4),
                    LEBytes(uChannels, 4), LEBytes(uRate, 4), LEBytes(uBits, 4), LEBytes(uSamples, 8),
                    LEBytes(uBlock, 4), LEBytes(0, 4), Str(strData), LEBytes(uChunkSize, 8), Data, Tail});
    }
};

}  // namespace dsdtest
