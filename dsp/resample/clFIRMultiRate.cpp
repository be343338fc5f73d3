/*
 * Holds the FIR filter of a rate change by 2, 3, 4 or 8, taking its cutoff and default length from
 * one table. The initializers design a low-pass filter into FilterDSP and turn it into a high-pass
 * with Mirror when the upper band is asked for. FilterBlock and FilterAndKeep then run that loaded
 * filter, so an initializer must have succeeded before either is called.
 */
#include "dsp/resample/clFIRMultiRate.h"

#include <stdexcept>


namespace
{

struct FIRStageDesign
{
    int32_t lFactor;
    double dCutoff;  // lower band, 0.95351 / L
    int32_t lLowerTaps;
    int32_t lUpperTaps;
};

// Lower-band lengths are 128 L - 1, so the filter spans the same time for each factor: 255 taps at
// 2, 1023 at 8. The lengths are odd because Mirror would turn a symmetric filter of even length
// into an antisymmetric one.
const FIRStageDesign spDesigns[] = {
    {2, 0.476755, 255, 255},
    {3, 0.31783666666666666, 383, 191},
    {4, 0.2383775, 511, 127},
    {8, 0.11918875, 1023, 63},
};

const FIRStageDesign *FindDesign(int32_t lFactor)
{
    for (const FIRStageDesign &Design : spDesigns)
        if (Design.lFactor == lFactor)
            return &Design;
    return nullptr;
}

}  // namespace

double clFIRMultiRate::GetCutoff(int32_t lDesignFactor)
{
    const FIRStageDesign *spDesign = FindDesign(lDesignFactor);
    return spDesign != nullptr ? spDesign->dCutoff : 0.0;
}

int32_t clFIRMultiRate::GetDefaultTaps(int32_t lDesignFactor, bool bUpperBand)
{
    const FIRStageDesign *spDesign = FindDesign(lDesignFactor);
    if (spDesign == nullptr)
        return 0;
    return bUpperBand ? spDesign->lUpperTaps : spDesign->lLowerTaps;
}

clFIRMultiRate::clFIRMultiRate() : FilterDSP(dspop_new()) {}

clFIRMultiRate::~clFIRMultiRate()
{
    // Runs while FilterDSP still owns its object; the unique_ptr deletes it afterwards.
    FilterDSP->FIRFree();
}

void clFIRMultiRate::Reset()
{
    FilterDSP->FIRReset();
}

bool clFIRMultiRate::Initialize(int32_t lNewFactor, int32_t, bool bUpperBand, int32_t lTaps)
{
    lFactor = lNewFactor;
    const FIRStageDesign *spDesign = FindDesign(lNewFactor);
    if (spDesign == nullptr)
        return false;
    FilterDSP->FIRDesign(spDesign->dCutoff, lTaps != 0 ? lTaps : GetDefaultTaps(lNewFactor, bUpperBand), false);
    if (bUpperBand)
        Mirror();
    return true;
}

bool clFIRMultiRate::InitializeMinimumPhase(int32_t lNewFactor, int32_t, bool bUpperBand, int32_t lTaps,
                                            double dPhase)
{
    lFactor = lNewFactor;
    const FIRStageDesign *spDesign = FindDesign(lNewFactor);
    if (spDesign == nullptr)
        return false;
    FilterDSP->FIRDesignMinimumPhase(spDesign->dCutoff, lTaps != 0 ? lTaps : GetDefaultTaps(lNewFactor, bUpperBand),
                                     dPhase, false);
    if (bUpperBand)
        Mirror();
    return true;
}

void clFIRMultiRate::Mirror()
{
    const int32_t lLength = FilterDSP->FIRGetLength();
    clDSPAlloc Taps;
    double *dpTaps = static_cast<double *>(Taps.SetSize(int64_t(lLength) * int64_t(sizeof(double))));
    FilterDSP->Copy(dpTaps, static_cast<const double *>(FilterDSP->FIRGetCoeffs()), lLength);
    // Negating every second tap shifts the response by the high rate's Nyquist: 0.25, 0.5, 0.25
    // (gain 1 at DC, 0 at Nyquist) becomes 0.25, -0.5, 0.25 (gain 0 at DC, 1 at Nyquist).
    for (int32_t k = 1; k < lLength; k += 2)
        dpTaps[k] = -dpTaps[k];
    FilterDSP->FIRSetCoeffs(dpTaps);
}

void clFIRMultiRate::Uninitialize()
{
    FilterDSP->FIRFree();
}

void clFIRMultiRate::FilterBlock(double *dpVect, int32_t lCount)
{
    FilterDSP->FIRFilter(dpVect, lCount);
}

void clFIRMultiRate::FilterAndKeep(double *dpDst, double *dpWork, int32_t lGathered, int32_t lCount, clDSPOp &)
{
    // The count is known only after filtering, so dpDst may already be written when this throws.
    if (FilterDSP->FIRDecimate(dpDst, dpWork, lFactor, lGathered) != lCount)
        throw std::runtime_error("clFIRDecimator::Get(): result size mismatch");
}
