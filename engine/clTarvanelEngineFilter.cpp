// The PCM chain's rate-change stage: one of seven kinds by the PCM filter id,
// set up alike on every output channel.
#include <cmath>
#include <string>

#include "dsp/primitives/clDSPOp.h"
#include "dsp/resample/clClosedInterpolator.h"
#include "dsp/resample/clPolyphaseXtr.h"
#include "engine/clTarvanelEngine.h"
#include "output/clAudioEngine.h"
#include "system/clXmlElement.h"

namespace
{
// Sets up the one rate-change stage the PCM chain runs, chosen by iPcmFilter. InitFilter first
// drops the previous stages and zeroes the latencies and the offload bit. It then takes the stage
// kind and log text from a table indexed by the id, and sets up an object of that kind for each
// output channel. PolyphaseDesign supplies the coefficients for the polyphase kinds and
// SincRateFactor a length for one of the FFT kinds. The table, both switches on the id and the id
// comparisons in InitFilter must agree on the numbering. iDirection, iIntRatio and dRatio are read
// but not computed here, so they must already fit the rate pair.
enum class eStage
{
    None,
    Cascade,
    Polyphase,
    ReSampler,
    Polynomial,
    ClosedForm,
    FFTSinc
};

// One table row. The row's position is the filter id, so a row inserted in the middle renumbers
// every id behind it.
struct FilterStage
{
    eStage Kind;
    // Null for id 0, which returns before the text is used, and for id 5, which builds its line
    // from the settings.
    const char *cpLog;
};

// By PCM filter id; ids from 46 on have no stage.
const FilterStage FilterStages[] = {
    {eStage::None, nullptr},
    {eStage::Cascade, "Filter: IIR"},
    {eStage::Cascade, "Filter: FIR"},
    {eStage::Cascade, "Filter: AsymFIR"},
    {eStage::Cascade, "Filter: MinPhaseFIR"},
    {eStage::Cascade, nullptr},  // the FFT length is part of its line
    {eStage::Polyphase, "Filter: poly sinc"},
    {eStage::Polyphase, "Filter: min phase poly sinc"},
    {eStage::Polyphase, "Filter: short poly sinc"},
    {eStage::Polyphase, "Filter: min phase short poly sinc"},
    {eStage::ReSampler, "Filter: ASRC"},
    {eStage::Polynomial, "Filter: polynomial 1"},
    {eStage::Polynomial, "Filter: polynomial 2"},
    {eStage::Polyphase, "Filter: minimum ringing FIR"},
    {eStage::Polyphase, "Filter: halfband poly sinc"},
    {eStage::Polyphase, "Filter: extended poly sinc"},
    {eStage::ClosedForm, "Filter: closed form (normal)"},
    {eStage::ClosedForm, "Filter: closed form (fast)"},
    {eStage::Polyphase, "Filter: poly sinc for MQA/HiRes content"},
    {eStage::Polyphase, "Filter: min phase poly sinc for MQA/HiRes content"},
    {eStage::Polyphase, "Filter: min phase minimum ringing FIR"},
    {eStage::Polyphase, "Filter: extreme poly sinc"},
    {eStage::Polyphase, "Filter: min phase extreme poly sinc"},
    {eStage::ClosedForm, "Filter: closed form (1M taps)"},
    {eStage::Polyphase, "Filter: extended poly sinc 2"},
    {eStage::FFTSinc, "Filter: sinc (1M taps)"},
    {eStage::Polyphase, "Filter: long poly sinc"},
    {eStage::Polyphase, "Filter: im phase long poly sinc"},
    {eStage::Polyphase, "Filter: min phase long poly sinc"},
    {eStage::FFTSinc, "Filter: sinc (adaptive)"},
    {eStage::FFTSinc, "Filter: sinc (low)"},
    {eStage::FFTSinc, "Filter: sinc (constant time M)"},
    {eStage::Polyphase, "Filter: extended poly sinc 3"},
    {eStage::Polyphase, "Filter: short extreme poly sinc"},
    {eStage::Polyphase, "Filter: min phase short extreme poly sinc"},
    {eStage::Polyphase, "Filter: short Gaussian poly sinc"},
    {eStage::Polyphase, "Filter: Gaussian poly sinc"},
    {eStage::Polyphase, "Filter: long Gaussian poly sinc"},
    {eStage::Polyphase, "Filter: extra long Gaussian poly sinc"},
    {eStage::Polyphase, "Filter: apodizing extra long Gaussian poly sinc"},
    {eStage::Polyphase, "Filter: linear phase apodizing Gaussian poly sinc for HiRes"},
    {eStage::Polyphase, "Filter: intermediate phase apodizing Gaussian poly sinc for HiRes"},
    {eStage::Polyphase, "Filter: minimum phase apodizing Gaussian poly sinc for HiRes"},
    {eStage::FFTSinc, "Filter: sinc (short low)"},
    {eStage::FFTSinc, "Filter: sinc (medium low)"},
    {eStage::FFTSinc, "Filter: sinc (long low)"},
};
// Taken from the table, so the range test in InitFilter follows when a row is added at the end.
constexpr int32_t iFilterCount = int32_t(sizeof(FilterStages) / sizeof(FilterStages[0]));

// 2^20. It is the length passed to the clPolyphaseExt designs, the length of sinc id 25, and the
// figure that closed form id 23 divides by its factor.
constexpr int32_t lLongDesign = 1048576;

// The designers the engine embeds for the polyphase ids that use them.
struct EmbeddedDesigns
{
    // These are references into the engine. Initialize called through a const EmbeddedDesigns
    // still changes the engine's own designer, and the next set-up of that designer overwrites the
    // result.
    clPolyphaseGauss &Gauss;
    clPolyphaseHalfband &Halfband;
    clPolyphaseLanczos &Lanczos;
    clPolyphaseMQA &MQA;
};

// The polyphase design of iFilter for the pair: a cached design, or one of
// the embedded designers set up again.
const clPolyphaseDesign &PolyphaseDesign(int32_t iFilter, int32_t iIn, int32_t iOut, const EmbeddedDesigns &Own)
{
    // Reached just for ids whose table row says Polyphase. The default branch takes whatever is
    // not listed, so a new polyphase id needs its own case or it ends up as a Gaussian kind.
    switch (iFilter)
    {
        case 6:
        case 7:
        case 8:
        case 9:
            // The two flags follow from the id: 6 gives false/false, 7 false/true, 8 true/false
            // and 9 true/true.
            return *clPolyphaseDesign::GetShared(iIn, iOut, iFilter >= 8, iFilter == 7 || iFilter == 9);
        case 13:
        case 20:
            Own.Lanczos.Initialize(iIn, iOut, uint16_t(23), iFilter == 20);
            return Own.Lanczos;
        case 14:
            Own.Halfband.Initialize(iIn, iOut, 7.0);
            return Own.Halfband;
        case 15:
            return *clPolyphaseExt::GetShared(iIn, iOut, 0, lLongDesign);
        case 18:
        case 19:
            Own.MQA.Initialize(iIn, iOut, iFilter == 19);
            return Own.MQA;
        case 21:
        case 22:
        case 33:
        case 34:
            // Here the first flag marks 22 and 34, the second 33 and 34. Id 34 therefore passes
            // true/true and id 21 false/false.
            return *clPolyphaseXtr::GetShared(iIn, iOut, iFilter == 22 || iFilter == 34, iFilter >= 33);
        case 24:
            return *clPolyphaseExt::GetShared(iIn, iOut, 1, lLongDesign);
        case 26:
        case 27:
        case 28:
            // Maps the three ids to consecutive design numbers: 26 to 9, 27 to 10 and 28 to 11.
            return *clPolyphaseExt::GetShared(iIn, iOut, uint32_t(iFilter - 17), lLongDesign);
        case 32:
            return *clPolyphaseExt::GetShared(iIn, iOut, 16, lLongDesign);
        default:  // 35 .. 42: the Gaussian kinds 0 .. 7
            Own.Gauss.Initialize(iIn, iOut, uint32_t(iFilter - 35));
            return Own.Gauss;
    }
}

// The FFT sinc filters' length factor by output rate.
int32_t SincRateFactor(int32_t iOut)
{
    // The factor doubles at each limit the rate reaches. 48000 gives 1, 192000 passes two limits
    // and gives 4, 768000 gives 16, and 2000000 or more gives 64. The test is strict, so exactly
    // 50000 already gives 2.
    static const int32_t lLimits[] = {50000, 100000, 250000, 500000, 1000000, 2000000};
    int32_t k = 1;
    for (int32_t lLimit : lLimits)
    {
        if (iOut < lLimit)
            return k;
        k *= 2;
    }
    return k;
}
}  // namespace

