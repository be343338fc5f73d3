// One engine for a fuzz target's whole run, with the matrix and speaker
// members reachable, a pipeline reset between inputs, and the settings
// document's "engine" element read from the input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/clException.h"
#include "engine/clTarvanelEngine.h"
#include "system/clXmlElement.h"

class FuzzEngine : public clTarvanelEngine
{
public:
    FuzzEngine() : clTarvanelEngine(nullptr) {}
    using clTarvanelEngine::AEngine;
    using clTarvanelEngine::AEngineNormal;
    using clTarvanelEngine::InitMatrix;
    using clTarvanelEngine::InitSpeakers;
    using clTarvanelEngine::ParseProcess;
    using clTarvanelEngine::strMatrixProfile;
    using clTarvanelEngine::uBaseRate;
    using clTarvanelEngine::XmlEngine;

    // Gain 1.0 and no plug-ins on pipeline uPipeline.
    void ResetPipeline(uint32_t uPipeline)
    {
        ChannelMap[uPipeline].dGain = 1.0;
        ProcessList[uPipeline].clear();
    }

    static FuzzEngine &Instance()
    {
        static FuzzEngine *pEngine = new FuzzEngine;
        return *pEngine;
    }
};

// Settings parsed from the input (at most 64 KiB); its "engine" child, or
// null when the text is no settings document with one.
inline clXmlElement *FuzzEngineElement(clXmlElement &Settings, const uint8_t *pData, size_t sizeData)
{
    if (sizeData > (64u << 10))
        return nullptr;
    try
    {
        Settings.ParseString(clString(reinterpret_cast<const char *>(pData), uint64_t(sizeData), 0));
    }
    catch (const clException &)
    {
        return nullptr;
    }
    clXmlElement *pEngine = nullptr;
    return Settings.GetElement(&pEngine, "engine") ? pEngine : nullptr;
}
