// Reads arbitrary bytes as M3U text, plain and as a fetched list with
// stream metadata.
#include <cstddef>
#include <cstdint>

#include "fuzz/PlaylistFuzzSupport.h"
#include "system/clXmlElement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (1u << 20))
        return 0;
    clXmlElement Metadata("metadata");
    Metadata.SetAttribute("song", "Radio");
    for (const bool bFetched : {false, true})
    {
        clAlloc Block;
        FuzzBlock(Block, pData, sizeData);
        clFuzzPlaylist List;
        List.LoadM3U(Block, bFetched, bFetched ? &Metadata : nullptr);
    }
    return 0;
}
