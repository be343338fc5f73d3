// Reads arbitrary bytes as a chunked HTTP body, handed to the decoder in
// pieces whose size the first byte picks. The decoded bytes never outgrow
// the input, and nothing is decoded once the last chunk has been read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/clException.h"
#include "net/http/clHTTPChunkDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData < 1 || sizeData > (1u << 18))
        return 0;
    const size_t sizePiece = pData[0] != 0 ? pData[0] : sizeData;
    std::vector<uint8_t> Body(pData + 1, pData + sizeData);
    clHTTPChunkDecoder Decoder;
    try
    {
        for (size_t sizePos = 0; sizePos < Body.size(); sizePos += sizePiece)
        {
            const size_t sizeCount = std::min(sizePiece, Body.size() - sizePos);
            const bool bWasDone = Decoder.IsDone();
            const uint64_t uOut = Decoder.Decode(Body.data() + sizePos, sizeCount);
            if (uOut > sizeCount || (bWasDone && uOut != 0))
                __builtin_trap();
        }
    }
    catch (const clXStreamReader &)
    {
    }
    return 0;
}
