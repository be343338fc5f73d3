// Reads arbitrary text as a settings document and sets the matrix up from its
// "engine" element at base rate 0, with the settings' own matrix and with the
// first matrix profile it names.
#include <cstddef>
#include <cstdint>

#include "core/clException.h"
#include "fuzz/EngineFuzzSupport.h"
#include "system/clXmlElement.h"

namespace
{
void SetUpMatrix(FuzzEngine &Engine, const clString &strProfile)
{
    Engine.strMatrixProfile = strProfile;
    try
    {
        Engine.InitMatrix(nullptr);
    }
    catch (const clException &)
    {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pData, size_t sizeData)
{
    clXmlElement Settings;
    clXmlElement *pEngine = FuzzEngineElement(Settings, pData, sizeData);
    if (pEngine == nullptr)
        return 0;
    FuzzEngine &Engine = FuzzEngine::Instance();
    Engine.uBaseRate = 0;
    Engine.XmlEngine = pEngine;
    SetUpMatrix(Engine, clString());
    clXmlElement *pProfile = nullptr;
    const clString *pName = nullptr;
    if (pEngine->GetElement(&pProfile, "matrix_profile") && pProfile->GetAttribute(&pName, "name"))
        SetUpMatrix(Engine, *pName);
    Engine.XmlEngine = nullptr;
    return 0;
}
