/*
 * Designs polyphase filters picked by number from a table of tap counts, cut-offs, windows and
 * phase kinds. Both Initialize forms turn their arguments into a shape and pass it to Design,
 * which fixes the tap count, builds the windowed sinc, normalises it and converts the phase. The
 * shared getters go through one process-wide cache, whose keys hold the same arguments that
 * Initialize receives.
 */
#include "dsp/resample/clPolyphaseExt.h"

#include <memory>
#include <stdexcept>

#include "dsp/resample/clSharedDesignCache.h"

namespace
{

constexpr uint32_t ulTypeCount = 17;
constexpr double dLevel24 = 0x1p-24;
constexpr double dLevel32 = 0x1p-32;

clSharedDesignCache &ExtDesigns()
{
    // Allocated once and never deleted, so the cached designs remain usable while static objects
    // are destroyed at exit.
    static clSharedDesignCache *pCache = new clSharedDesignCache;
    return *pCache;
}

// The 64-bit parameter takes both the signed rates and the unsigned type number without changing
// their value.
void SetIntAttribute(clXmlElement &Key, const char *cpName, int64_t llValue)
{
    clString strValue;
    strValue.SetInt64(llValue);
    Key.SetAttribute(cpName, strValue.c_str());
}

}  // namespace

void clPolyphaseExt::Design(const clShape &Shape, uint32_t uiType, int32_t lLength, bool bByRatio)
{
    // How a type's taps grow when decimating.
    enum class eDecimation
    {
        Refused,
        Scaled,  // by ratio T * M, by rates ceil(T * in / out); -1 when even
        TimesM,  // T * M, +1 when even
        Long,    // by ratio 4096 * M - 1, by rates ceil(4096 * in / out), -1 when even
        Given    // from the caller's length
    };
    struct clType
    {
        int32_t lTaps;
        eDecimation Decimation;
        double dCutOff;
        eWindow Interpolating;
        double dInterpolating;
        eWindow Decimating;
        double dDecimating;
        ePhase Phase;
    };
    // Table rows are addressed by position. Initialize and CanConvert test type numbers such as 0,
    // 4, 8 and 12 to 15 literally, so a row inserted in the middle would shift their meaning.
    constexpr double dF0 = 841.0 / 882.0;
    constexpr double dF1 = 547.0 / 588.0;
    constexpr double dF2 = 1723.0 / 1764.0;
    constexpr eWindow DC = eWindow::DolphChebyshev;
    constexpr eWindow KS = eWindow::KaiserSym;
    constexpr eWindow HFT = eWindow::HFT248D;
    constexpr ePhase LP = ePhase::Linear;
    constexpr ePhase IP = ePhase::Intermediate;
    constexpr ePhase MP = ePhase::Minimum;
    // clang-format off
    static constexpr clType Types[ulTypeCount] = {
        {117,  eDecimation::Refused, dF0, eWindow::Nuttall, 0.0, eWindow::None, 0.0, LP},
        {511,  eDecimation::Scaled,  dF0, HFT, 0.0,      HFT, 0.0, LP},
        {0,    eDecimation::Given,   dF0, HFT, 0.0,      HFT, 0.0, LP},
        {1023, eDecimation::Scaled,  1.0, HFT, 0.0,      HFT, 0.0, LP},
        {97,   eDecimation::TimesM,  dF2, DC,  dLevel24, KS,  5.0, LP},
        {159,  eDecimation::TimesM,  dF1, DC,  dLevel24, KS,  5.0, LP},
        {159,  eDecimation::TimesM,  dF1, DC,  dLevel24, KS,  5.0, IP},
        {159,  eDecimation::TimesM,  dF1, DC,  dLevel24, KS,  5.0, MP},
        {123,  eDecimation::TimesM,  dF2, DC,  dLevel32, KS,  7.0, LP},
        {207,  eDecimation::TimesM,  dF1, DC,  dLevel32, KS,  7.0, LP},
        {207,  eDecimation::TimesM,  dF1, DC,  dLevel32, KS,  7.0, IP},
        {207,  eDecimation::TimesM,  dF1, DC,  dLevel32, KS,  7.0, MP},
        {23,   eDecimation::TimesM,  1.0, DC,  dLevel24, KS,  5.0, LP},
        {31,   eDecimation::TimesM,  1.0, DC,  dLevel32, KS,  7.0, LP},
        {15,   eDecimation::TimesM,  1.0, DC,  dLevel24, KS,  5.0, LP},
        {23,   eDecimation::TimesM,  1.0, DC,  dLevel32, KS,  7.0, LP},
        {4095, eDecimation::Long,    dF0, HFT, 0.0,      HFT, 0.0, LP},
    };
    // clang-format on
    if (uiType >= ulTypeCount)
        throw std::runtime_error("clPolyphaseExt::Initialize(): unknown filter");
    const clType &Type = Types[uiType];

    int64_t llTaps = Type.lTaps;
    if (Type.Decimation == eDecimation::Given)
    {
        // A length below 1 selects 4096 per phase. When interpolating, the length covers all
        // phases and is divided by P, rounding down: the default gives 4095 taps, and 16000 with P
        // = 160 gives 99.
        const int64_t llLength = lLength >= 1 ? lLength : 4096 * int64_t(Shape.lP);
        llTaps = Shape.bDecimate ? llLength - 1 : llLength / Shape.lP - 1;
    }
    else if (Shape.bDecimate)
    {
        const int64_t llM = Shape.lQ;
        switch (Type.Decimation)
        {
            case eDecimation::Scaled:
            case eDecimation::Long:
            {
                const int64_t llBase = Type.Decimation == eDecimation::Long ? 4096 : Type.lTaps;
                // 4096 * M is always even, so one is simply taken off: M = 2 gives 8191. The 4095
                // in the table serves interpolation only.
                if (bByRatio && Type.Decimation == eDecimation::Long)
                    llTaps = llBase * llM - 1;
                else
                {
                    // For 511 taps, a ratio of -2 gives 1022 and then 1021. From 48000 to 44100 Hz
                    // the product is about 556.2, and its ceiling 557 is already odd.
                    llTaps = bByRatio ? llBase * llM : Ceil64(double(llBase) * Shape.dInvRatio);
                    if (llTaps % 2 == 0)
                        llTaps--;
                }
                break;
            }
            case eDecimation::TimesM:
                // The factor is Q even when the design comes from rates, so it is not the rate
                // quotient: with Q = 160, 97 taps become 15520 and then 15521, although the rates
                // may be close together.
                llTaps = Type.lTaps * llM;
                if (llTaps % 2 == 0)
                    llTaps++;
                break;
            // Neither case needs work here: both Initialize forms throw for a decimating type 0,
            // and Given took the branch above.
            case eDecimation::Refused:
            case eDecimation::Given:
                break;
        }
    }
    SetShape("clPolyphaseExt::Initialize()", Shape, llTaps, Type.Phase);
    if (bDecimate)
        WindowedSinc(CutOff(Type.dCutOff), Type.Decimating, Type.dDecimating);
    else
        WindowedSinc(CutOff(Type.dCutOff), Type.Interpolating, Type.dInterpolating);
    // Normalised before the phase conversion, and not after it.
    Normalize();
    ConvertPhase(Type.Phase);
}

