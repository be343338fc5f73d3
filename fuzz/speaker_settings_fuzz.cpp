// Reads arbitrary text as a settings document and sets the speakers up from
// its "engine" element, for PCM output at 44100 Hz and for 1-bit output at
// 2822400 Hz, on a null back-end of two channels.
#include <cstddef>
#include <cstdint>

#include "core/clException.h"
#include "fuzz/EngineFuzzSupport.h"
#include "output/clNullEngine.h"
#include "system/clXmlElement.h"

namespace
{
clNullEngine &Output(FuzzEngine &Engine)
{
    static clNullEngine *pOutput = [&] {
        auto *pNew = new clNullEngine;
        pNew->Initialize("", 2, 0, 0, nullptr);
        Engine.AEngineNormal = pNew;
        Engine.AEngine = pNew;
        return pNew;
    }();
    return *pOutput;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    clXmlElement Settings;
    clXmlElement *pEngine = FuzzEngineElement(Settings, pData, sizeData);
    if (pEngine == nullptr)
        return 0;
    FuzzEngine &Engine = FuzzEngine::Instance();
    clNullEngine &Null = Output(Engine);
    Engine.XmlEngine = pEngine;
    for (const bool bSdm : {false, true})
    {
        Null.SetSDM(bSdm);
        Null.SetSampleRate(bSdm ? 2822400 : 44100);
        try
        {
            Engine.InitSpeakers(bSdm);
        }
        catch (const clException &)
        {
        }
    }
    Engine.XmlEngine = nullptr;
    return 0;
}
