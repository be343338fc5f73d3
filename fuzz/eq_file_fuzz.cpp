// Reads arbitrary bytes as a parametric-equaliser file for one pipeline at
// 48 kHz.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/clException.h"
#include "engine/matrix/clMatrixPluginIIR.h"
#include "fuzz/EngineFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (64u << 10))
        return 0;
    // A file of this input's own, removed after the load: libFuzzer ends
    // without running the exit handlers.
    char cpPath[] = "/tmp/tarvanel-eq-fuzz-XXXXXX";
    const int iFd = mkstemp(cpPath);
    if (iFd < 0)
        std::abort();
    FILE *pFile = fdopen(iFd, "wb");
    if (pFile == nullptr)
        std::abort();
    std::fwrite(pData, 1, sizeData, pFile);
    std::fclose(pFile);

    FuzzEngine &Engine = FuzzEngine::Instance();
    Engine.uBaseRate = 48000;
    Engine.ResetPipeline(0);
    try
    {
        clMatrixPluginIIR::LoadFilters(Engine, 0, clString(cpPath));
    }
    catch (const clXMatrixPlugin &)
    {
    }
    Engine.ResetPipeline(0);
    std::remove(cpPath);
    return 0;
}
