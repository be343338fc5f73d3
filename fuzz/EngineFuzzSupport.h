// One engine for a fuzz target's whole run, with the matrix members
// reachable, and a pipeline reset between inputs.
#pragma once

#include "engine/clTarvanelEngine.h"

class FuzzEngine : public clTarvanelEngine
{
public:
    FuzzEngine() : clTarvanelEngine(nullptr) {}
    using clTarvanelEngine::InitMatrix;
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
