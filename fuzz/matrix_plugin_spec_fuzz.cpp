// Reads arbitrary bytes as a matrix plug-in spec: the base parser and the IIR
// and RIAA plug-ins at three rates, each configured one run over a block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/clException.h"
#include "engine/matrix/clMatrixPluginIIR.h"
#include "engine/matrix/clMatrixPluginRIAA.h"

namespace
{
class SpecOnly : public clMatrixPlugin
{
public:
    SpecOnly(uint32_t uRate, const clString &strSpec) : clMatrixPlugin(uRate, strSpec) {}
    void Process(double *, uint32_t) override {}
    void Reset() override {}
};

template <class P>
void Run(uint32_t uRate, const clString &strSpec)
{
    try
    {
        P Plugin(uRate, strSpec);
        double dpBlock[64] = {1.0};
        Plugin.Process(dpBlock, 64);
        Plugin.Reset();
    }
    catch (const clXMatrixPlugin &)
    {
    }
    catch (const clXString &)
    {
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > 4096)
        return 0;
    const clString strSpec(std::string(reinterpret_cast<const char *>(pData), sizeData));
    for (const uint32_t uRate : {0u, 44100u, 384000u})
    {
        SpecOnly Base(uRate, strSpec);
        Run<clMatrixPluginIIR>(uRate, strSpec);
        Run<clMatrixPluginRIAA>(uRate, strSpec);
    }
    return 0;
}
