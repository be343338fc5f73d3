// Feeds arbitrary captured words to the DoP detection of an input back-end.
// The first byte chooses the channel count (1 to 8), the 1-bit or PCM mode
// and single or dual wire; the rest are the words, written as two blocks so
// that the marker phase carries from one to the next.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/clException.h"
#include "output/clAudioEngine.h"

namespace
{

class clCaptureEngine : public clAudioEngine
{
public:
    bool SetSDM(bool bEnable) override
    {
        bSDM = bEnable;
        return bSDM;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData < 1)
        return 0;
    const uint32_t uChannels = (pData[0] & 7u) + 1;
    const bool bSDM = (pData[0] & 8u) != 0;
    const bool bDual = (pData[0] & 16u) != 0;
    std::vector<int32_t> vecWords((sizeData - 1) / 4);
    if (!vecWords.empty())
        std::memcpy(vecWords.data(), pData + 1, vecWords.size() * 4);
    // 10 ms at 176400 frames a second: every block below fits the queue.
    const uint64_t uFrames = std::min<uint64_t>(vecWords.size() / uChannels, 1764);
    clCaptureEngine Engine;
    try
    {
        Engine.Initialize("", uChannels, 0, 1, nullptr);
        Engine.SetFormat({bSDM ? 1u : 0u, bSDM ? 2822400u : 176400u, bSDM ? 1u : 24u, uChannels}, 0.01);
        const uint64_t uFirst = uFrames / 2;
        const int32_t *ipWords = vecWords.data();
        const std::pair<const int32_t *, uint64_t> Blocks[2] = {{ipWords, uFirst},
                                                                {ipWords + uFirst * uChannels, uFrames - uFirst}};
        for (const auto &Block : Blocks)
        {
            if (bDual)
                Engine.WriteDoPDualWire(Block.first, Block.second);
            else
                Engine.WriteDoP(Block.first, Block.second);
            Engine.TakeStatusWord();
        }
    }
    catch (const clException &)
    {
    }
    return 0;
}
