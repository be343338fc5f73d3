// Reads arbitrary bytes as PLS text, plain and as a fetched list with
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
    Metadata.SetAttribute("bitrate", "128000");
    for (const bool bFetched : {false, true})
    {
        clAlloc Block;
        FuzzBlock(Block, pData, sizeData);
        clFuzzPlaylist List;
        List.LoadPLS(Block, bFetched, bFetched ? &Metadata : nullptr);
    }
    return 0;
}
