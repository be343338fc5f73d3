// Reads arbitrary bytes as a matrix process string at rates 0 and 48 kHz.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/clException.h"
#include "fuzz/EngineFuzzSupport.h"

// The engine is shared between calls, so pipeline 0 is reset before each parse and again at the
// end, which keeps one input's result out of the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (64u << 10))
        return 0;
    const clString strProcess(std::string(reinterpret_cast<const char *>(pData), sizeData));
    FuzzEngine &Engine = FuzzEngine::Instance();
    for (const uint32_t uRate : {0u, 48000u})
    {
        Engine.uBaseRate = uRate;
        Engine.ResetPipeline(0);
        std::vector<clString> vecImpulses;
        try
        {
            Engine.ParseProcess(0, strProcess, vecImpulses);
        }
        catch (const clXTarvanelEngine &)
        {
        }
    }
    // Reached after a refused parse too, since the exception is caught inside the loop.
    Engine.ResetPipeline(0);
    return 0;
}
