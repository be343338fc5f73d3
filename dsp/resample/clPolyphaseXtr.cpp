/*
 * Designs a Kaiser-windowed sinc in a long or a short form and keeps one cache of such designs for
 * the whole process. Both Initialize overloads go through Design; GetShared adds the cache, with
 * SharedKey to name a design and Initialize by rates to build it. The cache therefore holds
 * rate-based designs, whose tap counts are odd.
 */
#include "dsp/resample/clPolyphaseXtr.h"

#include <memory>
#include <stdexcept>

#include "dsp/resample/clSharedDesignCache.h"

namespace
{

constexpr double dKaiserAlpha = 8.75;

clSharedDesignCache &XtrDesigns()
{
    // Never deleted, so the cache outlives the destruction of static objects at exit.
    static clSharedDesignCache *pCache = new clSharedDesignCache;
    return *pCache;
}

}  // namespace

void clPolyphaseXtr::Design(const clShape &Shape, bool bMinPhase, bool bShort, bool bOdd)
{
    const int32_t lBaseTaps = bShort ? 255 : 577;
    const double dCutOff = bShort ? 125.0 / 133.0 : 253.0 / 256.0;
    int64_t llTaps = lBaseTaps;
    if (Shape.bDecimate)
    {
        llTaps = Ceil64(lBaseTaps * Shape.dInvRatio);
        // Decimating by ratio 2 leaves the long form at 1154 taps, while 96000 to 48000 by rates
        // gets 1155.
        if (bOdd && llTaps % 2 == 0)
            llTaps++;
    }
    const ePhase Phase = bMinPhase ? ePhase::Minimum : ePhase::Linear;
    SetShape("clPolyphaseXtr::Initialize()", Shape, llTaps, Phase);
    WindowedSinc(CutOff(dCutOff), eWindow::KaiserSym, dKaiserAlpha);
    ConvertPhase(Phase);
    Normalize();
}

void clPolyphaseXtr::Initialize(int32_t lRatio, bool bMinPhase, bool bShort)
{
    if (lRatio == 0)
        throw std::range_error("clPolyphaseXtr::Initialize(): lRatioP == 0");
    Design(RatioShape("clPolyphaseXtr::Initialize()", lRatio), bMinPhase, bShort, false);
}

void clPolyphaseXtr::Initialize(int32_t lInRate, int32_t lOutRate, bool bMinPhase, bool bShort)
{
    Design(RateShape(lInRate, lOutRate), bMinPhase, bShort, true);
}

clXmlElement clPolyphaseXtr::SharedKey(int32_t lInRate, int32_t lOutRate, bool bMinPhase, bool bShort)
{
    // Each argument that shapes the design has to be in the key, or calls with different settings
    // would share one entry.
    clXmlElement Key("polyphase-xtr");
    clString strValue;
    strValue.SetInt64(lInRate);
    Key.SetAttribute("inrate", strValue.c_str());
    strValue.SetInt64(lOutRate);
    Key.SetAttribute("outrate", strValue.c_str());
    Key.SetAttribute("minphase", bMinPhase ? "1" : "0");
    Key.SetAttribute("short", bShort ? "1" : "0");
    return Key;
}

clPolyphaseDesign *clPolyphaseXtr::GetShared(int32_t lInRate, int32_t lOutRate, bool bMinPhase, bool bShort)
{
    return XtrDesigns().Get(SharedKey(lInRate, lOutRate, bMinPhase, bShort), [&] {
        // If Initialize throws, the unique_ptr frees the unfinished design.
        auto spDesign = std::make_unique<clPolyphaseXtr>();
        spDesign->Initialize(lInRate, lOutRate, bMinPhase, bShort);
        return spDesign;
    });
}
