// Reads arbitrary bytes as a parametric-equaliser file for one pipeline at
// 48 kHz.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/clException.h"
#include "engine/matrix/clMatrixPluginIIR.h"
#include "fuzz/EngineFuzzSupport.h"

namespace
{
// A file of the process's own, removed at exit.
const std::string &FilePath()
{
    static const std::string strPath = [] {
        char cpTemplate[] = "/tmp/tarvanel-eq-fuzz-XXXXXX";
        const int iFd = mkstemp(cpTemplate);
        if (iFd < 0)
            std::abort();
        close(iFd);
        std::atexit([] { std::remove(FilePath().c_str()); });
        return std::string(cpTemplate);
    }();
    return strPath;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (64u << 10))
        return 0;
    FILE *pFile = std::fopen(FilePath().c_str(), "wb");
    if (pFile == nullptr)
        std::abort();
    std::fwrite(pData, 1, sizeData, pFile);
    std::fclose(pFile);

    FuzzEngine &Engine = FuzzEngine::Instance();
    Engine.uBaseRate = 48000;
    Engine.ResetPipeline(0);
    try
    {
        clMatrixPluginIIR::LoadFilters(Engine, 0, clString(FilePath().c_str()));
    }
    catch (const clXMatrixPlugin &)
    {
    }
    Engine.ResetPipeline(0);
    return 0;
}