// AEngine must be set once the id names a stage, since the channel count comes from it. If the FFT
// sinc branch throws, channels already set up stay so until the next call clears them.
void clTarvanelEngine::InitFilter(int32_t iInRate, int32_t iOutRate)
{
    // Runs over all ENGINE_CHANNELS, not just the current outputs, because an earlier set-up may
    // have used more channels than this one will.
    for (int32_t i = 0; i < ENGINE_CHANNELS; i++)
    {
        delete Polyphase[i];
        // Nulled at once, so the next call's delete finds either a live object or null, and a
        // change to another kind leaves no dangling pointer.
        Polyphase[i] = nullptr;
        delete ClosedInterpolator[i];
        ClosedInterpolator[i] = nullptr;
        RecDecimator[i].Uninitialize();
        RecInterpolator[i].Uninitialize();
        FFTDecimator[i].Uninitialize();
        FFTInterpolator[i].Uninitialize();
    }
    // Only bit 0 belongs to this stage; the other bits are kept.
    uOffloadFlags &= ~1u;
    lLatencyIn = 0;
    lLatencyOut = 0;
    // Id 0 and ids outside the table end here with no stage and both latencies at zero.
    if (iPcmFilter < 1 || iPcmFilter >= iFilterCount)
        return;

    const FilterStage &Stage = FilterStages[iPcmFilter];
    // Used by the cascade ids 1 to 4; id 5 replaces it with the configured FFT length.
    int32_t lCascadeLength = 256;
    if (iPcmFilter == 5)
    {
        // Gives GetAttribute an element to ask when there are no settings. It is static so that it
        // outlives strSize, which may refer into it.
        static const clXmlElement NoSettings("engine");
        const clString &strSize = (XmlEngine != nullptr ? *XmlEngine : NoSettings).GetAttribute("fft_size");
        lCascadeLength = strSize.ToInt();
        Log.Add(' ', (std::string("Filter: FFT (") + strSize.c_str() + ")").c_str());
    }
    else
        Log.Add(' ', Stage.cpLog);

    // The per-channel arrays hold ENGINE_CHANNELS entries, so an output with more channels is cut
    // to that.
    const uint32_t uChannels = std::min<uint32_t>(AEngine->GetChannels(), ENGINE_CHANNELS);
    // One accelerated channel is enough to set the bit, and a later channel that reports false
    // does not clear it.
    auto Offload = [this](bool bAccelerated) {
        if (bAccelerated)
            uOffloadFlags |= 1u;
    };
    switch (Stage.Kind)
    {
        case eStage::Cascade:
        {
            // IIR, FIR, asymmetric FIR, minimum-phase FIR, FFT stages.
            static const int32_t lKinds[] = {2, 1, 3, 3, 0};
            // Ids 3 and 4 share kind 3 and differ just in this parameter, 0.8 against 0.0. Both
            // arrays are indexed by id minus one and cover ids 1 to 5.
            static const double dParams[] = {0.0, 0.0, 0.8, 0.0, 0.0};
            const int32_t lKind = lKinds[iPcmFilter - 1];
            const double dParam = dParams[iPcmFilter - 1];
            int64_t lDelay = 0;
            for (uint32_t c = 0; c < uChannels; c++)
            {
                if (iDirection < 0)
                {
                    RecDecimator[c].Initialize(iIntRatio, lCascadeLength, nullptr, 0.0, lKind, dParam);
                    RecDecimator[c].Reset();
                    Offload(RecDecimator[c].IsAccelerated());
                    // Overwritten on each pass. The channels are set up with the same arguments,
                    // so the last one's delay stands for all.
                    lDelay = RecDecimator[c].GetDelay();
                }
                else
                {
                    RecInterpolator[c].Initialize(iIntRatio, lCascadeLength, nullptr, 0.0, lKind, dParam);
                    RecInterpolator[c].Reset();
                    Offload(RecInterpolator[c].IsAccelerated());
                    lDelay = RecInterpolator[c].GetDelay();
                }
            }
            // Id 1 is counted as a delay of one sample in place of what the stage reports.
            if (iPcmFilter == 1)
                lDelay = 1;
            // The delay is counted at the lower of the two rates, and the higher-rate side is
            // multiplied by the ratio. With a delay of 100 and a ratio of 4, decimation gives 400
            // in and 100 out, interpolation 100 in and 400 out.
            lLatencyIn = iDirection < 0 ? lDelay * iIntRatio : lDelay;
            lLatencyOut = iDirection < 0 ? lDelay : lDelay * iIntRatio;
            break;
        }
        case eStage::Polyphase:
        {
            const EmbeddedDesigns Own{DesignGauss, DesignHalfband[0], DesignLanczos, DesignMQA};
            for (uint32_t c = 0; c < uChannels; c++)
            {
                Polyphase[c] = clPolyphase::Create();
                if (c == 0)
                {
                    // The design is looked up or computed once, for the first channel. The others
                    // copy channel 0, which must therefore be initialised before them.
                    const clPolyphaseDesign &Design = PolyphaseDesign(iPcmFilter, iInRate, iOutRate, Own);
                    Polyphase[0]->Initialize(Design);
                    Offload(Polyphase[0]->IsAccelerated());
                    lLatencyIn = Design.GetTaps();
                    // Scaled by the real ratio, as polyphase stages are not bound to whole
                    // factors: 1000 taps at a ratio of 2.5 give 2500 output samples.
                    lLatencyOut = std::llround(double(lLatencyIn) * dRatio);
                }
                else
                    *Polyphase[c] = *Polyphase[0];
                Polyphase[c]->Reset();
            }
            break;
        }
        case eStage::ReSampler:
            for (uint32_t c = 0; c < uChannels; c++)
            {
                ReSampler[c].Initialize(dRatio);
                ReSampler[c].Reset();
            }
            // Both counted as twice the stream's delay, the output one from
            // the delay rounded to whole output samples: at any ratio the
            // converter's pre-roll is then the delay itself.
            if (uChannels > 0)
            {
                // Worked through with a delay of 10.3 and a ratio of 2: the input side is
                // round(20.6) = 21, the output side 2 * round(20.6) = 42.
                const double dDelay = ReSampler[0].GetStreamDelay();
                lLatencyIn = std::llround(2.0 * dDelay);
                lLatencyOut = 2 * std::llround(dDelay * dRatio);
            }
            break;
        case eStage::Polynomial:
            for (uint32_t c = 0; c < uChannels; c++)
            {
                // Id 11 passes 1, id 12 passes 3.
                Interpolator[c].Initialize(iPcmFilter == 11 ? 1 : 3, dRatio);
                Interpolator[c].Reset();
            }
            lLatencyIn = 4;
            // Widened before multiplying, so the product is formed in 64 bits.
            lLatencyOut = 4 * int64_t(iIntRatio);
            break;
        case eStage::ClosedForm:
        {
            // A factor below 1 is refused by the set-up, the long table's
            // length is then not used.
            const int32_t lFactor = iOutRate / iInRate;
            // Id 23 shortens its table as the factor grows: factor 8 gives 1048576 / 8 = 131072.
            // The test on lFactor keeps a rate reduction, where the integer division yields 0,
            // from dividing by zero.
            const int32_t lTable = iPcmFilter != 23 ? 16384 : (lFactor > 0 ? lLongDesign / lFactor : 0);
            for (uint32_t c = 0; c < uChannels; c++)
            {
                ClosedInterpolator[c] = clClosedInterpolator::Create();
                // Id 17 passes 0, while 16 and 23 pass 1.
                ClosedInterpolator[c]->Initialize(lFactor, lTable, iPcmFilter == 17 ? 0 : 1);
                Offload(ClosedInterpolator[c]->IsAccelerated());
            }
            if (iPcmFilter == 23)
            {
                // For id 23 the output latency is fixed at 1.5 * 1048576 and the input one derived
                // from it: a ratio of 8 gives 196608. Ids 16 and 17 go the other way, with 1.5 *
                // 16384 fixed at the input and multiplied by the factor.
                lLatencyOut = 1572864;
                lLatencyIn = iIntRatio != 0 ? 1572864 / iIntRatio : 0;
            }
            else
            {
                lLatencyIn = 24576;
                lLatencyOut = int64_t(lFactor) * 24576;
            }
            break;
        }
        case eStage::FFTSinc:
        {
            // True for 30, 43, 44 and 45, the ids that are refused when decimating.
            const bool bLowRinging = iPcmFilter == 30 || iPcmFilter >= 43;
            // Stays 0 for ids 29 and 30, which have no case below.
            int32_t lLength = 0;
            switch (iPcmFilter)
            {
                case 25: lLength = lLongDesign; break;
                // At an output rate of 192000 the factor is 4, so the length is 262144.
                case 31: lLength = SincRateFactor(iOutRate) * 65536; break;
                case 43: lLength = 2047; break;
                case 44: lLength = 8191; break;
                case 45: lLength = 32767; break;
                default: break;
            }
            // Declared outside the loop so that one buffer serves every channel.
            clDSPAlloc Zeros;
            for (uint32_t c = 0; c < uChannels; c++)
            {
                // The two arrays hold different types. The casts to the common base let both
                // directions share the code below.
                clFFTMultiRate *pStage = iDirection < 0 ? static_cast<clFFTMultiRate *>(&FFTDecimator[c])
                                                        : static_cast<clFFTMultiRate *>(&FFTInterpolator[c]);
                if (iDirection < 0 && bLowRinging)
                    throw clXTarvanelEngine("sinc-L doesn't support decimation");
                // A refused set-up ends the whole call; the message carries the factor and length
                // that were asked for.
                if (!pStage->InitializeFromDesign(iIntRatio, lLength, 0, false, bLowRinging))
                    throw clXTarvanelEngine("clTarvanelEngine::InitFilter(): sinc filter set-up refused (factor " +
                                            std::to_string(iIntRatio) + ", length " + std::to_string(lLength) + ")");
                Offload(pStage->IsAccelerated());
                const int32_t lFilterLength = pStage->GetFilterLength();
                // Primed with zeros: a filter length at the input rate.
                const int32_t lPrime = iDirection < 0 ? lFilterLength : lFilterLength / iIntRatio;
                // SetSize takes bytes, hence the sizeof; the product is formed in 64 bits.
                auto *dpZeros = static_cast<double *>(Zeros.SetSize(int64_t(lPrime) * int64_t(sizeof(double))));
                EngineOp->Zero(dpZeros, lPrime);
                pStage->Put(dpZeros, lPrime);
                if (iDirection < 0)
                {
                    // Counted at the higher rate, then divided for the lower one, with the
                    // fraction dropped. Filter length 4096, design length 2047 and ratio 4 give
                    // 8192 + 2047 = 10239 and 2559.
                    lLatencyIn = 2 * int64_t(lFilterLength) + pStage->GetDesignLength();
                    lLatencyOut = lLatencyIn / iIntRatio;
                }
                else
                {
                    lLatencyOut = 2 * int64_t(lFilterLength) + pStage->GetDesignLength();
                    lLatencyIn = lLatencyOut / iIntRatio;
                }
            }
            break;
        }
        // Only id 0 has this kind and it has returned above; the case keeps the switch complete.
        case eStage::None:
            break;
    }
}
