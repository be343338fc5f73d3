// Whether an output rate can be reached from the current source with a PCM
// filter or with a 1-bit oversampler and modulator.
#include <cfloat>
#include <cmath>

#include "dsp/resample/clPolyphaseDesign.h"
#include "engine/clTarvanelDeltaSigma.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"
#include "sources/clAudioTransport.h"

namespace
{
// The integer ratios between a source rate and an output rate; 0 where the
// larger is no exact multiple of the smaller.
struct RatePair
{
    uint32_t uSource;
    uint32_t uRate;
    uint32_t uUp;    // uRate / uSource when exact
    uint32_t uDown;  // uSource / uRate when exact

    RatePair(uint32_t uFrom, uint32_t uTo)
        : uSource(uFrom),
          uRate(uTo),
          uUp(uTo % uFrom == 0 ? uTo / uFrom : 0),
          uDown(uFrom % uTo == 0 ? uFrom / uTo : 0)
    {
    }
};

bool IsEvenRatio(uint32_t uRatio)
{
    return uRatio >= 2 && uRatio % 2 == 0;
}

// The sinc family's power-of-two test: the fraction of log2.
bool IsPowerOfTwoByLog(uint32_t uRatio)
{
    if (uRatio == 0)
        return false;
    const double dLog = std::log2(static_cast<double>(uRatio));
    return dLog - std::floor(dLog) < DBL_EPSILON;
}

bool HasOneBit(uint32_t uRatio)
{
    return uRatio != 0 && (uRatio & (uRatio - 1)) == 0;
}

// The answer of filter iFilter for a known source and output rate.
bool FilterServes(const RatePair &Pair, PcmFilterId iFilter)
{
    const int32_t lIn = static_cast<int32_t>(Pair.uSource);
    const int32_t lOut = static_cast<int32_t>(Pair.uRate);
    switch (iFilter)
    {
        case 0:
        case 46:  // no resampling stage exists: only the source rate plays right
            return Pair.uRate == Pair.uSource;
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            return IsEvenRatio(Pair.uUp) || IsEvenRatio(Pair.uDown);
        case 6:
        case 7:
        case 8:
        case 9:
        case 14:
        case 21:
        case 22:
        case 33:
        case 34:
            return clPolyphaseDesign::CanConvert(lIn, lOut);
        case 10:
            return Pair.uRate != Pair.uSource;
        case 11:
        case 12:
            return Pair.uUp >= 2;
        case 13:
        case 20:
            return clPolyphaseLanczos::CanConvert(lIn, lOut);
        case 15:
            return clPolyphaseExt::CanConvert(lIn, lOut, 0);
        case 24:
            return clPolyphaseExt::CanConvert(lIn, lOut, 1);
        case 26:
        case 27:
        case 28:
            return clPolyphaseExt::CanConvert(lIn, lOut, 9);
        case 32:
            return clPolyphaseExt::CanConvert(lIn, lOut, 16);
        case 16:
        case 17:
        case 23:
            return HasOneBit(Pair.uUp);
        case 18:
        case 19:
            return clPolyphaseMQA::CanConvert(lIn, lOut);
        case 25:
        case 29:
        case 31:
        case 43:
        case 44:
        case 45:
            return IsPowerOfTwoByLog(Pair.uUp) || (Pair.uDown >= 2 && IsPowerOfTwoByLog(Pair.uDown));
        case 30:
            return IsPowerOfTwoByLog(Pair.uUp);
        case 35:
            return clPolyphaseGauss::CanConvert(lIn, lOut, 0);
        case 36:
            return clPolyphaseGauss::CanConvert(lIn, lOut, 1);
        case 37:
            return clPolyphaseGauss::CanConvert(lIn, lOut, 2);
        case 38:
        case 39:
            return clPolyphaseGauss::CanConvert(lIn, lOut, 3);
        case 40:
        case 41:
        case 42:
            return clPolyphaseGauss::CanConvert(lIn, lOut, 5);
        default:
            return false;
    }
}

bool IsModulator(int32_t iModulatorId)
{
    return iModulatorId >= 0 && iModulatorId <= 14 && iModulatorId != 8;
}

// The oversampler code of 1-bit input for the SDM conversion id.
uint32_t OneBitOversampler(SdmConversionId iConversion)
{
    switch (iConversion)
    {
        case 1:
            return 254;  // narrow
        case 2:
            return 253;  // XFi
        default:
            return 255;  // wide
    }
}
}  // namespace

bool clTarvanelEngine::CanRate(uint32_t uRate)
{
    if (AEngine == nullptr)
        return false;
    if (AEngine->IsSDM())
        return CanRateSDM(uRate, iSdmFilter, iModulator);
    return CanRatePCM(uRate, iPcmFilter);
}

// The queries run on the window's thread while the playback thread changes
// tracks and the 1-bit stages under EngineMutex: they read under it too, and
// keep the source rate to themselves (uBaseRate is the prepared chain's).
bool clTarvanelEngine::CanRatePCM(uint32_t uRate, PcmFilterId iFilter)
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    if (Transport == nullptr)
        return true;
    const uint32_t uSource = GetTransportRate();
    if (uSource == 0 || uRate == 0)
        return true;
    return FilterServes(RatePair(uSource, uRate), iFilter);
}

bool clTarvanelEngine::CanRateSDM(uint32_t uRate, SdmFilterId iFilter, int32_t iModulatorId)
{
    clSafeMutex Guard(&EngineMutex);
    Guard.Lock();
    if (Transport == nullptr)
        return true;
    const uint32_t uSource = GetTransportRate();
    if (uSource == 0 || uRate == 0)
        return true;
    if (uRate < 2000000)
        return false;
    const bool bOneBitSource = Transport->IsSDM();
    if (bDirectSDM && bOneBitSource)
        return uRate == uSource;
    if (iFilter < 0 || iFilter > 48 || !IsModulator(iModulatorId))
        return false;
    const uint32_t uOversampler = bOneBitSource ? OneBitOversampler(iSdmConversion) : static_cast<uint32_t>(iFilter);
    if (uRate == uSource)
        return true;
    // Without the converters (before the initialisation) no chain can be built.
    if (DeltaSigma[0] == nullptr)
        return false;
    return DeltaSigma[0]->CanConvert(static_cast<int32_t>(uSource), static_cast<int32_t>(uRate), uOversampler,
                                     static_cast<uint32_t>(iModulatorId));
}
