// The set-up of the 48 DSD-to-PCM stages for the output format.
#include "engine/clTarvanelEngine.h"

#include "engine/ParallelSteps.h"
#include "system/clXmlElement.h"

namespace
{
// Pairs the filter number handed to InitializeDSD with the line logged for it. The position in the
// table below is the setting, which differs from the filter number.
struct IntegratorChoice
{
    uint32_t uFilter;
    const char *cpLog;
};

// By integrator setting 0 .. 7.
const IntegratorChoice Integrators[] = {{0, "IntegratorM: IIR"},   {8, "IntegratorM: FIR"},  {9, "IntegratorM: CIC"},
                                        {1, "IntegratorM: IIR2"},  {10, "IntegratorM: IIR3"}, {11, "IntegratorM: FIR2"},
                                        {12, "IntegratorM: FIR3"}, {13, "IntegratorM: FIR4"}};
}  // namespace

void clTarvanelEngine::IntegratorM(bool bSdmOutput)
{
    if (bSdmOutput)
    {
        // Settings outside 1 to 7 fall back to entry 0. Setting 3 selects filter 1, and setting 9
        // selects filter 0.
        const IntegratorChoice &Choice =
            Integrators[iSdmIntegrator >= 1 && iSdmIntegrator <= 7 ? iSdmIntegrator : 0];
        Log.Add(' ', Choice.cpLog);
        InitializeDSD(clDSD::uiNone, Choice.uFilter, true, false);
        return;
    }
    // These defaults hold unless all three attributes are found. One missing attribute leaves the
    // other two unused as well.
    int32_t iConversion = 8, iFilter = 0, iGain = 0;
    const clString *pConversion = nullptr, *pFilter = nullptr, *pGain = nullptr;
    if (XmlEngine != nullptr && XmlEngine->GetAttribute(&pConversion, "pdm_conv") &&
        XmlEngine->GetAttribute(&pFilter, "pdm_filt") && XmlEngine->GetAttribute(&pGain, "dsd_6db"))
    {
        iConversion = pConversion->ToInt();
        iFilter = pFilter->ToInt();
        iGain = pGain->ToInt();
    }
    if (!((iConversion >= 0 && iConversion <= 12) || iConversion == static_cast<int32_t>(clDSD::uiNone)))
        iConversion = 0;
    // Filter 9 is refused on this path, although integrator setting 2 selects it for SDM output.
    if (iFilter < 0 || iFilter > 13 || iFilter == 9)
        iFilter = 0;
    InitializeDSD(static_cast<uint32_t>(iConversion), static_cast<uint32_t>(iFilter), iGain != 0, true);
    Log.Add(' ', (std::string("SDM conversion parameters (") + std::to_string(iConversion) + ", " +
                  std::to_string(iFilter) + ")")
                     .c_str());
    Log.Add(' ', iGain != 0 ? "DSD 6 dB gain enabled" : "DSD 6 dB gain disabled");
}

void clTarvanelEngine::InitializeDSD(uint32_t uKind, uint32_t uFilter, bool b6dB, bool bDecimate)
{
    // The thread pool choice is read once, when the stages are set up. A later change of
    // bThreadPools reaches them only through another call. Each step initialises its own DSD[j].
    const bool bParallel = bThreadPools;
    ParallelSteps(sizeof(DSD) / sizeof(DSD[0]),
                  [&](int32_t j) { DSD[j].Initialize(uKind, uFilter, b6dB, bDecimate, bParallel); });
}
