// Opens arbitrary bytes as an MP3 stream through the MP3 reader, local and
// remote, for information and for playing, and decodes a few blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sources/clReadMP3.h"
#include "tests/formats/MemoryStreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    static clReadMP3 Reader;
    for (const bool bRemote : {false, true})
    {
        auto *pStream = new MemoryStreamReader(pData, sizeData, bRemote);
        pStream->uChunk = bRemote ? 5 : 0;
        if (!Reader.OpenURI(pStream, !bRemote))
            continue;
        Reader.GetTrackInfo(1);
        std::vector<uint8_t> Block;
        try
        {
            // The block size follows the stream's format: asked before every read.
            for (int i = 0; i < 8; i++)
            {
                Block.resize(Reader.GetBlockSize() * 2);
                if (Reader.Read(Block.data(), 2) == 0)
                    break;
            }
            if (!bRemote)
                Reader.SeekTo(0);
        }
        catch (const clXReadMP3 &)
        {
        }
    }
    Reader.Close();
    return 0;
}
