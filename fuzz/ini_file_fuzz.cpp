// Reads arbitrary bytes as INI text, with and without lower-casing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/clAlloc.h"
#include "system/clIniFile.h"

// Each pass parses its own copy with a new parser, so nothing carries over between the two modes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (1u << 20))
        return 0;
    for (const bool bLowerCase : {false, true})
    {
        clAlloc block;
        block.SetSize(static_cast<int32_t>(sizeData));
        // An empty input may have a null pointer, which memcpy must not get.
        if (sizeData != 0)
            std::memcpy(block.GetPtr(), pData, sizeData);
        clIniFile ini;
        ini.Parse(block, bLowerCase);
    }
    return 0;
}
