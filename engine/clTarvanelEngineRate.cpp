// The output rate of a track: the filter pair for the source rate, the
// direct paths and the automatic search through the back-end's rate list.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"

// Picks the filter pair for the source rate, tells whether a track can bypass conversion, and
// searches the back-end's rates for one the chosen filter can reach. Sources up to 50000 Hz take
// the 1x filters, so 48000 does and 88200 takes the Nx ones. uBaseRate must be set before this
// runs, and CanDirectPCM reads the iPcmFilter chosen here. FindRatePCM and FindRateSDM share one
// search and change the output rate themselves when they succeed.
void clTarvanelEngine::SelectFilters()
{
    const bool bNx = uBaseRate > 50000;
    iPcmFilter = bNx ? iPcmFilterNx : iPcmFilter1x;
    iSdmFilter = bNx ? iSdmFilterNx : iSdmFilter1x;
}

bool clTarvanelEngine::CanDirectPCM()
{
    return !Transport->IsSDM() && iPcmFilter == 0 && AEngine->SupportsPCM();
}

bool clTarvanelEngine::CanDirectSDM()
{
    return Transport->IsSDM() && bDirectSDM && AEngine->SupportsSDM();
}

bool clTarvanelEngine::IsSameFamily(uint32_t uRateA, uint32_t uRateB)
{
    if (bTrace)
        Log.Add(' ', (std::string("\tIsSameFamily: ").append(std::to_string(uRateA)) + " " + std::to_string(uRateB))
                         .c_str());
    if (uRateA == uRateB)
        return true;
    const uint32_t uLow = std::min(uRateA, uRateB);
    // 352800 and 44100 leave no remainder and match; 48000 and 44100 leave 3900 and do not. The
    // test for 0 comes first because it guards the division.
    return uLow != 0 && std::max(uRateA, uRateB) % uLow == 0;
}

namespace
{
// The search shared by both output kinds: candidates from the highest rate
// down; fInFamily and fCanRate decide, strFilter is the trace's filter text.
template <class InFamily, class CanRate>
bool FindRate(clAudioEngine &Output, bool bTrace, uint32_t uLimit, const char *cpHeading,
              const std::string &strFilter, InFamily &&fInFamily, CanRate &&fCanRate)
{
    if (bTrace)
        Log.Add(' ', cpHeading);
    const std::vector<uint32_t> &vecRates = Output.GetRateList();
    // Walking backwards gives the highest rate first only if the list is in ascending order.
    for (auto it = vecRates.rbegin(); it != vecRates.rend(); ++it)
    {
        const uint32_t uRate = *it;
        if (bTrace)
            Log.Add(' ', (std::string("\t").append(std::to_string(uRate)) + " > " + std::to_string(uLimit)).c_str());
        if (uRate > uLimit || !fInFamily(uRate))
            continue;
        if (bTrace)
            Log.Add(' ', (std::string("\tCanRate: ").append(std::to_string(uRate)) + " " + strFilter).c_str());
        if (!fCanRate(uRate))
            continue;
        // The output is stopped only for a real change, so a rate that already fits leaves it
        // running.
        if (uRate != Output.GetSampleRate())
        {
            Output.Stop();
            Output.SetSampleRate(uRate);
            Log.Add(' ', std::string("Automatic output rate: ").append(std::to_string(uRate)).c_str());
        }
        return true;
    }
    if (bTrace)
        Log.Add(' ', "\t-");
    return false;
}
}  // namespace

bool clTarvanelEngine::FindRatePCM(PcmFilterId iFilter)
{
    // With bAutoFamily off every rate passes the family test, and only the limit and CanRatePCM
    // decide.
    return FindRate(
        *AEngine, bTrace, uDefaultRatePCM, "FindRatePCM:", std::to_string(iFilter),
        [this](uint32_t uRate) { return !bAutoFamily || IsSameFamily(uBaseRate, uRate); },
        [&](uint32_t uRate) { return CanRatePCM(uRate, iFilter); });
}

bool clTarvanelEngine::FindRateSDM(SdmFilterId iFilter, int32_t iModulatorId)
{
    return FindRate(
        *AEngine, bTrace, uDefaultRateSDM, "FindRateSDM:", std::to_string(iFilter) + "/" + std::to_string(iModulatorId),
        [this](uint32_t uRate) { return !bAutoFamily || IsSameFamily(uBaseRate, uRate); },
        [&](uint32_t uRate) { return CanRateSDM(uRate, iFilter, iModulatorId); });
}
