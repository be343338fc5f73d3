// The engine's name getters.
#include "engine/clTarvanelEngine.h"

// Gives display names for the mode, filter and shaper by looking the current settings up in
// tables. The filter and shaper getters pick a PCM or an SDM table by GetSDM, and answer DirectSDM
// when direct mode meets an SDM source.
const char *clTarvanelEngine::GetModeName()
{
    return GetTableName(EngineModeNames, bAutoSDM ? -1 : static_cast<EngineMode>(GetMode()));
}

const char *clTarvanelEngine::GetFilterName()
{
    if (!GetSDM())
        return GetTableName(PcmFilterNames, GetFilter());
    if (Transport != nullptr && Transport->IsSDM())
    {
        if (GetDirectSDM())
            return "DirectSDM";
        // The joined name lives in a member, so the returned pointer refers to text that the next
        // such call rewrites.
        strFilterName.Clear();
        const int64_t lIntegrator = FindTableEntry(SdmIntegratorNames, iSdmIntegrator);
        const int64_t lConversion = FindTableEntry(SdmConversionNames, iSdmConversion);
        if (lIntegrator < 0 || lConversion < 0)
            return cpNoEngineName;
        strFilterName += SdmIntegratorNames[lIntegrator].cpName;
        strFilterName += "/";
        strFilterName += SdmConversionNames[lConversion].cpName;
        return strFilterName.c_str();
    }
    return GetTableName(SdmFilterNames, GetOversampling());
}

const char *clTarvanelEngine::GetShaperName()
{
    if (!GetSDM())
        return GetTableName(DitherNames, GetDither());
    if (GetDirectSDM() && Transport != nullptr && Transport->IsSDM())
        return "DirectSDM";
    return GetTableName(ModulatorNames, GetModulator());
}
