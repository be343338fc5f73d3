/*
 * Turns the arguments of a polyphase design into the text of an XML element and uses that text to
 * find the one shared design in a map. Both static getters share a single cache; their keys cannot
 * collide, because one writes inrate and outrate and the other ratio. A miss runs the getter's
 * lambda while the DSP library mutex is still held, so equal arguments give equal pointers on
 * every thread.
 */
#include "dsp/resample/clSharedDesignCache.h"

#include <cstdio>
#include <stdexcept>

#include "core/clMutex.h"
#include "dsp/primitives/clDSPOp.h"

namespace
{

// The cache of plain designs; never destroyed, so its designs stay valid
// (and reachable) while the process exits.
clSharedDesignCache &PlainDesigns()
{
    static clSharedDesignCache *pCache = new clSharedDesignCache;
    return *pCache;
}

clString IntText(int32_t lValue)
{
    char cpText[24];
    std::snprintf(cpText, sizeof(cpText), "%lld", static_cast<long long>(lValue));
    return clString(cpText);
}

}  // namespace

clPolyphaseDesign *clSharedDesignCache::Get(const clXmlElement &Key, const Builder &fnBuild)
{
    if (dsp_init() != 0 || dsp_lock == nullptr)
        throw std::runtime_error("clPolyphaseDesign::GetShared(): dsp_init()");
    clSafeMutex Guard(dsp_lock);
    Guard.Lock();
    clString strKey;
    Key.ToString(strKey);
    // lower_bound gives either the match or the place where the key belongs, so the insertion
    // below needs no second search.
    auto Found = mapDesigns.lower_bound(strKey);
    if (Found != mapDesigns.end() && !(strKey < Found->first))
        return Found->second;
    std::unique_ptr<clPolyphaseDesign> spDesign = fnBuild();
    // spDesign still owns the design during the insertion: if that throws, the design is freed and
    // no entry is left pointing at it.
    mapDesigns.emplace_hint(Found, std::move(strKey), spDesign.get());
    return spDesign.release();
}

clPolyphaseDesign *clPolyphaseDesign::GetShared(int32_t lInRate, int32_t lOutRate, bool bShort, bool bMinPhase)
{
    clXmlElement Key("polyphase");
    Key.SetAttribute("inrate", IntText(lInRate).c_str());
    Key.SetAttribute("outrate", IntText(lOutRate).c_str());
    Key.SetAttribute("short", bShort ? "1" : "0");
    Key.SetAttribute("minphase", bMinPhase ? "1" : "0");
    // Capturing by reference is sound because Get runs the lambda before it returns.
    return PlainDesigns().Get(Key, [&] {
        auto spDesign = std::make_unique<clPolyphaseDesign>();
        spDesign->Initialize(lInRate, lOutRate, bShort, bMinPhase);
        return spDesign;
    });
}

clPolyphaseDesign *clPolyphaseDesign::GetSharedByRatio(int32_t lRatioP, bool bShort, bool bMinPhase)
{
    clXmlElement Key("polyphase");
    Key.SetAttribute("ratio", IntText(lRatioP).c_str());
    Key.SetAttribute("short", bShort ? "1" : "0");
    Key.SetAttribute("minphase", bMinPhase ? "1" : "0");
    return PlainDesigns().Get(Key, [&] {
        auto spDesign = std::make_unique<clPolyphaseDesign>();
        spDesign->Initialize(lRatioP, bShort, bMinPhase);
        return spDesign;
    });
}
