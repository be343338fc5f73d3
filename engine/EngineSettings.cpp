/*
 * Gathers the engine's start-up choices from environment variables and an XML element into one
 * record. The variables are captured as text first and parsed later, together with the attributes,
 * so the parsing itself never touches the process environment. A small wrapper absorbs a missing
 * element or attribute, which lets the reader run the same steps with or without an element. The
 * environment comes first because a buffer time given there decides whether a later attribute is
 * looked at.
 */
#include "engine/EngineSettings.h"

#include <algorithm>

#include "core/clException.h"
#include "engine/clEngineStatus.h"
#include "system/clEnvironment.h"
#include "system/clXmlElement.h"

namespace
{
std::optional<clString> Variable(const char *cpName)
{
    if (!clEnvironment::IsSet(cpName))
        return std::nullopt;
    return clEnvironment::GetValue(cpName);
}

// The element's attributes, absent when there is no element.
class Attributes
{
public:
    explicit Attributes(const clXmlElement *pElement) : pElement(pElement) {}
    const clString *Find(const char *cpName) const
    {
        const clString *pValue = nullptr;
        // Null stands for both a missing element and a missing attribute; the typed readers below
        // turn it into an absent value, so no text is parsed then.
        return pElement != nullptr && pElement->GetAttribute(&pValue, cpName) ? pValue : nullptr;
    }
    std::optional<int32_t> Int(const char *cpName) const
    {
        const clString *pValue = Find(cpName);
        return pValue != nullptr ? std::optional<int32_t>(pValue->ToInt()) : std::nullopt;
    }
    std::optional<uint32_t> UInt(const char *cpName) const
    {
        const clString *pValue = Find(cpName);
        return pValue != nullptr ? std::optional<uint32_t>(pValue->ToUInt()) : std::nullopt;
    }
    std::optional<double> Double(const char *cpName) const
    {
        const clString *pValue = Find(cpName);
        return pValue != nullptr ? std::optional<double>(pValue->ToDouble()) : std::nullopt;
    }
    std::optional<bool> Switch(const char *cpName) const
    {
        // Absent stays distinct from off: "0" gives false, any other number such as "2" gives
        // true, and a missing attribute gives no value.
        const std::optional<int32_t> iValue = Int(cpName);
        return iValue ? std::optional<bool>(*iValue != 0) : std::nullopt;
    }

private:
    const clXmlElement *pElement;
};
}

EngineEnvironment EngineEnvironment::FromProcess()
{
    EngineEnvironment Env;
    Env.Idle = Variable("TARVANEL_IDLE");
    Env.Clip = Variable("TARVANEL_CLIP");
    Env.Vantor = Variable("TARVANEL_VANTOR");
    Env.BufferTime = Variable("TARVANEL_BUFFER_TIME");
    Env.IdleMargin = Variable("TARVANEL_IDLE_MARGIN");
    Env.IdleTime = Variable("TARVANEL_IDLE_TIME");
    return Env;
}

EngineSettings ReadEngineSettings(const clXmlElement *pEngine, const EngineEnvironment &Env)
{
    EngineSettings S;
    // Unset leaves bIdle absent rather than false, unlike the two switches below, where unset and
    // 0 both end as false.
    if (Env.Idle)
        S.bIdle = Env.Idle->ToUInt() != 0;
    S.bClip = Env.Clip && Env.Clip->ToUInt() != 0;
    S.bVantor = Env.Vantor && Env.Vantor->ToUInt() != 0;
    // Without a buffer time the other two texts are not even parsed, so a malformed margin or idle
    // time raises no error then.
    if (Env.BufferTime)
    {
        S.iBufferTimeMs = Env.BufferTime->ToInt();
        if (Env.IdleMargin)
            S.iIdleMarginMs = Env.IdleMargin->ToInt();
        if (Env.IdleTime)
            S.iIdleTimeMs = Env.IdleTime->ToInt();
    }

    const Attributes A(pEngine);
    // "auto" gives 2, the same as leaving the attribute out; any other text has to parse as a
    // number.
    if (const clString *pMulticore = A.Find("multicore"))
        S.iMulticore = pMulticore->Equals("auto") ? 2 : pMulticore->ToInt();
    if (const clString *pChannels = A.Find("channels"))
    {
        // The thread layout divides by the channel count; a negative count
        // would read as a huge one.
        const uint32_t uChannels = pChannels->ToUInt();
        // Tested ahead of the range so that 0 gets its own message; 129 falls through to the next
        // test, which quotes the text as written.
        if (uChannels == 0)
            throw clXTarvanelEngine("channels == 0");
        if (uChannels > uint32_t(ENGINE_CHANNELS) || pChannels->ToInt() < 0)
            throw clXTarvanelEngine(std::string("channels=\"") + pChannels->c_str() + "\" outside 1 to " +
                                    std::to_string(ENGINE_CHANNELS));
        S.uChannels = uChannels;
    }
    if (const clString *pCuda = A.Find("cuda"))
    {
        // The word is compared before any parsing because it is not a number. "0" keeps None, and
        // any other number selects All.
        if (pCuda->Equals("convolution"))
            S.eCuda = EngineSettings::Cuda::Convolution;
        else if (pCuda->ToInt() != 0)
            S.eCuda = EngineSettings::Cuda::All;
    }
    S.uBlocks = A.UInt("nblocks");
    S.bDirectSDM = A.Switch("direct_sdm").value_or(false);
    if (const clString *pDrive = A.Find("cd_drive"))
        S.strCdDrive = *pDrive;
    if (const clString *pType = A.Find("type"))
        S.strType = *pType;
    // A buffer time from the environment overrules this attribute, which is then neither read nor
    // parsed.
    if (!S.iBufferTimeMs)
        S.bShortBuffer = A.Switch("short_buffer").value_or(false);
    S.bVolumeHw = A.Switch("volume_hw");
    S.bAdaptiveVolume = A.Switch("volume_adaptive");
    S.bFilter20k = A.Switch("filter20k");
    // The presence of volume_max decides, not its value: with both attributes given, volume_limit
    // is ignored.
    S.dVolumeMax = A.Find("volume_max") != nullptr ? A.Double("volume_max") : A.Double("volume_limit");
    // A minimum or scaler without a maximum is ignored and stays absent.
    if (S.dVolumeMax)
    {
        S.dVolumeMin = A.Double("volume_min");
        S.dVolumeScaler = A.Double("volume_scaler");
    }
    if (const clString *pGainComp = A.Find("gain_comp"))
    {
        // Parsing comes first, so the text is stored only when it is a valid number.
        S.dGainCompDb = pGainComp->ToDouble();
        S.strGainComp = *pGainComp;
    }
    S.bAutoFamily = A.Switch("auto_family").value_or(false);
    S.iSdmIntegrator = A.Int("sdm_integrator");
    S.iSdmConversion = A.Int("sdm_conversion");
    S.bQuickPause = A.Switch("quick_pause").value_or(false);

    clXmlElement *pDefaults = nullptr;
    // With no element or no "defaults" child, the three default fields stay absent.
    if (pEngine != nullptr && const_cast<clXmlElement *>(pEngine)->GetElement(&pDefaults, "defaults"))
    {
        const Attributes D(pDefaults);
        S.uDefaultRatePCM = D.UInt("samplerate");
        S.uDefaultRateSDM = D.UInt("bitrate");
        S.dDefaultVolume = D.Double("volume");
    }
    return S;
}
