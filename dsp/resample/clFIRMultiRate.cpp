#include "dsp/resample/clFIRMultiRate.h"

#include <stdexcept>

#include "dsp/resample/clStageCount.h"

namespace
{

struct FIRStageDesign
{
    int32_t lFactor;
    double dCutoff;  // lower band, 0.95351 / L
    int32_t lLowerTaps;
    int32_t lUpperTaps;
};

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
    for (int32_t k = 1; k < lLength; k += 2)
        dpTaps[k] = -dpTaps[k];
    FilterDSP->FIRSetCoeffs(dpTaps);
}

void clFIRMultiRate::Uninitialize()
{
    FilterDSP->FIRFree();
}

clFIRInterpolator::clFIRInterpolator() : VectorDSP(dspop_new()) {}

clFIRInterpolator::~clFIRInterpolator() = default;

void clFIRInterpolator::Reset()
{
    clFIRMultiRate::Reset();
    Queue.Reset();
}

void clFIRInterpolator::Put(const double *dpSrc, int32_t lCount)
{
    if (lCount < 1)
        return;
    const int32_t lStretched = StretchedCount(lCount, lFactor, "clFIRInterpolator::Put()");
    double *dpWork = static_cast<double *>(Scratch.SetSize(int64_t(lStretched) * int64_t(sizeof(double))));
    VectorDSP->Interpolate(dpWork, dpSrc, lFactor, lCount);
    FilterDSP->FIRFilter(dpWork, lStretched);
    VectorDSP->Mul(dpWork, double(lFactor), lStretched);
    Queue.PutDouble(dpWork, lStretched);
}

bool clFIRInterpolator::Get(double *dpDst, int32_t lCount)
{
    return lCount >= 1 && Queue.GetDouble(dpDst, lCount);
}

void clFIRInterpolator::Uninitialize()
{
    Scratch.Free();
    clFIRMultiRate::Uninitialize();
}

clFIRDecimator::clFIRDecimator() : VectorDSP(dspop_new()) {}

clFIRDecimator::~clFIRDecimator() = default;

void clFIRDecimator::Reset()
{
    clFIRMultiRate::Reset();
    Queue.Reset();
}

void clFIRDecimator::Put(const double *dpSrc, int32_t lCount)
{
    if (lCount >= 1)
        Queue.PutDouble(dpSrc, lCount);
}

bool clFIRDecimator::Get(double *dpDst, int32_t lCount)
{
    if (lCount < 1)
        return false;
    const int32_t lGathered = StretchedCount(lCount, lFactor, "clFIRDecimator::Get()");
    double *dpWork = static_cast<double *>(Scratch.SetSize(int64_t(lGathered) * int64_t(sizeof(double))));
    if (!Queue.GetDouble(dpWork, lGathered))
        return false;
    if (FilterDSP->FIRDecimate(dpDst, dpWork, lFactor, lGathered) != lCount)
        throw std::runtime_error("clFIRDecimator::Get(): result size mismatch");
    return true;
}

void clFIRDecimator::Uninitialize()
{
    Scratch.Free();
    clFIRMultiRate::Uninitialize();
}
