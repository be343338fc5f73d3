// Reads arbitrary text as a settings document and its "engine" element (or
// none) as the engine's initialisation reads it, with a fixed environment.
#include <cstddef>
#include <cstdint>

#include "core/clException.h"
#include "engine/EngineSettings.h"
#include "system/clXmlElement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (64u << 10))
        return 0;
    const clString strXml(reinterpret_cast<const char *>(pData), uint64_t(sizeData), 0);
    EngineEnvironment Env;
    Env.BufferTime = clString("250");
    Env.IdleTime = clString("5000");
    try
    {
        clXmlElement Settings;
        Settings.ParseString(strXml);
        clXmlElement *pEngine = nullptr;
        Settings.GetElement(&pEngine, "engine");
        ReadEngineSettings(pEngine, Env);
        ReadEngineSettings(&Settings, EngineEnvironment());
    }
    catch (const clException &)
    {
    }
    return 0;
}
