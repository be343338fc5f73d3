// Opens arbitrary bytes as a WavPack stream through the WavPack reader,
// local and remote, decodes a few blocks and seeks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sources/clReadWV.h"
#include "tests/formats/MemoryStreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    for (const bool bRemote : {false, true})
    {
        clReadWV Reader;
        if (!Reader.OpenURI(new MemoryStreamReader(pData, sizeData, bRemote), true))
            continue;
        Reader.GetTrackInfo(1);
        // A block far beyond any real one is not read: it would only test
        // the allocator.
        const uint64_t uBlock = Reader.GetBlockSize();
        if (uBlock == 0 || uBlock > (1u << 22))
            continue;
        std::vector<uint8_t> Block(uBlock * 2);
        try
        {
            for (int i = 0; i < 8 && Reader.Read(Block.data(), 2) != 0; i++)
            {
            }
            Reader.SeekTo(0);
            Reader.Read(Block.data(), 1);
        }
        catch (const clXReadWV &)
        {
        }
    }
    return 0;
}
