// clDSPOp_IPP FIR filtering on platform::VectorFIR.

#include "dsp/primitives/clDSPOp_IPP.h"

#include <stdexcept>
#include <utility>

namespace
{

// Serves both Init() and SetTaps(), so a failed change of coefficients throws the same messages as
// a failed load.
void CheckSetUp(platform::VectorStatus eStatus)
{
    switch (eStatus)
    {
        case platform::VectorStatus::Ok: return;
        case platform::VectorStatus::BadSize: throw std::runtime_error("Failed to get buffer sizes!");
        case platform::VectorStatus::NoMemory: throw std::runtime_error("Out of memory!");
        default: throw std::runtime_error("FIR initialization failed!");
    }
}

void CheckFilter(platform::VectorStatus eStatus)
{
    if (eStatus != platform::VectorStatus::Ok)
        throw std::runtime_error("FIR process failed!");
}

}  // namespace

// The new filter is built aside and the portable load (which keeps its
// previous filter when it throws) runs before anything of ours changes, so a
// throw at any step leaves the loaded filter as it was.
template <class T>
void clDSPOp_IPP::FIRLoad(const T *tpTaps, int32_t lCount, platform::VectorFIR<T> &Vector)
{
    // Goes to the portable load first, so that a negative count gives its exception and not one
    // about buffer sizes.
    if (lCount < 0)
        clDSPOp::FIRAllocate(tpTaps, lCount);  // throws its refusal
    platform::VectorFIR<T> Fresh;
    CheckSetUp(Fresh.Init(tpTaps, lCount));
    clDSPOp::FIRAllocate(tpTaps, lCount);

    // Both precisions are released, not just the one being loaded. Otherwise a float load would
    // leave the former double filter ready, and double calls would go on using it.
    FIRVectorDouble.Release();
    FIRVectorFloat.Release();
    // Vector refers to one of the two members just released, so the move has to follow the
    // releases.
    Vector = std::move(Fresh);
    FIRReset();
}

void clDSPOp_IPP::FIRAllocate(const double *dpTaps, int32_t lCount)
{
    FIRLoad(dpTaps, lCount, FIRVectorDouble);
}

void clDSPOp_IPP::FIRAllocate(const float *fpTaps, int32_t lCount)
{
    FIRLoad(fpTaps, lCount, FIRVectorFloat);
}

void clDSPOp_IPP::FIRSetCoeffs(const double *dpTaps)
{
    // The portable part goes first: if it throws, the vector taps stay as they were. The vector
    // taps change only when a filter of this precision is loaded.
    clDSPOp::FIRSetCoeffs(dpTaps);
    if (FIRVectorDouble.Ready())
        CheckSetUp(FIRVectorDouble.SetTaps(dpTaps));
}

void clDSPOp_IPP::FIRSetCoeffs(const float *fpTaps)
{
    clDSPOp::FIRSetCoeffs(fpTaps);
    if (FIRVectorFloat.Ready())
        CheckSetUp(FIRVectorFloat.SetTaps(fpTaps));
}

void clDSPOp_IPP::FIRReset()
{
    FIRVectorDouble.Reset();
    FIRVectorFloat.Reset();
    clDSPOp::FIRReset();
}

int32_t clDSPOp_IPP::FIRFilter(double *dpDst, const double *dpSrc, int32_t lCount)
{
    // An empty block returns before the library is asked, so it is no error even without a loaded
    // filter.
    if (lCount <= 0)
        return 0;
    CheckFilter(FIRVectorDouble.Filter(dpDst, dpSrc, lCount));
    return lCount;
}

int32_t clDSPOp_IPP::FIRFilter(float *fpDst, const float *fpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    CheckFilter(FIRVectorFloat.Filter(fpDst, fpSrc, lCount));
    return lCount;
}

int32_t clDSPOp_IPP::FIRFilter(double *dpVect, int32_t lCount)
{
    // Source and destination are the same array. The qualified name bypasses virtual dispatch, so
    // an override in a derived class is not reached from here.
    return clDSPOp_IPP::FIRFilter(dpVect, dpVect, lCount);
}

int32_t clDSPOp_IPP::FIRFilter(float *fpVect, int32_t lCount)
{
    return clDSPOp_IPP::FIRFilter(fpVect, fpVect, lCount);
}

double clDSPOp_IPP::FIRFilterSample(double dSample)
{
    // The parameter is a private copy that serves as a block of one, both input and output.
    FIRFilter(&dSample, 1);
    return dSample;
}

float clDSPOp_IPP::FIRFilterSample(float fSample)
{
    FIRFilter(&fSample, 1);
    return fSample;
}

int32_t clDSPOp_IPP::FIRFilterSamples(double *dpDst, const double *dpSrc, int32_t lCount)
{
    if (lCount <= 0)
        return 0;
    // Takes the library's FilterSingly() instead of Filter(), with the same rule for empty blocks
    // and the same exception on failure.
    CheckFilter(FIRVectorDouble.FilterSingly(dpDst, dpSrc, lCount));
    return lCount;
}

void clDSPOp_IPP::FIRFree()
{
    FIRVectorDouble.Release();
    FIRVectorFloat.Release();
    clDSPOp::FIRFree();
}