void clPolyphaseExt::Initialize(int32_t lRatio, uint32_t uiType, int32_t lLength)
{
    if (lRatio == 0)
        throw std::range_error("clPolyphaseExt::Initialize(): lRatioP == 0");
    // Type 0 has no decimating window in the table, so it is turned away before Design runs.
    if (lRatio < 0 && uiType == 0)
        throw std::range_error("clPolyphaseExt::Initialize(): lRatioP < 0");
    Design(RatioShape("clPolyphaseExt::Initialize()", lRatio), uiType, lLength, true);
}

void clPolyphaseExt::Initialize(int32_t lInRate, int32_t lOutRate, uint32_t uiType, int32_t lLength)
{
    if (lInRate > lOutRate && uiType == 0)
        throw std::range_error("clPolyphaseExt::Initialize(): decimation");
    Design(RateShape(lInRate, lOutRate), uiType, lLength, false);
}

bool clPolyphaseExt::CanConvert(int32_t lInRate, int32_t lOutRate, uint32_t uiType)
{
    if (lInRate <= 0 || lOutRate <= 0)
        return false;
    // These types are accepted only for a whole-number increase or equal rates: 44100 to 88200 Hz
    // passes, 44100 to 48000 Hz does not.
    const bool bIntegerUp = uiType == 0 || (uiType >= 12 && uiType <= 15);
    if (bIntegerUp && (lOutRate < lInRate || lOutRate % lInRate != 0))
        return false;
    // Types 4 and 8 need a whole-number ratio in either direction, so the larger rate is divided
    // by the smaller: 96000 to 48000 Hz passes, 48000 to 44100 Hz leaves 3900 and fails.
    if ((uiType == 4 || uiType == 8) &&
        (lOutRate >= lInRate ? lOutRate % lInRate : lInRate % lOutRate) != 0)
        return false;
    return clPolyphaseDesign::CanConvert(lInRate, lOutRate);
}

clXmlElement clPolyphaseExt::SharedKey(int32_t lInRate, int32_t lOutRate, uint32_t uiType, int32_t lLength)
{
    // The rates are not reduced, so 44100 to 88200 and 48000 to 96000 Hz have different keys. The
    // length is part of the key for every type, although Design uses it only for the one whose
    // taps are given.
    clXmlElement Key("polyphase-ext");
    SetIntAttribute(Key, "inrate", lInRate);
    SetIntAttribute(Key, "outrate", lOutRate);
    SetIntAttribute(Key, "type", uiType);
    SetIntAttribute(Key, "length", lLength);
    return Key;
}

clXmlElement clPolyphaseExt::SharedKeyByRatio(int32_t lRatioP, uint32_t uiType, int32_t lLength)
{
    // Carries a ratio in place of the two rates, so a request by ratio never has the same key as
    // one by rates, even for the same conversion.
    clXmlElement Key("polyphase-ext");
    SetIntAttribute(Key, "ratio", lRatioP);
    SetIntAttribute(Key, "type", uiType);
    SetIntAttribute(Key, "length", lLength);
    return Key;
}

clPolyphaseDesign *clPolyphaseExt::GetShared(int32_t lInRate, int32_t lOutRate, uint32_t uiType, int32_t lLength)
{
    return ExtDesigns().Get(SharedKey(lInRate, lOutRate, uiType, lLength), [&] {
        // The design is initialised before it is returned. If Initialize throws, the unique_ptr
        // frees the object and no half-built design leaves the builder.
        auto spDesign = std::make_unique<clPolyphaseExt>();
        spDesign->Initialize(lInRate, lOutRate, uiType, lLength);
        return spDesign;
    });
}

clPolyphaseDesign *clPolyphaseExt::GetSharedByRatio(int32_t lRatioP, uint32_t uiType, int32_t lLength)
{
    return ExtDesigns().Get(SharedKeyByRatio(lRatioP, uiType, lLength), [&] {
        auto spDesign = std::make_unique<clPolyphaseExt>();
        spDesign->Initialize(lRatioP, uiType, lLength);
        return spDesign;
    });
}
